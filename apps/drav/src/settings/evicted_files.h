#pragma once
// The files of a conversation's evicted folder as the export bundle takes them: regular files
// directly inside, smallest first.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace drav::settings {

struct FolderFile {
  std::string name;  // invalid UTF-8 replaced by U+FFFD
  std::uint64_t size = 0;
  std::filesystem::path path;
  bool operator==(const FolderFile&) const = default;
};

// Regular files (links followed) in listing order; entries that fail are left out.
std::vector<FolderFile> list_folder_files(std::filesystem::directory_iterator listing);

// Smaller first; at equal size, names byte by byte.
bool file_size_then_name(const FolderFile& a, const FolderFile& b);

}  // namespace drav::settings
