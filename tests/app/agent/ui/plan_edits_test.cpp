// Each plan block edit on a small document: the blocks after it, where the focus goes and
// whether the document changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/ui/plan_editor/plan_editor_state.h"
#include "drav/core/utf8.h"

namespace {

using namespace drav::agent;

// Runs plan block edits on small documents without any UI. Markdown is parsed into blocks with
// ids, a PlanEdit naming a block by id is applied to the state, and the blocks are written back as
// Markdown for comparison. Besides changing the blocks, an edit may leave a focus request that
// says where the cursor goes next. Further tests cover what surrounds the edits: typed shortcuts,
// closing menus with Escape, and a resync after the Markdown changed elsewhere.
PlanEditorState doc(std::string_view md) {
  PlanEditorState s;
  resync_plan_blocks(s, md);
  return s;
}
// Turns a position into the id that edits need. An index past the end throws from at() instead of
// reading outside the vector.
std::uint64_t id(const PlanEditorState& s, std::size_t i) { return s.blocks.at(i).id; }

struct Row {
  const char* name;
  const char* before;
  std::size_t block;
  // A function rather than a finished edit, because the block's id is known only once the row's
  // document has been parsed. The lambdas capture nothing, so they convert to this plain pointer.
  PlanEdit (*edit)(std::uint64_t);
  const char* after;
  // The expected return value of the edit, which is not the same as a difference in Markdown:
  // Enter at the start of "alpha" returns true, yet the new empty paragraph is not written out and
  // the text stays "alpha".
  bool changed;
  // Without a value the row makes no statement about focus; it does not claim that no request was
  // made.
  std::optional<std::pair<std::size_t, std::size_t>> focus;  // block index, character
};

TEST(PlanEdits, Rows) {
  // Split takes a start and an end in characters, equal for a bare cursor: 1 to 4 in "alpha" drops
  // "lph" and leaves "a" and "a". Empty list items are written out ("4. ") while empty paragraphs
  // are not, which is why leaving an empty top-level item shortens the Markdown to "- a".
  const std::vector<Row> rows = {
      {"Enter at the start of a paragraph inserts one above", "alpha", 0,
       [](std::uint64_t b) { return PlanEdit::split(b, 0, 0); }, "alpha", true, std::pair{1u, 0u}},
      {"Enter in the middle cuts the text", "alpha", 0, [](std::uint64_t b) { return PlanEdit::split(b, 2, 2); },
       "al\n\npha", true, std::pair{1u, 0u}},
      {"Enter over a selection drops it", "alpha", 0, [](std::uint64_t b) { return PlanEdit::split(b, 1, 4); },
       "a\n\na", true, std::pair{1u, 0u}},
      {"Enter in an empty nested item outdents it", "- a\n    - ", 1,
       [](std::uint64_t b) { return PlanEdit::split(b, 0, 0); }, "- a\n- ", true, std::pair{1u, 0u}},
      {"Enter in an empty top-level item makes a paragraph", "- a\n- ", 1,
       [](std::uint64_t b) { return PlanEdit::split(b, 0, 0); }, "- a", true, std::pair{1u, 0u}},
      {"Enter after item 3 makes item 4", "3. c", 0, [](std::uint64_t b) { return PlanEdit::split(b, 1, 1); },
       "3. c\n4. ", true, std::pair{1u, 0u}},
      {"Enter after a heading makes a paragraph", "# T", 0, [](std::uint64_t b) { return PlanEdit::split(b, 1, 1); },
       "# T", true, std::pair{1u, 0u}},
      {"Enter in a to-do makes an unchecked one", "- [x] a", 0,
       [](std::uint64_t b) { return PlanEdit::split(b, 1, 1); }, "- [x] a\n- [ ] ", true, std::pair{1u, 0u}},
      {"Backspace after a divider removes the divider", "a\n\n---\n\nb", 2,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::BackspaceAtStart, b); }, "a\n\nb", true,
       std::pair{1u, 0u}},
      {"Backspace after code keeps a non-empty paragraph", "```\nx\n```\n\nb", 1,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::BackspaceAtStart, b); }, "```\nx\n```\n\nb", false,
       std::nullopt},
      {"Backspace merges into the previous text", "ab\n\ncd", 1,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::BackspaceAtStart, b); }, "abcd", true,
       std::pair{0u, 2u}},
      {"Backspace in the first paragraph does nothing", "ab", 0,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::BackspaceAtStart, b); }, "ab", false, std::nullopt},
      {"Backspace turns a heading into a paragraph", "## ab", 0,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::BackspaceAtStart, b); }, "ab", true,
       std::pair{0u, 0u}},
      {"Backspace outdents a nested item", "- a\n    - b", 1,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::BackspaceAtStart, b); }, "- a\n- b", true,
       std::pair{1u, 0u}},
      {"Tab on the first list item does not indent", "p\n\n- a", 1,
       [](std::uint64_t b) { return PlanEdit::indent(b, false); }, "p\n\n- a", false, std::nullopt},
      {"Tab indents under the previous item", "- a\n- b", 1, [](std::uint64_t b) { return PlanEdit::indent(b, false); },
       "- a\n    - b", true, std::nullopt},
      {"Tab stops at the previous item's indent + 1", "- a\n    - b", 1,
       [](std::uint64_t b) { return PlanEdit::indent(b, false); }, "- a\n    - b", false, std::nullopt},
      {"Shift+Tab outdents", "- a\n    - b", 1, [](std::uint64_t b) { return PlanEdit::indent(b, true); },
       "- a\n- b", true, std::nullopt},
      {"A to-do toggles", "- [ ] a", 0, [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::ToggleToDo, b); },
       "- [x] a", true, std::nullopt},
      {"FocusPrevious skips dividers and embeds", "ab\n\n---\n\n[Drav Drive: x](<y>)\n\nc", 3,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::FocusPrevious, b); },
       "ab\n\n---\n\n[Drav Drive: x](<y>)\n\nc", false, std::pair{0u, 2u}},
      {"FocusNext goes to the start of the next text", "ab\n\n---\n\ncd", 0,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::FocusNext, b); }, "ab\n\n---\n\ncd", false,
       std::pair{2u, 0u}},
      {"A link replaces the selection", "see here", 0,
       [](std::uint64_t b) { return PlanEdit::link(b, 4, 8, "https://x.example"); }, "see [here](https://x.example)",
       true, std::nullopt},
      {"A pasted line that reads as one paragraph stays", "one\n\ntwo", 0,
       [](std::uint64_t b) { return PlanEdit::on(PlanEditKind::ExpandPaste, b); }, "one\n\ntwo", true,
       std::nullopt},
  };
  for (const Row& r : rows) {
    // Every row gets a fresh state, so ids and focus requests cannot carry over from the row
    // before.
    PlanEditorState s = doc(r.before);
    const bool changed = apply_plan_edit(s, r.edit(id(s, r.block)));
    EXPECT_EQ(changed, r.changed) << r.name;
    EXPECT_EQ(plan_markdown(s.blocks), r.after) << r.name;
    if (r.focus) {
      ASSERT_TRUE(s.focus_request) << r.name;
      // The index is looked up in the blocks as they are after the edit. Removing the divider
      // between "a" and "b" moves "b" from index 2 to 1, and 1 is what that row expects.
      EXPECT_EQ(s.focus_request->block, id(s, r.focus->first)) << r.name;
      EXPECT_EQ(s.focus_request->from, r.focus->second) << r.name;
      // Equal ends mean a cursor with nothing selected. Merging "cd" into "ab" puts it at
      // character 2, where the two texts meet.
      EXPECT_EQ(s.focus_request->to, r.focus->second) << r.name;
    }
  }
}

