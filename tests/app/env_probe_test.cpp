/*
 * Checks the helpers that describe the user's machine and folder: version numbers picked out of
 * tool output, cleaned entry names, folder listings, project-local tools and withheld folders. The
 * text helpers run on literals, while the listing and tool tests build real files in a temporary
 * folder made and removed around each test.
 */
#include "env_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// A version needs at least two numbers joined by a dot, so "v18" gives nothing, and it stops after
// four. Candidates that don't fit, such as the 13-digit runs or "10." with nothing after the dot,
// are passed over and the search goes on to the next.
TEST(EnvProbe, ExtractVersion) {
  struct Case {
    std::string_view in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Python 3.12.1", "3.12.1"},
      {"git version 2.43.0.windows.1", "2.43.0"},
      {"1.2.3.4.5", "1.2.3.4"},
      {"v18", std::nullopt},
      {"node v20.20.2\n", "20.20.2"},
      {"openjdk version \"17.0.15\" 2025-04-15", "17.0.15"},
      {"x 1234567890123.4567890123456 then 1.5", "1.5"},
      {"release 10. then 2.0", "2.0"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_version(c.in), c.want) << c.in;
}

// A control character becomes one question mark however many bytes it takes. The limit is 64
// characters including the ellipsis, so 70 become 63 plus the ellipsis and exactly 64 stay whole.
TEST(EnvProbe, TidyEntryName) {
  EXPECT_EQ(tidy_entry_name("a\tb\x7f"), "a?b?");
  EXPECT_EQ(tidy_entry_name("x\xc2\x85y"), "x?y");  // U+0085 is a C1 control
  std::string long_name(70, 'n');
  EXPECT_EQ(tidy_entry_name(long_name), std::string(63, 'n') + "\u2026");
  EXPECT_EQ(tidy_entry_name(std::string(64, 'n')), std::string(64, 'n'));
}

class EnvProbeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "drav-probe-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const fs::path& p, bool exec = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    if (exec) ::chmod(p.c_str(), 0755);
  }
  fs::path dir_;
};

// The two secret folders are counted but not named, while .git is left out without being counted.
// A link to a folder is listed without the slash a real folder gets.
TEST_F(EnvProbeFolder, ListingWithholdsSecretFolders) {
  fs::create_directories(dir_ / ".ssh");
  fs::create_directories(dir_ / ".my-secrets");
  fs::create_directories(dir_ / ".git");
  fs::create_directories(dir_ / "src");
  touch(dir_ / ".env");
  touch(dir_ / "vault");  // a file of that name is not a secret folder
  fs::create_symlink(dir_ / "src", dir_ / "link");
  auto l = list_folder_entries(dir_, false);
  EXPECT_EQ(l.entries, (std::vector<std::string>{".env", "link", "src/", "vault"}));
  EXPECT_EQ(l.withheld, 2u);
  EXPECT_EQ(l.more, 0u);
}

TEST_F(EnvProbeFolder, ListingKeepsThirty) {
  // Starting at 100 keeps the names three digits long, so name order is also number order.
  for (int i = 0; i < 45; ++i) touch(dir_ / ("f" + std::to_string(100 + i)));
  auto l = list_folder_entries(dir_, false);
  EXPECT_EQ(l.entries.size(), 30u);
  EXPECT_EQ(l.entries.front(), "f100");
  EXPECT_EQ(l.more, 15u);
  // With true as the second argument nothing is named and all 45 entries count as withheld.
  auto w = list_folder_entries(dir_, true);
  EXPECT_TRUE(w.entries.empty());
  EXPECT_EQ(w.withheld, 45u);
}

// mypy is present but lacks the execute bit, so it does not count as a tool.
TEST_F(EnvProbeFolder, ProjectLocalTools) {
  touch(dir_ / "node_modules" / ".bin" / "eslint", true);
  touch(dir_ / ".venv" / "bin" / "ruff", true);
  touch(dir_ / ".venv" / "bin" / "mypy", false);
  EXPECT_TRUE(is_project_local_tool(dir_, "eslint"));
  EXPECT_TRUE(is_project_local_tool(dir_, "ruff"));
  EXPECT_FALSE(is_project_local_tool(dir_, "mypy"));
  EXPECT_FALSE(is_project_local_tool(dir_, "tsc"));
  EXPECT_FALSE(is_project_local_tool(dir_, "shellcheck"));
}

// Matching goes by whole path components: /srv/private-not shares the leading text but is another
// folder.
TEST(EnvProbe, WithheldFolderCoversItsSubfolders) {
  add_withheld_folder("/srv/private");
  EXPECT_TRUE(is_withheld_folder("/srv/private"));
  EXPECT_TRUE(is_withheld_folder("/srv/private/a/b"));
  EXPECT_FALSE(is_withheld_folder("/srv/private-not"));
  EXPECT_FALSE(is_withheld_folder("/srv"));
}

}  // namespace
}  // namespace drav::app
