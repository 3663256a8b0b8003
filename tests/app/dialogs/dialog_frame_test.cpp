/*
 * Checks the frame around the app's windows, from its style numbers to the vertices that reach
 * ImGui's draw lists. The first tests call the style table, the toast outline colour and the
 * screen clamp directly and compare them with written-out values. The later ones run frames in a
 * UiHarness, then look a window up by its ImGui name and read its draw list, position or size,
 * which still hold the last frame drawn. Frame counts matter there: a new window spends its first
 * frame being measured unseen, and its fade needs several more.
 */
#include "app/dialogs/dialog_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "app/chrome/small_windows.h"
#include "drav/ui/animation.h"
#include "drav/ui/color.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using ui::rgb;

// One expected row of the style table. mx stands for the left and right margins alike and my for
// top and bottom, so a kind with unequal sides would need more fields here.
struct Row {
  DialogKind kind;
  float mx, my, radius;
  // True when the right-hand corners are square and just the two left-hand ones take the radius.
  bool left_only;
  // In a ThemedColor the light theme's colour comes first and the dark theme's second.
  ThemedColor fill, outline;
  bool shadow;
};

// The table of window kinds, written out from the product's description of each window.
const ThemedColor kDialog{rgb(255, 255, 255), rgb(17, 17, 17)};
const ThemedColor kDialogLine{rgb(216, 217, 220), rgb(30, 30, 30)};
// The dark halves of this pair and of kPopupLine are also what the real-window tests look for on
// the screen, as 34 34 34 and 57 57 57, so a change of colour has to be made there too.
const ThemedColor kPopup{rgb(255, 255, 255), rgb(34, 34, 34)};
const ThemedColor kPopupLine{rgb(205, 210, 221), rgb(57, 57, 57)};
const ThemedColor kSheet{rgb(255, 255, 255), rgb(29, 29, 29)};
const ThemedColor kHistory{rgb(236, 238, 241), rgb(18, 18, 18)};

const Row kRows[] = {
    {DialogKind::PermissionsSetup, 22, 18, 10, false, kDialog, kDialogLine, false},
    {DialogKind::AccountMenu, 0, 6, 6, false, kPopup, kPopupLine, true},
    {DialogKind::ConversationExport, 26, 22, 14, false, kSheet, kPopupLine, true},
    {DialogKind::Handoff, 26, 22, 14, false, kSheet, kPopupLine, true},
    {DialogKind::NotificationCentre, 0, 0, 6, false, kPopup, kPopupLine, true},
    {DialogKind::NotificationToast, 12, 12, 9, false, kDialog, kDialogLine, false},
    {DialogKind::About, 48, 36, 12, false, kDialog, kDialogLine, false},
    {DialogKind::AllShortcuts, 18, 18, 10, false, kDialog, kDialogLine, false},
    {DialogKind::QuickReference, 12, 12, 10, true, kDialog, kDialogLine, false},
    {DialogKind::WhatsNew, 0, 0, 10, true, kDialog, kDialogLine, false},
    {DialogKind::LinkConfirmation, 20, 16, 10, false, kDialog, kDialogLine, false},
    {DialogKind::CommandPalette, 0, 0, 6, false, kPopup, kPopupLine, true},
    {DialogKind::ChipInfo, 14, 10, 8, false, kPopup, kPopupLine, false},
    {DialogKind::HistoryPopup, 0, 6, 8, false, kHistory, kDialogLine, false},
};

