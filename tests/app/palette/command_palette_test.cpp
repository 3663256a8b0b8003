// The palette's sources, the rows a query lists, and choosing a row with the mouse or keys.
#include "palette/command_palette.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "app/settings_view/library_store.h"
#include "app/window/frame_steps.h"
#include "palette/palette_outcomes.h"
#include "app/tabs/tab_ops.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"
#include "support/review_editor_open.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "drav/core/channel.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

// Builds a Drive entry from a path that must end in ".workflow.json".
agent::DriveObject palette_drive(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  // Drops the 14 bytes of the ending: "deploy app.workflow.json" becomes "deploy app". A shorter
  // file name would make the unsigned subtraction wrap round, so pass only paths with that ending.
  name.resize(name.size() - std::string_view(".workflow.json").size());
  return {path, name, "workflow"};
}
PalettePrompt palette_prompt(const std::string& name) { return {name, "Run prompt: " + name}; }

namespace fs = std::filesystem;

using drav::test::touch_file;

// Picks out the labels of one kind and keeps the order of the rows, so a comparison also checks
// the ranking within that kind.
std::vector<std::string> labels(const std::vector<PaletteRow>& rows, PaletteRowKind kind) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (r.kind == kind) out.push_back(r.label);
  return out;
}

pane::ConversationListEntry conversation(std::string id, std::string title, fs::path file = {}) {
  pane::ConversationListEntry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.file = std::move(file);
  return e;
}

