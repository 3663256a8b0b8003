#pragma once
// API runs on the relay: the runs that headless callers (the pull-request review, the MCP task
// server) open with a Drav API key, and the site address that their refusals point to.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace drav::relay {

// The web site's address when DRAV_SITE_URL is not an http(s) address.
inline constexpr std::string_view kDefaultSiteUrl = "https://drav.dev";
// How long opening a run may take, the whole exchange.
inline constexpr std::chrono::seconds kApiRunTimeout{30};
// What every Drav API key begins with.
inline constexpr std::string_view kApiKeyPrefix = "drav_sk_";

// DRAV_SITE_URL trimmed of white space and trailing slashes when it is http or https.
std::string site_url();

struct ApiRun {
  std::string run_id;
  std::string token;
  std::uint64_t expires_at = 0;  // seconds since 1970; 0 when the relay gave none
};

struct ApiRunError {
  std::string code;
  std::string message;
  std::optional<std::string> link;
};

// {"idempotency_key":...,"surface":...}
std::string api_run_request_body(std::string_view surface, std::string_view idempotency_key);
// POST /v1/api/runs with the API key, `timeout` for the whole exchange; only 200 and 201 open a run.
std::expected<ApiRun, ApiRunError> open_api_run(std::string_view api_key, const std::string& body,
                                                std::chrono::seconds timeout = kApiRunTimeout);
std::expected<ApiRun, ApiRunError> open_review_run(std::string_view surface, std::string_view api_key,
                                                   std::string_view run_key,
                                                   std::chrono::seconds timeout = kApiRunTimeout);
// POST /v1/api/runs/<run_id>/end {"ending"} with the run's token; true when the relay recorded it.
bool close_api_run(std::string_view token, std::string_view run_id, std::string_view ending);

}  // namespace drav::relay
