#include "agent/relay_client/guards/tool_path.h"

#include <climits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/readonly.h"
#include "agent/relay_client/guards/secret_guard.h"
#include "support/temp_home.h"

namespace {

using namespace drav::relay;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

enum class Verdict { Inside, Outside, Refused };

// Where the kernel puts a file written at `p` the way write_file does: its folders made, then
// the name opened in the folder the kernel reaches. None when no write could reach a place.
std::optional<fs::path> kernel_target(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (auto c = fs::canonical(p, ec); !ec) return c;
  fs::path at = p;
  if (fs::is_symlink(fs::symlink_status(p, ec))) {
    const fs::path to = fs::read_symlink(p, ec);
    at = to.is_absolute() ? to : p.parent_path() / to;
  }
  auto dir = fs::canonical(at.parent_path(), ec);
  if (ec) return std::nullopt;
  return dir / at.filename();
}

bool lies_under(const fs::path& p, const fs::path& base) {
  const auto rel = p.lexically_relative(base);
  return !rel.empty() && *rel.begin() != "..";
}

// root/ holding proj/ (the project), out/ (outside it) and tmp/ (TMPDIR); proj/lnk leads to
// out/deep, proj/inlink to proj/src.
class PathGuard : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    root_ = fs::canonical(home());
    proj_ = root_ / "proj";
    out_ = root_ / "out";
    fs::create_directories(proj_ / "src");
    fs::create_directories(out_ / "deep");
    fs::create_directories(root_ / "tmp");
    temp_home_.set_env("TMPDIR", (root_ / "tmp").string());
    drav::test::touch_file(out_ / "victim.txt");
    drav::test::touch_file(proj_ / "src" / "main.rs");
    drav::test::touch_file(proj_ / ".env");
    fs::create_directory_symlink(out_ / "deep", proj_ / "lnk");
    fs::create_directory_symlink(proj_ / "src", proj_ / "inlink");
    fs::create_symlink(root_ / "missing", proj_ / "dangling");
    fs::create_symlink(proj_ / ".env", proj_ / "notes");
  }
  fs::path root_, proj_, out_;
};

TEST_F(PathGuard, WhereAChangedPathLeads) {
  using std::string_literals::operator""s;
  struct Row {
    std::string path;
    Verdict verdict;
  };
  const std::string out = out_.string();
  const Row rows[] = {
      {"lnk/../victim.txt", Verdict::Outside},
      {"lnk/x.txt", Verdict::Outside},
      {"lnk/..", Verdict::Outside},
      {"lnk/../../proj/x.txt", Verdict::Inside},
      {"new/../lnk/../victim.txt", Verdict::Outside},
      {"inlink/../README.md", Verdict::Inside},
      {"inlink/main.rs", Verdict::Inside},
      {"src/../notes.md", Verdict::Inside},
      {"new/deeper/file.txt", Verdict::Inside},
      {"caf\xC3\xA9.txt", Verdict::Inside},
      {(proj_ / "src" / "a.txt").string(), Verdict::Inside},
      {"../out/victim.txt", Verdict::Outside},
      {"src/../../out/victim.txt", Verdict::Outside},
      {out + "/victim.txt", Verdict::Outside},
      {"dangling", Verdict::Outside},
      {out + "/victim.txt\0/../../proj/f"s, Verdict::Refused},
      {"a.txt\0"s, Verdict::Refused},
      {".env\0.txt"s, Verdict::Refused},
      {"a\x01z.txt", Verdict::Refused},
      {"a\tz.txt", Verdict::Refused},
      {"a\nz.txt", Verdict::Refused},
      {"a\x1f", Verdict::Refused},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(ordered_json(r.path).dump());
    const auto refusal = control_character_refusal(ordered_json{{"path", r.path}});
    if (r.verdict == Verdict::Refused) {
      EXPECT_EQ(refusal, "<error: the path contains a control character>");
      continue;
    }
    EXPECT_EQ(refusal, std::nullopt);
    for (const char* tool : {"write_file", "apply_patch", "edit_file", "delete_file"})
      EXPECT_EQ(outside_project_target(tool, ordered_json{{"path", r.path}}, proj_).has_value(),
                r.verdict == Verdict::Outside)
          << tool;
    // The table agrees with the kernel's own resolution, the guard's having been taken first.
    const fs::path given(r.path);
    if (auto real = kernel_target(given.is_absolute() ? given : proj_ / given)) {
      EXPECT_EQ(!lies_under(*real, proj_), r.verdict == Verdict::Outside) << real->string();
    }
  }
}

