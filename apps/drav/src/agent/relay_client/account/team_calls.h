#pragma once
// The Business team on the relay: the record of GET /v1/team, the one request function of every
// team call, the texts of refused team requests and the join token of a pasted invite link.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"
#include "drav/core/result.h"

namespace drav::relay {

struct TeamPrice {
  std::int64_t usd_per_seat_month = 0, credits_per_seat_month = 0;
  bool operator==(const TeamPrice&) const = default;
};
struct TeamOffer {
  std::int64_t min_seats = 2, max_seats = 500;
  TeamPrice monthly, yearly;
  bool operator==(const TeamOffer&) const = default;
};
struct TeamMember {
  std::string email;
  bool is_admin = false;
  bool operator==(const TeamMember&) const = default;
};
struct TeamPool {
  std::int64_t credits_remaining = 0, credits_allotment = 0, credits_reset_at = 0, personal_remaining = 0;
  bool operator==(const TeamPool&) const = default;
};
struct TeamDetails {
  std::string name;
  bool is_admin = false;
  std::string admin, status, period;
  std::int64_t seats = 0, seats_used = 0;
  std::vector<TeamMember> members;
  bool invite_active = false;
  std::int64_t invite_expires_at = 0;
  std::optional<TeamPool> pool;
  bool operator==(const TeamDetails&) const = default;
};
struct TeamInfo {
  bool enabled = false;
  std::optional<TeamOffer> offer;
  std::optional<TeamDetails> team;
  bool operator==(const TeamInfo&) const = default;
};

// Reads the record by its rules: nothing but "enabled" when teams are not on.
TeamInfo read_team_info(const json::Value& body);
std::vector<TeamMember> read_team_members(const json::Value& members);

struct TeamAnswer {
  std::uint16_t status = 0;
  std::string body;  // the answer's text; text that is not JSON reads as null
};

inline constexpr std::string_view kTeamUnreachable =
    "\u26a0 Drav can't reach its server right now. Check your connection and try again.";
inline constexpr std::string_view kTeamNoAnswer = "\u26a0 Drav couldn't reach its server. Try again in a minute.";
inline constexpr std::string_view kTeamNoPaymentLink = "\u26a0 The server sent no payment link. Try again.";

// "DELETE", "GET", else POST; `body_json` is compact JSON text, or none for no body. 20 s.
Result<TeamAnswer> team_api_call(std::string_view method, std::string_view path,
                                 std::optional<std::string> body_json);
// The text of a refused team request (an answer outside 2xx).
std::string team_error_text(std::uint16_t status, const json::Value& body);
std::string team_error_text(std::uint16_t status, std::string_view body);

// Every join token starts with these four characters, which the relay's tokens fix; a build
// for another relay may set its own.
#ifndef DRAV_TEAM_JOIN_TOKEN_PREFIX
#define DRAV_TEAM_JOIN_TOKEN_PREFIX "dtj_"
#endif
inline constexpr std::string_view kTeamJoinTokenPrefix = DRAV_TEAM_JOIN_TOKEN_PREFIX;
static_assert(kTeamJoinTokenPrefix.size() == 4);
std::optional<std::string> team_join_token(std::string_view pasted);

// A link the relay hands out for the browser: https with a host, no spaces, no control bytes.
bool is_checkout_url(std::string_view url);

// The answer's "message" when it is a string of at least one character.
std::optional<std::string> answer_message(std::string_view body);

}  // namespace drav::relay
