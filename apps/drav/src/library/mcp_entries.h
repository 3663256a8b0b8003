#pragma once
// MCP server definitions as the library reads them from any mcp.json: the entry record, the
// file's server map, and the checks every definition from outside must pass.
#include <cstdint>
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
// What a server list file past the library's cap is told as, naming it and the cap.
std::string too_large_server_list_text(const std::filesystem::path& file);

// An mcp.json as every reader takes it: the library's cap, UTF-8, a server list. Its writers
// read it so too, so what is written is what is read.
struct ServerListFile {
  enum class State : std::uint8_t { missing, read, unreadable, too_large };
  State state = State::missing;
  std::string text;                   // when read
  std::optional<std::string> notice;  // when unreadable or too large
};
ServerListFile read_server_list(const std::filesystem::path& file);
// The cap a server list is read and written within (the library's, but for the benches).
std::uintmax_t server_list_cap();
// Lifts or lowers the cap; 0 restores it. For benches measuring lists past it.
void set_server_list_cap_for_tests(std::uintmax_t bytes);
// Nothing when `bytes` of list fit the cap, else why `what` was not written there.
std::optional<std::string> server_list_too_large(const std::filesystem::path& file, std::size_t bytes,
                                                 std::string_view what);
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
