// The conversation switcher: its filter, its keys, the window and the drop-down.
#include "palette/switcher.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <string_view>

#include <gtest/gtest.h>

#include "app/window/chord_actions.h"
#include "app/tabs/agent_panes.h"
#include "app/tabs/tab_ops.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

// Tests the conversation switcher from plain functions up to drawn windows: filtering, empty texts
// and key steps on hand-made rows, then chords, the card over a pane and the drop-down under an
// ImGui harness. SwitcherState carries the query, tab, selection and open flag between calls, and
// its selection is an index into the filtered rows, not the full list. The window tests take their
// rows from build_switcher_rows, which reads a conversation list snapshot that the fixture sets
// before a test and empties afterwards.
std::vector<std::string> titles(const std::vector<SwitcherRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.title);
  return out;
}

// The file is /c/ plus the title, so a chosen path's filename gives the title back; the key test
// below relies on that.
SwitcherRow row(const char* title, const char* folder) { return SwitcherRow{fs::path("/c") / title, title, "", folder}; }

TEST(ConversationSwitcher, FilterByQueryAndFolder) {
  // The expected lists keep this order, since filtering drops rows without sorting them.
  const std::vector<SwitcherRow> all = {
      row("Fix Login bug", "/w/app"),  row("Parser refactor", "/w/app/"), row("login page", "/w/other"),
      row("No folder", ""),           row("Blank folder", "   "),        row("Shouty", "\\W\\APP\\"),
  };
  struct Case {
    std::string query;
    SwitcherTab tab;
    std::vector<std::string> want;
  };
  const auto here = SwitcherTab::CurrentDirectory;
  const Case cases[] = {
      {"", SwitcherTab::All, {"Fix Login bug", "Parser refactor", "login page", "No folder", "Blank folder", "Shouty"}},
      {"   ", SwitcherTab::All, {"Fix Login bug", "Parser refactor", "login page", "No folder", "Blank folder", "Shouty"}},
      {"  LOGIN  ", SwitcherTab::All, {"Fix Login bug", "login page"}},
      // A trailing separator, back-slashes and capitals name the same folder; blank folders none.
      {"", here, {"Fix Login bug", "Parser refactor", "Shouty"}},
      {"login", here, {"Fix Login bug"}},
      {"w/app", SwitcherTab::All, {}},  // only the title is searched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.query + "'" + (c.tab == here ? " here" : ""));
    SwitcherState s;
    s.query = c.query;
    s.tab = c.tab;
    // The current folder is passed as "/w/app", so the folder cases must match "/w/app/" and
    // "\\W\\APP\\" to it. The query is trimmed and compared without case: "  LOGIN  " finds both
    // login titles.
    EXPECT_EQ(titles(filter_switcher_rows(s, all, "/w/app")), c.want);
  }
}

TEST(ConversationSwitcher, EmptyTextsInOrder) {
  struct Case {
    std::string query;
    SwitcherTab tab;
    std::uint64_t elsewhere;
    std::string want;
  };
  // The cases show which text wins. A query that is not blank gives "No matches" even with 3 saved
  // elsewhere; the folder tab comes next and ignores that count; the All tab mentions the count
  // unless it is zero.
  const Case cases[] = {
      {"x", SwitcherTab::CurrentDirectory, 3, "No matches"},
      {"  ", SwitcherTab::CurrentDirectory, 3, "No conversations in this folder yet"},
      {" ", SwitcherTab::All, 3, "None in this account — 3 saved elsewhere on this device"},
      {"", SwitcherTab::All, 0, "No saved conversations yet"},
  };
  for (const Case& c : cases) {
    SwitcherState s;
    s.query = c.query;
    s.tab = c.tab;
    EXPECT_EQ(switcher_empty_text(s, c.elsewhere), c.want);
  }
}