TEST_F(PathGuard, NamesTheOutsidePlaceAndNotItsLexicalForm) {
  EXPECT_EQ(outside_project_target("write_file", ordered_json{{"path", "lnk/../victim.txt"}}, proj_),
            (out_ / "victim.txt").string());
}

TEST_F(PathGuard, OtherPathArgumentsAreRefusedToo) {
  using std::string_literals::operator""s;
  for (const char* key : {"file", "file_path", "dir", "directory", "cwd", "workdir", "output_path", "filename", "out"})
    EXPECT_TRUE(control_character_refusal(ordered_json{{key, "x\0y"s}})) << key;
  EXPECT_FALSE(control_character_refusal(ordered_json{{"content", "x\0y\n"s}, {"path", "a.txt"}}));
  EXPECT_FALSE(control_character_refusal(ordered_json{{"path", 5}}));
}

TEST_F(PathGuard, TheSecretGuardSeesWhereALinkLeads) {
  struct Row {
    std::string path;
    bool secret;
  };
  const Row rows[] = {
      {".env", true},
      {"src/../.env", true},
      {"inlink/../.env", true},
      {"notes", true},
      {"src/main.rs", false},
      {"inlink/main.rs", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(check_read_secret_path(ordered_json{{"path", r.path}}, proj_.string()).has_value(), r.secret) << r.path;
    EXPECT_EQ(fs::canonical(proj_ / r.path).filename() == ".env", r.secret) << r.path;
  }
}

// Paths of five million parts, each a way back into the project or out of it: each is judged
// in one pass (a copy of the path per part would take hours here), refused for a change and
// for a review tree, and read as the secret its lexical form names.
TEST_F(PathGuard, FiveMillionPartPathsAreJudgedInOnePass) {
  constexpr std::size_t kParts = 5'000'000;
  auto repeat = [](std::string_view part, std::size_t n) {
    std::string out;
    out.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
  };
  const std::string rows[] = {
      repeat("./", kParts) + "src/main.rs",
      repeat("src/../", kParts / 2) + "new.txt",
      repeat("inlink/../", kParts / 2) + "new.txt",
      repeat("a/", kParts) + "new.txt",
      (proj_ / repeat("../", kParts)).string() + "out/victim.txt",
  };
  for (const auto& path : rows) {
    SCOPED_TRACE(path.substr(0, 40));
    EXPECT_EQ(resolve_tool_target(path, proj_), std::nullopt);
    for (const char* tool : {"write_file", "apply_patch", "edit_file", "delete_file"})
      EXPECT_TRUE(outside_project_target(tool, ordered_json{{"path", path}}, proj_).has_value()) << tool;
    EXPECT_TRUE(tool_path_args(ordered_json{{"path", path}}, proj_, proj_));
    EXPECT_EQ(check_read_secret_path(ordered_json{{"path", path}}, proj_.string()), std::nullopt);
  }
  const std::string env = repeat("src/../", kParts / 2) + ".env";
  EXPECT_EQ(check_read_secret_path(ordered_json{{"path", env}}, proj_.string()), env);
  // The longest path the kernel takes is still followed through its links.
  std::string longest = "inlink/";
  while (longest.size() + proj_.string().size() + 9 < PATH_MAX - 1) longest += "./";
  longest += "main.rs";
  ASSERT_LT(longest.size(), std::size_t{PATH_MAX});
  EXPECT_EQ(resolve_tool_target(longest, proj_), proj_ / "src" / "main.rs");
}

TEST_F(PathGuard, AReviewTreeHoldsNoLinkThenParent) {
  const fs::path tree = proj_;
  EXPECT_TRUE(tool_path_args(ordered_json{{"path", "lnk/../victim.txt"}}, tree, tree));
  EXPECT_FALSE(tool_path_args(ordered_json{{"path", "inlink/main.rs"}}, tree, tree));
}

}  // namespace
