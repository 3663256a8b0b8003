// The plan editor's insert menu, "/" commands, selection toolbar and Drive picker, frame by
// frame in the headless toolkit, and the Drive listing over a real folder tree.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/drive/drive_objects.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "agent/ui/plan_editor/plan_popup_rows.h"
#include "agent/ui/plan_editor/plan_toolbar.h"
#include "drav/ui/repaint.h"
#include "settings/data_dirs.h"
#include "support/plan_editor_rig.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace plan_menu_test {

using namespace drav::agent;
using drav::test::UiHarness;
namespace fs = std::filesystem;

std::vector<std::string> labels(PlanMenuMode mode, std::string_view query) {
  std::vector<std::string> out;
  for (const InsertEntry& e : filter_insert_entries(mode, query)) out.push_back(insert_entry_label(e));
  return out;
}

TEST(PlanInsertMenu, FilterMatchesLabelsPackedLabelsAndAliases) {
  using V = std::vector<std::string>;
  struct Case {
    PlanMenuMode mode;
    std::string query;
    V want;
  };
  const Case cases[] = {
      {PlanMenuMode::Slash, "todo", {"To-do list"}},
      {PlanMenuMode::Slash, "list", {"Bulleted list", "Numbered list", "To-do list"}},
      {PlanMenuMode::Slash, "h2", {"Heading 2"}},
      {PlanMenuMode::Slash, "run", {"Command"}},
      {PlanMenuMode::Slash, "hr", {"Divider"}},
      {PlanMenuMode::Slash, "ol", {"Numbered list", "To-do list"}},  // "to-dolist" holds "ol"
      {PlanMenuMode::Slash, "bulletedl", {"Bulleted list"}},  // typed without the label's space
      {PlanMenuMode::Slash, "  CoDe ", {"Code"}},             // trimmed and lower-cased
      {PlanMenuMode::Slash, "heading", {"Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5", "Heading 6"}},
      {PlanMenuMode::Slash, "h7", {}},
      {PlanMenuMode::Slash, "zz", {}},
      {PlanMenuMode::TurnInto, "e", {"Text", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5",
                                     "Heading 6", "Bulleted list", "Numbered list"}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(c.mode, c.query), c.want) << c.query;
  EXPECT_EQ(labels(PlanMenuMode::InsertAfter, "").size(), 14u);
  EXPECT_EQ(labels(PlanMenuMode::InsertAfter, ""),
            (V{"Command", "Code", "Embed", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5",
               "Heading 6", "Text", "Bulleted list", "Numbered list", "To-do list", "Divider"}));
  EXPECT_EQ(labels(PlanMenuMode::TurnInto, "").size(), 10u);
  EXPECT_EQ(labels(PlanMenuMode::TurnInto, "code"), V{});  // not a turn-into kind
}

TEST(PlanInsertMenu, SlashQueryNeedsNoSpaceAndUnderTwentyFiveCharacters) {
  const struct {
    std::string text;
    bool want;
  } cases[] = {
      {"/", true},
      {"/todo", true},
      {"/ x", false},
      {"/a\tb", false},
      {"/a\xC2\xA0" "b", false},  // a no-break space is white space too
      {"todo", false},
      {"x/", false},
      {"/" + std::string(23, 'a'), true},  // 24 characters
      {"/" + std::string(24, 'a'), false},
      {"/" + std::string(23 * 2, '\xC3'), false},  // invalid bytes count one by one
      {"/\xC3\xA9\xC3\xA9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_slash_query(c.text), c.want) << c.text;
}

PlanEditorState blocks_of(std::initializer_list<PlanBlock> blocks) {
  PlanEditorState s;
  for (PlanBlock b : blocks) {
    b.id = s.fresh_id();
    s.blocks.push_back(std::move(b));
  }
  return s;
}

PlanBlock block(PlanBlockKind kind, std::string text, std::uint8_t indent = 0) {
  PlanBlock b;
  b.kind = std::move(kind);
  b.text = std::move(text);
  b.indent = indent;
  return b;
}

TEST(PlanInsertMenu, ChoicesChangeTheDocumentAsTheModeSays) {
  const auto para = PlanBlockKind::of(PlanKind::Paragraph);
  const auto bullet = PlanBlockKind::of(PlanKind::Bulleted);
  {  // Divider after a paragraph: a divider, then an empty paragraph that takes the focus.
    PlanEditorState s = blocks_of({block(para, "one")});
    EXPECT_TRUE(apply_insert_choice(s, PlanMenuMode::InsertAfter, 1, PlanBlockKind::of(PlanKind::Divider), ""));
    ASSERT_EQ(s.blocks.size(), 3u);
    EXPECT_EQ(s.blocks[1].kind.tag, PlanKind::Divider);
    EXPECT_EQ(s.blocks[2].kind, para);
    EXPECT_EQ(s.blocks[2].text, "");
    EXPECT_EQ(s.focus_request, (PlanFocusRequest{s.blocks[2].id, 0, 0}));
  }
  {  // A list item after an indented one keeps its indent; after a paragraph it has none.
    PlanEditorState s = blocks_of({block(bullet, "a"), block(bullet, "b", 1), block(para, "p")});
    EXPECT_TRUE(apply_insert_choice(s, PlanMenuMode::InsertAfter, 2, bullet, ""));
    EXPECT_EQ(s.blocks[2].indent, 1);
    EXPECT_EQ(s.focus_request, (PlanFocusRequest{s.blocks[2].id, 0, 0}));
    EXPECT_TRUE(apply_insert_choice(s, PlanMenuMode::InsertAfter, 3, bullet, ""));
    EXPECT_EQ(s.blocks[4].indent, 0);
    // A paragraph after an indented item has none either.
    EXPECT_TRUE(apply_insert_choice(s, PlanMenuMode::InsertAfter, 2, para, ""));
    EXPECT_EQ(s.blocks[2].indent, 0);
  }
  {  // Turn-into keeps text and indent, and never makes a divider or an embed.
    PlanEditorState s = blocks_of({block(bullet, "keep me", 1)});
    EXPECT_TRUE(apply_insert_choice(s, PlanMenuMode::TurnInto, 1, PlanBlockKind::heading(1), ""));
    EXPECT_EQ(s.blocks[0].text, "keep me");
    EXPECT_EQ(s.blocks[0].kind, PlanBlockKind::heading(1));
    EXPECT_EQ(s.blocks[0].indent, 1);
    EXPECT_EQ(s.focus_request, (PlanFocusRequest{1, 7, 7}));
    EXPECT_FALSE(apply_insert_choice(s, PlanMenuMode::TurnInto, 1, PlanBlockKind::of(PlanKind::Divider), ""));
    EXPECT_FALSE(apply_insert_choice(s, PlanMenuMode::TurnInto, 1, PlanBlockKind::embed("d/x.prompt.json"), "x"));
    EXPECT_EQ(s.blocks.size(), 1u);
    EXPECT_EQ(s.blocks[0].kind, PlanBlockKind::heading(1));
  }
  {  // A "/" choice replaces the query; an embed gets a paragraph after it.
    PlanEditorState s = blocks_of({block(para, "/emb", 2)});
    EXPECT_TRUE(apply_insert_choice(s, PlanMenuMode::Slash, 1, PlanBlockKind::embed("d/Flow.workflow.json"), "Flow"));
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[0].text, "Flow");
    EXPECT_EQ(s.blocks[0].kind.path, "d/Flow.workflow.json");
    EXPECT_EQ(s.blocks[0].indent, 2);
    EXPECT_EQ(s.focus_request, (PlanFocusRequest{s.blocks[1].id, 0, 0}));
  }
  {  // A gone target, or a closed menu, changes nothing.
    PlanEditorState s = blocks_of({block(para, "x")});
    EXPECT_FALSE(apply_insert_choice(s, PlanMenuMode::InsertAfter, 99, para, ""));
    EXPECT_FALSE(apply_insert_choice(s, InsertEntry{InsertEntryKind::Divider, 0}));
    EXPECT_EQ(s.blocks.size(), 1u);
  }
}

TEST(PlanInsertMenu, PlusHandleTogglesAndAnotherBlockMovesIt) {
  PlanEditorState s = blocks_of({block(PlanBlockKind::of(PlanKind::Paragraph), "a"),
                                 block(PlanBlockKind::of(PlanKind::Paragraph), "b")});
  toggle_insert_menu(s, 1, 5, 6);
  EXPECT_EQ(s.menu.mode, PlanMenuMode::InsertAfter);
  EXPECT_EQ(s.menu.selected, -1);
  toggle_insert_menu(s, 2, 5, 40);
  EXPECT_EQ(s.menu.target, 2u);
  EXPECT_EQ(s.menu.anchor_y, 40);
  toggle_insert_menu(s, 2, 5, 40);
  EXPECT_FALSE(s.menu.open());
}

struct MenuRig : drav::test::PlanEditorRig {
  PlanPopupView view = PlanPopupView::Entries;
  // The first entry row sits 8 inside the popup's corner; rows are 30 tall.
  void click_row(std::size_t row) {
    h.click(state.menu.anchor_x + 8 + 60, state.menu.anchor_y + 8 + 30.0f * float(row) + 15);
    settle();
  }
};

TEST(PlanInsertMenu, SlashH2ThenEnterGivesAnEmptyFocusedHeading) {
  MenuRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("/h2");
  ASSERT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  EXPECT_EQ(r.state.menu.selected, 0);
  r.key(ImGuiKey_Enter);
  EXPECT_FALSE(r.state.menu.open());
  ASSERT_EQ(r.state.blocks.size(), 1u);
  EXPECT_EQ(r.state.blocks[0].kind, PlanBlockKind::heading(2));
  EXPECT_EQ(r.state.blocks[0].text, "");
  EXPECT_EQ(r.active_index(), 0u);
  r.type("Goals");
  EXPECT_EQ(r.markdown, "## Goals");
}

TEST(PlanInsertMenu, ArrowsWrapAndEnterTakesTheSelectedMatch) {
  MenuRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("/list");
  ASSERT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  const int down[] = {1, 2, 0};  // three matches: the last wraps to the first
  for (const int want : down) {
    r.key(ImGuiKey_DownArrow);
    EXPECT_EQ(r.state.menu.selected, want);
  }
  r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.state.menu.selected, 2);
  r.key(ImGuiKey_Enter);
  EXPECT_EQ(r.state.blocks.at(0).kind, PlanBlockKind::todo(false));
  EXPECT_EQ(r.state.blocks.size(), 1u);
}

TEST(PlanInsertMenu, SpaceOrTwentyFifthCharacterClosesAndEscapeStaysDismissed) {
  MenuRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("/");
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  r.type(" x");
  EXPECT_FALSE(r.state.menu.open());
  r.key(ImGuiKey_Backspace);
  r.key(ImGuiKey_Backspace);
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  r.type(std::string(23, 'a'));  // 24 characters
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  r.type("a");
  EXPECT_FALSE(r.state.menu.open());
  // Back to "/t", then Escape: the menu stays away while the slash stays.
  for (int i = 0; i < 24; ++i) r.key(ImGuiKey_Backspace);
  r.type("t");
  ASSERT_EQ(r.state.blocks[0].text, "/t");
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  EXPECT_TRUE(cancel_plan_transients(r.state));
  r.settle();
  EXPECT_FALSE(r.state.menu.open());
  r.type("o");
  EXPECT_FALSE(r.state.menu.open());
  r.key(ImGuiKey_Backspace);
  r.key(ImGuiKey_Backspace);
  r.key(ImGuiKey_Backspace);
  EXPECT_EQ(r.state.blocks[0].text, "");
  r.type("/");
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
}

TEST(PlanInsertMenu, NoMatchKeepsTheMenuUntilTheQueryMatchesAgain) {
  MenuRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("/zq");
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  EXPECT_FALSE(ImGui::FindWindowByName("plan_menu##9") && ImGui::FindWindowByName("plan_menu##9")->Active);
  r.key(ImGuiKey_Backspace);
  r.key(ImGuiKey_Backspace);
  r.type("co");
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  r.key(ImGuiKey_Enter);
  EXPECT_EQ(r.state.blocks[0].kind.tag, PlanKind::Command);
}

TEST(PlanInsertMenu, PlusMenuRowInsertsADividerAndAPressOutsideCloses) {
  MenuRig r;
  r.markdown = "first";
  r.frames(2);
  const PlanBlock& b = r.state.blocks[0];
  // The handle is drawn while the pointer is on the row, 10 right of the left edge.
  r.h.move_mouse(10 + 10, 10 + 0.66f * 13);
  r.frames(2);
  r.h.click(10 + 10, 10 + 0.66f * 13);
  r.settle();
  ASSERT_EQ(r.state.menu.mode, PlanMenuMode::InsertAfter);
  EXPECT_EQ(r.state.menu.target, b.id);
  // The same handle again closes it (its press is not an outside press that reopens it).
  r.h.click(10 + 10, 10 + 0.66f * 13);
  r.settle();
  EXPECT_FALSE(r.state.menu.open());
  r.h.click(10 + 10, 10 + 0.66f * 13);
  r.settle();
  ASSERT_EQ(r.state.menu.mode, PlanMenuMode::InsertAfter);
  r.h.click(480, 600);  // outside the popup
  r.settle();
  EXPECT_FALSE(r.state.menu.open());
  r.h.click(10 + 10, 10 + 0.66f * 13);
  r.settle();
  ASSERT_EQ(r.state.menu.mode, PlanMenuMode::InsertAfter);
  r.click_row(13);  // Divider
  EXPECT_EQ(r.markdown, "first\n\n---");  // the empty paragraph writes nothing
  ASSERT_EQ(r.state.blocks.size(), 3u);
  EXPECT_EQ(r.state.blocks[1].kind.tag, PlanKind::Divider);
  EXPECT_EQ(r.active_index(), 2u);
}

TEST(PlanInsertMenu, ASlashMenuStaysOnAnOutsidePress) {
  MenuRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("/c");
  r.h.click(480, 600);
  r.settle();
  EXPECT_EQ(r.state.menu.mode, PlanMenuMode::Slash);
  r.click_row(1);  // Code
  EXPECT_EQ(r.state.blocks[0].kind, PlanBlockKind::code(""));
  EXPECT_EQ(r.state.blocks[0].text, "");
}

// A Drive tree: objects at the root, one and two levels down, one three levels down, a file of
// no kind, an empty folder and a link back to the root.
void write(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "{}";
}

class DrivePicker : public drav::test::TempHomeTest {
 protected:
  // A Drive whose starter prompts were seeded once and then removed, so it holds only what a
  // test writes.
  DrivePicker() { write(drive() / ".starter-prompts-1"); }
  fs::path drive() const { return drav::settings::user_data_root() / "drive"; }
  void wait_done(DriveListingSlot& slot) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!drive_listing_done(slot) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

TEST_F(DrivePicker, ListsTwoLevelsDeepByKindAndFollowsNoLink) {
  const fs::path root = home() / "drv";
  write(root / "Zeta.workflow.json");
  write(root / "a" / "beta.prompt.json");
  write(root / "a" / "b" / "Gamma.notebook.md");
  write(root / "a" / "b" / "c" / "deep.env.json");
  write(root / "a" / "vars.env.json");
  write(root / "house.rules.md");
  write(root / "notes.txt");
  write(root / ".prompt.json");  // a suffix alone is still a prompt, with an empty name
  fs::create_directories(root / "empty");
  fs::create_directory_symlink(root, root / "a" / "loop");
  fs::create_symlink(root / "Zeta.workflow.json", root / "link.workflow.json");
  auto slot = std::make_shared<DriveListingSlot>();
  drive_listing_worker(slot, root);
  ASSERT_TRUE(slot->objects);
  std::vector<std::pair<std::string, std::string>> got;
  for (const DriveObject& o : *slot->objects) {
    got.emplace_back(o.name, o.kind_label);
    EXPECT_TRUE(fs::is_regular_file(o.path)) << o.path;
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {"", "prompt"}, {"beta", "prompt"}, {"Gamma", "notebook"}, {"house", "rules"}, {"vars", "env"}, {"Zeta", "workflow"}};
  EXPECT_EQ(got, want);
}

TEST_F(DrivePicker, EmptyFoldersListNothing) {
  fs::create_directories(drive() / "one" / "two");
  auto slot = std::make_shared<DriveListingSlot>();
  drive_listing_worker(slot);
  ASSERT_TRUE(slot->objects);
  EXPECT_TRUE(slot->objects->empty());
  UiHarness h;
  PlanInsertChoice c;
  h.run(2, [&] { c = draw_plan_insert_popup({}, -1, true, slot.get()); });
  EXPECT_EQ(c.view, PlanPopupView::Empty);
}

TEST_F(DrivePicker, SortIgnoresCaseAndKeepsWalkOrderAmongEquals) {
  std::vector<DriveObject> v = {{"1", "beta", "prompt"},   {"2", "Alpha", "workflow"}, {"3", "alpha", "rules"},
                                {"4", "\xC3\x89t\xC3\xA9", "env"}, {"5", "gamma", "env"}, {"6", "\xC3\xA9" "a", "env"}};
  sort_drive_objects(v);
  std::vector<std::string> order;
  for (const DriveObject& o : v) order.push_back(o.path.string());
  // "Été" and "éa" lower-case to the same first bytes, after the ASCII names.
  EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "1", "5", "6", "4"}));
}

