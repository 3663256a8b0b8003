/*
 * Checks which floating area gets a click when several overlap, and how the jump pill, the tooltip
 * box and the model panel are painted. The stacking tests lay out overlapping invisible buttons,
 * send clicks through the harness and count which button reported them, so the order is judged by
 * input and not by pixels. The painting tests read recorded shapes or the vertices ImGui produced.
 * Areas are drawn again in every frame, so the draw functions capture their counters by reference
 * and add to them across frames.
 */
#include "agent/ui/helpers/floating_areas.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/account/auth_cards.h"
#include "drav/ui/painter.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

// Sets just the name, layer and position; the other settings keep their defaults.
drav::ui::AreaSettings area(const char* name, drav::ui::AreaOrder order, float x, float y) {
  drav::ui::AreaSettings s;
  s.name = name;
  s.order = order;
  s.position = {x, y};
  return s;
}

// A menu of 200 × 100 at (300, 300) above a backdrop.
struct MenuFrame {
  int backdrop_clicks = 0;
  int menu_clicks = 0;
  // Can be changed so that the menu is tried both in the backdrop's own layer and in a higher one.
  drav::ui::AreaOrder menu_order = drav::ui::AreaOrder::Foreground;
  void operator()() {
    // The backdrop comes first: within one layer the area shown later lies on top, so the reverse
    // order would let it take the menu's clicks.
    if (show_click_backdrop(area("agent_menu_bd", drav::ui::AreaOrder::Foreground, 0, 0)).clicked) ++backdrop_clicks;
    drav::ui::begin_area(area("agent_menu", menu_order, 300, 300));
    if (ImGui::InvisibleButton("##row", ImVec2(200, 100))) ++menu_clicks;
    drav::ui::end_area();
  }
};

TEST(FloatingArea, BackdropTakesClicksOutsideTheMenuOnly) {
  // In the Foreground round only the order of showing keeps the menu above the backdrop; in the
  // Tooltip round its layer does.
  for (auto order : {drav::ui::AreaOrder::Foreground, drav::ui::AreaOrder::Tooltip}) {
    drav::test::UiHarness h;
    MenuFrame f;
    f.menu_order = order;
    // The lambda refers to f, so the counts made during the frames are the ones checked
    // afterwards.
    auto draw = [&] { f(); };
    // ImGui finds the window under the mouse from those already shown, so the areas need to exist
    // before the first click.
    h.run_bare(2, draw);
    h.click(350, 350);
    // Press and release need frames of their own, and an InvisibleButton reports its click on
    // release.
    h.run_bare(4, draw);
    EXPECT_EQ(f.backdrop_clicks, 0);
    EXPECT_EQ(f.menu_clicks, 1);
    // Two points lie far from the menu, and the third is one pixel left of its edge at x = 300.
    for (auto [x, y] : {std::pair{5.0f, 5.0f}, std::pair{1270.0f, 790.0f}, std::pair{299.0f, 350.0f}}) {
      h.click(x, y);
      h.run_bare(4, draw);
    }
    // The counters run on through the whole round: three clicks outside, and still just the one
    // menu click from before.
    EXPECT_EQ(f.backdrop_clicks, 3);
    EXPECT_EQ(f.menu_clicks, 1);
  }
}

TEST(FloatingArea, TooltipOrderStaysAboveALaterForegroundArea) {
  drav::test::UiHarness h;
  int top_clicks = 0, under_clicks = 0;
  auto draw = [&] {
    drav::ui::begin_area(area("panel", drav::ui::AreaOrder::Tooltip, 100, 100));
    if (ImGui::InvisibleButton("##panel", ImVec2(200, 200))) ++top_clicks;
    drav::ui::end_area();
    // The note is shown later but in a lower layer. The two areas overlap from 150 to 300 on both
    // axes, so the click at (200, 200) falls on both.
    drav::ui::begin_area(area("note", drav::ui::AreaOrder::Foreground, 150, 150));
    if (ImGui::InvisibleButton("##note", ImVec2(200, 200))) ++under_clicks;
    drav::ui::end_area();
  };
  h.run_bare(2, draw);
  h.click(200, 200);
  h.run_bare(4, draw);
  EXPECT_EQ(top_clicks, 1);
  EXPECT_EQ(under_clicks, 0);
}

