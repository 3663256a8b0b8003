#pragma once
// A plan saved as a notebook in the Drive's "Plans" folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::agent {

// The notebook's path: a free "<title>.notebook.md" (then " 2" … " 999"), or the existing one
// that already holds exactly this content; else the failure's text.
Result<std::filesystem::path> save_plan_to_drive(std::string_view title, std::string_view markdown);

}  // namespace drav::agent
