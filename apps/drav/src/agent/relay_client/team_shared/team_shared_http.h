#pragma once
// The one request shape of the team-shared calls: sent once on the shared relay client with
// the bearer header and a limit for the whole exchange, the body stored up to a cap.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/http_client.h"

namespace drav::relay {

struct TeamAnswer {
  long status = 0;
  core::HttpHeaders headers;
  std::string body;       // at most the cap
  std::size_t total = 0;  // every byte of the body, stored or not
  std::optional<std::string_view> header(std::string_view name) const;
};

// No answer (connection failure, time-out) is the transport error.
std::expected<TeamAnswer, core::HttpError> team_relay_request(std::string method, std::string url,
                                                              core::HttpHeaders headers, std::string body,
                                                              std::chrono::milliseconds limit,
                                                              std::optional<std::size_t> cap);

TeamRequestLimits team_request_limits();

}  // namespace drav::relay
