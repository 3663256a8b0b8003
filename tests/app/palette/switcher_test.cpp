// The conversation switcher: its filter, its keys, the window and the drop-down.
#include "palette/switcher.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/window/chord_actions.h"
#include "app/tabs/tab_ops.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> ids(const std::vector<SwitcherItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

TEST(WindowOpenersSwitcher, FilterByQueryAndFolder) {
  const std::vector<SwitcherItem> all = {
      {"a", "Fix Login bug", "/w/app", "/c/a.json"},
      {"b", "Parser refactor", "/w/app/", "/c/b.json"},
      {"c", "login page", "/w/other", "/c/c.json"},
      {"d", "No folder", "", "/c/d.json"},
  };
  struct Case {
    std::string query;
    bool only_here;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", false, {"a", "b", "c", "d"}},
      {"  LOGIN  ", false, {"a", "c"}},
      {"", true, {"a", "b"}},  // a trailing slash is the same folder
      {"login", true, {"a"}},
      {"nothing", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + (c.only_here ? " here" : ""));
    SwitcherState s;
    s.query = c.query;
    s.this_folder_only = c.only_here;
    EXPECT_EQ(ids(filter_switcher_conversations(s, all, "/w/app")), c.want);
  }
}

TEST(WindowOpenersSwitcher, KeysMoveToggleChooseAndClose) {
  struct Step {
    Key key;
    KeyMods mods;
    std::size_t selected;
    bool only_here;
    bool open;
    std::optional<std::string> chosen;
  };
  const KeyMods none{}, shift{false, true, false};
  // Three rows, all in this folder; each step presses one key.
  const Step steps[] = {
      {Key::Down, none, 1, false, true, std::nullopt},
      {Key::Down, none, 2, false, true, std::nullopt},
      {Key::Down, none, 0, false, true, std::nullopt},  // wraps
      {Key::Up, none, 2, false, true, std::nullopt},    // wraps back
      {Key::Tab, shift, 0, true, true, std::nullopt},   // list mode, first row
      {Key::Down, none, 1, true, true, std::nullopt},
      {Key::Enter, shift, 1, true, true, std::nullopt},  // Shift+Enter chooses nothing
      {Key::Enter, none, 1, true, false, "y"},
  };
  const std::vector<SwitcherItem> three = {{"x", "X", "/w", "/c/x"}, {"y", "Y", "/w", "/c/y"}, {"z", "Z", "/w", "/c/z"}};
  auto keys = [&](SwitcherState& s, FrameInput& in) -> std::optional<std::string> {
    const auto c = conversation_switcher_keys(s, in, three, "/w");
    return c ? std::optional(c->id) : std::nullopt;
  };
  SwitcherState s;
  s.open = true;
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(key_name(st.key)) + " then row " + std::to_string(st.selected));
    FrameInput in;
    in.push_key_press(st.key, st.mods);
    const auto chosen = keys(s, in);
    EXPECT_EQ(chosen, st.chosen);
    EXPECT_EQ(s.selected, st.selected);
    EXPECT_EQ(s.this_folder_only, st.only_here);
    EXPECT_EQ(s.open, st.open);
    if (st.key != Key::Enter || !st.mods.shift) {
      EXPECT_TRUE(in.events().empty());  // taken out of the input
    }
  }
  // Past the end: the last row; Escape closes without a choice.
  SwitcherState past;
  past.open = true;
  past.selected = 9;
  FrameInput enter;
  enter.push_key_press(Key::Enter, none);
  EXPECT_EQ(keys(past, enter), "z");
  SwitcherState esc;
  esc.open = true;
  FrameInput escape;
  escape.push_key_press(Key::Escape, none);
  escape.push_key_press(Key::Enter, none);
  EXPECT_EQ(keys(esc, escape), std::nullopt);
  EXPECT_FALSE(esc.open);
  // No rows: Enter chooses nothing and leaves the switcher open.
  SwitcherState empty;
  empty.open = true;
  FrameInput e2;
  e2.push_key_press(Key::Enter, none);
  EXPECT_EQ(conversation_switcher_keys(empty, e2, {}, "/w"), std::nullopt);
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
      std::ofstream(file) << "{\"title\":\"" << name << "\",\"created_epoch\":1,\"items\":[]}";
      pane::ConversationListEntry e;
      e.id = name;
      e.title = name;
      e.file = file;
      e.folder = name[0] == 'B' ? "/elsewhere" : home().string();
      list.push_back(e);
    }
    pane::set_conversation_list_snapshot(list);
    focused_pane(app_)->cwd = home();
  }
  void TearDown() override {
    pane::set_conversation_list_snapshot({});
    settings::testing::reset_settings_store();
  }
  fs::path file(const char* name) const { return home() / "conv" / (std::string(name) + ".json"); }
  App app_ = App::make();
};