TEST(FloatingArea, LayersStackBottomToTopWhateverTheRaiseOrder) {
  using drav::ui::AreaOrder;
  // Listed from bottom to top, in step with kNames; the loops below use the index as the height of
  // the layer.
  constexpr AreaOrder kLayers[] = {AreaOrder::Background, AreaOrder::PanelResizeBar, AreaOrder::Middle,
                                   AreaOrder::Foreground, AreaOrder::Tooltip,        AreaOrder::Debug};
  constexpr const char* kNames[] = {"background", "resize_bar", "middle", "foreground", "tooltip", "debug"};
  for (int top = 0; top < 6; ++top) {
    // A fresh harness per round keeps windows and their order from the previous round out of this
    // one.
    drav::test::UiHarness h;
    int clicks[6] = {};
    // Shown top layer first, so each later area is raised above the earlier ones.
    auto draw = [&] {
      for (int i = top; i >= 0; --i) {
        // Each layer starts 10 pixels further right, from x = 100 to 150, and is 300 wide, so the
        // click at (250, 250) falls inside every area shown.
        drav::ui::begin_area(area(kNames[i], kLayers[i], 100.0f + 10.0f * float(i), 100));
        if (ImGui::InvisibleButton("##hit", ImVec2(300, 300))) ++clicks[i];
        drav::ui::end_area();
      }
    };
    h.run_bare(2, draw);
    h.click(250, 250);
    h.run_bare(4, draw);
    // One click must reach the top layer and none of those below it, even though each of them was
    // shown later.
    for (int i = 0; i <= top; ++i) EXPECT_EQ(clicks[i], i == top ? 1 : 0) << kNames[top] << " on top, " << kNames[i];
  }
}

// A plain window of the toolkit, raised every frame, as menus and cards of older code are.
bool raised_plain_window(const char* name, float x, float y) {
  // Position and size apply to the next Begin, so they have to be set before it.
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(300, 300));
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  // Raising works on the current window, so it must come between Begin and End.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const bool clicked = ImGui::InvisibleButton("##hit", ImVec2(280, 280));
  ImGui::End();
  return clicked;
}

TEST(FloatingArea, AWindowOfNoLayerStaysAboveLowerLayersAndBelowTheTooltipLayer) {
  drav::test::UiHarness h;
  int tooltip = 0, plain = 0, foreground = 0;
  auto draw = [&] {
    // The tip covers 100 to 200 on both axes, the foreground area 100 to 500 and the plain window
    // 150 to 450, which gives a point for all three, one for two of them and one for the lowest
    // alone.
    drav::ui::begin_area(area("tip", drav::ui::AreaOrder::Tooltip, 100, 100));
    if (ImGui::InvisibleButton("##tip", ImVec2(100, 100))) ++tooltip;
    drav::ui::end_area();
    drav::ui::begin_area(area("fg", drav::ui::AreaOrder::Foreground, 100, 100));
    if (ImGui::InvisibleButton("##fg", ImVec2(400, 400))) ++foreground;
    drav::ui::end_area();
    if (raised_plain_window("##plain", 150, 150)) ++plain;
  };
  h.run_bare(2, draw);
  h.click(160, 160);  // all three: the tooltip layer's
  h.run_bare(4, draw);
  h.click(300, 300);  // the plain window and the foreground area: the plain one, raised last
  h.run_bare(4, draw);
  h.click(480, 480);  // the foreground area alone
  h.run_bare(4, draw);
  // Three clicks and one count each: no click went to two windows or to the wrong one.
  EXPECT_EQ(tooltip, 1);
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(foreground, 1);
}

TEST(FloatingArea, ASignInCardLiesAboveAWindowRaisedAfterIt) {
  drav::test::UiHarness h;
  int card = 0, plain = 0;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(50, 50));
    // begin_card leaves an ImGui window open, which the End below has to close.
    drav::app::begin_card("##sign_in_card", {drav::ui::rgb(22, 22, 22), drav::ui::rgb(30, 30, 30), 11, {24, 22}});
    if (ImGui::InvisibleButton("##card", ImVec2(200, 200))) ++card;
    ImGui::End();
    // The plain window covers 0 to 300 and is raised after the card, so at (100, 100) only the
    // card's higher layer can win.
    if (raised_plain_window("##menu", 0, 0)) ++plain;
  };
  h.run_bare(3, draw);
  h.click(100, 100);
  h.run_bare(4, draw);
  EXPECT_EQ(card, 1);
  EXPECT_EQ(plain, 0);
}