TEST_F(DrivePicker, SlashEmbedReadsTheDriveThenInsertsTheChosenObject) {
  write(drive() / "b-flow.workflow.json");
  write(drive() / "Alpha.prompt.json");
  write(drive() / "x" / "y" / "z" / "Deep.prompt.json");
  MenuRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("/embed");
  r.key(ImGuiKey_Enter);
  ASSERT_TRUE(r.state.menu.embed_list_open);
  ASSERT_TRUE(r.state.drive_scan);
  wait_done(*r.state.drive_scan);
  {
    UiHarness h;
    PlanInsertChoice c;
    DriveListingSlot reading;
    h.run(2, [&] { c = draw_plan_insert_popup({}, -1, true, &reading); });
    EXPECT_EQ(c.view, PlanPopupView::Reading);
  }
  const std::lock_guard lock(r.state.drive_scan->mutex);
  ASSERT_TRUE(r.state.drive_scan->objects);
  ASSERT_EQ(r.state.drive_scan->objects->size(), 2u);
  EXPECT_EQ(r.state.drive_scan->objects->at(0).name, "Alpha");
  EXPECT_EQ(r.state.drive_scan->objects->at(1).name, "b-flow");
}

TEST_F(DrivePicker, ChosenObjectBecomesAnEmbedThatOpens) {
  write(drive() / "Alpha.prompt.json");
  MenuRig r;
  r.frames(2);
  r.focus(0, 0);
  r.type("/emb");
  r.key(ImGuiKey_Enter);
  ASSERT_TRUE(r.state.drive_scan);
  wait_done(*r.state.drive_scan);
  r.settle();
  r.click_row(0);
  ASSERT_GE(r.state.blocks.size(), 2u);
  EXPECT_EQ(r.state.blocks[0].kind.tag, PlanKind::DriveEmbed);
  EXPECT_EQ(r.state.blocks[0].text, "Alpha");
  const std::string path = (drive() / "Alpha.prompt.json").string();
  EXPECT_EQ(r.state.blocks[0].kind.path, path);
  EXPECT_EQ(r.active_index(), 1u);
  // The card opens its object.
  r.h.click(10 + 200, 10 + 20);
  r.settle();
  EXPECT_EQ(r.opened, path);
}