TEST(ConversationSwitcher, KeysMoveToggleChooseAndClose) {
  // The key to press, followed by the state expected after it.
  struct Step {
    Key key;
    KeyMods mods;
    std::size_t selected;
    SwitcherTab tab;
    bool open;
    std::optional<std::string> chosen;
  };
  // The second field of KeyMods is Shift.
  const KeyMods none{}, shift{false, true, false};
  const auto all = SwitcherTab::All, here = SwitcherTab::CurrentDirectory;
  // Three rows, two in this folder; each step presses one key.
  const Step steps[] = {
      {Key::Down, none, 1, all, true, std::nullopt},
      {Key::Down, none, 2, all, true, std::nullopt},
      {Key::Down, none, 0, all, true, std::nullopt},  // wraps
      {Key::Up, none, 2, all, true, std::nullopt},    // wraps back
      {Key::Tab, shift, 0, here, true, std::nullopt},  // the folder's rows, first row
      {Key::Up, none, 1, here, true, std::nullopt},    // wraps over this tab's two rows
      {Key::Enter, shift, 1, here, true, std::nullopt},  // Shift+Enter chooses nothing
      {Key::Enter, none, 1, here, false, "Z"},
  };
  // X and Z share the folder, so on the folder tab index 1 means Z, while on All it means Y. The
  // last Enter, at index 1, must therefore choose Z.
  const std::vector<SwitcherRow> three = {row("X", "/w"), row("Y", "/elsewhere"), row("Z", "/w")};
  auto keys = [&](SwitcherState& s, FrameInput& in) -> std::optional<std::string> {
    const auto c = switcher_key_step(s, in, three, "/w");
    return c ? std::optional(c->filename().string()) : std::nullopt;
  };
  // One state runs through all the steps, so a step's expectation depends on those before it and
  // the order of the table matters.
  SwitcherState s;
  s.open = true;
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(key_name(st.key)) + " then row " + std::to_string(st.selected));
    // A new input for each step keeps an event left in the last one, such as Shift+Enter, from
    // being read again.
    FrameInput in;
    in.push_key_press(st.key, st.mods);
    // Cleared by hand so that a true value afterwards comes from this step's key.
    s.scroll_to_selected = false;
    const auto chosen = keys(s, in);
    EXPECT_EQ(chosen, st.chosen);
    EXPECT_EQ(s.selected, st.selected);
    EXPECT_EQ(s.tab, st.tab);
    EXPECT_EQ(s.open, st.open);
    if (st.key != Key::Enter) {
      EXPECT_TRUE(s.scroll_to_selected);
    }
    if (st.key != Key::Enter || !st.mods.shift) {
      EXPECT_TRUE(in.events().empty());  // taken out of the input
    }
  }
  // Past the end: the last row; Escape closes without a choice and ends the keys.
  SwitcherState past;
  past.open = true;
  // Index 9 lies beyond the three rows and is taken as the last one, index 2, so Enter chooses Z.
  past.selected = 9;
  FrameInput enter;
  enter.push_key_press(Key::Enter, none);
  EXPECT_EQ(keys(past, enter), "Z");
  SwitcherState esc;
  esc.open = true;
  FrameInput escape;
  escape.push_key_press(Key::Escape, none);
  // Queued behind Escape: had the keys gone on after closing, this Enter would have chosen the
  // first row.
  escape.push_key_press(Key::Enter, none);
  EXPECT_EQ(keys(esc, escape), std::nullopt);
  EXPECT_FALSE(esc.open);
  // No rows: Shift+Tab still flips the tab; Enter chooses nothing and leaves it open.
  SwitcherState empty;
  empty.open = true;
  // With no rows any index is out of range, and the tab change brings it back to 0.
  empty.selected = 3;
  FrameInput e2;
  e2.push_key_press(Key::Tab, shift);
  e2.push_key_press(Key::Enter, none);
  EXPECT_EQ(switcher_key_step(empty, e2, {}, "/w"), std::nullopt);
  EXPECT_EQ(empty.tab, here);
  EXPECT_EQ(empty.selected, 0u);
  EXPECT_TRUE(empty.open);
}

class WindowOpenersSwitcherWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::testing::reset_settings_store();
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
    std::vector<pane::ConversationListEntry> list;
    for (const char* name : {"Alpha plan", "Beta notes", "Gamma plan"}) {
      const fs::path file = home() / "conv" / (std::string(name) + ".json");
      fs::create_directories(file.parent_path());
      // The name is put into the JSON unescaped, so names in this list must not contain quotes or
      // backslashes.
      std::ofstream(file) << "{\"title\":\"" << name << "\",\"created_epoch\":1,\"items\":[]}";
      pane::ConversationListEntry e;
      e.id = name;
      e.title = name;
      e.file = file;
      e.updated = std::chrono::system_clock::now();
      // Beta notes alone lies elsewhere, so the folder tab shows Alpha plan and Gamma plan, with
      // Gamma plan at index 1.
      e.folder = name[0] == 'B' ? "/elsewhere" : home().string();
      list.push_back(e);
    }
    pane::set_conversation_list_snapshot(list);
    // The folder tab compares rows with the focused pane's folder, so the pane must stand in
    // home() for two of the three to match.
    focused_pane(app_)->cwd = home();
  }
  void TearDown() override {
    // The snapshot outlives the fixture, and its entries name files in this test's temporary home.
    pane::set_conversation_list_snapshot({});
    settings::testing::reset_settings_store();
  }
  fs::path file(const char* name) const { return home() / "conv" / (std::string(name) + ".json"); }
  // Made when the fixture is constructed, before SetUp runs, so SetUp sets the pane's folder on
  // the finished App.
  App app_ = App::make();
};

TEST_F(WindowOpenersSwitcherWindow, ChordOpensAndEnterOpensTheChosenConversation) {
  drav::test::RecordingWindow window;
  FrameInput in;
  in.push_key_press(Key::Y, {true, true, false});
  ChordEnv env{in, &window};
  // A tab and a query from an earlier use, which opening must clear.
  app_.window.switcher.tab = SwitcherTab::CurrentDirectory;
  app_.window.switcher.query = "left over";
  run_chord_actions(app_, env);
  ASSERT_TRUE(app_.window.switcher.open);
  // Reopening starts on All with an empty query.
  EXPECT_EQ(app_.window.switcher.tab, SwitcherTab::All);
  EXPECT_EQ(app_.window.switcher.query, "");
  EXPECT_TRUE(app_.window.switcher.focus_request);
  // Shift+Tab keeps this folder's two; Down moves to "Gamma plan".
  FrameInput keys;
  // All three keys arrive in one input and are handled in order by one call: the tab change
  // selects Alpha plan at 0, Down moves to 1, and Enter opens it. On the All tab index 1 would be
  // Beta notes, so the result also shows that the filter was applied in between.
  keys.push_key_press(Key::Tab, {false, true, false});
  keys.push_key_press(Key::Down, {});
  keys.push_key_press(Key::Enter, {});
  ChordEnv env2{keys, &window};
  run_chord_actions(app_, env2);
  EXPECT_EQ(app_.window.switcher.tab, SwitcherTab::CurrentDirectory);
  EXPECT_FALSE(app_.window.switcher.open);
  ASSERT_TRUE(focused_pane(app_)->agent);
  EXPECT_EQ(focused_pane(app_)->agent->conversation_file, file("Gamma plan"));
}