// The row count is compared at compile time, so raising kDialogKindCount without adding a row here
// stops the build. The trace prints the kind as a number, its position in the enum.
TEST(DialogFrame, StyleTableHasEveryWindowKind) {
  static_assert(std::size(kRows) == kDialogKindCount);
  for (const Row& r : kRows) {
    SCOPED_TRACE(int(r.kind));
    const DialogFrameStyle& s = dialog_frame_style(r.kind);
    EXPECT_EQ(s.margin_left, r.mx);
    EXPECT_EQ(s.margin_right, r.mx);
    EXPECT_EQ(s.margin_top, r.my);
    EXPECT_EQ(s.margin_bottom, r.my);
    EXPECT_EQ(s.outer_margin, 0.0f);
    EXPECT_EQ(s.radius_nw, r.radius);
    EXPECT_EQ(s.radius_sw, r.radius);
    EXPECT_EQ(s.radius_ne, r.left_only ? 0.0f : r.radius);
    EXPECT_EQ(s.radius_se, r.left_only ? 0.0f : r.radius);
    EXPECT_EQ(s.outline_width, 1.0f);
    EXPECT_EQ(s.fill, r.fill);
    EXPECT_EQ(s.outline, r.outline);
    EXPECT_EQ(s.has_shadow, r.shadow);
    if (r.shadow) {
      // Offset 2 down, then black at alpha 26 in the light theme and 110 in the dark one. Kinds
      // without a shadow skip this comparison, so their shadow field may hold anything.
      const FrameShadow want{{0, 2}, 10, 0, {ui::Rgba{0, 0, 0, 26}, ui::Rgba{0, 0, 0, 110}}};
      EXPECT_EQ(s.shadow, want);
    }
  }
}

// The scaling happens on premultiplied bytes and the result is turned back to straight colour, so
// rounding can cost a unit: 39 × 0.6 = 23.4 becomes 23, and 23 × 255 / 153 = 38.3 gives 38. The
// all-zero case covers alpha 0, where converting back has no alpha to divide by.
TEST(DialogFrame, ToastOutlineScalesEveryPremultipliedChannelAndRounds) {
  struct Case {
    ui::Rgba kind, want;
  };
  // Premultiplied (192,39,44,255) × 0.6 is (115,23,26,153): straight, 115 × 255 / 153 = 191.7 and so on.
  const Case cases[] = {
      {ui::Rgba{192, 39, 44, 255}, ui::Rgba{192, 38, 43, 153}},
      {ui::Rgba{15, 110, 42, 255}, ui::Rgba{15, 110, 42, 153}},  // 9, 66, 25.7 → 25, 153
      {ui::Rgba{0, 0, 0, 0}, ui::Rgba{0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(toast_outline_color(c.kind), c.want);
}

TEST(DialogFrame, WindowsStayInsideTheScreen) {
  const ui::Rect screen{{0, 0}, {300, 200}};
  struct Case {
    ui::Vec2 at, size, want;
  };
  // In the second case 250 + 100 passes the right edge at 300, so x becomes 300 - 100 = 200. In
  // the last, 300 - 400 = -100 would hide the left side, so the top-left limit has to win over the
  // bottom-right one.
  const Case cases[] = {
      {{10, 10}, {100, 50}, {10, 10}},     // fits
      {{250, 180}, {100, 50}, {200, 150}},  // pushed back from the right and bottom
      {{-20, -5}, {100, 50}, {0, 0}},       // pushed in from the left and top
      {{50, 50}, {400, 260}, {0, 0}},       // too large: the top-left corner stays visible
  };
  for (const Case& c : cases) EXPECT_EQ(keep_inside_screen(c.at, c.size, screen), c.want);
}

// Whether any vertex of the window's draw list has this opaque colour.
bool paints(const char* window, ui::Rgba colour) {
  // The comparison includes alpha, so a window still fading in does not count as painting its
  // colour. A window that was never created gives false as well, which is why a false result means
  // something only next to a true one for the same window.
  const ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return false;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.col == colour.packed()) return true;
  return false;
}

// Vertices drawn well outside the window's own rectangle (past the anti-aliased fringe): the shadow.
int outside_vertices(const char* window) {
  // A missing window gives -1, which fails both the check for exactly 0 and the check for more
  // than 0. Vertices above the top edge are not counted.
  const ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return -1;
  const ImRect r = w->Rect();
  int n = 0;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.pos.x < r.Min.x - 2 || v.pos.y > r.Max.y + 2 || v.pos.x > r.Max.x + 2) ++n;
  return n;
}

// The measuring pass and the whole fade-in at the harness's 60 frames a second.
constexpr int kShownFrames = 8;

// The window is first shown until its fade is over, because paints() needs full alpha. After the
// switch a single frame must hold the light fill and outline and nothing of the dark fill, so
// colours kept from an earlier frame would fail here.
TEST(DialogFrame, ThemeSwitchRepaintsTheFrameNextFrame) {
  test::UiHarness ui;
  bool open = true;
  ui::set_theme_mode(0);
  ui.run_bare(kShownFrames, [&] { show_about_window(open, false); });
  EXPECT_TRUE(open);
  EXPECT_TRUE(paints("##about_window", rgb(17, 17, 17)));
  EXPECT_TRUE(paints("##about_window", rgb(30, 30, 30)));
  EXPECT_FALSE(paints("##about_window", rgb(255, 255, 255)));
  ui::set_theme_mode(1);
  ui.run_bare(1, [&] { show_about_window(open, false); });
  EXPECT_TRUE(paints("##about_window", rgb(255, 255, 255)));
  EXPECT_TRUE(paints("##about_window", rgb(216, 217, 220)));
  EXPECT_FALSE(paints("##about_window", rgb(17, 17, 17)));
  ui::set_theme_mode(0);
}

// The highest alpha of the window's vertices in this colour (-1: none drawn).
int alpha_of(const char* window, ui::Rgba colour) {
  // Alpha is masked out of the comparison, so the colour is found at any stage of the fade. The
  // highest value is taken because ImGui's anti-aliased edges add vertices of the same colour at
  // alpha 0. A hidden window gives -1, which is how the measuring frame shows up.
  const ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w || w->Hidden) return -1;
  int best = -1;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if ((v.col & ~IM_COL32_A_MASK) == (colour.packed() & ~IM_COL32_A_MASK))
      best = std::max(best, int((v.col >> IM_COL32_A_SHIFT) & 0xFF));
  return best;
}