// The settings store and the conversation snapshot outlive a single App, so they are put back
// around each test. Otherwise one test's conversations would turn up in the next one's palette.
class WindowCommandsPalette : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::testing::reset_settings_store();
    // Set explicitly after the reset, so the tests do not depend on the default of agent_first.
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
  }
  void TearDown() override {
    pane::set_conversation_list_snapshot({});
    settings::testing::reset_settings_store();
  }
  // Waits (polling) until the file worker's list has arrived.
  static void wait_for_files(PaletteState& s) {
    // Gives up after 20 seconds without failing by itself. The caller's checks on the list then
    // report the problem, and a stuck worker cannot hang the run. The loop ends early because
    // taking the list also clears files_rx.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s.files_rx && std::chrono::steady_clock::now() < deadline) {
      poll_palette_files(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST_F(WindowCommandsPalette, RowsForAQuery) {
  // The sources are filled in by hand, so this test needs neither an App nor a file worker.
  PaletteState s;
  s.conversations = {conversation("a", "Fix login bug"), conversation("b", "Refactor parser")};
  s.drive_objects = {palette_drive("/d/Personal/deploy app.workflow.json")};
  s.prompts = {palette_prompt("review")};
  s.files = {"README.md", "src/main.cpp", "src/parser.cpp"};

  // Nothing typed: the four suggested commands and nothing else.
  auto rows = palette_rows(s);
  EXPECT_EQ(labels(rows, PaletteRowKind::Command),
            (std::vector<std::string>{"New Terminal Tab", "Global Search", "New Agent Chat", "Create a Workflow"}));
  EXPECT_EQ(rows.size(), 4u);

  // want lists the rows of one kind. Rows of other kinds may match the same query, which is why
  // "parser" appears twice, once for conversations and once for files.
  struct Case {
    std::string query;
    PaletteRowKind kind;
    std::vector<std::string> want;
  };
  // Queries are trimmed and ignore ASCII case, as "  LOGIN " shows. For "SRC/" the two paths match
  // the same four bytes and lose one point each for length (12 / 12 and 14 / 12), so they tie and
  // stay in list order.
  const Case cases[] = {
      {"  LOGIN ", PaletteRowKind::Conversation, {"Fix login bug"}},
      {"parser", PaletteRowKind::Conversation, {"Refactor parser"}},
      {"parser", PaletteRowKind::File, {"src/parser.cpp"}},
      {"SRC/", PaletteRowKind::File, {"src/main.cpp", "src/parser.cpp"}},
      {"deploy", PaletteRowKind::DriveObject, {"deploy app"}},
      {"review", PaletteRowKind::Prompt, {"Run prompt: review"}},
      {"spr", PaletteRowKind::Command, {"Split Pane Right"}},
      {"workflow", PaletteRowKind::Command, {"Create a Workflow"}},
      {"zzz", PaletteRowKind::Command, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    s.query = c.query;
    EXPECT_EQ(labels(palette_rows(s), c.kind), c.want);
  }
}

TEST_F(WindowCommandsPalette, OpeningRefillsTheSourcesEachTime) {
  std::vector<pane::ConversationListEntry> many;
  // Forty entries against a limit of 30: opening must keep the first 30, which makes c29 the last
  // one.
  for (int i = 0; i < 40; ++i) many.push_back(conversation("c" + std::to_string(i), "T" + std::to_string(i)));
  pane::set_conversation_list_snapshot(many);
  // The five kinds, down to two folder levels below the root.
  const fs::path root = (settings::user_data_root() / "drive");
  touch_file(root / ".starter-prompts-1");  // seeded once and emptied since
  touch_file(root / "Personal" / "ship it.workflow.json");
  touch_file(root / "Personal" / "ask.prompt.json");
  touch_file(root / "Personal" / "Team" / "notes.notebook.md");
  touch_file(root / "dev.env.json");
  touch_file(root / "Personal" / "Team" / "style.rules.md");
  // This ending belongs to none of the five kinds, so the file must be missing from the map
  // compared below.
  touch_file(root / "Personal" / "plain.txt");
  App app = App::make();
  // Leftovers of an earlier opening. Each must be gone after the call, or a reopened palette would
  // start with an old query, selection or file list.
  app.palette.query = "old";
  app.palette.selected = 5;
  app.palette.files = {"stale.txt"};
  open_command_palette(app, std::nullopt);
  EXPECT_TRUE(app.window.palette_open);
  EXPECT_TRUE(app.window.palette_has_keyboard);
  EXPECT_FALSE(app.window.palette_folder);
  EXPECT_EQ(app.palette.query, "");
  EXPECT_FALSE(app.palette.selected);
  EXPECT_TRUE(app.palette.focus_request);
  ASSERT_EQ(app.palette.conversations.size(), 30u);
  EXPECT_EQ(app.palette.conversations.back().id, "c29");
  // Keyed by name, so the comparison does not depend on the order in which the folders are walked.
  std::map<std::string, std::string> kinds;
  for (const auto& d : app.palette.drive_objects) kinds[d.name] = d.kind_label;
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"ship it", "workflow"},
                                                       {"ask", "prompt"},
                                                       {"notes", "notebook"},
                                                       {"dev", "env"},
                                                       {"style", "rules"}}));
  // A Drive row's right-hand text is its kind label.
  app.palette.query = "notes";
  const auto rows = palette_rows(app.palette);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].label, "notes");
  EXPECT_EQ(rows[0].detail, "notebook");
  // Without a folder: no files, no worker and no prompt.
  EXPECT_TRUE(app.palette.prompts.empty());
  EXPECT_TRUE(app.palette.files.empty());
  EXPECT_FALSE(app.palette.files_rx);
}

TEST_F(WindowCommandsPalette, PromptsComeFromTheFoldersLibrary) {
  drav::test::TempDir folder;
  // Stands in for a scanned library: the prompts are taken from the cache entry stored for the
  // folder, so no files have to be written.
  auto index = std::make_shared<LibraryIndex>();
  auto prompt = [](std::string name, std::optional<std::string> title) {
    LibraryItem it;
    it.name = std::move(name);
    it.title = std::move(title);
    it.kind = LibraryItemKind::prompt;
    return it;
  };
  // Its kind is left at the default. It must not be listed, since the palette takes the library's
  // prompts and not its skills.
  LibraryItem skill;
  skill.name = "skilled";
  // A title of blanks counts as no title, so "tidy" shows as "/tidy". The line break inside "
  // Second\nline " becomes a space and the outer blanks go, because a row has a single line.
  index->items = std::make_shared<const std::vector<LibraryItem>>(std::vector<LibraryItem>{
      prompt("review", "First"), skill, prompt("tidy", "  "), prompt("review", " Second\nline "),
      prompt("plan", "Shadows /plan")});
  // Has to be stored before the palette opens: the prompts are picked up during that call.
  library::store_library_cache(folder.path(), index);
  App app = App::make();
  open_command_palette(app, folder.path());
  // One per name, the later moved to the end; "/plan" is built in; no title shows "/name".
  EXPECT_EQ(app.palette.prompts, (std::vector<PalettePrompt>{{"tidy", "Run prompt: /tidy"},
                                                             {"review", "Run prompt: Second line"}}));
  open_command_palette(app, std::nullopt);
  EXPECT_TRUE(app.palette.prompts.empty());
  // The cache is not part of the App, so an empty index replaces the entry before the folder goes
  // away.
  library::store_library_cache(folder.path(), std::make_shared<LibraryIndex>());
}

