#pragma once
// A connector's stored sign-in ("connector:{id}" in the key store) and the token requests of
// its authorization server. Failure texts are plain sentences for the connectors page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/json/free_value.h"
#include "drav/core/result.h"

namespace drav::core {
class HttpClient;
}

namespace drav::agent::mcp {

struct ConnectorToken {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::uint64_t expires_at = 0;
  bool needs_reconnect = false;
  ~ConnectorToken();
  ConnectorToken() = default;
  ConnectorToken(const ConnectorToken&) = default;
  ConnectorToken(ConnectorToken&&) = default;
  ConnectorToken& operator=(const ConnectorToken&) = default;
  ConnectorToken& operator=(ConnectorToken&&) = default;
};

using TokenResult = Result<ConnectorToken>;

// The record's stored text: access_token, expires_at, needs_reconnect, refresh_token.
std::string connector_token_text(const ConnectorToken& t);
std::optional<ConnectorToken> parse_connector_token(std::string_view text);
std::optional<ConnectorToken> load_connector_token(std::string_view id);
// 0 not stored, 2 credential store, 3 keys.json.
int save_oauth_tokens(std::string_view id, const ConnectorToken& t);
void mark_connector_needs_reconnect(std::string_view id);

// New for each use: 15 s per request, no redirects.
core::HttpClient oauth_http_client();
Result<json::FreeValue> fetch_oauth_metadata(const core::HttpClient& client, const std::string& url);
TokenResult parse_token_response(const json::Value& v, std::uint64_t now);
TokenResult oauth_token_request(const std::string& token_url,
                                const std::vector<std::pair<std::string, std::string>>& form);
TokenResult oauth_exchange_code(const std::string& token_url, const std::string& client_id, const std::string& code,
                                const std::string& redirect, const std::string& verifier, const std::string& resource);
TokenResult oauth_refresh_tokens(const std::string& token_url, const std::string& client_id,
                                 const ConnectorToken& current, const std::string& resource);

// Fills the connector registry's slots with the key store and the MCP client; done once when
// the program loads, again harmlessly.
void install_connector_hooks();

}  // namespace drav::agent::mcp
