// Tab configs to layouts: folders under the home variables, and filled commands run by a real shell.
#include "app/tabs/tab_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// Wraps a node as the root of a one-pane config. The node is taken by value, so a test can go on
// changing its own copy and call this again.
TabConfig one_pane(PaneNode node) {
  TabConfig c;
  c.name = "t";
  node.id = "p";
  c.panes.push_back(std::move(node));
  return c;
}

// Works for layouts whose root is a pane; a split there makes std::get throw. The reference points
// into the layout and lives no longer than it.
const LayoutPane& leaf(const TabLayout& l) { return std::get<LayoutPane>(l.root.node); }

TEST(TabLayout, TildeFollowsHomeThenUserprofileThenDot) {
  test::TempHome env;
  struct Case {
    // An empty optional means the variable is unset, which is different from set to an empty text.
    std::optional<std::string> home, userprofile;
    const char* directory;
    fs::path want;
  } cases[] = {
      {"/h", "/u", "~/work", "/h/work"},
      {std::nullopt, "/u", "~/work", "/u/work"},
      {std::nullopt, std::nullopt, "~/work", "./work"},
      {"/h", std::nullopt, "~", "/h"},
      {"/h", std::nullopt, " ~ ", "/h"},
      {"/h", std::nullopt, "~\\work", "/base/~\\work"},
      {"/h", std::nullopt, "~work", "/base/~work"},
      {"/h", std::nullopt, "sub/dir", "/base/sub/dir"},
      {"/h", std::nullopt, "/abs", "/abs"},
      {"/h", std::nullopt, "  ", "/base"},
  };
  // Just "~" alone or before "/" stands for the home folder. "~work" and "~\\work" are ordinary
  // relative names under /base, and a blank directory means /base itself.
  for (const auto& c : cases) {
    c.home ? env.set_env("HOME", *c.home) : env.unset_env("HOME");
    c.userprofile ? env.set_env("USERPROFILE", *c.userprofile) : env.unset_env("USERPROFILE");
    PaneNode n;
    n.directory = c.directory;
    auto layout = layout_from_tab_config(one_pane(n), "/base", {});
    ASSERT_TRUE(layout);
    EXPECT_EQ(leaf(*layout).folder, c.want) << c.directory;
  }
}

TEST(TabLayout, CommandsJoinedAfterFillingAndDroppingBlanks) {
  PaneNode n;
  n.commands = std::vector<std::string>{"git checkout {{branch}}", "   ", " make "};
  auto layout = layout_from_tab_config(one_pane(n), "/base", {{"branch", "dev"}});
  ASSERT_TRUE(layout);
  // Blank commands are dropped, but the remaining ones are not trimmed, hence the two spaces
  // before "make".
  EXPECT_EQ(leaf(*layout).command, "git checkout dev &&  make ");
  n.commands = std::vector<std::string>{"", " "};
  EXPECT_FALSE(leaf(*layout_from_tab_config(one_pane(n), "/base", {})).command);
}

TEST(TabLayout, DefaultsLeaveOutABareTilde) {
  TabConfig c;
  c.params["a"].default_value = "~";
  c.params["b"].default_value = "~/src";
  // Creates a parameter without a default, which must be missing from the result just like the
  // bare "~".
  c.params["c"];
  EXPECT_EQ(param_defaults(c), (std::vector<std::pair<std::string, std::string>>{{"b", "~/src"}}));
}

// The filled line goes to a shell: a hostile value stays one word in every quoting context.
TEST(TabLayout, FilledCommandRunsAsWrittenInARealShell) {
  test::TempDir dir;
  // Left unquoted, the semicolon would end the cd and run the touch.
  const std::string value = "x y; touch pwned";
  fs::create_directories(dir / value);
  std::ofstream(dir / value / "mark") << "here";
  const char* lines[] = {"cd {{repo}}", "cd '{{repo}}'", "cd \"{{repo}}\"", "cd \"$PWD/\"{{repo}}"};
  for (const char* line : lines) {
    PaneNode n;
    // The second command can find "mark" just if the cd reached the oddly named folder.
    n.commands = std::vector<std::string>{line, "cat mark > ../out"};
    auto layout = layout_from_tab_config(one_pane(n), dir.path(), {{"repo", value}});
    ASSERT_TRUE(layout && leaf(*layout).command);
    // Removes the previous round's output, which could otherwise make a failing line look right.
    fs::remove(dir / "out");
    // Passed through the environment so that the outer shell does not parse the line; the inner
    // bash is the one that interprets it.
    ASSERT_EQ(::setenv("DRAV_TAB_LINE", leaf(*layout).command->c_str(), 1), 0);
    EXPECT_EQ(std::system(("cd '" + dir.path().string() + "' && /bin/bash -c \"$DRAV_TAB_LINE\"").c_str()), 0)
        << *leaf(*layout).command;
    std::ifstream out(dir / "out");
    std::string got;
    std::getline(out, got);
    EXPECT_EQ(got, "here") << line;
    // The touch could run before or after the folder change, so both places are checked.
    EXPECT_FALSE(fs::exists(dir / "pwned")) << line;
    EXPECT_FALSE(fs::exists(dir / value / "pwned")) << line;
  }
  ::unsetenv("DRAV_TAB_LINE");
}

}  // namespace
}  // namespace drav::app