TEST_F(WindowOpenersSwitcherWindow, RowsKnowWhereTheyAreOpenAndWhetherTheyRun) {
  open_conversation_in_tab(app_, file("Alpha plan"));
  ASSERT_TRUE(focused_pane(app_)->agent);
  // Set directly; no turn is started, and the row's running mark is read from this flag.
  focused_pane(app_)->agent->turn_running = true;
  {
    const SwitcherRows built = build_switcher_rows(app_);
    ASSERT_EQ(titles(built.rows), (std::vector<std::string>{"Alpha plan", "Beta notes", "Gamma plan"}));
    // Open in the focused pane: no note, but the ring.
    EXPECT_FALSE(built.rows[0].open_elsewhere);
    EXPECT_TRUE(built.rows[0].running);
    EXPECT_FALSE(built.rows[1].running);
    EXPECT_EQ(built.rows[1].age, "just now");
  }
  // The new tab takes the focus, so Alpha plan is no longer in the focused pane and its row gains
  // the note. Its turn still counts as running.
  add_plain_tab(app_);
  const SwitcherRows built = build_switcher_rows(app_);
  EXPECT_TRUE(built.rows[0].open_elsewhere);  // now in another tab
  EXPECT_TRUE(built.rows[0].running);
  // Gamma plan is open in no pane at all, which must not count as open elsewhere.
  EXPECT_FALSE(built.rows[2].open_elsewhere);
}

// The number of vertices of the draw lists under a window that have the colour.
std::size_t vertices_of_colour(const char* window, ImU32 colour) {
  std::size_t n = 0;
  // Child windows have draw lists of their own, and ImGui puts the parent's name into theirs, so a
  // search for part of the name covers the card and its rows.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    // WasActive skips windows that were not shown in the last frame, whose old vertices would
    // otherwise still be counted.
    if (std::string_view(w->Name).find(window) == std::string_view::npos || !w->WasActive) continue;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) n += v.col == colour;
  }
  return n;
}

TEST_F(WindowOpenersSwitcherWindow, CardOverThePaneClicksFilterAndMarks) {
  drav::test::UiHarness h;
  FrameInput input;
  Pane* p = focused_pane(app_);
  open_conversation_in_tab(app_, file("Beta notes"));
  // Looked up again so that the rectangle and the running flag go to the pane that now holds the
  // conversation.
  p = focused_pane(app_);
  // The values are corners, so the pane is 200 wide. The card keeps its 280, starts at the pane's
  // left edge and ends at its bottom, 700.
  p->rect = pane::Rect{100, 100, 300, 700};  // narrower than the card's least width
  p->agent->turn_running = true;
  open_conversation_switcher(app_);
  auto frames = [&](int n) {
    h.run_bare(n, [&] {
      FrameEnv env{input};
      conversation_switcher_step(app_, env);
    });
  };
  // ImGui sizes a window from the content of earlier frames, so positions are read after several.
  frames(3);
  ImGuiWindow* card = ImGui::FindWindowByName("##conversation_switcher");
  ASSERT_NE(card, nullptr);
  EXPECT_FLOAT_EQ(card->Pos.x, 100);
  EXPECT_FLOAT_EQ(card->Pos.y + card->Size.y, 700);
  EXPECT_FLOAT_EQ(card->Size.x, 280);
  // Two done ticks and one ring (dark theme colours).
  EXPECT_GT(vertices_of_colour("##conversation_switcher", IM_COL32(201, 142, 242, 255)), 0u);
  const std::size_t ticks = vertices_of_colour("##conversation_switcher", IM_COL32(180, 250, 114, 255));
  EXPECT_GT(ticks, 0u);

  // Moved off the first row so that the reset caused by typing can be seen.
  app_.window.switcher.selected = 2;
  h.type_text("plan");
  frames(4);  // the card's height settles a frame after its rows
  EXPECT_EQ(app_.window.switcher.query, "plan");
  EXPECT_EQ(app_.window.switcher.selected, 0u);  // typing goes back to the first row
  EXPECT_EQ(vertices_of_colour("##conversation_switcher", IM_COL32(201, 142, 242, 255)), 0u);  // Beta is gone
  ImGuiWindow* list = drav::test::child_window("##conversation_switcher", "conversation_list_rows");
  ASSERT_NE(list, nullptr);
  // The 21 passes the first row and the 10 reaches into the second. With "plan" as the query the
  // rows are Alpha plan and Gamma plan.
  h.click(list->Pos.x + 60, list->Pos.y + 21 + 10);  // the second row: "Gamma plan"
  frames(4);
  EXPECT_FALSE(app_.window.switcher.open);
  EXPECT_EQ(focused_pane(app_)->agent->conversation_file, file("Gamma plan"));
  // A press outside the card closes it without a choice.
  open_conversation_switcher(app_);
  frames(3);
  // The card spans x from 100 to 380, so 900 is well outside it.
  h.click(900, 50);
  frames(3);
  EXPECT_FALSE(app_.window.switcher.open);
  EXPECT_EQ(focused_pane(app_)->agent->conversation_file, file("Gamma plan"));
  // Logic-only frames draw and choose nothing.
  open_conversation_switcher(app_);
  FrameEnv quiet{input};
  // With drawing off the step must neither close the switcher nor choose a row.
  quiet.draw = false;
  conversation_switcher_step(app_, quiet);
  EXPECT_TRUE(app_.window.switcher.open);
}

