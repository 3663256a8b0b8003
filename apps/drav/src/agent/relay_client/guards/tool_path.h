#pragma once
// One reading of a tool's path for the guards and the tools alike: control characters refused
// first, then the place the kernel reaches, links followed where they stand.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace drav::relay {

// A path as an error text quotes it: the first 200 characters, and "…" after them when there
// were more, so a huge path argument does not come back whole in the answer.
std::string shown_path(std::string_view path);

// Whether `path`, joined to `base` when it is relative, is PATH_MAX bytes or more: the kernel
// refuses such a name outright (ENAMETOOLONG), so a tool can answer without reading it part by part.
bool too_long_to_open(std::string_view path, const std::filesystem::path& base);

// A NUL or another C0 control, which open(2) and the guards would read differently.
bool has_control_character(std::string_view text);
// The refusal when a path-like argument of a call holds a control character.
std::optional<std::string> control_character_refusal(const nlohmann::ordered_json& args);
// Where `path` leads from `base`: each link resolved as it is met, so a later ".." climbs from
// its target; a missing tail taken as written. None for a control character, a link that
// cannot be followed or a path of PATH_MAX bytes or more, which the kernel opens nowhere.
std::optional<std::filesystem::path> resolve_tool_target(std::string_view path, const std::filesystem::path& base);

}  // namespace drav::relay
