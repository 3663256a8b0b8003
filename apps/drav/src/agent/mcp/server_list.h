#pragma once
// The user's MCP server list (mcp.json in the configuration folder), the library's on/off
// choices read beside it, and adding or removing one server. Secrets never go into the file:
// they live in the key store under "custom:{server}:{name}".
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/mcp_entries.h"

namespace drav::agent::mcp {

using library::McpServerEntry;
using library::parse_mcp_server_entry;
using library::parse_mcp_servers_map;
using library::Provenance;
using library::TextPairs;

struct LibraryChoices {
  std::set<std::string> disabled;
  std::set<std::string> enabled;
  std::map<std::string, Provenance> imported;
  std::vector<std::string> pins;
};

struct McpConfig {
  std::vector<McpServerEntry> servers;  // sorted by name
  LibraryChoices choices;
  // Set when mcp.json is there but does not read as a server list: no list is not an empty one.
  std::optional<std::string> notice;
};

// "custom:{name}:"
std::string custom_secret_scope(std::string_view server);

std::filesystem::path global_mcp_file();
// Cached until forgotten; a missing or broken file gives an empty list, a broken one with its notice.
std::shared_ptr<const McpConfig> load_mcp_servers();
// Swaps the cached list for `list` under the cache's write lock (the old handle is dropped).
void publish_mcp_server_list(std::shared_ptr<const McpConfig> list);
void forget_mcp_server_list();

LibraryChoices read_library_choices();
// The record's JSON object text; none when a field is empty.
std::optional<std::string> import_record_to_value(const Provenance& p);
// With `project`: "{repository root or folder}/.drav/{file}", else the configuration folder's.
std::filesystem::path project_library_dir(bool project, const std::optional<std::filesystem::path>& folder,
                                          std::string_view file);

// Nothing on success, else the message for the person.
std::optional<std::string> add_mcp_server(const std::filesystem::path& file, std::string_view top_key,
                                          const McpServerEntry& entry, const TextPairs& secrets,
                                          const std::optional<Provenance>& provenance);
// Several servers in one read-change-write of `file` under its lock: every one is written or
// none. The list is checked to read and to stay within the cap before any secret is stored;
// past the cap the whole is refused as `refused_as` ("… was not added"). `then`, when given,
// runs once the list is written, its lock still held; when it fails the list is put back as it
// was and its message is the answer.
struct ServerToAdd {
  McpServerEntry entry;
  TextPairs secrets;
  std::optional<Provenance> provenance;
};
std::optional<std::string> add_mcp_servers(const std::filesystem::path& file, std::string_view top_key,
                                           std::span<const ServerToAdd> servers, std::string_view refused_as,
                                           const std::function<std::optional<std::string>()>& then = {});
std::optional<std::string> remove_mcp_server(std::string_view name);

// After Drav itself wrote a library or server file: stale library indexes, re-read mcp.json.
void invalidate_library_caches();

}  // namespace drav::agent::mcp