TEST(PlanEdits, PasteIntoOneBlockExpands) {
  PlanEditorState s = doc("x");
  // Writes the text straight into the block, so one paragraph holds Markdown for two blocks until
  // ExpandPaste parses it.
  s.blocks[0].text = "one\n\n- two";
  EXPECT_TRUE(apply_plan_edit(s, PlanEdit::on(PlanEditKind::ExpandPaste, s.blocks[0].id)));
  ASSERT_EQ(s.blocks.size(), 2u);
  EXPECT_EQ(s.blocks[1].kind.tag, PlanKind::Bulleted);
  // Edits and focus requests find blocks by id, so the pieces must not share one.
  EXPECT_NE(s.blocks[0].id, s.blocks[1].id);
}

TEST(PlanEdits, WrapSelectionTwiceRestoresTextAndSelection) {
  PlanEditorState s = doc("make it bold");
  // The id is kept for the whole test, since wrapping changes the block's text but not its
  // identity.
  const auto b = s.blocks[0].id;
  ASSERT_TRUE(apply_plan_edit(s, PlanEdit::wrap(b, 5, 7, "**", "**")));
  EXPECT_EQ(s.blocks[0].text, "make **it** bold");
  // The selection still covers "it", now two characters further right because of the opening
  // marks.
  EXPECT_EQ(*s.focus_request, (PlanFocusRequest{b, 7, 9}));
  // The marks lie just outside the selection 7 to 9; wrapping with the same marks takes them off
  // and moves the selection back to 5 to 7.
  ASSERT_TRUE(apply_plan_edit(s, PlanEdit::wrap(b, 7, 9, "**", "**")));
  EXPECT_EQ(s.blocks[0].text, "make it bold");
  EXPECT_EQ(*s.focus_request, (PlanFocusRequest{b, 5, 7}));
  // Selected marks themselves are taken off too.
  ASSERT_TRUE(apply_plan_edit(s, PlanEdit::wrap(b, 5, 7, "~~", "~~")));
  // Here the selection includes the marks: "~~it~~" is six characters, 5 to 11.
  ASSERT_TRUE(apply_plan_edit(s, PlanEdit::wrap(b, 5, 11, "~~", "~~")));
  EXPECT_EQ(s.blocks[0].text, "make it bold");
  EXPECT_EQ(*s.focus_request, (PlanFocusRequest{b, 5, 7}));
  // Characters, not bytes.
  PlanEditorState u = doc("été x");
  // "été" is three characters but five bytes in UTF-8. Counted in bytes, 0 to 3 would close the
  // mark after "ét".
  ASSERT_TRUE(apply_plan_edit(u, PlanEdit::wrap(u.blocks[0].id, 0, 3, "_", "_")));
  EXPECT_EQ(u.blocks[0].text, "_été_ x");
}

