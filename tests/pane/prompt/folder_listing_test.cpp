#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chips/folder_listing.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using drav::chips::FolderEntry;
using drav::chips::list_folder_entries;
using drav::test::TempDir;
using drav::test::touch_file;

using Listed = std::vector<std::pair<std::string, bool>>;

Listed plain(const std::vector<FolderEntry>& entries) {
  Listed out;
  for (const auto& e : entries) out.emplace_back(e.name, e.is_folder);
  return out;
}

// A folder with every kind of entry the explorer meets.
struct ExplorerFolder {
  TempDir dir;
  ExplorerFolder() {
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "Zeta");
    fs::create_directories(dir / ".git");
    touch_file(dir / "a.txt");
    touch_file(dir / "Apple.md");
    touch_file(dir / "banana.md");
    touch_file(dir / "ab");
    touch_file(dir / ".env");
    fs::create_directory_symlink(dir / "Zeta", dir / "link-to-folder");
    fs::create_symlink(dir / "a.txt", dir / "link-to-file");
    fs::create_symlink(dir / "gone", dir / "dangling");
  }
};

TEST(FolderListing, FoldersFirstThenCaseFoldedNamesWithoutDotEntries) {
  ExplorerFolder f;
  const Listed want = {
      {"b", true},         {"link-to-folder", true}, {"Zeta", true},       {"a.txt", false}, {"ab", false},
      {"Apple.md", false}, {"banana.md", false},     {"dangling", false}, {"link-to-file", false},
  };
  EXPECT_EQ(plain(list_folder_entries(f.dir.path())), want);
}

TEST(FolderListing, UnreadableOrVanishedFolderListsNothing) {
  TempDir dir;
  touch_file(dir / "file");
  EXPECT_TRUE(list_folder_entries(dir / "vanished").empty());
  EXPECT_TRUE(list_folder_entries(dir / "file").empty());
}

TEST(FolderListing, NameThatIsNotUtf8IsShownWithReplacementCharacter) {
  TempDir dir;
  touch_file(dir / std::string("caf\xE9.txt"));
  EXPECT_EQ(plain(list_folder_entries(dir.path())), (Listed{{"caf\xEF\xBF\xBD.txt", false}}));
}

TEST(FolderListing, WorkerSendsTheSortedListingOnce) {
  ExplorerFolder f;
  auto rx = drav::chips::spawn_folder_listing(f.dir.path());
  auto got = rx.recv_timeout(std::chrono::seconds(60));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(plain(*got), plain(list_folder_entries(f.dir.path())));
  // the worker has ended, so nothing more ever arrives
  EXPECT_EQ(rx.recv_timeout(std::chrono::seconds(30)).error(), drav::core::RecvTimeoutError::Disconnected);
}

TEST(FolderListing, TomlPathsAreOnlyThoseEndingInLowercaseToml) {
  TempDir dir;
  for (const char* name : {"work.toml", "work.TOML", ".toml", "notes.txt", "old.toml.bak", "toml"})
    touch_file(dir / name);
  fs::create_directories(dir / "folder.toml");  // no type test: a folder's name counts as well
  auto paths = drav::chips::toml_file_paths(fs::directory_iterator(dir.path()));
  std::set<fs::path> got;
  while (auto p = paths.next()) got.insert(*p);
  EXPECT_EQ(got, (std::set<fs::path>{dir / "work.toml", dir / "folder.toml"}));
  EXPECT_FALSE(paths.next().has_value());
}

}  // namespace