TEST_F(WindowCommandsPalette, OnlyTheLatestOpeningsFilesArrive) {
  drav::test::TempDir first, second;
  // Many files make it likely that the first worker is still busy when the second opening follows.
  // The expected result is the same if it has already finished.
  for (int i = 0; i < 500; ++i) touch_file(first / ("f" + std::to_string(i) + ".txt"));
  touch_file(second / "only.txt");
  App app = App::make();
  open_command_palette(app, first.path());
  EXPECT_EQ(app.window.palette_folder, first.path().string());
  open_command_palette(app, second.path());
  // The second opening must have its own receiver. What the first worker delivers goes to the
  // replaced one and never reaches the state.
  ASSERT_TRUE(app.palette.files_rx);
  wait_for_files(app.palette);
  EXPECT_EQ(app.palette.files, PaletteFileList{"only.txt"});
  EXPECT_EQ(app.palette.folder, second.path());
  // A later poll has nothing more to take.
  poll_palette_files(app.palette);
  EXPECT_EQ(app.palette.files, PaletteFileList{"only.txt"});
}

// Headless frames of the palette step.
class WindowCommandsPaletteClicks : public WindowCommandsPalette {
 protected:
  void SetUp() override {
    // The base version comes first: it resets the stores that opening the palette reads.
    WindowCommandsPalette::SetUp();
    // An empty Drive holds no starters, so only commands match the typed words.
    fs::create_directories(settings::user_data_root() / "drive");
  }
  // Runs n frames in which the palette step is the only application code, so a change seen
  // afterwards comes from the palette or from the outcome it carried out.
  void frames(int n) {
    h_.run_bare(n, [&] {
      FrameEnv env{input_};
      command_palette_step(app_, env);
    });
  }
  // The centre of a listed row, from the palette's row list of the last frame.
  ImVec2 row_centre(std::size_t i) {
    ImGuiWindow* list = drav::test::child_window("##command_palette", "palette_rows");
    EXPECT_NE(list, nullptr);
    // The expectation above has already failed the test. Returning a point avoids following a null
    // pointer and lets the run go on.
    if (!list) return ImVec2(0, 0);
    // Rows are 30 high, so row 3 has its centre 3 * 30 + 15 = 105 below the top of the list. This
    // holds while the list is not scrolled.
    return ImVec2(list->Pos.x + 40, list->Pos.y + 30.0f * float(i) + 15.0f);
  }
  // The two frames let the window and its row list come into being before a test types into them
  // or looks them up.
  void open(std::optional<fs::path> folder = std::nullopt) {
    open_command_palette(app_, folder);
    frames(2);
  }
  // Declared before app_, so the harness is built first and destroyed last, and its ImGui context
  // is there for the app's whole life.
  drav::test::UiHarness h_;
  FrameInput input_;
  // Three tabs with one pane in the active tab, which is tab 0. The tests count on these numbers
  // to see whether a command ran.
  App app_ = drav::test::window_of(3, 1);
};

