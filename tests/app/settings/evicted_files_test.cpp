/*
 * Builds temporary folders with files of known byte counts and checks what list_folder_files
 * reports and how file_size_then_name orders it. Most tests go through names_in_order, which
 * lists, sorts and flattens the result to "name:size" strings. One test feeds scripted steps
 * through a FolderListing instead of a real directory iterator, so that an error can occur in the
 * middle of a listing.
 */
#include "settings/evicted_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_home.h"

namespace drav::settings {
namespace {
namespace fs = std::filesystem;

void file(const fs::path& p, std::size_t bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

// The sort is needed because a directory iterator gives entries in no specified order.
std::vector<std::string> names_in_order(const fs::path& dir) {
  auto list = list_folder_files(fs::directory_iterator(dir));
  std::sort(list.begin(), list.end(), file_size_then_name);
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.name + ":" + std::to_string(f.size));
  return out;
}

TEST(ListFolderFiles, SmallestFirstThenNameBytes) {
  drav::test::TempDir dir;
  file(dir / "c", 10);
  file(dir / "b", 3);
  file(dir / "a", 3);
  // Neither sub nor the file inside it may appear: the listing skips folders and does not descend.
  file(dir / "sub" / "inner", 1);
  EXPECT_EQ(names_in_order(dir.path()), (std::vector<std::string>{"a:3", "b:3", "c:10"}));
  auto list = list_folder_files(fs::directory_iterator(dir.path()));
  ASSERT_EQ(list.size(), 3u);
  for (const auto& f : list) EXPECT_EQ(f.path, dir.path() / f.name);
}

TEST(ListFolderFiles, UpperCaseBeforeLowerAndShorterFirst) {
  drav::test::TempDir dir;
  file(dir / "a", 2);
  file(dir / "B", 2);
  file(dir / "ab", 2);
  file(dir / "\xC3\xA9", 2);  // é sorts after every ASCII name
  EXPECT_EQ(names_in_order(dir.path()), (std::vector<std::string>{"B:2", "a:2", "ab:2", "\xC3\xA9:2"}));
}

TEST(ListFolderFiles, LinksAreFollowedAndOddNamesMended) {
  drav::test::TempDir dir;
  drav::test::TempDir other;
  file(other / "target", 5);
  fs::create_directories(dir / "folder");
  fs::create_symlink(other / "target", dir / "link");
  // A dangling link has no target to measure and dirlink leads to a folder, so both drop out with
  // "folder"; link reports its target's 5 bytes.
  fs::create_symlink(other / "missing", dir / "dangling");
  fs::create_directory_symlink(other.path(), dir / "dirlink");
  // Byte FF can't occur in UTF-8, so the listed name carries U+FFFD (EF BF BD) in its place.
  file(dir / "bad\xFF", 1);
  EXPECT_EQ(names_in_order(dir.path()), (std::vector<std::string>{"bad\xEF\xBF\xBD:1", "link:5"}));
}

TEST(ListFolderFiles, AnEntryTheSystemFailsIsSkippedAndTheListingGoesOn) {
  drav::test::TempDir dir;
  file(dir / "first", 1);
  file(dir / "after", 2);
  std::vector<ListedEntry> steps{{dir / "first", {}},
                                 {{}, std::make_error_code(std::errc::io_error)},
                                 {dir / "gone", {}},
                                 {dir / "after", {}}};
  std::size_t at = 0;
  const auto list = list_folder_files(FolderListing([&]() -> std::optional<ListedEntry> {
    if (at == steps.size()) return std::nullopt;
    return steps[at++];
  }));
  // All four steps were consumed, so neither the error nor the vanished path ended the listing
  // early.
  EXPECT_EQ(at, steps.size());
  EXPECT_EQ(list, (std::vector<FolderFile>{{"first", 1, dir / "first"}, {"after", 2, dir / "after"}}));
}

TEST(ListFolderFiles, AnEmptyFolder) {
  drav::test::TempDir dir;
  EXPECT_TRUE(list_folder_files(fs::directory_iterator(dir.path())).empty());
}

}  // namespace
}  // namespace drav::settings
