#pragma once
// The agent's own HTTP request: one shared client, redirects reported rather than followed
// (a redirect could carry the request past the approval its first address got), and the
// response cut to a short text for the model.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace drav::core {
class HttpClient;
}

namespace drav::relay {

inline constexpr std::size_t kHttpBodyChars = 24'000;

const core::HttpClient& http_tool_client();
std::string http_request_tool(const std::string& url, const std::string& method, const nlohmann::ordered_json& headers,
                              const std::optional<std::string>& body, std::uint64_t timeout_ms);

}  // namespace drav::relay