// Alphas are sampled one frame at a time, so index 0 is the measuring frame and index 1 the first
// visible one. At 60 Hz a frame is 1/5 of the 1/12 s fade, so indices 1 and 2 must be part-way and
// index 6 must be opaque.
TEST(DialogFrame, FadesInAfterTheMeasuringPassAndAgainEachTimeItAppears) {
  test::UiHarness ui;
  ui::set_theme_mode(0);
  bool open = true;
  auto fill_alphas = [&](int frames) {
    std::vector<int> alphas;
    for (int i = 0; i < frames; ++i) {
      ui.run_bare(1, [&] { show_about_window(open, false); });
      alphas.push_back(alpha_of("##about_window", rgb(17, 17, 17)));
    }
    return alphas;
  };
  // Frame 1 measures unseen; then the fill climbs to opaque within 1/12 s (5 frames at 60 Hz).
  const std::vector<int> first = fill_alphas(kShownFrames);
  SCOPED_TRACE(::testing::PrintToString(first));
  EXPECT_EQ(first[0], -1);
  EXPECT_GT(first[1], 0);
  EXPECT_LT(first[1], 255);
  for (int i = 2; i < kShownFrames; ++i) EXPECT_GE(first[i], first[i - 1]);
  EXPECT_LT(first[2], 255);
  EXPECT_EQ(first[6], 255);
  EXPECT_EQ(first[7], 255);
  // While it fades the frame loop is asked for the next frame.
  ui.run_bare(2, [] {});
  // Two frames without the window make it appear anew. Its size is already known, so there is no
  // unseen frame this time: the first sample is above 0, not -1, and the fade starts over.
  const std::vector<int> again = fill_alphas(3);
  SCOPED_TRACE(::testing::PrintToString(again));
  EXPECT_GT(again[0], 0);
  EXPECT_LT(again[0], 255);
  EXPECT_GT(again[2], again[0]);

  // The contents fade with the frame: the wordmark and the texts are as translucent as the fill.
  const ImGuiWindow* w = ImGui::FindWindowByName("##about_window");
  ASSERT_NE(w, nullptr);
  // ImGui keeps the window object while it is not shown, so w stays valid. Three empty frames
  // restart the fade and two shown ones stop well inside it, where a vertex at 255 would be
  // content drawn without the window's alpha.
  ui.run_bare(3, [] {});
  ui.run_bare(2, [&] { show_about_window(open, false); });
  int opaque = 0;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (((v.col >> IM_COL32_A_SHIFT) & 0xFF) == 255) ++opaque;
  EXPECT_EQ(opaque, 0);
}

