#pragma once
// Executable search over a PATH value, the names found in the PATH folders, and the
// fallback folder for new panes.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace drav::platform {

// Folders of a PATH value: split at ':', empty entries skipped (an empty entry never
// means the current folder here).
std::vector<std::string> split_search_path(std::string_view path_value);

// A regular file (links followed) that this user may execute.
bool is_executable_file(const std::filesystem::path& path);

// The first folder of `path_value` holding an executable regular file named `name`.
// Only the bare name is tried; a name that is empty or holds '/' is never searched.
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_value);

// Every entry name in the folders of `path_value` (folders that cannot be listed are skipped).
std::set<std::string> list_path_command_names(std::string_view path_value);

// The names on PATH, listed once per process. `captured_path` (the login shell's PATH) is
// asked on the first call only; when it gives nothing or an empty text the process's PATH is used.
const std::set<std::string>& path_command_names(
    const std::function<std::optional<std::string>()>& captured_path = {});

// The process's current folder, else the home folder (USERPROFILE, else HOME), else "/".
// Computed once per process.
const std::filesystem::path& default_pane_folder();

// The rule behind default_pane_folder, for tests.
std::filesystem::path pane_folder_from(const std::optional<std::filesystem::path>& current,
                                       const std::optional<std::string>& userprofile,
                                       const std::optional<std::string>& home);

}  // namespace drav::platform
