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

#include "drav/core/json/value_fwd.h"

namespace drav::mcp {

struct McpSource {
  std::string name;          // the name the model uses
  std::string display_name;  // shown to the person
  bool connector = false;    // reached through the relay's gateway
  std::string host;          // where a server at an address sends the request; empty for a program here
};

struct SavedAudio {
  std::string path;
  std::uint64_t bytes = 0;
  float seconds_est = 0;
  std::string display_path;  // relative to the working folder when inside it
  std::string mime_type;
};

struct McpCallAnswer {
  std::string text;
  std::optional<SavedAudio> audio;
  bool is_error = false;  // the request failed or the server marked the result isError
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

// The agent's MCP tools over the user's sources (custom servers, library servers, connectors),
// each request a one-shot session.
class SourcesMcpClient : public McpClient {
 public:
  std::optional<McpSource> find_mcp_source(std::string_view name) override;
  std::string mcp_source_not_found_note(std::string_view name) override;
  std::string mcp_list_tools(std::string_view server) override;
  std::string mcp_resources(std::string_view server, std::string_view uri) override;
  McpCallAnswer mcp_call_tool(std::string_view server, std::string_view tool, std::string_view arguments_json,
                              const std::filesystem::path& cwd) override;
};

// Texts for the model stop at 24,000 characters, then "\n…[truncated]".
inline constexpr std::size_t kMcpTextBudget = 24000;
std::string cap_mcp_text(std::string text);
// Lower-case letters and digits, other runs one "-", at most `max_bytes`.
std::string file_slug(std::string_view text, std::size_t max_bytes);
// The answer to a tools/list result: the heading and the tools, shortened by whole tools to the
// budget; `ok` when the result held a non-empty tools array.
std::string tools_listing_text(const std::string& label, const std::string& given, const json::Value& result, bool& ok);
// "needs_reconnect", "turned_off", "unknown_source" or "failed", from a failure text.
std::string mcp_outcome_word(std::string_view text);

// The client the tools use; the process's stdio client unless a test installed another.
std::shared_ptr<McpClient> mcp_client();
void set_mcp_client(std::shared_ptr<McpClient> client);

}  // namespace drav::mcp