TEST(DialogFrame, AHarnessCanShowWindowsWithoutTheFade) {
  test::UiHarness ui;
  ui::set_theme_mode(0);
  bool open = true;
  // With a time of 0 the first visible frame is already opaque, so two frames are enough: one to
  // measure and one to draw.
  ui::set_animation_seconds(0);
  ui.run_bare(2, [&] { show_about_window(open, false); });
  // Put back before the check, so tests that follow get the normal fade. The draw list read below
  // was filled by the frames already run and is not affected.
  ui::set_animation_seconds(ui::kAnimationSeconds);
  EXPECT_EQ(alpha_of("##about_window", rgb(17, 17, 17)), 255);
}

TEST(DialogFrame, ContentsRunOnceInsideTheMarginsAndPopupsCastAShadow) {
  test::UiHarness ui;
  int calls = 0;
  ImVec2 first_item;
  // The counter is cleared at the start of each frame, so it holds the calls of the last frame
  // alone; contents run twice in one frame, once to measure and once to draw, would give 2.
  const auto draw = [&](DialogKind kind, const char* id) {
    calls = 0;
    ui.run_bare(3, [&] {
      calls = 0;
      show_styled_window(DialogArea{id, DialogLayer::Foreground, {100, 100}, {}}, dialog_frame_style(kind), [&] {
        ++calls;
        first_item = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(120, 40));
      });
    });
  };
  draw(DialogKind::About, "##t_about");
  EXPECT_EQ(calls, 1);
  // The area starts at 100,100 and About's margins are 48 and 36, which puts the first item at
  // 148,136. The account menu below has margins 0 and 6, hence 100,106.
  EXPECT_EQ(first_item.x, 148.0f);
  EXPECT_EQ(first_item.y, 136.0f);
  const ImGuiWindow* about = ImGui::FindWindowByName("##t_about");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->Size.x, 48 + 120 + 48.0f);  // sized by the contents
  EXPECT_EQ(outside_vertices("##t_about"), 0);

  draw(DialogKind::AccountMenu, "##t_menu");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(first_item.x, 100.0f);
  EXPECT_EQ(first_item.y, 106.0f);
  EXPECT_GT(outside_vertices("##t_menu"), 0);
}

TEST(DialogFrame, AnAreaPastTheScreenEdgeIsPulledBackIn) {
  test::UiHarness ui{test::HarnessOptions{.width = 400, .height = 300}};
  ui.run_bare(3, [&] {
    show_styled_window(DialogArea{"##t_edge", DialogLayer::Tooltip, {350, 280}, {}},
                       dialog_frame_style(DialogKind::LinkConfirmation), [] { ImGui::Dummy(ImVec2(200, 60)); });
  });
  const ImGuiWindow* w = ImGui::FindWindowByName("##t_edge");
  ASSERT_NE(w, nullptr);
  // The margins of 20 and 16 make the window 240 by 92. Asked for at 350,280 on a 400 by 300
  // screen, it must end at 160,208.
  EXPECT_EQ(w->Pos.x, 400 - (200 + 40.0f));
  EXPECT_EQ(w->Pos.y, 300 - (60 + 32.0f));
}

// Pulled back in, the contents are clipped where they now stand, not where the area asked: a
// toast at the right edge shows the first column of its text.
TEST(DialogFrame, APulledBackWindowClipsItsContentsWhereTheyAre) {
  test::UiHarness ui{test::HarnessOptions{.width = 400, .height = 300}};
  float start = 0, clip = 0;
  ui.run_bare(4, [&] {
    show_styled_window(DialogArea{"##t_clip", DialogLayer::Tooltip, {400 - 336, 60}, {}},
                       dialog_frame_style(DialogKind::NotificationToast), [&] {
                         // Both values are overwritten on every frame, so the checks see the last
                         // one, when the size is known and the window has been moved. It is 320 +
                         // 2 × 12 = 344 wide, so x goes from the requested 64 to 56 and the text
                         // starts at 68.
                         start = ImGui::GetCursorScreenPos().x;
                         clip = ImGui::GetCurrentWindow()->ClipRect.Min.x;
                         ImGui::Dummy(ImVec2(320, 40));
                       });
  });
  const ImGuiWindow* w = ImGui::FindWindowByName("##t_clip");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Pos.x, 400 - 344.0f);
  EXPECT_EQ(start, 400 - 344.0f + 12);
  EXPECT_LE(clip, start);
}

}  // namespace
}  // namespace drav::app
