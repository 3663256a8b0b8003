#pragma once
// The one list of everything the library offers in a working folder: built-in, user and Drive,
// project and team skills and prompts, with shadowing, limits and warnings.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "library/records.h"

namespace drav::library {

LibraryIndex scan_library(const std::optional<std::filesystem::path>& folder);
// A Drive prompt's name from its title: lowercased, runs of anything but ASCII letters and
// digits become one hyphen, hyphens trimmed, at most 64 characters.
std::string drive_prompt_slug(std::string_view title);

}  // namespace drav::library
