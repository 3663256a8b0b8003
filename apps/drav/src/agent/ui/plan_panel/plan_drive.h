#pragma once
// A plan saved as a notebook in the Drive's "Plans" folder.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace drav::agent {

// The notebook's path: a free "<title>.notebook.md" (then " 2" … " 999"), or the existing one
// that already holds exactly this content; else the failure's text.
std::expected<std::filesystem::path, std::string> save_plan_to_drive(std::string_view title, std::string_view markdown);

}  // namespace drav::agent
