#pragma once
// Small file helpers shared by the tab config folder and the tab settings file.
#include <filesystem>
#include <optional>
#include <string>

namespace drav::app {

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);
// Like read_whole_file, but none also for text that is not UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);
// Renames without ever replacing an existing target; false when it did not happen.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// True when asking for the path's metadata succeeds (a dangling link counts as taken).
bool path_taken(const std::filesystem::path& path);

}  // namespace drav::app
