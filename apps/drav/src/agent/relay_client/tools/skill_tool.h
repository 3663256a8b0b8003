#pragma once
// The `skill` tool: one library skill's procedure loaded into the conversation.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace drav::relay {

// The result text: the skill with its header and files note, or a refusal in angle brackets.
// No project folder (a review, an SSH turn) finds only the global and built-in skills.
std::string load_skill_tool(std::string_view requested, const std::optional<std::filesystem::path>& project);

// The name of a "# Skill: {name}" first line.
std::optional<std::string> parse_skill_header_line(std::string_view text);

}  // namespace drav::relay
