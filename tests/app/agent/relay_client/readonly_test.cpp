/*
 * Checks which file paths count as outside a project, and the texts shown when they do. A fixture
 * builds a small home folder with a project, a sibling, a temp folder and several links, and
 * points HOME and TMPDIR into it. One group covers tools that change files, where the temp folder
 * is exempt; another covers a stricter rule that confines every path argument to one tree. The
 * last test takes the path helpers alone, mostly on paths that need not exist.
 */
#include "agent/relay_client/guards/readonly.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_home.h"

namespace {

using namespace drav::relay;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

ordered_json path_args(const std::string& p) { return ordered_json{{"path", p}}; }

// home/ (HOME) holding proj/ (the project), other/, scratch/ (TMPDIR) and links.
class ProjectBoundary : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    // Expected paths are compared as strings, so the root is resolved first; a temp folder reached
    // through a link could otherwise be spelled in two ways.
    root_ = fs::canonical(home());
    proj_ = root_ / "proj";
    fs::create_directories(proj_ / "src");
    fs::create_directories(root_ / "other");
    fs::create_directories(root_ / "scratch");
    // The temp folder lies outside `proj` on purpose: a write there is accepted because it is the
    // temp folder, not because it is in the project.
    temp_home_.set_env("TMPDIR", (root_ / "scratch").string());
    temp_home_.set_env("HOME", root_.string());
    fs::create_directory_symlink(root_ / "other", proj_ / "out_link");
    // `missing` is not created, so this link has a target that cannot be resolved.
    fs::create_symlink(root_ / "missing", proj_ / "dangling");
    fs::create_directory_symlink(proj_, root_ / "proj_link");
    drav::test::touch_file(proj_ / "src" / "main.rs");
  }
  std::optional<std::string> target(const std::string& tool, const std::string& path, fs::path project = {}) {
    return outside_project_target(tool, path_args(path), project.empty() ? proj_ : project);
  }
  fs::path root_, proj_;
};

