#pragma once
// Where a project's library lies and where new items of each scope are written.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::library {

// The nearest of the folder and its ancestors holding an entry named `.git`; else the folder.
std::filesystem::path project_root_of(const std::filesystem::path& folder);
// The parent of the configuration folder, HOME or USERPROFILE (each when set and not empty).
bool is_home_dir(const std::filesystem::path& folder);
// Equal component by component, or resolving to the same canonical path.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// The shared library folder of the signed-in account's team.
std::filesystem::path team_shared_library_dir();
// Where new items of a scope go: the configuration folder, or the project's `.drav`, joined
// with `name` (`skills`, `prompts`, `mcp.json`).
Result<std::filesystem::path> project_library_dir(bool project,
                                                  const std::optional<std::filesystem::path>& folder,
                                                  std::string_view name);

}  // namespace drav::library
