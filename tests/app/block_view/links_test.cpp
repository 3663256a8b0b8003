/*
 * Runs link detection against real files in a temporary folder, because a name counts as a link
 * here only when it exists on disk. The fixture builds the tree and a LinkEnv whose home lies
 * inside it, and links() passes both to find_links_in_line. Other tests call resolve_link_target
 * directly with different home settings, and the listing test needs no files, so it runs without
 * the fixture.
 */
#include "block_view/links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_home.h"

namespace drav::block_view {
namespace {

namespace fs = std::filesystem;

class BlockLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "build");
    fs::create_directories(dir_ / "My Docs");
    fs::create_directories(dir_ / "unterminated");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "profile");
    touch(dir_ / "build/out.log");
    touch(dir_ / "My Docs/a.txt");
    touch(dir_ / "unterminated/path");
    touch(dir_ / "main.rs");
    // A file whose real name ends in :12. The text "src:12:" matches it when the last colon is
    // dropped and the :12 is kept, which gives span 0 to 6.
    touch(dir_ / "src:12");
    // Both home folders hold a file called notes, so the resolved path shows which of the two was
    // used.
    touch(dir_ / "home/notes");
    touch(dir_ / "profile/notes");
    fs::create_directory_symlink(dir_ / "build", dir_ / "to-build");
    env_.home = (dir_ / "home").string();
  }
  // The temporary stream closes at the end of the statement, so the byte is written before the
  // next step. ofstream creates no folders and reports no error here, so the parent must exist
  // first.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  std::string folder() const { return dir_.path().string(); }
  std::vector<OutputLink> links(std::string_view line, bool bare = false) const {
    return find_links_in_line(line, folder(), bare, env_);
  }
  test::TempDir dir_;
  LinkEnv env_;
};

TEST_F(BlockLinks, SpansAndCandidates) {
  struct Case {
    std::string line;
    bool bare;
    // Half-open offsets into the line. In the first case the path takes 15 characters from 4, so
    // the end is 19 and the full stop at 19 stays outside.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::string> rel_paths;
  };
  const std::vector<Case> cases = {
      {"see ./build/out.log.", false, {{4, 19}}, {"./build/out.log"}},
      {"open \"./My Docs/a.txt\" now", false, {{5, 22}}, {"./My Docs/a.txt"}},
      {"'unterminated/path", false, {{1, 18}}, {"unterminated/path"}},
      {"\"\"", false, {}, {}},
      {"''./build", false, {{2, 9}}, {"./build"}},
      {"main.rs", false, {}, {}},
      {"main.rs  build", true, {{0, 7}, {9, 14}}, {"main.rs", "build"}},
      {"missing/file ./build/nope", false, {}, {}},
      {"(./build/out.log),", false, {{0, 16}}, {}},  // leading ( is kept, so no file
      {"src:12:", true, {{0, 6}}, {"src:12"}},  // a line suffix stays part of the name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto got = links(c.line, c.bare);
    // This row expects no link at all, so its listed span is not compared.
    if (c.line.starts_with("(")) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    // Must be fatal, since the loop indexes the expected lists by the position in got.
    ASSERT_EQ(got.size(), c.spans.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, c.spans[i].first);
      EXPECT_EQ(got[i].end, c.spans[i].second);
      // Joining does not normalize, so a leading ./ in the line is expected to survive in the
      // path.
      EXPECT_EQ(got[i].path, (dir_.path() / c.rel_paths[i]).string());
    }
  }
}

TEST_F(BlockLinks, QuotedSpanCoversBothQuotesAndFolderFlag) {
  auto got = links("x '/nonexistent' \"./build\" ./to-build");
  // The quoted path that does not exist yields nothing, so got[0] is "./build" with its quotes at
  // 17 and 25.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].start, 17u);
  EXPECT_EQ(got[0].end, 26u);
  EXPECT_TRUE(got[0].is_dir);
  EXPECT_EQ(link_tooltip(got[0]), "Ctrl+Click to open in file manager");
  // A symbolic link to a folder opens like a file.
  EXPECT_FALSE(got[1].is_dir);
  EXPECT_EQ(link_tooltip(got[1]), "Ctrl+Click to open");
  // The result points into got, so got must stay alive and unchanged. The end offset 26 no longer
  // hits the link.
  EXPECT_EQ(link_at_offset(got, 17), &got[0]);
  EXPECT_EQ(link_at_offset(got, 26), nullptr);
}

TEST_F(BlockLinks, AbsoluteAndNoFolder) {
  std::string abs = (dir_.path() / "main.rs").string();
  // An absolute path resolves even though the folder is empty.
  auto got = find_links_in_line(abs, "", false, env_);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, abs);
  EXPECT_TRUE(find_links_in_line("C:\\Users\\me\\file.txt", folder(), false, env_).empty());
}

TEST_F(BlockLinks, HomeResolution) {
  struct Case {
    std::optional<std::string> home, profile;
    std::optional<std::string> notes;  // where ~/notes resolves, relative to the temp dir
  };
  const std::string h = (dir_.path() / "home").string();
  const std::string p = (dir_.path() / "profile").string();
  // A home that is not valid UTF-8, such as the single byte 0xff, falls back to the profile as an
  // unset one does.
  const std::vector<Case> cases = {
      {h, p, "home/notes"},
      {std::nullopt, p, "profile/notes"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::string(), p, std::nullopt},  // set but empty: no fall back
      {std::string("\xff"), p, "profile/notes"},
  };
  for (const auto& c : cases) {
    LinkEnv env{c.home, c.profile};
    auto r = resolve_link_target("~/notes", folder(), env);
    auto tilde = resolve_link_target("~", folder(), env);
    if (c.notes) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->path, (dir_.path() / *c.notes).string());
      ASSERT_TRUE(tilde.has_value());
      EXPECT_TRUE(tilde->is_dir);
    } else {
      EXPECT_FALSE(r.has_value());
      EXPECT_FALSE(tilde.has_value());
    }
  }
  // ~user is an ordinary relative name.
  EXPECT_FALSE(resolve_link_target("~nobody/x", folder(), env_).has_value());
}

TEST(BlockLinksListing, FirstWordExactly) {
  // The first word must match whole and in the same case. Leading spaces are skipped and a tab
  // ends the word, so "ll\tx" matches while "lsblk" and "/bin/ls" do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ls", true},     {"ls -la", true}, {"  tree src", true}, {"eza", true}, {"dir", true},
      {"LS", false},    {"/bin/ls", false}, {"", false},        {"   ", false}, {"lsblk", false},
      {"git ls", false}, {"ll\tx", true}, {"la", true},         {"lsd", true}, {"exa -l", true},
  };
  for (const auto& [cmd, want] : cases) EXPECT_EQ(is_listing_command(cmd), want) << cmd;
}

}  // namespace
}  // namespace drav::block_view