TEST_F(WindowCommandsPaletteClicks, ClickingARowCarriesOutItsCommand) {
  open();
  h_.type_text("split pane right");
  frames(2);
  EXPECT_EQ(app_.palette.rows_shown, 1u);
  const ImVec2 at = row_centre(0);
  // Cleared by hand so that the last check proves that closing the palette set it again.
  focused_pane(app_)->focus_prompt_request = false;
  h_.click(at.x, at.y);
  frames(4);
  EXPECT_EQ(pane_count(app_.active().root), 2u);
  EXPECT_FALSE(app_.window.palette_open);
  EXPECT_FALSE(app_.window.palette_has_keyboard);
  EXPECT_TRUE(focused_pane(app_)->focus_prompt_request);  // the keyboard goes back to the pane
}

TEST_F(WindowCommandsPaletteClicks, KeysMoveAndChoose) {
  open();
  // Previous Tab 28, Toggle Vertical Tabs 18, New Terminal Tab 12, Next Tab 11, Agent Runs
  // Dashboard 2.
  h_.type_text("tab");
  frames(2);
  ASSERT_EQ(app_.palette.rows_shown, 5u);
  h_.chord(ImGuiKey_DownArrow);
  h_.chord(ImGuiKey_DownArrow);
  h_.chord(ImGuiKey_DownArrow);  // Next Tab
  // ImGui spreads repeated presses of one key over several frames, so enough frames must pass for
  // the three steps to count before Enter arrives.
  frames(16);
  EXPECT_TRUE(app_.window.palette_open);
  h_.chord(ImGuiKey_Enter);
  frames(3);
  EXPECT_FALSE(app_.window.palette_open);
  // From tab 0, Next Tab leads to tab 1. Running the first row, Previous Tab, would not end there.
  EXPECT_EQ(app_.active_tab, 1u);
  EXPECT_EQ(app_.tabs.size(), 3u);
}

TEST_F(WindowCommandsPaletteClicks, ArrowsStopAtTheEndsAndAShorterListKeepsTheLastRow) {
  open();
  // Written straight into the state, since no folder was given and no worker will fill the list.
  // The odd names keep the built-in commands out of the matches.
  app_.palette.files = {"zq1", "zq2", "zq3", "zq22"};
  h_.type_text("zq");
  frames(2);
  ASSERT_EQ(app_.palette.rows_shown, 4u);
  h_.chord(ImGuiKey_UpArrow);
  frames(2);
  EXPECT_EQ(app_.palette.selected, 0u);
  // Six presses on four rows: the selection must stop at index 3 and not wrap round to the top.
  for (int i = 0; i < 6; ++i) h_.chord(ImGuiKey_DownArrow);
  frames(14);
  EXPECT_EQ(app_.palette.selected, 3u);
  // "zq2" keeps zq2 and zq22: the selection moves onto the new last row.
  h_.type_text("2");
  frames(2);
  ASSERT_EQ(app_.palette.rows_shown, 2u);
  // Index 3 no longer exists in a list of two, so it is pulled back to 1.
  EXPECT_EQ(app_.palette.selected, 1u);
  // Enter with "No matches" keeps the palette open.
  h_.type_text("x");
  frames(2);
  ASSERT_EQ(app_.palette.rows_shown, 0u);
  h_.chord(ImGuiKey_Enter);
  frames(3);
  EXPECT_TRUE(app_.window.palette_open);
  // Enter on an empty list must not count as a choice either.
  EXPECT_EQ(app_.palette.picks, 0u);
}

TEST_F(WindowCommandsPaletteClicks, EscapeAndOutsideClicksCloseWithoutAnOutcome) {
  open();
  h_.chord(ImGuiKey_Escape);
  frames(3);
  EXPECT_FALSE(app_.window.palette_open);
  EXPECT_TRUE(focused_pane(app_)->focus_prompt_request);
  open();
  // The palette is 556 wide and centred in 1280, so it starts at x = 362. A click at x = 5 is well
  // outside it.
  h_.click(5, 790);
  frames(4);
  EXPECT_FALSE(app_.window.palette_open);
  // Still three tabs and one pane: the click closed the palette and did nothing else.
  EXPECT_EQ(app_.tabs.size(), 3u);
  EXPECT_EQ(pane_count(app_.active().root), 1u);
}

