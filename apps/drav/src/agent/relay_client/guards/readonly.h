#pragma once
// Keeps file tools inside the project (changes outside it need a person) and a review's tools
// inside the tree under review, and words the texts of both.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace drav::relay {

// The offending path (normalized, absolute) of a change outside the project and temp folder.
std::optional<std::string> outside_project_target(std::string_view tool, const nlohmann::ordered_json& args,
                                                  const std::filesystem::path& project);
std::string outside_project_approval_note(std::string_view tool, std::string_view path, std::string_view project);
std::string outside_project_denied_text(std::string_view tool, std::string_view path);
std::string check_outside_project(std::string_view tool, std::string_view path, std::string_view project);
// The refusal text when a path-like argument leaves the review's tree.
std::optional<std::string> tool_path_args(const nlohmann::ordered_json& args, const std::filesystem::path& working_folder,
                                          const std::filesystem::path& tree);

std::filesystem::path lexical_normalize(const std::filesystem::path& p);
// None when a ".." climbs above the start.
std::optional<std::filesystem::path> strict_lexical_normalize(const std::filesystem::path& p);
// Links resolved; none when the path cannot be resolved (missing, unreadable).
std::optional<std::filesystem::path> canonical_plain(const std::filesystem::path& p);
// Whether the components of `base` are the first components of `p`.
bool path_lies_under(const std::filesystem::path& p, const std::filesystem::path& base);

}  // namespace drav::relay