// The vertices one entry row adds to its window: its fill shows as extra ones.
int row_vertices(UiHarness& h, bool selected, float mouse_y) {
  h.move_mouse(50, mouse_y);
  int n = 0;
  h.run(3, [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    ImGui::BeginChild("rows", ImVec2(240, 40), false);
    const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    (void)plan_entry_row(InsertEntry{InsertEntryKind::Divider, 0}, selected, 220);
    n = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
    ImGui::EndChild();
  });
  return n;
}

TEST(PlanPopupRows, ASelectedRowIsFilledWithoutThePointerAndAnOtherOnlyWhileHovered) {
  UiHarness h;
  const int idle = row_vertices(h, false, 300);
  const int selected = row_vertices(h, true, 300);
  const int hovered = row_vertices(h, false, 35);
  EXPECT_GT(selected, idle);
  EXPECT_EQ(hovered, selected);
}

// A popup is hidden on the frame it appears while it measures itself, and sized by its rows a
// frame late: those frames ask for the next at once, so a window left alone still draws the
// menu whole (the turn-into menu had stood at one row until the next input); a steady popup
// asks for nothing.
TEST(PlanPopupRows, APopupAsksForTheFramesThatDrawItWholeAndASteadyOneForNone) {
  UiHarness h;
  int rows = 1;
  std::vector<bool> asked;
  auto frame = [&] {
    ui::begin_repaint_frame();
    if (begin_plan_popup("turn_into", 7, {40, 40}))
      for (int i = 0; i < rows; ++i) ImGui::Button(("Heading " + std::to_string(i)).c_str(), ImVec2(160, 26));
    end_plan_popup();
    asked.push_back(ui::repaint_deadline() == std::chrono::milliseconds(0));
  };
  h.run(6, frame);
  EXPECT_TRUE(asked.front());
  EXPECT_FALSE(asked.back());
  rows = 5;  // the menu's rows arrive after its first frame
  asked.clear();
  h.run(6, frame);
  EXPECT_TRUE(asked.front());
  EXPECT_FALSE(asked.back());
}

