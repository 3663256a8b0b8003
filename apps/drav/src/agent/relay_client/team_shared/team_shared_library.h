#pragma once
// The team library folder: the team's shared skills, prompts and MCP servers written out as
// files that the library reads as its team level.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"
#include "drav/core/result.h"

namespace drav::relay {

struct Item;

// Relative paths ("/"-separated) compared part by part.
struct LibraryPathLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using LibraryFiles = std::map<std::string, std::string, LibraryPathLess>;

// 1 to 64 bytes of 0-9, a-z and "-", no hyphen at either end or twice in a row.
bool is_library_name(std::string_view name);

LibraryFiles materialize_team_library_item(const std::vector<Item>& items);
// Makes `folder` (…/team-shared/library) hold exactly the planned files.
drav::Status write_team_library_file(const std::filesystem::path& folder,
                                     const LibraryFiles& files);

// The path with "/" between its parts, or none when a member's copy could not hold it.
std::optional<std::string> safe_library_rel_path(std::string_view text);
std::string yaml_quote_scalar(std::string_view text);
std::vector<json::Value> keep_named_inputs(const json::Value& inputs);
std::vector<std::string> collect_input_names(const std::vector<json::Value>& kept);

}  // namespace drav::relay
