#pragma once
// The files of a conversation's evicted folder as the export bundle takes them: regular files
// directly inside, smallest first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace drav::settings {

struct FolderFile {
  std::string name;  // invalid UTF-8 replaced by U+FFFD
  std::uint64_t size = 0;
  std::filesystem::path path;
  bool operator==(const FolderFile&) const = default;
};

// One step of an open folder listing: an entry's full path, or the error the system gave in
// its place.
struct ListedEntry {
  std::filesystem::path path;
  std::error_code error;
};
// Gives the entries in listing order, then nothing.
using FolderListing = std::function<std::optional<ListedEntry>()>;

// The system's listing; an error ends it, as the system goes no further after one.
FolderListing folder_listing(std::filesystem::directory_iterator listing);

// Regular files (links followed) in listing order; entries that fail are left out and the
// listing goes on.
std::vector<FolderFile> list_folder_files(FolderListing listing);
std::vector<FolderFile> list_folder_files(std::filesystem::directory_iterator listing);

// Smaller first; at equal size, names byte by byte.
bool file_size_then_name(const FolderFile& a, const FolderFile& b);

}  // namespace drav::settings
