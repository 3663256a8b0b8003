#pragma once
// The working folder's files for the command palette: git's tracked and untracked files, or a
// bounded walk outside a repository. Blocks; run it on a worker thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace drav::relay {

inline constexpr std::size_t kProjectFileLimit = 4'000;

// git's standard output as lines, or none when it cannot start or exits non-zero.
std::optional<std::vector<std::string>> git_output_lines(const std::filesystem::path& folder,
                                                         const std::vector<std::string>& args);
std::vector<std::string> list_project_files(const std::filesystem::path& folder);

}  // namespace drav::relay
