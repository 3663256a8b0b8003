#pragma once
// Small file helpers shared by the tab config folder and the tab settings file.
#include <filesystem>

namespace drav::app {

// Renames without ever replacing an existing target; false when it did not happen.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// True when asking for the path's metadata succeeds (a dangling link counts as taken).
bool path_taken(const std::filesystem::path& path);

}  // namespace drav::app