TEST_F(WindowOpenersSwitcherWindow, DropDownUnderItsButton) {
  // The list hangs from the button's lower left corner, (100, 50). The button is 60 wide, so the
  // width is raised to 280, giving 380 on the right, and the height of 200 gives 250 at the
  // bottom.
  EXPECT_EQ(conversation_dropdown_rect(ui::Rect{{100, 30}, {160, 50}}, 200), (ui::Rect{{100, 50}, {380, 250}}));
  // A button wider than 280 sets the width itself: 410 - 10 = 400.
  EXPECT_EQ(conversation_dropdown_rect(ui::Rect{{10, 0}, {410, 20}}, 0).width(), 400.0f);

  const auto items = build_switcher_rows(app_).rows;
  ASSERT_EQ(items.size(), 3u);
  drav::test::UiHarness h;
  SwitcherState s;
  s.open = true;
  s.focus_request = true;
  s.selected = 2;
  const ui::Rect button{{100, 30}, {160, 50}};
  std::optional<SwitcherRow> chosen;
  auto frames = [&](int n) {
    h.run_bare(n, [&] {
      // A choice is returned in one frame and the later frames return nothing, so it is stored
      // when present and never overwritten by an empty result.
      if (auto c = show_conversation_dropdown(s, button, items, home().string())) chosen = c;
    });
  };
  frames(2);
  ImGuiWindow* w = ImGui::FindWindowByName("##conversation_dropdown");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Pos.x, 100);
  EXPECT_FLOAT_EQ(w->Pos.y, 50);
  EXPECT_FLOAT_EQ(w->Size.x, 280);
  // The toggle: this folder only, back to the first row.
  ImGuiWindow* list = drav::test::child_window("##conversation_dropdown", "switcher_rows");
  ASSERT_NE(list, nullptr);
  // The toggle sits just above the rows, so its height is measured up from the top of the list.
  h.click(w->Pos.x + 16, list->Pos.y - 14);
  frames(4);
  EXPECT_EQ(s.tab, SwitcherTab::CurrentDirectory);
  // The selection started at 2, an index that the folder's two rows do not have.
  EXPECT_EQ(s.selected, 0u);
  EXPECT_TRUE(s.open);
  // ImGui keeps a window's object between frames, so list still gives the position after the
  // toggle. The 26 passes Alpha plan and the 13 reaches the middle of the next row.
  h.click(list->Pos.x + 40, list->Pos.y + 26 + 13);  // "Gamma plan", second of this folder's
  frames(4);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->title, "Gamma plan");
  EXPECT_FALSE(s.open);
  // A press outside closes it without a choice.
  chosen.reset();
  // The choice closed the list, so it is opened again by setting the flag; the caller owns this
  // state.
  s.open = true;
  frames(2);
  h.click(900, 700);
  frames(4);
  EXPECT_FALSE(s.open);
  // Cleared before the press, so a value here could come only from the press outside.
  EXPECT_FALSE(chosen);
}

}  // namespace
}  // namespace drav::app