TEST_F(WindowOpenersSwitcherWindow, ChordOpensAndEnterOpensTheChosenConversation) {
  drav::test::RecordingWindow window;
  FrameInput in;
  in.push_key_press(Key::Y, {true, true, false});
  ChordEnv env{in, &window};
  app_.window.switcher.this_folder_only = true;
  run_chord_actions(app_, env);
  ASSERT_TRUE(app_.window.switcher.open);
  EXPECT_FALSE(app_.window.switcher.this_folder_only);
  EXPECT_TRUE(app_.window.switcher.focus_request);
  // Shift+Tab keeps this folder's two; Down moves to "Gamma plan".
  FrameInput keys;
  keys.push_key_press(Key::Tab, {false, true, false});
  keys.push_key_press(Key::Down, {});
  keys.push_key_press(Key::Enter, {});
  ChordEnv env2{keys, &window};
  run_chord_actions(app_, env2);
  EXPECT_TRUE(app_.window.switcher.this_folder_only);
  EXPECT_FALSE(app_.window.switcher.open);
  ASSERT_TRUE(focused_pane(app_)->agent);
  EXPECT_EQ(focused_pane(app_)->agent->conversation_file, file("Gamma plan"));
}

TEST_F(WindowOpenersSwitcherWindow, ClickingARowOpensItAndTypingFilters) {
  drav::test::UiHarness h;
  FrameInput input;
  open_conversation_switcher(app_);
  auto frames = [&](int n) {
    h.run_bare(n, [&] {
      FrameEnv env{input};
      show_conversation_switcher(app_, env);
    });
  };
  frames(2);
  h.type_text("plan");
  frames(2);
  EXPECT_EQ(app_.window.switcher.query, "plan");
  ImGuiWindow* list = drav::test::child_window("##conversation_switcher", "switcher_rows");
  ASSERT_NE(list, nullptr);
  h.click(list->Pos.x + 40, list->Pos.y + 26 + 13);  // the second row: "Gamma plan"
  frames(4);
  EXPECT_FALSE(app_.window.switcher.open);
  ASSERT_TRUE(focused_pane(app_)->agent);
  EXPECT_EQ(focused_pane(app_)->agent->conversation_file, file("Gamma plan"));
  // Logic-only frames draw and choose nothing.
  open_conversation_switcher(app_);
  FrameEnv quiet{input};
  quiet.draw = false;
  EXPECT_FALSE(show_conversation_switcher(app_, quiet));
  EXPECT_TRUE(app_.window.switcher.open);
}

TEST_F(WindowOpenersSwitcherWindow, DropDownUnderItsButton) {
  EXPECT_EQ(conversation_dropdown_rect(ui::Rect{{100, 30}, {160, 50}}, 200), (ui::Rect{{100, 50}, {380, 250}}));
  EXPECT_EQ(conversation_dropdown_rect(ui::Rect{{10, 0}, {410, 20}}, 0).width(), 400.0f);

  const auto items = switcher_conversations(app_);
  ASSERT_EQ(items.size(), 3u);
  drav::test::UiHarness h;
  SwitcherState s;
  s.open = true;
  s.focus_request = true;
  s.selected = 2;
  const ui::Rect button{{100, 30}, {160, 50}};
  std::optional<SwitcherItem> chosen;
  auto frames = [&](int n) {
    h.run_bare(n, [&] {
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
  h.click(w->Pos.x + 16, list->Pos.y - 14);
  frames(4);
  EXPECT_TRUE(s.this_folder_only);
  EXPECT_EQ(s.selected, 0u);
  EXPECT_TRUE(s.open);
  h.click(list->Pos.x + 40, list->Pos.y + 26 + 13);  // "Gamma plan", second of this folder's
  frames(4);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "Gamma plan");
  EXPECT_FALSE(s.open);
  // A press outside closes it without a choice.
  chosen.reset();
  s.open = true;
  frames(2);
  h.click(900, 700);
  frames(4);
  EXPECT_FALSE(s.open);
  EXPECT_FALSE(chosen);
}

}  // namespace
}  // namespace drav::app