TEST_F(WindowCommandsPaletteClicks, FilesFromTheFolderAreListedOnceTyped) {
  drav::test::TempDir dir;
  touch_file(dir / "src" / "palette.cpp");
  focused_pane(app_)->cwd = dir.path();
  open(dir.path());
  // The list arrives from a worker, so without this wait the query could find no file rows yet.
  wait_for_files(app_.palette);
  h_.type_text("palette.c");
  frames(2);
  ASSERT_EQ(app_.palette.rows_shown, 1u);
  h_.chord(ImGuiKey_Enter);
  frames(3);
  ASSERT_TRUE(app_.code_review);
  // The editor's content is loaded apart from the frame that chose the row, so the load is taken
  // in here before the editor is looked at.
  ASSERT_TRUE(drav::test::take_editor_load(*app_.code_review));
  ASSERT_TRUE(app_.code_review->editor);
  // The row holds a path relative to the folder. The outcome joins the two again to open the right
  // file.
  EXPECT_EQ(app_.code_review->editor->path, dir / "src" / "palette.cpp");
}

TEST_F(WindowCommandsPaletteClicks, PlacedUnderTheTitleBarAndASpacesQueryHidesTheChipsAndHeading) {
  open();
  frames(2);
  ImGuiWindow* w = ImGui::FindWindowByName("##command_palette");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Pos.x, (1280 - 556) / 2.0f);
  EXPECT_FLOAT_EQ(w->Pos.y, 82);
  EXPECT_GE(w->ContentSize.x, 556);
  ImGuiWindow* list = drav::test::child_window("##command_palette", "palette_rows");
  ASSERT_NE(list, nullptr);
  // Copied as a number, because the window's Pos is updated in place by later frames.
  const float with_chips = list->Pos.y;
  EXPECT_EQ(app_.palette.rows_shown, 4u);
  // Blanks count as typed text for the layout but as an empty query for the ranking. The heading
  // and chips vanish while the suggestions stay.
  h_.type_text("   ");
  frames(2);
  list = drav::test::child_window("##command_palette", "palette_rows");
  ASSERT_NE(list, nullptr);
  // The same four suggestions, higher up: no chips, no "Suggested".
  EXPECT_EQ(app_.palette.rows_shown, 4u);
  EXPECT_LT(list->Pos.y, with_chips - 30);
}

TEST_F(WindowCommandsPaletteClicks, AClickAndAnEnterInOneFrameRunTheClickedRow) {
  open();
  // Previous Tab, Toggle Vertical Tabs, New Terminal Tab, Next Tab, Agent Runs Dashboard.
  h_.type_text("tab");
  frames(2);
  ASSERT_EQ(app_.palette.rows_shown, 5u);
  const ImVec2 at = row_centre(3);
  // The mouse rests on the row for two frames first, so the row is already hovered in the frame
  // where the button goes down.
  h_.move_mouse(at.x, at.y);
  frames(2);
  int frame = 0;
  // Puts both events in the queue before the same frame begins, which is what makes the click and
  // the Enter compete.
  h_.set_before_new_frame([&] {
    ImGuiIO& io = ImGui::GetIO();
    if (frame == 0) {
      io.AddKeyEvent(ImGuiKey_Enter, true);
      io.AddMouseButtonEvent(0, true);
    } else if (frame == 1) {
      io.AddKeyEvent(ImGuiKey_Enter, false);
      io.AddMouseButtonEvent(0, false);
    }
    ++frame;
  });
  frames(3);
  // The callback holds a reference to the local frame counter, while the harness lives on after
  // the test body. It must be removed before the counter goes out of scope.
  h_.set_before_new_frame({});
  // Enter alone would have run Previous Tab, the selected row.
  EXPECT_FALSE(app_.window.palette_open);
  EXPECT_EQ(app_.active_tab, 1u);
  // Two inputs, one choice: the click wins and the Enter must not run a second row.
  EXPECT_EQ(app_.palette.picks, 1u);
}

