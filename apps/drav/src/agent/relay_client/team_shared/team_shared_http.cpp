#include "agent/relay_client/team_shared/team_shared_http.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/unicode.h"

namespace drav::relay {
namespace {

std::mutex g_limits_lock;
TeamRequestLimits g_limits;

}  // namespace

std::optional<std::string_view> TeamAnswer::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (core::ascii_lower(k) == core::ascii_lower(name)) return std::string_view(v);
  return std::nullopt;
}

std::expected<TeamAnswer, core::HttpError> team_relay_request(std::string method, std::string url,
                                                              core::HttpHeaders headers, std::string body,
                                                              std::chrono::milliseconds limit,
                                                              std::optional<std::size_t> cap) {
  core::HttpRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.headers = std::move(headers);
  if (!body.empty()) req.headers.emplace_back("content-type", "application/json");
  req.body = std::move(body);
  req.total_timeout = limit;
  req.max_body_bytes = std::numeric_limits<std::size_t>::max();
  TeamAnswer answer;
  // Past the cap only the count goes on, so the length can be told without holding the body.
  req.on_body = [&answer, cap](std::string_view piece) {
    answer.total += piece.size();
    const std::size_t room = !cap ? piece.size() : *cap > answer.body.size() ? *cap - answer.body.size() : 0;
    answer.body.append(piece.substr(0, std::min(room, piece.size())));
    return true;
  };
  auto sent = send_relay_request(add_relay_auth(std::move(req)));
  if (!sent) return std::unexpected(std::move(sent.error()));
  answer.status = sent->status;
  answer.headers = std::move(sent->headers);
  return answer;
}

void set_team_request_limits(TeamRequestLimits limits) {
  std::lock_guard lock(g_limits_lock);
  g_limits = limits;
}

TeamRequestLimits team_request_limits() {
  std::lock_guard lock(g_limits_lock);
  return g_limits;
}

}  // namespace drav::relay
