#pragma once
// The rule every library name follows, the display title made from a name, and new skills and
// prompts written from their templates.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::library {

// Nothing for a good name, else why it is not one.
std::optional<std::string> validate_library_name(std::string_view name);
// A character as the name messages show it: between single quotes, escaped where unprintable.
std::string quoted_name_char(char32_t c);
// "fix-my-css" gives "Fix my css".
std::string title_from_name(std::string_view name);

// The texts a new skill's SKILL.md and a new prompt start from (line feeds only).
std::string skill_template(std::string_view name);
std::string prompt_template(std::string_view name);

// A new item of the user's scope or the project's: the path of the file written, or why not.
Result<std::filesystem::path> create_skill(std::string_view name, bool project,
                                           const std::optional<std::filesystem::path>& folder);
Result<std::filesystem::path> create_prompt(std::string_view name, bool project,
                                            const std::optional<std::filesystem::path>& folder);

}  // namespace drav::library