TEST_F(ProjectBoundary, WhichChangesLeaveTheProject) {
  struct Row {
    std::string tool;
    std::string path;
    std::optional<std::string> outside;
  };
  const std::string home_x = (root_ / "x.txt").string();
  // An empty result means the change stays inside or the tool is not checked, as with `read_file`
  // and `grep`. `src/../../proj/ok.txt` leaves the project and comes back, so it counts as inside.
  // For links the path is reported as it was reached, `proj/out_link/x.txt`, not where it leads.
  // The `${HOME}\x.txt` row has the backslash read as a separator.
  const Row rows[] = {
      {"write_file", "notes/plan.md", std::nullopt},
      {"write_file", "../other/x.txt", (root_ / "other" / "x.txt").string()},
      {"edit_file", "~/x.txt", home_x},
      {"apply_patch", "$HOME/x.txt", home_x},
      {"delete_file", "${HOME}\\x.txt", home_x},
      {"write_file", "~", root_.string()},
      {"write_file", (root_ / "scratch" / "t.txt").string(), std::nullopt},
      {"write_file", "new/deeper/file.txt", std::nullopt},
      {"write_file", "out_link/x.txt", (proj_ / "out_link" / "x.txt").string()},
      {"write_file", "dangling", (proj_ / "dangling").string()},
      {"write_file", "dangling/below.txt", (proj_ / "dangling" / "below.txt").string()},
      {"write_file", "src/../src/main.rs", std::nullopt},
      {"write_file", "src/../../proj/ok.txt", std::nullopt},
      {"write_file", "  ", std::nullopt},
      {"read_file", "../other/x.txt", std::nullopt},
      {"grep", "/etc/passwd", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(target(r.tool, r.path), r.outside) << r.tool << " " << r.path;
  // A missing, non-text or blank path is not looked at.
  EXPECT_FALSE(outside_project_target("write_file", ordered_json{{"path", 5}}, proj_));
  EXPECT_FALSE(outside_project_target("write_file", ordered_json::object(), proj_));
}

TEST_F(ProjectBoundary, AProjectGivenThroughALinkStillHoldsItsFiles) {
  const fs::path via_link = root_ / "proj_link";
  // The file is given by its real path and the project by its link, so comparing the two spellings
  // as text would wrongly place it outside.
  EXPECT_FALSE(target("write_file", (proj_ / "src" / "main.rs").string(), via_link));
  EXPECT_FALSE(target("write_file", "src/main.rs", via_link));
  EXPECT_EQ(target("write_file", "../other/y", via_link), (root_ / "other" / "y").string());
}

TEST_F(ProjectBoundary, WithoutAHomeNothingIsExpanded) {
  temp_home_.unset_env("HOME");
  temp_home_.unset_env("USERPROFILE");
  // "~" is then an ordinary folder name inside the project.
  EXPECT_FALSE(target("write_file", "~/x.txt"));
  // With nothing to expand, `$HOME` is a plain folder name that the `..` cancels, leaving `x` in
  // the project.
  EXPECT_EQ(target("write_file", "$HOME/../x"), std::nullopt);
}

TEST_F(ProjectBoundary, Texts) {
  const std::string temp = (root_ / "scratch").string();
  EXPECT_EQ(outside_project_approval_note("write_file", "/o/x", "/p"),
            "/o/x\n# this writes a file outside this project (/p) \xE2\x80\x94 Drav always asks");
  EXPECT_EQ(outside_project_approval_note("apply_patch", "/o/x", "/p"),
            "/o/x\n# this changes a file outside this project (/p) \xE2\x80\x94 Drav always asks");
  EXPECT_EQ(outside_project_denied_text("delete_file", "/o/x"), "<the user denied this delete_file: /o/x is outside this project>");
  // The refusal for a turn with nobody to ask names the temp folder, so its text depends on the
  // TMPDIR set by the fixture.
  EXPECT_EQ(check_outside_project("delete_file", "/o/x", "/p"),
            "<delete_file was not run: it deletes /o/x, which is outside this project (/p), and Drav asks a person "
            "before a file outside the project is changed. This turn has nobody to ask, so it was refused. Write inside "
            "the project, or in the temp folder (" + temp + ") for a scratch file, and say plainly in your answer what you "
            "could not do.>");
}

TEST_F(ProjectBoundary, AReviewStaysInsideItsTree) {
  fs::create_directory_symlink(root_ / "other", proj_ / "src" / "escape");
  auto refusal = [](const std::string& shown) {
    return "<refused: " + shown +
           " is outside the pull request's tree. This review can read only the files of the tree it was given (paths "
           "relative to its top, like `src/main.rs`); absolute paths, `..` and links out of it are refused.>";
  };
  struct Row {
    ordered_json args;
    std::optional<std::string> refused;
  };
  // The rule covers many argument names, and one bad path is enough: a good `path` does not make
  // up for `output_path` being `../out.pdf`. Blank and non-text values are skipped, and a file
  // that does not exist yet is accepted. Paths are trimmed before they are shown, so ` ../../x `
  // is reported as `../../x`.
  const Row rows[] = {
      {{{"path", "src/main.rs"}}, std::nullopt},
      {{{"path", "src/not_yet.rs"}}, std::nullopt},
      {{{"path", "/etc/passwd"}}, refusal("/etc/passwd")},
      {{{"file_path", " ../../x "}}, refusal("../../x")},
      {{{"dir", "src/escape"}}, refusal("src/escape")},
      {{{"path", "src/main.rs"}, {"output_path", "../out.pdf"}}, refusal("../out.pdf")},
      {{{"cwd", "  "}, {"path", 3}}, std::nullopt},
      {{{"directory", (proj_ / "src").string()}}, std::nullopt},
      {{{"workdir", "src/../.."}}, refusal("src/../..")},
  };
  for (const auto& r : rows) EXPECT_EQ(tool_path_args(r.args, proj_, proj_), r.refused) << r.args.dump();
  // A tree given through a link is compared in both forms.
  EXPECT_FALSE(tool_path_args(ordered_json{{"path", "src/main.rs"}}, root_ / "proj_link", root_ / "proj_link"));
}

// In `a/../../b` the first `..` cancels `a` and the second has nothing left to cancel: the plain
// form drops it and gives `b`, the strict form gives no result. Containment goes by whole
// components, so `/a/bc` is not under `/a/b`, while a folder does count as under itself, with or
// without a trailing slash.
TEST(ProjectBoundaryPaths, LexicalForms) {
  EXPECT_EQ(lexical_normalize("/a/./b/../c"), fs::path("/a/c"));
  EXPECT_EQ(lexical_normalize("a/../../b"), fs::path("b"));
  EXPECT_EQ(lexical_normalize("/../x"), fs::path("/x"));
  EXPECT_EQ(strict_lexical_normalize("a/../../b"), std::nullopt);
  EXPECT_EQ(strict_lexical_normalize("/a/b/../c/"), fs::path("/a/c"));
  EXPECT_TRUE(path_lies_under("/a/b/c", "/a/b"));
  EXPECT_TRUE(path_lies_under("/a/b", "/a/b/"));
  EXPECT_FALSE(path_lies_under("/a/bc", "/a/b"));
  EXPECT_FALSE(canonical_plain("/surely/not/here"));
}

}  // namespace
