/*
 * Checks how a PATH string is split, searched and listed, and which folder a pane starts in. Most
 * tests build a small tree in a temporary folder and pass their own search string, so the
 * machine's real PATH plays no part. The command name list is the exception: it is kept for the
 * life of the process, so its test depends on being the first to ask for it.
 */
#include "drav/platform/path_search.h"

#include <gtest/gtest.h>

#include "platform/proc_fixtures.h"

namespace drav::platform {
namespace {

using drav::testing::TempDir;
using drav::testing::write_file;

TEST(PathSearch, SplitsAtColonsAndSkipsEmptyEntries) {
  EXPECT_EQ(split_search_path("/a::/b:"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(split_search_path(""), std::vector<std::string>{});
  EXPECT_EQ(split_search_path(":"), std::vector<std::string>{});
  EXPECT_EQ(split_search_path("/only"), std::vector<std::string>{"/only"});
}

TEST(PathSearch, FirstExecutableRegularFileWins) {
  TempDir d;
  write_file(d / "a/tool", "#!/bin/sh\n", 0644);   // not executable
  std::filesystem::create_directories(d / "b/tool"); // a folder
  write_file(d / "c/tool", "#!/bin/sh\n", 0755);
  write_file(d / "d/tool", "#!/bin/sh\n", 0755);
  write_file(d / "notafolder", "x", 0755);
  // Each entry before c fails for a different reason: missing, a file instead of a folder, empty,
  // not executable, and a folder named tool. The search must pass over them all without giving up,
  // and d loses because c comes first.
  std::string path = (d / "missing").string() + ":" + (d / "notafolder").string() + "::" +
                     (d / "a").string() + ":" + (d / "b").string() + ":" + (d / "c").string() + ":" +
                     (d / "d").string();
  auto found = find_on_path("tool", path);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, d / "c/tool");
}

TEST(PathSearch, FollowsLinksAndRefusesDanglingOnes) {
  TempDir d;
  write_file(d / "real/prog", "#!/bin/sh\n", 0755);
  std::filesystem::create_directories(d / "bin");
  std::filesystem::create_symlink(d / "real/prog", d / "bin/prog");
  std::filesystem::create_symlink(d / "real/none", d / "bin/gone");
  // The result is the link's own path, not its target.
  EXPECT_EQ(find_on_path("prog", (d / "bin").string()), d / "bin/prog");
  EXPECT_FALSE(find_on_path("gone", (d / "bin").string()));
}

TEST(PathSearch, OnlyBareNamesAreSearched) {
  TempDir d;
  write_file(d / "bin/tool", "#!/bin/sh\n", 0755);
  // This file exists and is executable, so only the slash in "sub/tool" can be the reason for
  // refusing it.
  write_file(d / "bin/sub/tool", "#!/bin/sh\n", 0755);
  std::string path = (d / "bin").string();
  EXPECT_FALSE(find_on_path("sub/tool", path));
  EXPECT_FALSE(find_on_path("", path));
  EXPECT_FALSE(find_on_path("tool.exe", path));  // no extension is ever added
  // An empty entry is never the current folder.
  auto old = std::filesystem::current_path();
  // With the working folder set to one that holds tool, a search that took "" for "." would find
  // it.
  std::filesystem::current_path(d / "bin");
  EXPECT_FALSE(find_on_path("tool", "::"));
  std::filesystem::current_path(old);
}

TEST(PathSearch, ListsEveryEntryOfReadableFolders) {
  TempDir d;
  write_file(d / "x/one", "", 0644);
  write_file(d / "x/two.sh", "", 0755);
  std::filesystem::create_directories(d / "y/dir");
  write_file(d / "y/bad\xff", "", 0644);
  auto names = list_path_command_names((d / "x").string() + "::" + (d / "nope").string() + ":" + (d / "y").string());
  // Listing does not filter as the search does: a file without the execute bit and a folder are
  // both named. The missing folder adds nothing, and the bad byte is shown as U+FFFD.
  EXPECT_EQ(names, (std::set<std::string>{"one", "two.sh", "dir", "bad\xEF\xBF\xBD"}));
}

TEST(PathSearch, CommandNamesAreListedOncePerProcess) {
  TempDir d;
  write_file(d / "cap/captool", "", 0755);
  write_file(d / "proc/proctool", "", 0755);
  drav::testing::ScopedEnv path("PATH", (d / "proc").string());
  // The callback's folder wins over PATH, which points at proctool here. An earlier call anywhere
  // in this process would already have fixed the list and break this check.
  const auto& first = path_command_names([&] { return std::optional<std::string>((d / "cap").string()); });
  EXPECT_EQ(first, std::set<std::string>{"captool"});
  const auto& again = path_command_names([] { return std::optional<std::string>("/usr/bin"); });
  // The same address shows that the second callback's /usr/bin had no effect on the stored set.
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again, std::set<std::string>{"captool"});
}

TEST(PathSearch, PaneFolderFallbacks) {
  struct Case {
    std::optional<std::filesystem::path> cwd;
    std::optional<std::string> profile, home;
    std::string want;
  } cases[] = {
      {"/work", "/p", "/h", "/work"},
      {std::nullopt, "/p", "/h", "/p"},
      {std::nullopt, "", "/h", "/h"},
      {std::nullopt, std::nullopt, "/h", "/h"},
      {std::nullopt, std::nullopt, std::nullopt, "/"},
      {std::nullopt, "", "", "/"},
  };
  // The order is cwd, profile, home, then "/". An empty profile or home counts as unset, so
  // {nullopt, "", "/h"} gives "/h".
  for (const auto& c : cases) EXPECT_EQ(pane_folder_from(c.cwd, c.profile, c.home), c.want);
  EXPECT_EQ(default_pane_folder(), std::filesystem::current_path());
}

}  // namespace
}  // namespace drav::platform
