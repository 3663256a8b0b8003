// A config's terminal pane runs its start command in a real pty the first time it is drawn.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/tabs/pane_tree_view.h"
#include "app/tabs/tab_ops.h"
#include "app/tabs/tabs_from_config.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class TabsFromConfigPty : public drav::test::TempHomeTest {};

TEST_F(TabsFromConfigPty, TerminalPaneRunsItsCommandOnFirstDraw) {
  settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
  auto work = home() / "work dir";
  fs::create_directories(work);
  auto config = parse_tab_config(
      "name = \"Run\"\n[[panes]]\nid = \"t\"\ndirectory = \"{{dir}}\"\n"
      "commands = [\"printf '%s' {{word}} > out.txt\", \"echo done >> out.txt\"]\n");
  ASSERT_TRUE(config);
  App app = App::make();
  // The folder name has a space and the word has a space and a semicolon, so the result is right
  // only if both are quoted for the shell.
  open_tab_with_values(app, *config, {{"dir", work.string()}, {"word", "a b;c"}});
  auto* pane = focused_pane(app);
  ASSERT_TRUE(pane->start_command);
  // Opening the tab just stores the command; the session starts with the first draw.
  EXPECT_FALSE(pane->session);

  drav::test::UiHarness ui;
  ui.run(2, [&] { draw_pane_tree(app.active().root, app.active().focused, Rect{0, 0, 800, 600}, "root", false); });
  EXPECT_FALSE(pane->start_command);
  ASSERT_TRUE(pane->session);
  ASSERT_EQ(pane->blocks.size(), 1u);  // run once, not once per frame

  std::string text;
  // The shell runs on its own time, so the file is polled for up to 200 × 10 ms, about two
  // seconds. printf writes no newline, so "done" follows "a b;c" directly on the same line.
  for (int i = 0; i < 200 && text != "a b;cdone\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(work / "out.txt");
    std::stringstream b;
    b << in.rdbuf();
    text = b.str();
  }
  EXPECT_EQ(text, "a b;cdone\n");
}

}  // namespace
}  // namespace drav::app
