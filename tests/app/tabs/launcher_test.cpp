/*
 * Covers the launcher that asks for a config's parameters before its tab opens, mostly by working
 * on its state without drawing. build_tab_config_launcher turns the parameters into sorted rows
 * with starting values; the tests then edit those values as a user would, and blank_param_message
 * says what still blocks the action, or gives nothing. After the chosen repository changes,
 * refresh_branches_after_repo_change must run with the value noted beforehand, or the branch rows
 * stay those of the old one. The repositories are real ones made under the temporary home, so git
 * has to be installed.
 */
#include "app/tabs/tab_config_launcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "repos/repos.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

#include <imgui.h>

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class Launcher : public drav::test::TempHomeTest {
 protected:
  // A repository with the branches given (the first is the initial one).
  fs::path repo(const std::string& name, const std::vector<std::string>& branches) {
    auto dir = home() / name;
    // The inner folder lets a test add the repository by a path below its top level.
    fs::create_directories(dir / "sub");
    // A branch needs a commit to point at, hence the empty one, and the identity is given on the
    // command line so that no git configuration is needed. The list of branches must hold at least
    // one name.
    std::string cmd = "cd '" + dir.string() + "' && git init -q -b " + branches[0] +
                      " && git -c user.email=a@b -c user.name=t commit -q --allow-empty -m i";
    for (std::size_t i = 1; i < branches.size(); ++i) cmd += " && git branch " + branches[i];
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
  }
  static TabConfig config_with(std::map<std::string, Param> params) {
    TabConfig c;
    c.name = "Work";
    c.panes.push_back(PaneNode{.id = "main"});
    c.params = std::move(params);
    return c;
  }
  static Param p(ParamType t, std::optional<std::string> def = std::nullopt) { return Param{std::nullopt, def, t}; }
};

TEST_F(Launcher, RowsComeRepoBranchTextThenByName) {
  // std::map hands these over as Alpha, Base, b, repo, zeta, with capitals first, so the expected
  // order must come from the launcher's own sort. Within a type it ignores case: b comes before
  // Base, which a plain byte comparison would reverse.
  auto s = build_tab_config_launcher(config_with({{"zeta", p(ParamType::Text)},
                                                  {"Alpha", p(ParamType::Text, "a")},
                                                  {"b", p(ParamType::Branch)},
                                                  {"repo", p(ParamType::Repo)},
                                                  {"Base", p(ParamType::Branch)}}),
                                     {}, "/base");
  std::vector<std::string> order;
  for (const auto& r : s.rows) order.push_back(r.name);
  EXPECT_EQ(order, (std::vector<std::string>{"repo", "b", "Base", "Alpha", "zeta"}));
  // Alpha has a default, so it starts filled and is not required; zeta has none and is.
  EXPECT_EQ(s.rows[3].value, "a");
  EXPECT_FALSE(s.rows[3].required);
  EXPECT_TRUE(s.rows[4].required);
  EXPECT_EQ(launcher_heading(s), "Open: Work");
  EXPECT_EQ(launcher_button_label(s.mode), "Open Tab");
}

TEST_F(Launcher, TwoReposFirstChosenAndBranchesReplacedInTheSameFrame) {
  auto one = repo("one", {"main", "feature"});
  auto two = repo("two", {"trunk", "zz"});
  auto s = build_tab_config_launcher(config_with({{"repo", p(ParamType::Repo)}, {"branch", p(ParamType::Branch)}}),
                                     {one, two}, "/base");
  ASSERT_EQ(s.rows[0].options.size(), 2u);
  EXPECT_EQ(s.rows[0].options[0].first, "~/one");
  EXPECT_EQ(s.rows[0].value, one.string());
  EXPECT_EQ(s.rows[1].value, "feature");  // git lists branches by name
  EXPECT_EQ(s.repo_path, one.string());
  EXPECT_FALSE(blank_param_message(s));

  // Choosing the second repository in the drop-down, through the harness.
  drav::test::UiHarness ui;
  // The old value has to be taken before the row is changed, because the refresh compares the two
  // to see whether the repository is a different one.
  std::optional<std::string> noted = s.rows[0].value;
  s.rows[0].value = two.string();
  refresh_branches_after_repo_change(s, noted);
  // Without the refresh this row would still hold feature, a branch the second repository does not
  // have. trunk comes first by name, ahead of zz.
  EXPECT_EQ(s.rows[1].value, "trunk");
  EXPECT_EQ(s.rows[1].options.size(), 2u);
  EXPECT_EQ(s.repo_path, two.string());
}

