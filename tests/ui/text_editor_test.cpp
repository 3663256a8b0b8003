/*
 * Drives the text editor widget frame by frame through simulated keys, mouse and clipboard, and
 * checks the text, cursor, anchor, focus and caret it reports. EditorRig owns the harness, the
 * edited string and the options; its frames() redraws the editor and overwrites `out`, so
 * expectations see the latest frame. A test queues input on the harness, then calls settle() or
 * chord() to run enough frames for it to take effect before checking. Work that must happen inside
 * a frame ahead of the editor, such as storing state, claiming a key or feeding an event, goes
 * through the `before` hook.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/ui/key_input.h"
#include "drav/ui/text_editor.h"
#include "support/ui_harness.h"

namespace {

using drav::test::UiHarness;
using drav::ui::TextEditorOptions;
using drav::ui::TextEditorOutput;
using drav::ui::TextEditState;

// One editor in the harness window, at a known place.
struct EditorRig {
  UiHarness h;
  std::string text;
  TextEditorOptions opt;
  // Result of the latest frame only. A flag that may be raised for a single frame has to be
  // gathered while stepping, as the Enter and blink tests do.
  TextEditorOutput out;
  // One-shot request: true makes the next frame ask for focus, and frames() then clears it. Tests
  // that need an unfocused start set it to false before their first frame.
  bool focus = true;
  std::uint32_t id = 0;
  std::function<void()> before;  // runs in the frame before the editor

  EditorRig() {
    opt.id = "editor";
    opt.format.font = drav::ui::monospace_font(14.0f);
    opt.width = 400;
  }
  // The id is worked out before `before` runs, so a hook can use it even in the first frame. The
  // hook also runs after the cursor is placed, so one that draws its own widgets must put the
  // cursor back at (20, 20).
  void frames(int n = 1) {
    h.run(n, [&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      id = drav::ui::text_editor_id(opt.id);
      if (focus) drav::ui::request_text_editor_focus(id);
      focus = false;
      if (before) before();
      out = drav::ui::text_editor(text, opt);
    });
  }
  // The count is taken once, up front: one frame for each step still queued in the harness, and
  // two more for the editor to act on the last of them.
  void settle() { frames(h.pending_steps() + 2); }
  void chord(int c) {
    h.chord(c);
    settle();
  }
  // Puts the editor in a known state in two frames. The new text goes first because a change from
  // outside moves the cursor to the end; the wanted cursor and anchor are stored in the frame
  // after, where nothing overrides them. Both count characters, not bytes. Any hook already in
  // `before` is replaced and then cleared, so install hooks after calling this.
  void set(std::string t, std::size_t cursor, std::size_t anchor) {
    text = std::move(t);
    frames(1);
    before = [&] { drav::ui::store_text_edit_state(id, TextEditState{cursor, anchor, 0}); };
    frames(1);
    // The hook refers to this call's parameters, so it must not outlive the call; left in place it
    // would also reset the cursor in every later frame.
    before = nullptr;
  }
  // Width of the first glyph, which serves as the column width since the font is monospaced. Needs
  // a frame to have run, as it reads the galley, and gives 0 when the first row is empty.
  float glyph_w() const { return out.galley->rows()[0].glyphs.empty() ? 0 : out.galley->rows()[0].glyphs[0].width; }
};

TEST(TextEditor, TypingAndSelectionCountCharacters) {
  EditorRig r;
  r.frames(2);
  EXPECT_TRUE(r.out.has_focus);
  r.h.type_text("añ€😀");
  r.settle();
  EXPECT_EQ(r.text, "añ€😀");
  // Four characters but ten bytes (1 + 2 + 3 + 4), so a cursor counted in bytes would fail here.
  EXPECT_EQ(r.out.state.cursor, 4u);
  r.chord(ImGuiKey_LeftArrow);
  // Plain Left goes from 4 to 3; with Shift the anchor stays at 3 while the cursor moves to 2,
  // which selects the third character.
  r.chord(ImGuiMod_Shift | ImGuiKey_LeftArrow);
  EXPECT_EQ(r.out.state.cursor, 2u);
  EXPECT_EQ(r.out.state.anchor, 3u);
  r.h.type_text("x");  // replaces the selected "€"
  r.settle();
  EXPECT_EQ(r.text, "añx😀");
  EXPECT_EQ(r.out.state.cursor, 3u);
  // With the cursor at 3, Backspace takes the "x" before it and Delete the emoji after it, so both
  // directions remove a whole character.
  r.chord(ImGuiKey_Backspace);
  r.chord(ImGuiKey_Delete);
  EXPECT_EQ(r.text, "añ");
  EXPECT_EQ(r.out.char_count, 2u);
}

TEST(TextEditor, EditingKeys) {
  struct Case {
    const char* name;
    std::string text;
    // Equal values mean a bare caret. The cursor is the moving end and may lie before the anchor,
    // as in the backspace case with 1 and 4.
    std::size_t cursor, anchor;
    int chord;
    std::string want_text;
    std::size_t want_cursor, want_anchor;
  };
  const int C = ImGuiMod_Ctrl, S = ImGuiMod_Shift;
  // Word moves stop at the near edge of a word and treat punctuation as a break: in "git commit
  // -m" Ctrl+Left from 13 stops at 12, between "-" and "m". Ctrl+Right from 0 in "git commit"
  // stops at 3, the word's end, not at 4, so Ctrl+Delete leaves the following space behind.
  const Case cases[] = {
      {"ctrl-left skips a word", "git commit -m", 13, 13, C | ImGuiKey_LeftArrow, "git commit -m", 12, 12},
      {"ctrl-left from a word end", "git commit", 10, 10, C | ImGuiKey_LeftArrow, "git commit", 4, 4},
      {"ctrl-right", "git commit", 0, 0, C | ImGuiKey_RightArrow, "git commit", 3, 3},
      {"ctrl-shift-right selects", "ab cd", 0, 0, C | S | ImGuiKey_RightArrow, "ab cd", 2, 0},
      {"home goes to the line start", "ab\ncd", 4, 4, ImGuiKey_Home, "ab\ncd", 3, 3},
      {"end goes to the line end", "ab\ncd", 0, 0, ImGuiKey_End, "ab\ncd", 2, 2},
      {"ctrl-end", "ab\ncd", 0, 0, C | ImGuiKey_End, "ab\ncd", 5, 5},
      {"shift-home selects", "abc", 3, 3, S | ImGuiKey_Home, "abc", 0, 3},
      {"left collapses a selection", "abcd", 3, 1, ImGuiKey_LeftArrow, "abcd", 1, 1},
      {"right stops at the end", "ab", 2, 2, ImGuiKey_RightArrow, "ab", 2, 2},
      {"ctrl-a", "héllo", 2, 2, C | ImGuiKey_A, "héllo", 5, 0},
      {"backspace a selection", "héllo", 1, 4, ImGuiKey_Backspace, "ho", 1, 1},
      {"ctrl-backspace a word", "ls -la föo", 10, 10, C | ImGuiKey_Backspace, "ls -la ", 7, 7},
      {"ctrl-delete a word", "föo bar", 0, 0, C | ImGuiKey_Delete, " bar", 0, 0},
      {"backspace at the start", "ab", 0, 0, ImGuiKey_Backspace, "ab", 0, 0},
  };
  // One rig serves all cases; set() replaces text, cursor and anchor before each chord, so a case
  // doesn't depend on the result of the one before.
  EditorRig r;
  r.frames(2);
  for (const Case& c : cases) {
    r.set(c.text, c.cursor, c.anchor);
    r.chord(c.chord);
    EXPECT_EQ(r.text, c.want_text) << c.name;
    EXPECT_EQ(r.out.state.cursor, c.want_cursor) << c.name;
    EXPECT_EQ(r.out.state.anchor, c.want_anchor) << c.name;
  }
}

TEST(TextEditor, ClipboardKeepsLineFeedsAndUndoRestores) {
  EditorRig r;
  r.frames(2);
  r.set("one two", 4, 7);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_C);
  EXPECT_EQ(r.h.clipboard(), "two");
  r.chord(ImGuiMod_Ctrl | ImGuiKey_X);
  EXPECT_EQ(r.text, "one ");
  EXPECT_EQ(r.h.clipboard(), "two");
  // The carriage return is dropped on the way in: five characters are added at 4, which gives the
  // cursor 9.
  r.h.paste("a\r\nb\nc");
  r.settle();
  EXPECT_EQ(r.text, "one a\nb\nc");
  EXPECT_EQ(r.out.state.cursor, 9u);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_Z);
  EXPECT_EQ(r.text, "one ");
  // Undoing the cut brings back its selection too, with the cursor at 4 and the anchor at 7, not
  // just the text.
  r.chord(ImGuiMod_Ctrl | ImGuiKey_Z);
  EXPECT_EQ(r.text, "one two");
  EXPECT_EQ(r.out.state.cursor, 4u);
  EXPECT_EQ(r.out.state.anchor, 7u);
  r.chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_Z);
  EXPECT_EQ(r.text, "one ");
  r.chord(ImGuiMod_Ctrl | ImGuiKey_Y);
  EXPECT_EQ(r.text, "one a\nb\nc");
  // Typing is one undo step per run of characters.
  r.h.type_text("x");
  r.h.type_text("y");
  r.settle();
  EXPECT_EQ(r.text, "one a\nb\ncxy");
  r.chord(ImGuiMod_Ctrl | ImGuiKey_Z);
  EXPECT_EQ(r.text, "one a\nb\nc");
}

TEST(TextEditor, EnterEndsEditingUnlessCtrlIsHeld) {
  struct Case {
    int chord;
    bool keeps_focus;
  };
  const Case cases[] = {{ImGuiKey_Enter, false},
                        {ImGuiMod_Shift | ImGuiKey_Enter, false},
                        {ImGuiMod_Alt | ImGuiKey_Enter, false},
                        {ImGuiKey_KeypadEnter, false},
                        {ImGuiMod_Ctrl | ImGuiKey_Enter, true}};
  for (const Case& c : cases) {
    // A fresh rig for each chord, since most of them end the editing and leave the editor without
    // focus.
    EditorRig r;
    r.frames(2);
    r.h.type_text("ls");
    r.settle();
    bool lost = false, enter = false;
    // Queued on the harness directly: the rig's chord() would run several frames and overwrite
    // `out`, losing flags raised in the frames between.
    r.h.chord(c.chord);
    for (int i = 0; i < 3; ++i) {
      r.frames(1);
      lost = lost || r.out.lost_focus;
      enter = enter || r.out.enter_pressed;
    }
    EXPECT_EQ(r.out.has_focus, c.keeps_focus) << c.chord;
    EXPECT_EQ(lost, !c.keeps_focus) << c.chord;
    EXPECT_TRUE(enter);
    EXPECT_EQ(r.text, "ls");
  }
  // With newlines enabled, plain Enter types a line feed and keeps the focus. Ctrl+Enter adds
  // none, so the text holds exactly one.
  EditorRig multi;
  multi.opt.enter_inserts_newline = true;
  multi.frames(2);
  multi.h.type_text("a");
  multi.settle();
  multi.chord(ImGuiKey_Enter);
  multi.chord(ImGuiMod_Ctrl | ImGuiKey_Enter);
  EXPECT_EQ(multi.text, "a\n");
  EXPECT_TRUE(multi.out.has_focus);
}

TEST(TextEditor, WrapsAtTheBoxWidthAndScrollsToTheCaretRow) {
  EditorRig r;
  r.frames(2);
  r.opt.width = 200;
  r.opt.height = 14;
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  r.set(words, 0, 0);
  ASSERT_GT(r.out.galley->rows().size(), 5u);
  // The extra glyph of width is for the space that may hang past the wrap edge; words here are
  // separated by single spaces, so one is enough.
  for (const auto& row : r.out.galley->rows()) EXPECT_LE(row.width, 200.0f + r.glyph_w() + 0.01f);
  EXPECT_FLOAT_EQ(r.out.state.scroll_y, 0.0f);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_End);
  const auto place = r.out.galley->caret_at(r.out.state.cursor);
  EXPECT_GT(r.out.state.scroll_y, 0.0f);
  // The caret's place is measured in the galley, before scrolling, so it is visible when it lies
  // between scroll_y and scroll_y plus the box height of 14.
  EXPECT_GE(place.rect.min.y, r.out.state.scroll_y);
  EXPECT_LE(place.rect.max.y, r.out.state.scroll_y + 14.0f + 0.01f);
  // The caret cell and the IME position follow onto the visible row.
  EXPECT_NEAR(r.out.caret_cell.min.y, r.out.rect.min.y, 0.01f);
  // Runs the frame by hand instead of through frames(), because the IME data has to be read after
  // the editor has drawn but while the frame is still open.
  r.h.run(1, [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    r.out = drav::ui::text_editor(r.text, r.opt);
    EXPECT_TRUE(ImGui::GetCurrentContext()->PlatformImeData.WantVisible);
    EXPECT_NEAR(ImGui::GetCurrentContext()->PlatformImeData.InputPos.y, r.out.caret_cell.min.y, 0.01f);
  });
}

TEST(TextEditor, MouseClickDoubleClickAndDrag) {
  EditorRig r;
  r.focus = false;
  r.text = "alpha beta gamma";
  r.frames(2);
  EXPECT_FALSE(r.out.has_focus);
  const float w = r.glyph_w();
  const float y = r.out.rect.center().y;
  // 20 is the editor's left edge, and 7.2 columns is nearest to the caret position before
  // character 7, inside "beta".
  r.h.click(20 + w * 7.2f, y);
  r.settle();
  EXPECT_TRUE(r.out.has_focus);
  EXPECT_EQ(r.out.state.cursor, 7u);
  r.h.click(20 + w * 7.2f, y);
  r.h.click(20 + w * 7.2f, y);
  r.settle();
  // "beta" covers characters 6 to 10; the double click puts the anchor at its start and the cursor
  // at its end.
  EXPECT_EQ(r.out.state.anchor, 6u);
  EXPECT_EQ(r.out.state.cursor, 10u);
  // Drag from inside "alpha" into "gamma", after the double-click time.
  r.frames(30);
  // Takes two frames per event: ImGui queues what is added during a frame and applies it when the
  // next one starts. The hook is cleared in between so the event is added once.
  auto inject = [&](std::function<void()> ev) {
    r.before = std::move(ev);
    r.frames(1);
    r.before = nullptr;
    r.frames(1);
  };
  inject([&] { ImGui::GetIO().AddMousePosEvent(20 + w * 1.1f, y); });
  inject([] { ImGui::GetIO().AddMouseButtonEvent(0, true); });
  inject([&] { ImGui::GetIO().AddMousePosEvent(20 + w * 13.2f, y); });
  EXPECT_EQ(r.out.state.anchor, 1u);
  EXPECT_EQ(r.out.state.cursor, 13u);
  inject([] { ImGui::GetIO().AddMouseButtonEvent(0, false); });
  inject([&] { ImGui::GetIO().AddMousePosEvent(20 + w * 15.2f, y); });
  EXPECT_EQ(r.out.state.cursor, 13u);  // released: no more dragging
  // A click outside drops the focus.
  r.h.click(600, 600);
  r.settle();
  EXPECT_FALSE(r.out.has_focus);
}

// A press that asks for the editor's focus (a click that focuses a pane) must not end the
// pressed button's click: the focus waits for the release.
TEST(TextEditor, AFocusAskedByAPressWaitsForItsRelease) {
  EditorRig r;
  r.focus = false;
  r.text = "abc";
  int clicks = 0;
  std::function<void()> event;
  r.before = [&] {
    // The exchange empties `event` before calling it, so the hook, which stays installed for the
    // whole test, feeds an event in one frame only.
    if (event) std::exchange(event, nullptr)();
    ImGui::SetCursorScreenPos(ImVec2(20, 200));
    if (ImGui::Button("share", ImVec2(60, 20))) ++clicks;
    // Asks about the last item submitted, so it must directly follow the button. The request is
    // made in the frame of the press, while the button is still held.
    if (ImGui::IsItemActivated()) drav::ui::request_text_editor_focus(r.id);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
  };
  r.frames(2);
  const auto inject = [&](std::function<void()> ev) {
    event = std::move(ev);
    // One frame to queue the event, one to apply it and one more for any delayed effect, so the
    // check after the press would notice a focus that moved too early.
    r.frames(3);
  };
  inject([] { ImGui::GetIO().AddMousePosEvent(50, 210); });
  inject([] { ImGui::GetIO().AddMouseButtonEvent(0, true); });
  EXPECT_FALSE(r.out.has_focus);
  EXPECT_EQ(clicks, 0);
  inject([] { ImGui::GetIO().AddMouseButtonEvent(0, false); });
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(r.out.has_focus);
}

TEST(TextEditor, StoredStateIsLoadedAndAppliedOnce) {
  EditorRig r;
  r.text = "hello world";
  r.frames(2);
  // Loads the state, changes two fields and stores it back, which keeps whatever else the state
  // holds.
  r.before = [&] {
    TextEditState s = drav::ui::load_text_edit_state(r.id);
    s.cursor = 6;
    s.anchor = 11;
    drav::ui::store_text_edit_state(r.id, s);
  };
  r.frames(1);
  // Without this the selection would be stored again in every frame and typing could not move on
  // from it. Characters 6 to 11 are "world", which the typed "there" replaces.
  r.before = nullptr;
  EXPECT_EQ(r.out.state.cursor, 6u);
  EXPECT_EQ(r.out.state.anchor, 11u);
  r.h.type_text("there");
  r.settle();
  EXPECT_EQ(r.text, "hello there");
  // A never-stored id loads a fresh state; an outside change puts the cursor at the end.
  r.before = [] { EXPECT_EQ(drav::ui::load_text_edit_state(12345), TextEditState{}); };
  r.frames(1);
  r.before = nullptr;
  r.text = "replaced";
  r.frames(1);
  EXPECT_EQ(r.out.state.cursor, 8u);
  EXPECT_EQ(r.out.state.anchor, 8u);
}

TEST(TextEditor, KeysTakenByAnotherWidgetNeverArrive) {
  EditorRig r;
  r.frames(2);
  r.set("abc", 3, 3);
  // Plays a widget drawn ahead of the editor that claims the two keys. The lock hides a key from
  // other readers for the current frame, so this has to run before the editor and again in each
  // frame with a press.
  r.before = [] {
    if (ImGui::IsKeyPressed(ImGuiKey_LeftArrow, ImGuiID(0xBEEF))) ImGui::SetKeyOwner(ImGuiKey_LeftArrow, 0xBEEF, ImGuiInputFlags_LockThisFrame);
    if (ImGui::IsKeyPressed(ImGuiKey_Backspace, ImGuiID(0xBEEF)))
      ImGui::SetKeyOwner(ImGuiKey_Backspace, 0xBEEF, ImGuiInputFlags_LockThisFrame);
  };
  r.chord(ImGuiKey_LeftArrow);
  r.chord(ImGuiKey_Backspace);
  EXPECT_EQ(r.text, "abc");
  EXPECT_EQ(r.out.state.cursor, 3u);
  r.before = nullptr;
  // The same key works once the hook is gone, which shows that the claim, and not a lost key
  // press, held it back.
  r.chord(ImGuiKey_LeftArrow);
  EXPECT_EQ(r.out.state.cursor, 2u);
}

TEST(TextEditor, TrailingSpansFollowTheTextButAreNotEditable) {
  EditorRig r;
  drav::ui::TextFormat ghost = r.opt.format;
  ghost.color = drav::ui::rgb(100, 100, 100);
  r.opt.trailing = {{"tatus", ghost}};
  r.frames(2);
  r.h.type_text("git s");
  r.settle();
  // Only the five typed characters count as text, while the galley lays out those and the five
  // ghost ones. A galley index above 5 must therefore be clamped before it is used as a cursor.
  EXPECT_EQ(r.out.char_count, 5u);
  EXPECT_EQ(r.out.galley->char_count(), 10u);
  r.chord(ImGuiKey_End);
  r.chord(ImGuiKey_RightArrow);
  EXPECT_EQ(r.out.state.cursor, 5u);
  // Clicking on the ghost puts the cursor at the end of the real text.
  r.h.click(20 + r.glyph_w() * 8.5f, r.out.rect.center().y);
  r.settle();
  EXPECT_EQ(r.out.state.cursor, 5u);
  // The caret cell is the ghost's first character.
  EXPECT_NEAR(r.out.caret_cell.width(), r.glyph_w(), 0.01f);
}

TEST(TextEditor, ReadOnlyTextSelectsAndCopiesButNeverChanges) {
  EditorRig r;
  r.opt.read_only = true;
  // Makes Enter an editing key, so the test covers a line feed being refused without the focus
  // being given up.
  r.opt.enter_inserts_newline = true;
  // Its own runs style it: "ab" red, "cd" green.
  drav::ui::TextFormat red = r.opt.format, green = r.opt.format;
  red.color = drav::ui::rgb(200, 0, 0);
  green.color = drav::ui::rgb(0, 200, 0);
  // Ranges are half open. The options keep a pointer to this vector, so it must stay alive for as
  // long as frames are run.
  const std::vector<drav::ui::TextSection> runs = {{0, 2, red}, {2, 4, green}};
  r.opt.text_sections = &runs;
  r.text = "abcd";
  r.frames(2);
  ASSERT_EQ(r.out.galley->job().sections.size(), 2u);
  EXPECT_EQ(r.out.galley->job().sections[1].format.color, green.color);
  r.h.type_text("x");
  r.settle();
  r.h.paste("pasted");
  r.settle();
  for (int c : {int(ImGuiKey_Backspace), int(ImGuiKey_Delete), int(ImGuiKey_Enter), ImGuiMod_Ctrl | ImGuiKey_Z})
    r.chord(c);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_A);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_X);
  EXPECT_EQ(r.text, "abcd");
  EXPECT_FALSE(r.out.changed);
  r.h.set_clipboard("");
  // Right collapses the full selection to its end at 4; two Shift+Left steps then select 2 to 4,
  // "cd". The clipboard was emptied first so that the match can only come from this copy.
  r.chord(ImGuiKey_RightArrow);
  r.chord(ImGuiMod_Shift | ImGuiKey_LeftArrow);
  r.chord(ImGuiMod_Shift | ImGuiKey_LeftArrow);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_C);
  EXPECT_EQ(r.h.clipboard(), "cd");
  EXPECT_TRUE(r.out.has_focus);
}

TEST(TextEditor, HintShowsOnlyWhileEmptyAndCaretBlinks) {
  EditorRig r;
  r.opt.hint = "Type a command";
  r.frames(2);
  // Sums the vertices of the whole frame, so only the comparison means anything: the hint has 12
  // visible glyphs at four vertices each, the typed "a" just one.
  auto vertices = [&] {
    int n = 0;
    for (ImDrawList* l : r.h.draw_data()->CmdLists) n += l->VtxBuffer.Size;
    return n;
  };
  const int with_hint = vertices();
  r.h.type_text("a");
  r.settle();
  EXPECT_LT(vertices(), with_hint);
  EXPECT_TRUE(r.h.repaint_deadline().has_value());
}

// The caret blinks for ten seconds after the last input, then stays lit and asks for no more
// frames; typing starts the blink again.
TEST(TextEditor, CaretStopsBlinkingWhenLeftAlone) {
  EditorRig r;
  r.frames(2);
  ASSERT_TRUE(r.out.has_focus);
  EXPECT_TRUE(r.out.caret_blinking);
  EXPECT_TRUE(r.h.repaint_deadline().has_value());
  bool seen_off = false;
  for (int i = 0; i < 9 * 60; ++i) {  // nine seconds of 60 Hz frames
    r.frames(1);
    seen_off = seen_off || !r.out.caret_on;
  }
  EXPECT_TRUE(seen_off);  // it did blink
  // Adds 120 frames to the 540 before, about eleven seconds without input.
  r.frames(2 * 60);       // past ten seconds
  EXPECT_FALSE(r.out.caret_blinking);
  EXPECT_TRUE(r.out.caret_on);
  // No deadline means nothing asks for another frame, so an idle editor costs no redraws.
  EXPECT_FALSE(r.h.repaint_deadline().has_value());
  r.h.type_text("a");
  r.settle();
  EXPECT_EQ(r.text, "a");
  EXPECT_TRUE(r.out.caret_blinking);
  EXPECT_TRUE(r.h.repaint_deadline().has_value());
}

}  // namespace

namespace {

TEST(TextEditor, CodeModeNeverWrapsTypesTabsAndPagesByTheViewsHeight) {
  EditorRig r;
  r.opt.code = true;
  r.opt.vertical_keys = true;
  r.opt.enter_inserts_newline = true;
  r.opt.width = 60;  // far narrower than the long line
  r.opt.height = 400;
  r.opt.format.line_height = 20;
  r.opt.page_height = 100;  // five rows
  // One line of 80 characters followed by 20 short ones makes 21 lines, rows 0 to 20.
  std::string text(80, 'x');
  for (int i = 0; i < 20; ++i) text += "\nrow";
  r.set(text, 0, 0);
  r.frames(2);
  // Row of the caret, from its distance to the text's origin in line heights of 20; rounding
  // absorbs small float errors.
  const auto row = [&] { return std::lround((r.out.caret_cell.min.y - r.out.text_origin.y) / 20.0f); };
  // One row per line: the long line stays on one row past the box's width.
  r.chord(ImGuiKey_End);
  EXPECT_EQ(r.out.state.cursor, 80u);
  EXPECT_EQ(row(), 0);
  EXPECT_GT(r.out.caret_cell.min.x - r.out.text_origin.x, 60.0f);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_End);
  EXPECT_EQ(row(), 20);
  r.chord(ImGuiMod_Ctrl | ImGuiKey_Home);
  r.chord(ImGuiKey_PageDown);
  EXPECT_EQ(row(), 5);
  // The first line's 80 characters, four whole "\nrow" groups of 4, and the fifth line feed: 97.
  EXPECT_EQ(r.out.state.cursor, 80u + 4 * 4 + 1);  // the start of the fifth "row" line
  r.chord(ImGuiKey_PageUp);
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(r.out.state.cursor, 0u);
  r.chord(ImGuiKey_Tab);
  EXPECT_EQ(r.text.substr(0, 2), "\tx");
  EXPECT_TRUE(r.out.has_focus);
  // A Tab another widget consumed first types nothing.
  r.before = [] { (void)drav::ui::consume_key(ImGuiKey_Tab, 0); };
  r.chord(ImGuiKey_Tab);
  EXPECT_EQ(r.text.substr(0, 2), "\tx");
}

}  // namespace

namespace {

// Code mode keeps where its lines start through edits: after each edit the keys that move by
// lines land where the text itself says.
TEST(TextEditor, CodeModeLinesFollowEdits) {
  EditorRig r;
  r.opt.code = true;
  r.opt.vertical_keys = true;
  r.opt.enter_inserts_newline = true;
  r.opt.height = 400;
  r.opt.format.line_height = 20;
  // The cursor sits before the second line feed, so Enter there leaves an empty line between "cd"
  // and "ef" with the caret on it, at row 2.
  r.set("ab\ncd\nef", 5, 5);  // after "cd"
  r.frames(2);
  const auto row = [&] { return std::lround((r.out.caret_cell.min.y - r.out.text_origin.y) / 20.0f); };
  r.chord(ImGuiKey_Enter);
  EXPECT_EQ(r.text, "ab\ncd\n\nef");
  EXPECT_EQ(row(), 2);
  r.chord(ImGuiKey_DownArrow);
  EXPECT_EQ(r.out.state.cursor, 7u);  // the start of "ef"
  EXPECT_EQ(row(), 3);
  r.chord(ImGuiKey_End);
  EXPECT_EQ(r.out.state.cursor, 9u);
  // Joining lines: Backspace at a line's start takes the line feed.
  r.chord(ImGuiKey_Home);
  r.chord(ImGuiKey_Backspace);
  EXPECT_EQ(r.text, "ab\ncd\nef");
  EXPECT_EQ(row(), 2);
  r.chord(ImGuiKey_UpArrow);
  EXPECT_EQ(r.out.state.cursor, 3u);  // "cd", column 0
  // A pasted block of lines, then its undo.
  r.h.paste("x\ny\nz");
  r.settle();
  EXPECT_EQ(r.text, "ab\nx\ny\nzcd\nef");
  EXPECT_EQ(row(), 3);
  r.chord(ImGuiKey_End);
  EXPECT_EQ(r.out.state.cursor, 10u);  // after "zcd"
  // From column 3, Down meets a line of only two characters and stops at its end: "ef" starts at
  // 11, so the cursor is 13.
  r.chord(ImGuiKey_DownArrow);
  EXPECT_EQ(r.out.state.cursor, 13u);  // the end of "ef", the last line
  r.chord(ImGuiMod_Ctrl | ImGuiKey_Z);
  EXPECT_EQ(r.text, "ab\ncd\nef");
  r.chord(ImGuiMod_Ctrl | ImGuiKey_End);
  EXPECT_EQ(row(), 2);
  r.chord(ImGuiKey_Home);
  EXPECT_EQ(r.out.state.cursor, 6u);
  // Multi-byte characters: a click on the second line's third cell.
  r.set("\xc3\xa9\xc3\xa9\n\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\nz", 0, 0);
  r.frames(2);
  r.chord(ImGuiKey_DownArrow);
  r.chord(ImGuiKey_End);
  EXPECT_EQ(r.out.state.cursor, 6u);
  const float cell = r.out.caret_cell.min.x - r.out.text_origin.x;  // three glyphs wide
  // Two thirds of three glyphs is the boundary after the second one, and the extra pixel keeps the
  // click just right of it. 30 down is the middle of the second row. That line starts at character
  // 3, so the cursor is 5.
  r.h.click(r.out.text_origin.x + cell * 2.0f / 3.0f + 1.0f, r.out.text_origin.y + 30.0f);
  r.settle();
  EXPECT_EQ(r.out.state.cursor, 5u);
  r.h.type_text("!");
  r.settle();
  EXPECT_EQ(r.text, "\xc3\xa9\xc3\xa9\n\xe2\x82\xac\xe2\x82\xac!\xe2\x82\xac\nz");
  r.chord(ImGuiKey_DownArrow);
  EXPECT_EQ(r.out.state.cursor, 9u);  // "z" is short: its end
}

}  // namespace

namespace {

// Undo keeps its steps as the bytes they changed; a text set from outside still undoes to the
// text before the last step, and redo comes back through it.
TEST(TextEditor, UndoStepsHoldThroughATextChangedFromOutside) {
  EditorRig r;
  r.frames(2);
  r.h.type_text("one");
  r.settle();
  // Backspace splits the typing, which leaves three undo steps: "one", the deletion, and "ly".
  r.chord(ImGuiKey_Backspace);
  r.h.type_text("ly");
  r.settle();
  EXPECT_EQ(r.text, "only");
  r.text += "!";
  r.frames(1);
  const int undo = ImGuiMod_Ctrl | ImGuiKey_Z, redo = ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_Z;
  // The first undo goes straight from "only!" to "on"; the outside "!" is no step of its own.
  for (const char* want : {"on", "one", ""}) {
    r.chord(undo);
    EXPECT_EQ(r.text, want);
  }
  // The last redo returns to "only!", with the outside change, not to the "only" that was typed.
  for (const char* want : {"one", "on", "only!"}) {
    r.chord(redo);
    EXPECT_EQ(r.text, want);
  }
  EXPECT_EQ(r.out.state.cursor, 5u);
  r.chord(redo);  // nothing left to redo
  EXPECT_EQ(r.text, "only!");
}

}  // namespace
