// A stretch taken whole from last frame leaves the draw data and the window's layout exactly
// as drawing it does; anything that could change it draws it afresh; hover and clicks still
// reach its items right after a taken frame.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drav/ui/draw_reuse.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::ui;

// Everything a renderer reads from a frame, and what the window carries to the next.
struct Frame {
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;
  struct Cmd {
    ImVec4 clip;
    ImTextureID tex;
    unsigned elems, idx_offset, vtx_offset;
  };
  std::vector<Cmd> cmds;
  ImVec2 content{}, scroll_max{}, cursor_max{};
  bool operator==(const Frame& o) const {
    if (vtx.size() != o.vtx.size() || idx != o.idx || cmds.size() != o.cmds.size()) return false;
    if (std::memcmp(vtx.data(), o.vtx.data(), vtx.size() * sizeof(ImDrawVert)) != 0) return false;
    for (std::size_t i = 0; i < cmds.size(); ++i)
      if (std::memcmp(&cmds[i].clip, &o.cmds[i].clip, sizeof(ImVec4)) != 0 || cmds[i].tex != o.cmds[i].tex ||
          cmds[i].elems != o.cmds[i].elems || cmds[i].idx_offset != o.cmds[i].idx_offset ||
          cmds[i].vtx_offset != o.cmds[i].vtx_offset)
        return false;
    return content.x == o.content.x && content.y == o.content.y && scroll_max.x == o.scroll_max.x &&
           scroll_max.y == o.scroll_max.y && cursor_max.x == o.cursor_max.x && cursor_max.y == o.cursor_max.y;
  }
};

Frame taken(const drav::test::UiHarness& h) {
  Frame f;
  const ImDrawData* d = h.draw_data();
  for (int l = 0; l < d->CmdListsCount; ++l) {
    const ImDrawList* list = d->CmdLists[l];
    f.vtx.insert(f.vtx.end(), list->VtxBuffer.begin(), list->VtxBuffer.end());
    f.idx.insert(f.idx.end(), list->IdxBuffer.begin(), list->IdxBuffer.end());
    for (const ImDrawCmd& c : list->CmdBuffer)
      f.cmds.push_back({c.ClipRect, c.TextureId, c.ElemCount, c.IdxOffset, c.VtxOffset});
  }
  if (ImGuiWindow* w = drav::test::child_window("##harness", "pane")) {
    f.content = w->ContentSize;
    f.scroll_max = w->ScrollMax;
    f.cursor_max = w->DC.CursorMaxPos;
  }
  return f;
}

// A stretch of text, a rounded frame and buttons, taller than the window so it scrolls;
// `label` is the caller state it draws from.
struct Scene {
  std::string label = "Trigger tokens";
  int clicks = 0;
  bool hovered = false;
  ImVec2 button{};
  void draw() {
    ImGui::TextUnformatted(label.c_str());
    ImGui::TextWrapped("Launch a task from any system that can POST JSON: a token per pipeline, revoked alone.");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 200, at.y + 40), IM_COL32(40, 40, 48, 255), 6);
    ImGui::Dummy(ImVec2(200, 40));
    if (ImGui::Button("Create token")) ++clicks;
    button = ImGui::GetItemRectMin();
    hovered = ImGui::IsItemHovered();
    for (int i = 0; i < 40; ++i) ImGui::Text("Pipeline %d", i);
  }
};

// Draws the scene through a DrawReuse kept across frames, or straight.
struct Rig {
  drav::test::UiHarness h;
  DrawReuse reuse;
  Scene scene;
  std::string tail = "after the stretch";
  ImVec2 size{700, 500};
  int font_asks = 0;  // frames left that ask for a font size nothing baked yet
  void frames(int n, bool through_reuse = true) {
    h.run(n, [&] {
      if (font_asks > 0 && font_asks-- == 1) (void)font_for(proportional_font(37.0f));
      ImGui::BeginChild("pane", size);
      if (through_reuse) {
        StateHash s;
        s.add(scene.label);
        if (!reuse.begin(s.value())) {
          scene.draw();
          StateHash e;
          e.add(scene.label);
          reuse.end(e.value());
        }
      } else {
        scene.draw();
      }
      // What follows the stretch lands where a drawn stretch leaves the cursor.
      ImGui::TextUnformatted(tail.c_str());
      ImGui::EndChild();
    });
  }
  std::size_t reused() const { return reuse.stats().reused; }
};

