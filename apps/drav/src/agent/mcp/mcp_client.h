#pragma once
// What the agent's tools use of the MCP client: finding a source, listing tools and resources,
// calling a tool. Every failure comes back as a text beginning "<mcp:" or "<no MCP".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::mcp {

struct McpSource {
  std::string name;          // the name the model uses
  std::string display_name;  // shown to the person
  bool connector = false;    // reached through the relay's gateway
};

struct SavedAudio {
  std::string path;
  std::uint64_t bytes = 0;
  float seconds_est = 0;
};

struct McpCallAnswer {
  std::string text;
  std::optional<SavedAudio> audio;
  bool is_error = false;  // the server marked the result isError
};

class McpClient {
 public:
  virtual ~McpClient() = default;
  // The usable source whose name or display name matches, trimmed and lower-cased.
  virtual std::optional<McpSource> find_mcp_source(std::string_view name) = 0;
  virtual std::string mcp_source_not_found_note(std::string_view name) = 0;
  // With an empty name, the sources and their state words.
  virtual std::string mcp_list_tools(std::string_view server) = 0;
  // An empty address lists the resources.
  virtual std::string mcp_resources(std::string_view server, std::string_view uri) = 0;
  // `arguments_json` is the tool's arguments as JSON text ("null" when absent).
  virtual McpCallAnswer mcp_call_tool(std::string_view server, std::string_view tool, std::string_view arguments_json,
                                      const std::filesystem::path& cwd) = 0;
};

// One local server of the user's list.
struct StdioServer {
  std::string name;
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::string url;  // a remote server: listed, not reached here
  bool enabled = true;
};

// The user's servers: `mcp.json` in the configuration folder ("mcpServers", then "servers"),
// with the Library's on/off choices.
std::vector<StdioServer> configured_mcp_servers();
// Entries of an `mcp.json` text; an unreadable text gives none.
std::vector<StdioServer> parse_mcp_servers_map(std::string_view text);

// Starts the server afresh for every operation, speaks JSON-RPC over its standard streams and
// stops it after the one answer.
class StdioMcpClient : public McpClient {
 public:
  // With no list given, the user's list is read afresh on every call.
  StdioMcpClient() = default;
  explicit StdioMcpClient(std::vector<StdioServer> servers) : fixed_(std::move(servers)) {}
  std::optional<McpSource> find_mcp_source(std::string_view name) override;
  std::string mcp_source_not_found_note(std::string_view name) override;
  std::string mcp_list_tools(std::string_view server) override;
  std::string mcp_resources(std::string_view server, std::string_view uri) override;
  McpCallAnswer mcp_call_tool(std::string_view server, std::string_view tool, std::string_view arguments_json,
                              const std::filesystem::path& cwd) override;

  std::uint64_t reply_timeout_ms = 60'000;

 private:
  std::vector<StdioServer> servers() const;
  std::optional<std::vector<StdioServer>> fixed_;
};

// The client the tools use; the process's stdio client unless a test installed another.
std::shared_ptr<McpClient> mcp_client();
void set_mcp_client(std::shared_ptr<McpClient> client);

}  // namespace drav::mcp
