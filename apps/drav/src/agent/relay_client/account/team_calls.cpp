/*
 * Reads the relay's team record into plain structs, sends team requests, and checks or words what
 * comes back. The readers are lenient: an object that is missing or of another type leaves an
 * empty optional or default values and does not fail the whole record. team_api_call fails only
 * when the relay gives no answer; a refusal such as 404 is returned as a TeamAnswer, whose status
 * and body the caller can pass to team_error_text.
 */
#include "agent/relay_client/account/team_calls.h"

#include <fmt/format.h>

#include <chrono>

#include "agent/relay_client/account/json_fields.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"

namespace drav::relay {
namespace {

constexpr std::chrono::seconds kTeamCallTimeout{20};

// The comparison is exact: "Admin", a missing role and a role that is not a string all read as not
// admin.
bool is_admin_role(const json::Value& v) {
  const auto it = v.find("role");
  return it != v.end() && it->is_string() && it->get_ref<const std::string&>() == "admin";
}
// The result points into `v`, so it is valid only while `v` lives unchanged. Null stands for a
// missing key as well as for a value that is not an object.
const json::Value* object_at(const json::Value& v, const char* key) {
  const auto it = v.find(key);
  return it != v.end() && it->is_object() ? &*it : nullptr;
}

// Without an object under `key` the price stays all zeros, which the result cannot tell from a
// price the relay sent as zeros.
TeamPrice read_price(const json::Value& offer, const char* key) {
  TeamPrice p;
  if (const json::Value* o = object_at(offer, key)) {
    p.usd_per_seat_month = json_i64(*o, "usd_per_seat_month", 0);
    p.credits_per_seat_month = json_i64(*o, "credits_per_seat_month", 0);
  }
  return p;
}

// Explicit ASCII ranges keep the result independent of the locale; a byte of a multi-byte UTF-8
// character is no token character and so ends a token.
bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::vector<TeamMember> read_team_members(const json::Value& members) {
  std::vector<TeamMember> out;
  if (!members.is_array()) return out;
  out.reserve(members.size());
  for (const auto& m : members) {
    // The member is added before its type is checked, so the result has as many entries as the
    // array: an object followed by the number 5 gives two members, the second with an empty email
    // and no admin role.
    TeamMember& member = out.emplace_back();
    if (!m.is_object()) continue;
    member.email = json_text(m, "email");
    member.is_admin = is_admin_role(m);
  }
  return out;
}

TeamInfo read_team_info(const json::Value& body) {
  TeamInfo info;
  if (!body.is_object()) return info;
  info.enabled = json_flag(body, "enabled");
  if (!info.enabled) return info;
  if (const json::Value* o = object_at(body, "offer")) {
    TeamOffer& offer = info.offer.emplace();
    // The fallbacks 2 and 500 repeat the member defaults of TeamOffer; change both places
    // together.
    offer.min_seats = json_i64(*o, "min_seats", 2);
    offer.max_seats = json_i64(*o, "max_seats", 500);
    offer.monthly = read_price(*o, "monthly");
    offer.yearly = read_price(*o, "yearly");
  }
  if (const json::Value* t = object_at(body, "team")) {
    TeamDetails& team = info.team.emplace();
    team.name = json_text(*t, "name");
    team.is_admin = is_admin_role(*t);
    team.admin = json_text(*t, "admin");
    team.status = json_text(*t, "status");
    team.period = json_text(*t, "period");
    team.seats = json_i64(*t, "seats", 0);
    team.seats_used = json_i64(*t, "seats_used", 0);
    // A "members" value that is not an array gives an empty list, just as a missing one does.
    if (const auto m = t->find("members"); m != t->end()) team.members = read_team_members(*m);
    team.invite_active = json_flag(*t, "invite_active");
    team.invite_expires_at = json_i64(*t, "invite_expires_at", 0);
    // Without a "pool" object the optional stays empty, which keeps "no pool" distinct from a pool
    // with no credits left.
    if (const json::Value* p = object_at(*t, "pool")) {
      TeamPool& pool = team.pool.emplace();
      pool.credits_remaining = json_i64(*p, "credits_remaining", 0);
      pool.credits_allotment = json_i64(*p, "credits_allotment", 0);
      pool.credits_reset_at = json_i64(*p, "credits_reset_at", 0);
      pool.personal_remaining = json_i64(*p, "personal_remaining", 0);
    }
  }
  return info;
}

Result<TeamAnswer> team_api_call(std::string_view method, std::string_view path,
                                 std::optional<std::string> body_json) {
  // Probing first separates the two failures: kTeamUnreachable means that no request was sent,
  // kTeamNoAnswer that one was sent and nothing came back.
  if (!probe_local_relay()) return fail(std::string(kTeamUnreachable));
  core::HttpRequest request;
  // The match is case-sensitive, and whatever is neither "DELETE" nor "GET" goes out as POST.
  request.method = method == "DELETE" ? "DELETE" : method == "GET" ? "GET" : "POST";
  request.url = relay_base_url() + std::string(path);
  request.total_timeout = kTeamCallTimeout;
  if (body_json) {
    request.headers.emplace_back("content-type", "application/json");
    request.body = std::move(*body_json);
  }
  auto answer = send_relay_request(add_relay_auth(std::move(request)));
  if (!answer) return fail(std::string(kTeamNoAnswer));
  return TeamAnswer{std::uint16_t(answer->status), std::move(answer->body)};
}

std::string team_error_text(std::uint16_t status, const json::Value& body) {
  if (body.is_object())
    if (const auto m = body.find("message"); m != body.end() && m->is_string()) {
      const std::string& message = m->get_ref<const std::string&>();
      // Trimming only decides whether the message is blank; the shown text keeps its own spaces. A
      // message that is not blank wins over the status texts below, even for 401 and 404.
      if (!core::trim(message).empty()) return "\u26a0 " + message;
    }
  if (status == 401) return "\u26a0 Sign in again (Settings \u2192 Account), then try once more.";
  if (status == 404) return "\u26a0 Drav's server doesn't have teams yet.";
  return fmt::format("\u26a0 That didn't work (the server answered {}). Try again in a minute.", status);
}

std::string team_error_text(std::uint16_t status, std::string_view body) {
  auto v = json::parse_value(body);
  // A body that does not parse becomes a null value, which is no object, so the text is then
  // chosen by the status alone.
  return team_error_text(status, v ? *v : json::Value());
}

std::optional<std::string> team_join_token(std::string_view pasted) {
  const std::string_view t = core::trim(pasted);
  const std::size_t at = t.find(kTeamJoinTokenPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t end = at;
  while (end < t.size() && token_char(t[end])) ++end;
  // The length includes the prefix, so with a four-character prefix at least 17 more characters
  // are needed. In "join/dtj_abc?x=1" the scan starts at 5 and stops at the "?" at 12; 7
  // characters are too few and give nullopt.
  if (end - at <= 20) return std::nullopt;
  return std::string(t.substr(at, end - at));
}

bool is_checkout_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (char(std::tolower(static_cast<unsigned char>(url[i]))) != scheme[i]) return false;
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  // The host runs to the first "/", "?" or "#" and must hold more than a port or credentials.
  const std::string_view rest = url.substr(scheme.size());
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // Whatever precedes the last "@" is dropped before the host is judged: "user@:443" leaves
  // ":443", which has a port but no host and is refused.
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  return !host.empty() && host.front() != ':';
}

std::optional<std::string> answer_message(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return std::nullopt;
  const auto m = v->find("message");
  // Only a truly empty string is refused here; a message of spaces is returned as it is, whereas
  // team_error_text passes over it.
  if (m == v->end() || !m->is_string() || m->get_ref<const std::string&>().empty()) return std::nullopt;
  return m->get<std::string>();
}

}  // namespace drav::relay