// Typing one character at a time into an empty paragraph, each change raising ApplyShortcut.
void type_into(PlanEditorState& s, std::string_view typed) {
  for (char c : typed) {
    // Fetched anew for each character, because the edit may change the list: after "---" the last
    // block is the new paragraph. The list must not be empty when typing starts.
    PlanBlock& b = s.blocks.back();
    b.text.push_back(c);
    const std::size_t cursor = drav::core::char_count(b.text);
    // True is expected for every character, also when no shortcut matches, since the typed text
    // itself is a change. A failure returns from this helper only, and the caller carries on.
    ASSERT_TRUE(apply_plan_edit(s, PlanEdit::shortcut(b.id, cursor)));
  }
}

TEST(PlanEdits, ShortcutsTypedOneCharacterAtATime) {
  struct Case {
    const char* typed;
    PlanBlockKind kind;
    const char* text;
  };
  // The marker is consumed and only the text after it stays. "#tag" and "1.5 kg" remain paragraphs
  // because no space follows the "#" or the "1.", while "```" needs no space at all.
  for (const Case& c : {Case{"- [ ] word", PlanBlockKind::todo(false), "word"},
                        Case{"- [] x", PlanBlockKind::todo(false), "x"},
                        Case{"## Title", PlanBlockKind::heading(2), "Title"},
                        Case{"> said", PlanBlockKind::of(PlanKind::Quote), "said"},
                        Case{"```", PlanBlockKind::code(""), ""},
                        Case{"1. first", PlanBlockKind::numbered(1), "first"},
                        Case{"* b", PlanBlockKind::of(PlanKind::Bulleted), "b"},
                        Case{"#tag", PlanBlockKind::of(PlanKind::Paragraph), "#tag"},
                        Case{"1.5 kg", PlanBlockKind::of(PlanKind::Paragraph), "1.5 kg"}}) {
    PlanEditorState s;
    // A default state has no blocks, and typing needs one to go into.
    insert_block_at(s, 0, PlanBlockKind::of(PlanKind::Paragraph), 0, {});
    type_into(s, c.typed);
    // A shortcut converts the paragraph in place; it does not add a block beside it.
    ASSERT_EQ(s.blocks.size(), 1u) << c.typed;
    EXPECT_EQ(s.blocks[0].kind, c.kind) << c.typed;
    EXPECT_EQ(s.blocks[0].text, c.text) << c.typed;
  }
}

TEST(PlanEdits, ThreeDashesMakeADividerAndAFocusedParagraph) {
  PlanEditorState s;
  insert_block_at(s, 0, PlanBlockKind::of(PlanKind::Paragraph), 0, {});
  type_into(s, "---");
  ASSERT_EQ(s.blocks.size(), 2u);
  EXPECT_EQ(s.blocks[0].kind.tag, PlanKind::Divider);
  EXPECT_EQ(s.blocks[0].text, "");
  EXPECT_EQ(s.blocks[1].kind.tag, PlanKind::Paragraph);
  ASSERT_TRUE(s.focus_request);
  // The cursor goes to the paragraph, as FocusPrevious and FocusNext also pass over dividers.
  EXPECT_EQ(s.focus_request->block, s.blocks[1].id);
}

