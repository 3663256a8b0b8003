#pragma once
// The MCP sources the agent can reach (custom servers, the project's and team's library
// servers, connected connectors) with their on/off state, and carrying one request to one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/mcp/connector_catalogue.h"
#include "agent/mcp/messages.h"
#include "agent/mcp/server_list.h"

namespace drav::agent::mcp {

struct StdioTransport {
  std::string command;
  std::vector<std::string> args;
  TextPairs env;
  std::optional<std::string> secret_scope;
};

struct HttpAuth {
  enum class Kind : std::uint8_t { none, headers, bearer, sign_in };
  Kind kind = Kind::none;
  TextPairs headers;         // headers
  std::string secret_scope;  // headers
  std::string key;           // bearer, sign_in: the connector's id
};

struct HttpTransport {
  std::string url;
  HttpAuth auth;
};

struct McpSource {
  std::string name;
  std::string label;
  std::variant<StdioTransport, HttpTransport> transport;
  bool is_connector = false;
};

struct McpSourceList {
  std::vector<McpSource> sources;
  std::vector<std::string> turned_off;
};

inline constexpr std::string_view kGatewayPath = "/v1/mcp/gw/";

McpSourceList collect_mcp_sources(bool force);
std::optional<McpSource> find_mcp_source(std::string_view name);
std::vector<std::string> turned_off_mcp_sources();
bool any_mcp_source();
std::vector<std::string> mcp_source_labels_for(const std::optional<std::filesystem::path>& folder);
struct McpTurnFlags {
  bool any_source = false;
  bool browser_found = false;
};
McpTurnFlags mcp_turn_flags_for(const std::optional<std::filesystem::path>& folder);
// Whether the browser tools found their headless browser; installed by the browser tools.
void set_headless_browser_probe(bool (*probe)());

// The calling thread's working folder, which decides the project's library servers.
void set_sources_folder(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> sources_folder();
std::optional<std::filesystem::path>& sources_folder_slot();

std::optional<McpSource> source_from_server_entry(const McpServerEntry& e);
McpSource source_from_connector(const ConnectorEntry& c);
void ensure_connector_registry();
void refresh_mcp_sources();

McpResult connect_mcp_source(const McpSource& source, std::string_view method, const json::Value& params);
std::optional<std::string> refresh_connector_sign_in(std::string_view id);

// The library's MCP servers of a folder (project and team files) with the library's on/off
// decision for each, in the library's order.
struct LibraryServer {
  McpServerEntry entry;
  bool enabled = true;
};
std::vector<LibraryServer> library_servers_for(const std::optional<std::filesystem::path>& folder, bool force);

}  // namespace drav::agent::mcp
