// The plan block editor frame by frame in the headless toolkit: keys typed into its blocks
// become edits, and the Markdown comes back only when it changed.
#include <gtest/gtest.h>

#include <imgui.h>

#include "agent/ui/markdown_view/markdown_view.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "support/plan_editor_rig.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;
using drav::test::UiHarness;

using EditorRig = drav::test::PlanEditorRig;

TEST(PlanEditor, EmptyPlanShowsOneParagraphAndWritesNothing) {
  EditorRig r;
  r.frames(3);
  ASSERT_EQ(r.state.blocks.size(), 1u);
  EXPECT_EQ(r.state.blocks[0].kind.tag, PlanKind::Paragraph);
  r.focus(0, 0);
  EXPECT_EQ(r.active_index(), 0u);
  EXPECT_EQ(r.handed_back, 0);
  r.type("Hi");
  EXPECT_EQ(r.markdown, "Hi");
  EXPECT_EQ(r.handed_back, 1);
}

TEST(PlanEditor, EnterShiftEnterAndCode) {
  EditorRig r;
  r.markdown = "alpha";
  r.frames(2);
  r.focus(0, 0);
  r.key(ImGuiKey_Enter);
  ASSERT_EQ(r.state.blocks.size(), 2u);
  EXPECT_EQ(r.state.blocks[0].text, "");
  EXPECT_EQ(r.state.blocks[1].text, "alpha");
  EXPECT_EQ(r.active_index(), 1u);
  EXPECT_EQ(r.handed_back, 0);  // the empty paragraph above writes nothing

  EditorRig s;
  s.markdown = "ab";
  s.frames(2);
  s.focus(0, 1);
  s.key(ImGuiMod_Shift | ImGuiKey_Enter);
  EXPECT_EQ(s.markdown, "a\nb");
  EXPECT_EQ(s.state.blocks.size(), 1u);

  EditorRig c;
  c.markdown = "```\nx\n```";
  c.frames(2);
  c.focus(0, 1);
  c.key(ImGuiKey_Enter);
  EXPECT_EQ(c.markdown, "```\nx\n\n```");
  EXPECT_EQ(c.state.blocks.size(), 1u);
}

TEST(PlanEditor, ArrowUpLeavesOnlyFromTheFirstRowAndSkipsDividers) {
  EditorRig r;
  r.width = 220;
  r.markdown = "first\n\n---\n\nthis paragraph is long enough to wrap over several rows of the narrow column";
  r.frames(2);
  ASSERT_EQ(r.state.blocks.size(), 3u);
  const std::size_t end = r.state.blocks[2].text.size();
  r.focus(2, end);
  ASSERT_GE(r.state.row_count, 2u);
  r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.active_index(), 2u);
  for (int i = 0; i < 10 && r.state.cursor_row > 0; ++i) r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.active_index(), 2u);
  r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.active_index(), 0u);
  // The cursor went to the end of "first": typing lands there.
  r.type("!");
  EXPECT_EQ(r.state.blocks[0].text, "first!");
  // ArrowUp in the first block stays there.
  r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.active_index(), 0u);
}

TEST(PlanEditor, TypedShortcutsAndPaste) {
  EditorRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("- ");
  r.type("[ ] ");
  r.type("word");
  ASSERT_EQ(r.state.blocks.size(), 1u);
  EXPECT_EQ(r.state.blocks[0].kind, PlanBlockKind::todo(false));
  EXPECT_EQ(r.markdown, "- [ ] word");

  EditorRig d;
  d.frames(2);
  d.focus(0, 0);
  for (const char* c : {"-", "-", "-"}) d.type(c);
  ASSERT_EQ(d.state.blocks.size(), 2u);
  EXPECT_EQ(d.state.blocks[0].kind.tag, PlanKind::Divider);
  EXPECT_EQ(d.active_index(), 1u);
  d.type("after");
  EXPECT_EQ(d.markdown, "---\n\nafter");

  EditorRig p;
  p.frames(2);
  p.focus(0, 0);
  p.h.paste("one\n\ntwo");
  p.settle();
  ASSERT_EQ(p.state.blocks.size(), 2u);
  EXPECT_EQ(p.markdown, "one\n\ntwo");
  EXPECT_EQ(p.active_index(), 1u);
}

TEST(PlanEditor, TabIsSwallowedAndIndentsListItems) {
  EditorRig r;
  r.markdown = "para\n\n- a\n- b";
  r.frames(2);
  r.focus(0, 2);
  r.key(ImGuiKey_Tab);
  EXPECT_EQ(r.state.blocks[0].text, "para");
  EXPECT_EQ(r.active_index(), 0u);
  r.focus(2, 0);
  r.key(ImGuiKey_Tab);
  EXPECT_EQ(r.markdown, "para\n\n- a\n    - b");
  r.key(ImGuiMod_Shift | ImGuiKey_Tab);
  EXPECT_EQ(r.markdown, "para\n\n- a\n- b");
}

TEST(PlanEditor, OutsideChangeResetsIdsAndDropsTheCursor) {
  EditorRig r;
  r.markdown = "a\n\nb";
  r.frames(2);
  r.focus(1, 1);
  ASSERT_EQ(r.active_index(), 1u);
  const auto old = r.state.blocks[1].id;
  r.markdown = "a\n\nc";
  r.frames(3);
  EXPECT_GT(r.state.blocks[1].id, old);
  EXPECT_FALSE(r.state.active_block);
  EXPECT_EQ(r.handed_back, 0);
}

TEST(PlanEditor, ClickingACheckboxTogglesTheToDo) {
  EditorRig r;
  r.markdown = "- [ ] buy";
  r.frames(2);
  // The box sits 14 left of the text column (27 + 24 from the left edge), 0.62 × 13 down.
  r.h.click(10 + 27 + 24 - 14, 10 + 0.62f * 13);
  r.settle();
  EXPECT_EQ(r.markdown, "- [x] buy");
}

TEST(PlanEditor, ATableShowsItsSourceWhileActiveAndAnEmbedClickOpensIt) {
  EditorRig r;
  MarkdownViewCache cache;
  r.tables = &cache;
  r.markdown = "| a | b |\n|---|---|\n| 1 | 2 |\n\n[Drav Drive: Flow](<drive/f.workflow.json>)";
  r.frames(3);
  ASSERT_EQ(r.state.blocks.size(), 2u);
  EXPECT_FALSE(r.state.active_block);
  // A click on the grid asks for the source field, which takes the focus.
  r.h.click(10 + 40, 10 + 8);
  r.settle();
  EXPECT_EQ(r.active_index(), 0u);
  r.type("x");  // the source field's cursor starts at character 0
  EXPECT_EQ(r.state.blocks[0].text.substr(0, 4), "x| a");
  EXPECT_EQ(r.state.blocks[0].kind.tag, PlanKind::Table);
  // The card below opens its Drive object; the table is no longer active and shows its grid.
  float card_y = 0;
  for (float y = 40; y < 200 && r.opened.empty(); y += 12) {
    r.h.click(10 + 200, 10 + y);
    r.settle();
    card_y = y;
  }
  EXPECT_EQ(r.opened, "drive/f.workflow.json") << card_y;
  EXPECT_NE(r.active_index(), 0u);
}

}  // namespace
