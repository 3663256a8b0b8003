#pragma once
// MCP server definitions as the library reads them from any mcp.json: the entry record, the
// file's server map, and the checks every definition from outside must pass.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/records.h"

namespace drav::library {

// The document's servers: "mcpServers", then "servers" (same name replaces), sorted by name.
// An unparseable text gives none.
std::vector<McpServerEntry> parse_mcp_servers_map(std::string_view text);
// True when `text` reads as a server list: a JSON object whose "servers" and "mcpServers",
// where present, are objects. One that does not is the user's still, never an empty list.
bool server_list_reads(std::string_view text);
// What a server list file that does not read is told as, naming it.
std::string unreadable_server_list_text(const std::filesystem::path& file);
// `value_json` is the member's JSON text.
std::optional<McpServerEntry> parse_mcp_server_entry(std::string_view name, std::string_view value_json);
// A record object's text with all three fields as strings, else nothing.
std::optional<Provenance> parse_provenance(std::string_view json_text);

// Nothing for a good name, else the whole skipped sentence.
std::optional<std::string> validate_mcp_server_name(std::string_view name);
// Nothing when acceptable, else the clause that follows "was not added — ".
std::optional<std::string> check_mcp_server_entry(const McpServerEntry& entry, LibrarySource source);
// The variable a value such as "${env:X}", "${X}" or "$X" refers to; nothing for a literal.
std::optional<std::string> env_reference_name(std::string_view value);

}  // namespace drav::library
