// The code review panel reached by the user's own keys in the real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ReviewWindow : public drav::test::TempHomeTest {};

// The chord opens the panel; its language bar's Enable starts clangd (the project has a
// Makefile) and the title row's label turns green once the server answers; the chord closes it.
TEST_F(ReviewWindow, TheReviewChordOpensThePanelWhoseLanguageBarStartsTheServer) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "git", "clangd"}), "")
      << "missing: run scripts/install-deps";
  const std::filesystem::path work = home() / "work";
  std::filesystem::create_directories(work);
  std::ofstream(work / "a.txt") << "one\n";
  std::ofstream(work / "Makefile") << "all:\n";
  ASSERT_EQ(std::system(("cd '" + work.string() +
                         "' && git init -q -b main && git add -A && git -c user.email=a@b -c user.name=t commit -q -m i")
                            .c_str()),
            0);
  std::ofstream(work / "a.txt") << "two\n";
  const std::string out = drav::test::run_window_script("tests/app/window/review_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Open, the panel's caption lights its row in the right half; closed again, the row is the
  // empty terminal's once more.
  EXPECT_EQ(drav::test::output_number(out, "lit_closed"), 0) << out;
  EXPECT_GT(drav::test::output_number(out, "lit_open"), 40) << out;
  EXPECT_EQ(drav::test::output_number(out, "lit_closed_again"), 0) << out;
  EXPECT_EQ(drav::test::output_number(out, "green_before"), 0) << out;
  EXPECT_GT(drav::test::output_number(out, "green_after"), 10) << out;
}

std::string git_out(const std::filesystem::path& dir, const std::string& args) {
  std::string out;
  FILE* p = ::popen(("cd '" + dir.string() + "' && git " + args + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// On a repository with a staged and unstaged change and an untracked file, the panel shows the
// cards' tinted rows; Discard all clicked twice restores the tracked file from HEAD, staged part
// included, and leaves the untracked file; a later change committed through the commit box
// with Enter is git's newest commit.
TEST_F(ReviewWindow, DiscardAllAndTheCommitBoxChangeTheRepository) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "git"}), "")
      << "missing: run scripts/install-deps";
  const std::filesystem::path work = home() / "work";
  std::filesystem::create_directories(work);
  std::ofstream(work / "a.txt") << "one\n";
  ASSERT_EQ(std::system(("cd '" + work.string() +
                         "' && git init -q -b main && git config user.email a@b && git config user.name t"
                         " && git add -A && git commit -q -m first && echo staged > a.txt && git add a.txt")
                            .c_str()),
            0);
  std::ofstream(work / "a.txt") << "unstaged\n";
  std::ofstream(work / "b.txt") << "new\n";
  const std::string out = drav::test::run_window_script("tests/app/window/review_actions_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The dark theme's added and removed row fills.
  EXPECT_GT(drav::test::output_number(out, "added_row"), 100) << out;
  EXPECT_GT(drav::test::output_number(out, "removed_row"), 100) << out;
  EXPECT_EQ(drav::test::output_number(out, "discarded"), 0) << out;
  EXPECT_EQ(drav::test::output_number(out, "committed"), 0) << out;
  EXPECT_EQ(git_out(work, "log -1 --format=%s"), "window commit\n");
  // The commit took the untracked file along (git add -A); the tree is clean now.
  EXPECT_EQ(git_out(work, "status --porcelain"), "");
  EXPECT_EQ(git_out(work, "show HEAD:a.txt"), "three\n");
  EXPECT_EQ(git_out(work, "show HEAD:b.txt"), "new\n");
}

// On a changed Rust file, the card's rows show their syntax colours; the card's "✎" opens the
// file in the editor, which takes the whole area and names the window "Code Review"; typed text
// and Ctrl+S land in the file on disk.
TEST_F(ReviewWindow, TheCardsPenOpensTheEditorWhoseCtrlSWritesTheFile) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "git"}), "")
      << "missing: run scripts/install-deps";
  const std::filesystem::path work = home() / "work";
  std::filesystem::create_directories(work / "src");
  std::ofstream(work / "src/main.rs") << "fn main() {\n    let n: u32 = 1;\n}\n";
  ASSERT_EQ(std::system(("cd '" + work.string() +
                         "' && git init -q -b main && git add -A && git -c user.email=a@b -c user.name=t commit -q -m i")
                            .c_str()),
            0);
  std::ofstream(work / "src/main.rs") << "fn main() {\n    let n: u32 = 2;\n    let s = \"two\";\n}\n";
  const std::string out = drav::test::run_window_script("tests/app/window/review_editor_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("title_before=Drav\n"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "added_row"), 100) << out;
  // The numbers', strings' and types' colours in the code column (plain text has none).
  EXPECT_GT(drav::test::output_number(out, "coloured"), 40) << out;
  EXPECT_NE(out.find("title_editing=Code Review\n"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_number(out, "saved"), 0) << out;
  std::ifstream in(work / "src/main.rs");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "// edited\nfn main() {\n    let n: u32 = 2;\n    let s = \"two\";\n}\n");
}

}  // namespace

namespace {

class ReviewSummaryWindow : public drav::test::TempHomeTest {};

// At the window's default size the panel is narrower than its summary row: the branch and the
// change counts stop short of the base button instead of being painted over its label.
TEST_F(ReviewSummaryWindow, NarrowPanelKeepsTheCountsOffTheBaseButton) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "git"}), "")
      << "missing: run scripts/install-deps";
  const std::filesystem::path work = home() / "work";
  std::filesystem::create_directories(work);
  std::ofstream(work / "a.txt") << "line one\nline two\n";
  ASSERT_EQ(std::system(("cd '" + work.string() +
                         "' && git init -q -b main && git config user.email a@b && git config user.name t"
                         " && git add -A && git commit -q -m first")
                            .c_str()),
            0);
  std::ofstream(work / "a.txt") << "line one\nline 2 changed\nnew line\n";
  std::ofstream(work / "b.txt") << "new\n";
  const std::string out = drav::test::run_window_script("tests/app/window/review_summary_window.sh", "drav", home(), 180);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "width"), "1000") << out;
  EXPECT_GT(drav::test::output_number(out, "label_pixels"), 20) << out;
  EXPECT_EQ(drav::test::output_number(out, "counts_under_button"), 0) << out;
}

}  // namespace

namespace {

class ReviewJumpWindow : public drav::test::TempHomeTest {};

// Five changed files of different sizes, the panel beside the pane: a click on any name in
// CHANGED FILES, the last and smallest one included, brings that file's card to the top of the
// view; the summary row shows the branch's start cut with "…" beside the base button.
TEST_F(ReviewJumpWindow, EveryNameInTheListBringsItsCardToTheTopAndTheNarrowHeaderElides) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "convert", "python3", "git", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/review_jump_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = drav::test::output_value(out, "name_" + n);
    names.insert(name);
    // The card's top edge is the view's: the body starts 81 under the title bar's 35.
    EXPECT_EQ(drav::test::output_number(out, "band_" + n), 116) << name << "\n" << out;
    EXPECT_EQ(drav::test::output_value(out, "card_" + n), name) << out;
  }
  EXPECT_EQ(names, (std::set<std::string>{"alpha.c", "bravo.txt", "charlie.md", "delta.py", "echo.txt"})) << out;
  const std::string summary = drav::test::output_value(out, "summary");
  EXPECT_EQ(summary.rfind("mas", 0), 0u) << out;
  EXPECT_EQ(summary.find("master"), std::string::npos) << out;
}

}  // namespace