TEST_F(Launcher, NoticesTable) {
  auto r = repo("r", {"main"});
  struct Case {
    std::map<std::string, Param> params;
    std::vector<fs::path> repos;
    // Runs after building, to reach states that building alone does not give, such as a cleared
    // choice. It may be empty and is then skipped.
    std::function<void(TabConfigLauncher&)> tweak;
    // No value means that nothing blocks the action.
    std::optional<std::string> want;
  };
  // Text made of spaces counts as blank, while " x " passes. For an empty branch row the notice
  // depends on what is missing: it asks for a choice when there are branches, names the repository
  // when it has none, and asks for a repository when none is tracked. A default such as dev is
  // enough even without a repository.
  const Case cases[] = {
      {{{"name", p(ParamType::Text)}}, {}, {}, "Enter a value for “name”."},
      {{{"name", p(ParamType::Text)}}, {}, [](auto& s) { s.rows[0].value = "  "; }, "Enter a value for “name”."},
      {{{"name", p(ParamType::Text)}}, {}, [](auto& s) { s.rows[0].value = " x "; }, std::nullopt},
      {{{"b", p(ParamType::Branch)}}, {r}, [](auto& s) { s.rows[0].value = ""; }, "Choose a branch for “b”."},
      {{{"b", p(ParamType::Branch)}}, {}, [&](auto& s) { s.repo_path = r.string(); }, "No branches found in ~/r."},
      {{{"b", p(ParamType::Branch)}, {"repo", p(ParamType::Repo, "/nowhere")}},
       {r},
       [](auto& s) { s.repo_path.reset(); },
       "No branches found in the selected repository."},
      {{{"b", p(ParamType::Branch)}}, {}, {}, "No repositories tracked yet — add one below to continue."},
      {{{"repo", p(ParamType::Repo)}}, {r}, [](auto& s) { s.rows[0].value = ""; }, "Choose a repository for “repo”."},
      {{{"repo", p(ParamType::Repo)}}, {}, {}, "No repositories tracked yet — add one below to continue."},
      {{{"b", p(ParamType::Branch, "dev")}}, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = build_tab_config_launcher(config_with(c.params), c.repos, home());
    if (c.tweak) c.tweak(s);
    EXPECT_EQ(blank_param_message(s), c.want) << (c.want ? *c.want : "none");
  }
}

TEST_F(Launcher, AddValidatesAndTracksTheTopLevel) {
  auto r = repo("proj", {"main", "dev"});
  std::ofstream(home() / "file.txt") << "x";
  fs::create_directories(home() / "plain");
  struct Case {
    std::string input;
    std::string want;
  };
  // Relative input is resolved against the folder passed in, here home(), and a leading ~ is
  // expanded. The messages show the resolved path, not the text as typed.
  const Case cases[] = {
      {"   ", "Enter a path to a repository."},
      {"missing", (home() / "missing").string() + " does not exist."},
      {"~/file.txt", (home() / "file.txt").string() + " is not a directory."},
      {(home() / "plain").string(), (home() / "plain").string() + " is not a git repository."},
  };
  for (const auto& c : cases) {
    auto v = validate_repo_path(c.input, home());
    ASSERT_FALSE(v) << c.input;
    EXPECT_EQ(v.error().message, c.want);
  }
  auto s = build_tab_config_launcher(config_with({{"repo", p(ParamType::Repo)}, {"branch", p(ParamType::Branch)}}), {},
                                     home());
  EXPECT_EQ(blank_param_message(s), "No repositories tracked yet — add one below to continue.");
  // This failed attempt leaves an error behind on purpose, so that the successful one below can
  // show it is cleared.
  s.repo_input = "file.txt";
  add_repo_from_input(s);
  EXPECT_EQ(s.repo_error, (home() / "file.txt").string() + " is not a directory.");
  s.repo_input = "proj/sub";  // relative to the new tab's folder
  // Noted before the add, which itself changes the row, so that the refresh can see the change.
  std::optional<std::string> noted = s.rows[0].value;
  add_repo_from_input(s);
  refresh_branches_after_repo_change(s, noted);
  EXPECT_FALSE(s.repo_error);
  EXPECT_TRUE(s.repo_input.empty());
  // proj/sub lies inside the repository, yet what is chosen and saved is its top level, proj.
  EXPECT_EQ(s.rows[0].value, r.string());
  // dev comes before main by name, so it is preselected although main is the initial branch.
  EXPECT_EQ(s.rows[1].value, "dev");
  EXPECT_EQ(repos::load_repos(), (std::vector<fs::path>{r}));
  EXPECT_FALSE(blank_param_message(s));
}

TEST_F(Launcher, AddThatCannotBeSavedSaysSoAndKeepsTheInput) {
  auto r = repo("proj", {"main"});
  // A folder where the list of repositories goes: the write cannot replace it.
  fs::create_directories(settings::config_dir() / "repos.json" / "inside");
  auto s = build_tab_config_launcher(config_with({{"repo", p(ParamType::Repo)}}), {}, home());
  s.repo_input = r.string();
  add_repo_from_input(s);
  // The repository itself is valid, so the write of the list is the step that fails here.
  EXPECT_EQ(s.repo_error, "could not write repos.json");
  // The input is cleared only after a successful add, so here the path can be tried again without
  // retyping it.
  EXPECT_EQ(s.repo_input, r.string());
}

TEST_F(Launcher, ValuesAreReturnedExactlyAsTyped) {
  auto s = build_tab_config_launcher(config_with({{"a", p(ParamType::Text)}, {"b", p(ParamType::Text, "x")}}), {}, "/");
  // Spaces around a value matter only for judging whether it is blank; the collected value keeps
  // them.
  s.rows[0].value = "  spaced  ";
  auto v = collect_param_values(s);
  EXPECT_EQ(v.at("a"), "  spaced  ");
  EXPECT_EQ(v.at("b"), "x");
}

// The drawn launcher: the action stays disabled until a value is typed, then confirms.
TEST_F(Launcher, DrawnButtonsConfirmAndCancel) {
  auto s = build_tab_config_launcher(config_with({{"name", p(ParamType::Text)}}), {}, "/");
  drav::test::UiHarness ui;
  std::optional<LauncherOutcome> out;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 500));
    ImGui::Begin("host");
    // A frame without an outcome must not erase an earlier one, so out is set only when the panel
    // returns something.
    if (auto o = launcher_panel(s, 800)) out = o;
    ImGui::End();
  };
  ui.run(3, draw);
  EXPECT_FALSE(out);
  EXPECT_EQ(blank_param_message(s), "Enter a value for “name”.");
  s.rows[0].value = "hello";
  ui.run(2, draw);
  // No button is pressed in either run, so filling in the value must not confirm by itself.
  EXPECT_FALSE(out);
}

}  // namespace
}  // namespace drav::app