TEST(DrawReuse, ATakenFrameIsByteForByteADrawnOne) {
  Rig with, without;
  with.frames(5);
  without.frames(5, false);
  ASSERT_GT(with.reused(), 0u) << "the stretch was not taken whole";
  EXPECT_TRUE(taken(with.h) == taken(without.h));
  // Scrolled to the end, the window's scroll range has to be the drawn one.
  for (Rig* r : {&with, &without}) {
    r->h.wheel(-40);
    r->frames(1, r == &with);
    r->frames(4, r == &with);
  }
  EXPECT_GT(with.reused(), 1u);
  EXPECT_TRUE(taken(with.h) == taken(without.h));
}

TEST(DrawReuse, AnythingThatCouldChangeTheStretchDrawsItAfresh) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> change;
    int settle = 0;  // frames the change needs before it shows
  };
  const Case cases[] = {
      {"mouse moved", [](Rig& r) { r.h.move_mouse(900, 700); }},
      {"button pressed", [](Rig& r) { r.h.mouse_button(1, true); }},
      {"key pressed", [](Rig& r) { r.h.chord(ImGuiKey_F5); }},
      {"text typed", [](Rig& r) { r.h.type_text("x"); }},
      {"wheel scrolled", [](Rig& r) { r.h.wheel(-1); }},
      {"state changed", [](Rig& r) { r.scene.label = "Trigger tokens (2)"; }},
      {"window resized", [](Rig& r) { r.size.x -= 120; }},
      {"style changed",
       [](Rig& r) {
         ImGui::SetCurrentContext(r.h.context());
         ImGui::GetStyle().ItemSpacing.y += 1;
       }},
      {"atlas rebuilt", [](Rig& r) { r.font_asks = 1; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig with, without;
    with.frames(4);
    without.frames(4, false);
    ASSERT_GT(with.reused(), 0u);
    c.change(with);
    c.change(without);
    with.frames(c.settle);
    without.frames(c.settle, false);
    const std::size_t before = with.reused();
    with.frames(1);
    without.frames(1, false);
    EXPECT_EQ(with.reused(), before) << "taken whole although something changed";
    EXPECT_TRUE(taken(with.h) == taken(without.h));
  }
}

TEST(DrawReuse, HoverAndClicksReachTheStretchRightAfterATakenFrame) {
  Rig with;
  with.frames(4);
  ASSERT_GT(with.reused(), 0u);
  const ImVec2 button = with.scene.button;
  ASSERT_GT(button.y, 0.0f);
  with.h.move_mouse(button.x + 10, button.y + 8);
  with.frames(2);
  EXPECT_TRUE(with.scene.hovered);
  const std::size_t before = with.reused();
  with.frames(3);
  // While an item of the stretch is hovered it is drawn every frame.
  EXPECT_EQ(with.reused(), before);
  EXPECT_TRUE(with.scene.hovered);
  with.h.move_mouse(button.x + 400, button.y + 8);
  with.frames(4);
  ASSERT_GT(with.reused(), before);
  with.scene.hovered = false;
  // The first frame after taken ones sees the press and the hover as a drawn one would.
  with.h.click(button.x + 10, button.y + 8);
  with.frames(1);
  EXPECT_TRUE(with.scene.hovered);
  with.frames(3);
  EXPECT_EQ(with.scene.clicks, 1);
}

TEST(DrawReuse, AStretchThatAskedForAFrameOrLeftItsStateChangedIsNotKept) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> during;
  };
  const Case cases[] = {
      {"asked for a repaint", [](Scene&) { request_repaint_after(std::chrono::milliseconds(500)); }},
      {"changed its state", [](Scene& s) { s.label += "!"; }},
      {"started a new draw command",
       [](Scene&) {
         // Painted under its own clip: a command of its own that a plain append cannot give back.
         ImDrawList* l = ImGui::GetWindowDrawList();
         const ImVec2 at = ImGui::GetCursorScreenPos();
         l->PushClipRect(at, ImVec2(at.x + 50, at.y + 10), true);
         l->AddRectFilled(at, ImVec2(at.x + 80, at.y + 20), IM_COL32(200, 60, 60, 255));
         l->PopClipRect();
       }},
      {"set the mouse cursor", [](Scene&) { ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.h.run(6, [&] {
      ImGui::BeginChild("pane", r.size);
      StateHash s;
      s.add(r.scene.label);
      if (r.reuse.begin(s.value())) return ImGui::EndChild();
      r.scene.draw();
      if (r.scene.label.size() < 40) c.during(r.scene);
      StateHash e;
      e.add(r.scene.label);
      r.reuse.end(e.value());
      ImGui::EndChild();
    });
    EXPECT_EQ(r.reused(), 0u);
    EXPECT_EQ(r.reuse.stats().kept, 0u);
  }
}

}  // namespace