TEST(PlanToolbar, MarksMatchTheTable) {
  const std::span<const PlanMark> m = plan_toolbar_marks();
  ASSERT_EQ(m.size(), 5u);
  const std::pair<std::string, std::string> want[] = {{"**", "**"}, {"*", "*"}, {"<u>", "</u>"}, {"~~", "~~"},
                                                      {"`", "`"}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(m[i].prefix, want[i].first) << i;
    EXPECT_EQ(m[i].suffix, want[i].second) << i;
  }
}

struct ToolbarRig : MenuRig {
  // Selects "world" in "hello world" by shift+arrows from the end.
  void select_word() {
    markdown = "hello world";
    frames(2);
    focus(0, 11);
    for (int i = 0; i < 5; ++i) key(ImGuiMod_Shift | ImGuiKey_LeftArrow);
  }
  // Toolbar buttons: turn-into 38 wide, a 9-wide separator, then 28-wide buttons, 2 apart,
  // inside 8 points of padding.
  void click_button(int index) {
    const float x = index < 0 ? 8 + 19 : 8 + 38 + 2 + 9 + 2 + 30.0f * float(index) + 14;
    h.click(state.toolbar_x + x, state.toolbar_y + 8 + 14);
    settle();
  }
};

TEST(PlanToolbar, SelectingShowsTheToolbarAndBoldTwiceRestoresTheText) {
  ToolbarRig r;
  r.select_word();
  ASSERT_EQ(r.state.toolbar, PlanToolbar::Shown);
  ASSERT_EQ(r.state.selection, (PlanSelection{r.state.blocks[0].id, 6, 11}));
  r.click_button(0);  // B
  EXPECT_EQ(r.markdown, "hello **world**");
  EXPECT_EQ(r.state.toolbar, PlanToolbar::Shown);
  r.click_button(0);
  EXPECT_EQ(r.markdown, "hello world");
  r.click_button(2);  // U
  EXPECT_EQ(r.markdown, "hello <u>world</u>");
}