TEST(FloatingArea, PillTurnsAccentExactlyWhileHovered) {
  drav::test::UiHarness h;
  for (bool hovered : {false, true}) {
    // A new painter for each state, so the shapes of the first pass don't add to the counts of the
    // second.
    drav::ui::RecordingPainter p;
    h.run(1, [&] {
      paint_jump_to_latest_pill(p, drav::ui::Rect{{10, 10}, {130, 36}}, hovered, "↓ Jump to latest",
                                drav::ui::proportional_font(11.5f));
    });
    const auto rects = p.all<drav::ui::RectShape>();
    // The pill is three rectangles in painting order: shadow, fill and outline. The count is
    // asserted because they are read by index below.
    ASSERT_EQ(rects.size(), 3u);
    // The shadow is the pill's own rectangle moved down one pixel, from 10 and 36 to 11 and 37.
    EXPECT_EQ(rects[0].rect, (drav::ui::Rect{{10, 11}, {130, 37}}));
    EXPECT_EQ(rects[0].fill, (drav::ui::Rgba{0, 0, 0, 90}));
    EXPECT_EQ(rects[1].fill, hovered ? drav::ui::rgb(0x02, 0x26, 0xFB) : drav::ui::premultiplied(21, 21, 21, 247));
    EXPECT_EQ(rects[2].stroke, (drav::ui::Stroke{1, drav::ui::rgb(0x1E, 0x1E, 0x1E)}));
    // A rounding of 13 is half the height of 26, which makes the ends full half circles.
    for (const auto& r : rects) EXPECT_EQ(r.rounding, 13);
    const auto texts = p.all<drav::ui::TextShape>();
    ASSERT_EQ(texts.size(), 1u);
    // The anchor is the centre of the pill: (10 + 130) / 2 = 70 and (10 + 36) / 2 = 23.
    EXPECT_EQ(texts[0].anchor, (drav::ui::Vec2{70, 23}));
    EXPECT_EQ(texts[0].color, hovered ? drav::ui::rgb(255, 255, 255) : drav::ui::rgb(0xE6, 0xE6, 0xE6));
  }
}

TEST(FloatingArea, PillReportsHoverAndClick) {
  drav::test::UiHarness h;
  bool hovered = false;
  int clicks = 0;
  auto draw = [&] {
    const PillResponse r = show_jump_to_latest_pill(area("jump", drav::ui::AreaOrder::Foreground, 500, 600),
                                                    {120, 26}, "↓ Jump to latest", drav::ui::proportional_font(11.5f));
    // Hover is overwritten in each frame and so tells of the last one, while clicks add up.
    hovered = r.hovered;
    if (r.clicked) ++clicks;
  };
  h.run_bare(2, draw);
  EXPECT_FALSE(hovered);
  // The pill covers 500 to 620 by 600 to 626, so this point is inside it.
  h.move_mouse(560, 612);
  h.run_bare(2, draw);
  EXPECT_TRUE(hovered);
  EXPECT_EQ(h.mouse_cursor(), ImGuiMouseCursor_Hand);
  h.click(560, 612);
  h.run_bare(4, draw);
  EXPECT_EQ(clicks, 1);
}

TEST(FloatingArea, EmptyTooltipPaintsTheBoxOnly) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    drav::ui::RecordingPainter p;
    paint_tooltip_box(p, drav::ui::Rect{{0, 0}, {20, 24}}, "");
    // One shape in all means that the empty text adds no text shape of its own.
    EXPECT_EQ(p.shapes().size(), 1u);
    EXPECT_EQ(p.all<drav::ui::RectShape>()[0].fill, drav::ui::rgb(0xB9, 0xBD, 0xBA));
  });
}

TEST(FloatingArea, ModelPanelFadeScalesItsPainting) {
  drav::test::UiHarness h;
  // Draws the panel at the given fade and returns the alpha of every vertex in its windows.
  auto alphas = [&](float fade) {
    std::vector<int> out;
    // WasActive, tested below, tells of the frame before the current one, so the panel has to be
    // shown in two frames running.
    h.run_bare(2, [&] {
      show_model_panel_area(area("model_panel", drav::ui::AreaOrder::Tooltip, 100, 100), fade, [] {
        drav::ui::DrawListPainter p = drav::ui::window_painter();
        // The alpha of 200 tells this shape apart from the panel's opaque background in the
        // collected values.
        p.rect(drav::ui::Rect{{110, 110}, {150, 150}}, 0, drav::ui::Rgba{200, 0, 0, 200}, drav::ui::Stroke{});
        ImGui::Dummy(ImVec2(300, 200));
      });
    });
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (!w->WasActive || std::string(w->Name).find("model_panel") == std::string::npos) continue;
      // With ImGui's default packing the alpha is the top byte of the vertex colour.
      for (const ImDrawVert& v : w->DrawList->VtxBuffer) out.push_back(int(v.col >> 24));
    }
    return out;
  };
  const std::vector<int> full = alphas(1.0f);
  const std::vector<int> half = alphas(0.5f);
  ASSERT_FALSE(full.empty());
  // The fade changes colours and not shapes, so both drawings must have the same number of
  // vertices.
  ASSERT_EQ(full.size(), half.size());
  // Background (255) and the body's raw shape (200) both drop to half.
  EXPECT_NE(std::find(full.begin(), full.end(), 255), full.end());
  EXPECT_NE(std::find(full.begin(), full.end(), 200), full.end());
  // 255 x 0.5 is 127.5, rounded up to 128, and 200 x 0.5 is 100.
  EXPECT_NE(std::find(half.begin(), half.end(), 128), half.end());
  EXPECT_NE(std::find(half.begin(), half.end(), 100), half.end());
  // No vertex may keep full alpha, or some part of the panel would stay solid during the fade.
  EXPECT_EQ(std::find(half.begin(), half.end(), 255), half.end());
}

}  // namespace