TEST(PlanEdits, MissingBlocksAndPositionsPastTheEndChangeNothing) {
  PlanEditorState s = doc("abc");
  // No block of this one-paragraph document has the id 999, so the edit is ignored and reports no
  // change.
  EXPECT_FALSE(apply_plan_edit(s, PlanEdit::split(999, 0, 0)));
  EXPECT_FALSE(apply_plan_edit(s, PlanEdit::on(PlanEditKind::ToggleToDo, 999)));
  // Both positions are cut back to the end of "abc", which makes this Enter at character 3: an
  // empty paragraph is added, so the result is true while the Markdown stays the same.
  ASSERT_TRUE(apply_plan_edit(s, PlanEdit::split(s.blocks[0].id, 50, 90)));
  EXPECT_EQ(plan_markdown(s.blocks), "abc");
  EXPECT_EQ(s.blocks.size(), 2u);
  // The insert menu's choices wait for the menu: nothing changes.
  EXPECT_FALSE(apply_plan_edit(s, PlanEdit::on(PlanEditKind::ChooseMenuEntry, 0)));
}

TEST(PlanEdits, FocusEndAndInsertAt) {
  PlanEditorState s = doc("```\nx\n```");
  // A default edit asks for focus at the end of the plan. The last block is code, so an empty
  // paragraph is added to take the cursor, yet the result is false.
  EXPECT_FALSE(apply_plan_edit(s, PlanEdit{}));
  ASSERT_EQ(s.blocks.size(), 2u);
  EXPECT_EQ(s.blocks[1].kind.tag, PlanKind::Paragraph);
  EXPECT_EQ(s.focus_request->block, s.blocks[1].id);
  // The paragraph added before is now last and is used again, so repeated requests do not pile up
  // empty blocks.
  EXPECT_FALSE(apply_plan_edit(s, PlanEdit{}));
  EXPECT_EQ(s.blocks.size(), 2u);
  // An index past the end appends. The new id is higher than the ones already given out.
  const auto a = insert_block_at(s, 99, PlanBlockKind::of(PlanKind::Quote), 0, "q");
  EXPECT_EQ(s.blocks.back().id, a);
  EXPECT_GT(a, s.blocks[1].id);
}

TEST(PlanEdits, EscapeClosesOneThingAtATime) {
  PlanEditorState s = doc("a");
  s.menu.mode = PlanMenuMode::Slash;
  s.menu.target = 7;
  s.toolbar = PlanToolbar::LinkField;
  s.link_text = "http";
  s.active_block = 3;
  bool more = true;
  // Pointers to the caller's own flags, so that cancelling can close an open list by clearing its
  // flag.
  bool* lists[] = {&more};
  // Each call closes one layer, in this order: menu, toolbar with its link text, open lists,
  // active block.
  EXPECT_TRUE(cancel_plan_transients(s, lists));
  // The menu's target is remembered as dismissed when the menu closes.
  EXPECT_EQ(s.slash_dismissed, 7u);
  EXPECT_FALSE(s.menu.open());
  EXPECT_TRUE(cancel_plan_transients(s, lists));
  EXPECT_EQ(s.toolbar, PlanToolbar::Hidden);
  EXPECT_EQ(s.link_text, "");
  EXPECT_TRUE(cancel_plan_transients(s, lists));
  EXPECT_FALSE(more);
  EXPECT_TRUE(cancel_plan_transients(s, lists));
  EXPECT_FALSE(s.active_block);
  // False tells the caller that nothing was left to close.
  EXPECT_FALSE(cancel_plan_transients(s, lists));
}

TEST(PlanEdits, OutsideChangeRenumbersAndDropsFocus) {
  PlanEditorState s = doc("a\n\nb");
  const auto first = s.blocks[0].id;
  s.focus_request = PlanFocusRequest{first, 1, 1};
  // The same Markdown leaves the blocks alone, so the pending focus request survives.
  EXPECT_FALSE(resync_plan_blocks(s, "a\n\nb"));
  EXPECT_TRUE(s.focus_request);
  EXPECT_TRUE(resync_plan_blocks(s, "a\n\nc"));
  EXPECT_FALSE(s.focus_request);
  // The old blocks had the ids first and first + 1. New ids start above both, so an edit or focus
  // request still holding an old id cannot hit a new block.
  EXPECT_GT(s.blocks[0].id, first + 1);
}

}  // namespace