TEST(PlanToolbar, LinkIsCommittedOnlyOnEnter) {
  ToolbarRig r;
  r.select_word();
  r.click_button(4);  // link
  ASSERT_EQ(r.state.toolbar, PlanToolbar::LinkField);
  r.type("u");
  EXPECT_EQ(r.state.link_text, "u");
  EXPECT_EQ(r.markdown, "hello world");
  r.key(ImGuiKey_Enter);
  EXPECT_EQ(r.markdown, "hello [world](u)");
  // The link's text is selected again, so the toolbar shows without its field.
  EXPECT_NE(r.state.toolbar, PlanToolbar::LinkField);
  EXPECT_EQ(r.state.link_text, "");
}

TEST(PlanToolbar, ClickingAwayFromTheLinkFieldCommitsNothing) {
  ToolbarRig r;
  r.select_word();
  r.click_button(4);
  r.type("zz");
  r.h.click(480, 600);
  r.settle();
  EXPECT_EQ(r.markdown, "hello world");
}

TEST(PlanToolbar, TurnIntoOpensTheMenuAndHeadingOneKeepsTheText) {
  ToolbarRig r;
  r.select_word();
  r.click_button(-1);
  ASSERT_EQ(r.state.menu.mode, PlanMenuMode::TurnInto);
  r.click_row(1);  // Heading 1
  EXPECT_EQ(r.markdown, "# hello world");
}

}  // namespace plan_menu_test
