#pragma once
// Where the signed-in account's picture lives.
#include <filesystem>
#include <string_view>

namespace drav::app {

// <data root>/accounts/<account folder>/avatar.png
std::filesystem::path avatar_path(std::string_view account_folder);

}  // namespace drav::app
