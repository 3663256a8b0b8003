/*
 * Sends key chords to a UiHarness, runs a few frames and counts what each key reader reports. The
 * order of calls within a frame is what most key tests rest on: the reader under test runs first,
 * and a plain ImGui query or a text field after it shows whether the key was taken or left.
 * Results collect in locals captured by the frame callbacks and are mostly checked once the frames
 * are done. The last two tests check per-id memory and the link prompt from within a single frame.
 */
#include "agent/ui/helpers/links.h"
#include "agent/ui/helpers/pane_keys.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/ui_memory.h"
#include "drav/ui/text_editor.h"
#include "support/ui_harness.h"
#include "chips/choice.h"

namespace {

using namespace drav::agent;

// Counters instead of flags, so a press reported in two of the frames would show as 2.
struct Seen {
  int confirm_enter = 0, plain = 0, consume = 0, later_enter = 0;
};

// The three readers run in a fixed order. With plain Enter the first two both count 1, so
// plain_enter_pressed looks at the key without taking it, and the last counts 0 because
// take_confirm_keys did take it.
Seen run_chord(int chord) {
  drav::test::UiHarness h;
  Seen s;
  h.chord(chord);
  h.run(3, [&] {
    if (plain_enter_pressed()) ++s.plain;
    if (drav::chips::take_confirm_keys().enter) ++s.confirm_enter;
    if (ImGui::IsKeyPressed(ImGuiKey_Enter)) ++s.later_enter;
  });
  return s;
}

TEST(KeyQueries, EnterWithModifiers) {
  struct Case {
    int chord;
    int confirm, plain, later;
  };
  // Shift and Alt still confirm but are not plain. With Ctrl or Super the key is left alone, so
  // the later query gets the 1 instead.
  const std::vector<Case> cases = {
      {ImGuiKey_Enter, 1, 1, 0},
      {ImGuiMod_Shift | ImGuiKey_Enter, 1, 0, 0},
      {ImGuiMod_Alt | ImGuiKey_Enter, 1, 0, 0},
      {ImGuiMod_Ctrl | ImGuiKey_Enter, 0, 0, 1},
      {ImGuiMod_Super | ImGuiKey_Enter, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Seen s = run_chord(c.chord);
    EXPECT_EQ(s.confirm_enter, c.confirm) << c.chord;
    EXPECT_EQ(s.plain, c.plain) << c.chord;
    // What was taken is gone for a later reader in the same frame.
    EXPECT_EQ(s.later_enter, c.later) << c.chord;
  }
}

TEST(KeyQueries, ConsumedEnterIsOwnedAndUnseenByALaterTextField) {
  drav::test::UiHarness h;
  std::string text = "draft";
  bool editor_enter = false, taken = false;
  std::uint32_t editor = 0;
  auto draw = [&](bool take) {
    // The call stands left of the ||, so it runs in every frame that takes. With taken first, the
    // || would skip the call after the first success and a later frame's Enter could reach the
    // field.
    if (take) taken = drav::chips::take_confirm_keys().enter || taken;
    drav::ui::TextEditorOptions o;
    o.id = "later_field";
    o.enter_inserts_newline = true;
    const drav::ui::TextEditorOutput out = drav::ui::text_editor(text, o);
    editor = out.id;
    editor_enter = editor_enter || out.enter_pressed;
  };
  // The first frame only serves to learn the editor's id, which the focus request needs; the next
  // two let the focus settle before Enter is sent.
  h.run(1, [&] { draw(false); });
  drav::ui::request_text_editor_focus(editor);
  h.run(2, [&] { draw(false); });
  h.chord(ImGuiKey_Enter);
  h.run(1, [&] { draw(true); });
  EXPECT_NE(h.key_owner(ImGuiKey_Enter), 0u);
  h.run(2, [&] { draw(true); });
  EXPECT_TRUE(taken);
  EXPECT_FALSE(editor_enter);
  EXPECT_EQ(text, "draft");
  // Without the taker the field does get its Enter.
  h.chord(ImGuiKey_Enter);
  h.run(3, [&] { draw(false); });
  EXPECT_EQ(text, "draft\n");
}

// The menu reader runs ahead of the plain queries. It takes the arrow, so up is 1 and up_after 0,
// while Enter and Escape still reach whoever asks later.
TEST(KeyQueries, MenuNavLeavesEnterAndEscape) {
  drav::test::UiHarness h;
  int enter_after = 0, escape_after = 0, up_after = 0, shift_tab = 0, up = 0;
  auto draw = [&] {
    const MenuNavKeys k = read_menu_nav_keys();
    up += k.up;
    shift_tab += k.shift_tab;
    if (ImGui::IsKeyPressed(ImGuiKey_Enter)) ++enter_after;
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ++escape_after;
    if (ImGui::IsKeyPressed(ImGuiKey_UpArrow)) ++up_after;
  };
  // The int casts give the braced list one element type. The Shift+Tab entry is already an int,
  // and a mix of int and ImGuiKey would not compile here.
  for (int chord : {int(ImGuiKey_Enter), int(ImGuiKey_Escape), int(ImGuiKey_UpArrow), ImGuiMod_Shift | ImGuiKey_Tab}) {
    h.chord(chord);
    h.run(2, draw);
  }
  EXPECT_EQ(enter_after, 1);
  EXPECT_EQ(escape_after, 1);
  EXPECT_EQ(up, 1);
  EXPECT_EQ(up_after, 0);
  EXPECT_EQ(shift_tab, 1);
  // Plain Tab is not Shift+Tab.
  h.chord(ImGuiKey_Tab);
  h.run(2, draw);
  EXPECT_EQ(shift_tab, 1);
}

TEST(KeyQueries, TwoArrowDownPressesInOneFrameGiveOneFlag) {
  drav::test::UiHarness h;
  int frame = 0, downs = 0;
  h.set_before_new_frame([&] {
    ImGuiIO& io = ImGui::GetIO();
    // By default ImGui spreads a press and release of one key over several frames. With that off,
    // all three events below land in the same frame.
    io.ConfigInputTrickleEventQueue = false;
    if (frame == 1) {
      io.AddKeyEvent(ImGuiKey_DownArrow, true);
      io.AddKeyEvent(ImGuiKey_DownArrow, false);
      io.AddKeyEvent(ImGuiKey_DownArrow, true);
    }
    // Lets go in the next frame, so the key is not held long enough to start repeating.
    if (frame == 2) io.AddKeyEvent(ImGuiKey_DownArrow, false);
    ++frame;
  });
  h.run(4, [&] { downs += read_menu_nav_keys().down; });
  EXPECT_EQ(downs, 1);
}

TEST(KeyQueries, CtrlShiftHeld) {
  drav::test::UiHarness h;
  bool both = false;
  h.modifiers(ImGuiMod_Ctrl | ImGuiMod_Shift, true);
  h.run(2, [&] { both = read_menu_nav_keys().ctrl_shift; });
  EXPECT_TRUE(both);
  // Only Shift is released; Ctrl stays down from the call above, so the flag needs both keys.
  h.modifiers(ImGuiMod_Shift, false);
  h.run(2, [&] { both = read_menu_nav_keys().ctrl_shift; });
  EXPECT_FALSE(both);
}

TEST(KeyQueries, FocusedWidgetIsTheActiveEditor) {
  drav::test::UiHarness h;
  std::string text;
  std::uint32_t id = 0;
  std::optional<std::uint32_t> focused;
  auto draw = [&] {
    drav::ui::TextEditorOptions o;
    o.id = "agent_input";
    id = drav::ui::text_editor(text, o).id;
    // Read after the editor is drawn, in the same frame. Before the focus request it stays empty
    // although the editor is on screen.
    focused = focused_widget_id();
  };
  h.run(2, draw);
  EXPECT_EQ(focused, std::nullopt);
  drav::ui::request_text_editor_focus(id);
  h.run(2, draw);
  EXPECT_EQ(focused, std::optional<std::uint32_t>(id));
}

TEST(TempMemory, SeenOnceAndForgetting) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    // The return value tells whether the id was marked before: false the first time, true from
    // then on, and separately for each id.
    EXPECT_FALSE(mark_seen_once(5));
    EXPECT_TRUE(mark_seen_once(5));
    EXPECT_TRUE(mark_seen_once(5));
    EXPECT_FALSE(mark_seen_once(6));
    // The type is part of the key: one id holds a flag and a reveal.
    store_reveal_progress(5, 1.5, 12);
    ASSERT_TRUE(load_reveal_progress(5).has_value());
    EXPECT_EQ(load_reveal_progress(5)->count, 12.0f);
    EXPECT_TRUE(mark_seen_once(5));
    struct SelectWindowState {
      int scroll = 0;
    };
    // The count shows that forgetting an absent entry adds nothing, and that forgetting a stored
    // one removes the entry itself and not just its value.
    const std::size_t before = drav::ui::temp_entry_count();
    drav::chips::forget_temp_entry<SelectWindowState>(404);
    EXPECT_EQ(drav::ui::temp_entry_count(), before);
    drav::ui::temp_set(404, SelectWindowState{3});
    drav::chips::forget_temp_entry<SelectWindowState>(404);
    EXPECT_EQ(drav::ui::temp_get<SelectWindowState>(404), nullptr);
    EXPECT_EQ(drav::ui::temp_entry_count(), before);
  });
}

TEST(TempMemory, LinkNoticeReplacesItsTextOnly) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    EXPECT_EQ(window_link_prompt().notice, std::nullopt);
    // Parked here to show that setting a notice twice leaves the pending link alone.
    window_link_prompt().pending_link = "https://example.com/parked";
    set_link_notice("Opening a");
    EXPECT_EQ(window_link_prompt().notice, "Opening a");
    EXPECT_EQ(window_link_prompt().pending_link, "https://example.com/parked");
    set_link_notice("Opening b");
    EXPECT_EQ(window_link_prompt().notice, "Opening b");
    EXPECT_EQ(take_link_notice(window_link_prompt()), std::optional<std::string>("Opening b"));
    EXPECT_EQ(take_link_notice(window_link_prompt()), std::nullopt);
  });
}

}  // namespace