TEST_F(WindowCommandsPaletteClicks, AnAwaitedFileListAsksForAFrameIn60Ms) {
  open();
  // The test keeps the sending end, so it decides when the list arrives. The slot for one value
  // lets send succeed with nobody receiving yet.
  auto [tx, rx] = core::bounded_channel<PaletteFileList>(1);
  app_.palette.files_rx = std::move(rx);
  frames(1);
  // No input would wake the window when a worker finishes, so the palette has to ask for another
  // frame by itself while files_rx is set.
  ASSERT_TRUE(h_.repaint_deadline());
  EXPECT_LE(*h_.repaint_deadline(), std::chrono::milliseconds(60));
  ASSERT_TRUE(tx.send(PaletteFileList{"late.txt"}));
  frames(1);
  EXPECT_FALSE(app_.palette.files_rx);
  EXPECT_EQ(app_.palette.files, PaletteFileList{"late.txt"});
}

TEST_F(WindowCommandsPaletteClicks, TheAgentChipNarrowsToItsCommandsAndASecondClickClearsIt) {
  open();
  frames(2);
  ImGuiWindow* list = drav::test::child_window("##command_palette", "palette_rows");
  ImGuiWindow* w = ImGui::FindWindowByName("##command_palette");
  ASSERT_TRUE(list && w);
  // The chips start 16 in, 6 apart, each its text at 12 points plus 20; the agent chip is the
  // fourth. They sit above the "Suggested" heading (11.5 high, 14 above it, 5 below).
  float x = w->ContentRegionRect.Min.x + 16;
  // Adds the three chips before the agent chip: each takes its text width plus 20 of padding, and
  // then the gap of 6.
  for (const char* before : {">_  panes", "\u25A3  sessions", "\u2699  tools"})
    x += ui::text_width(before, ui::proportional_font(12)) + 20 + 6;
  // Goes up from the list past the heading and its margins to the lower edge of the chips, then 11
  // more to land inside one.
  const float y = list->Pos.y - 5 - 11.5f - 14 - 11;
  h_.click(x + 10, y);
  // The search field takes the keyboard back a frame after the click.
  frames(6);
  ASSERT_EQ(app_.palette.category, std::optional<std::string>("agent"));
  h_.type_text("exp");
  frames(2);
  const auto rows = palette_rows(app_.palette);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "Export Conversation");
  // Cleared query: the chips come back; the active chip's click clears the filter.
  for (int i = 0; i < 3; ++i) h_.chord(ImGuiKey_Backspace);
  frames(8);
  ASSERT_EQ(app_.palette.query, "");
  // The same point works again because the layout is back to that of an untouched palette.
  h_.click(x + 10, y);
  frames(6);
  EXPECT_FALSE(app_.palette.category);
  EXPECT_EQ(app_.palette.rows_shown, 4u);
}

TEST(PaletteHighlight, MatchedBytesTakeTheAccent) {
  drav::test::UiHarness h;
  std::vector<ImU32> colours;  // one per drawn glyph
  h.run(1, [&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Marks where the label's own vertices begin, so whatever the window drew earlier is left out.
    const int from = dl->VtxBuffer.Size;
    highlight_match_label(dl, ImVec2(10, 10), "Split Pane Right", "spr", false);
    // A glyph is a quad of four vertices, so every fourth one gives one colour per letter.
    for (int v = from; v < dl->VtxBuffer.Size; v += 4) colours.push_back(dl->VtxBuffer[v].col);
  });
  // "SplitPaneRight" without its spaces: S, p and R (bytes 0, 1 and 11) are matched.
  ASSERT_EQ(colours.size(), 14u);
  const bool light = ui::is_light_theme();
  const ImU32 accent = light ? IM_COL32(2, 38, 251, 255) : IM_COL32(129, 147, 255, 255);
  const ImU32 muted = light ? IM_COL32(95, 97, 103, 255) : IM_COL32(155, 155, 155, 255);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    SCOPED_TRACE(i);
    // Byte 11 is drawn glyph 9, because the two spaces before it draw nothing.
    EXPECT_EQ(colours[i], (i == 0 || i == 1 || i == 9) ? accent : muted);
  }
}

}  // namespace
}  // namespace drav::app
