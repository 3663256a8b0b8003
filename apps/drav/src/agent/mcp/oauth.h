#pragma once
// Signing in to a connector's authorization server: endpoint discovery, the browser's PKCE
// round trip to a loopback listener, and storing the tokens.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "agent/mcp/connector_catalogue.h"
#include "drav/core/result.h"

namespace drav::agent::mcp {

struct OAuthEndpoints {
  std::string authorization_endpoint;
  std::string token_endpoint;
};

Result<OAuthEndpoints> discover_oauth_endpoints(const ConnectorEntry& entry);

struct SignInOptions {
  std::chrono::milliseconds deadline{300'000};
  std::chrono::milliseconds poll{150};
  // Opens the authorization address; empty: the desktop's opener. Its error text on failure.
  std::function<std::optional<std::string>(const std::string&)> open;
};

// Where the tokens went (2 credential store, 3 keys.json), or the failure sentence.
Result<int> oauth_sign_in(const ConnectorEntry& entry, const std::atomic<bool>& cancel,
                          const SignInOptions& options = {});

// Letters, digits and "-._~" stay; every other byte is "%XX".
std::string oauth_percent_encode(std::string_view text);
std::string base64url(std::string_view bytes);

// The value after resource_metadata= in a www-authenticate header, when one fits.
std::optional<std::string> resource_metadata_of(std::string_view header);

}  // namespace drav::agent::mcp
