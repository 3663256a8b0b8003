/*
 * Sends the Telegram link, consent and unlink requests and renders a received code as a chat link
 * and a countdown line. Each call goes through telegram_post, words a missing answer as status 0
 * and a status outside 2xx by its number, and looks at a body only after that. Link and countdown
 * both take the bot's name from telegram_bot_handle, so they name the same chat.
 * start_telegram_link leaves issued_at at the clock's epoch; it must be set before the countdown
 * can give a meaningful time.
 */
#include "agent/relay_client/account/telegram_calls.h"

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"

namespace drav::relay {
namespace {

// Expects the handle without "@" and outer spaces, as read_telegram_link_code stores it; either
// would fail the character check.
bool valid_handle(std::string_view h) {
  if (h.size() < 5 || h.size() > 32) return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// POST without a body sends no content type.
core::HttpResult telegram_post(std::string_view path, std::string body) {
  core::HttpRequest r;
  r.method = "POST";
  r.url = relay_base_url() + std::string(path);
  if (!body.empty()) {
    r.headers.emplace_back("content-type", "application/json");
    r.body = std::move(body);
  }
  r.total_timeout = kTelegramCallTimeout;
  return send_relay_request(add_relay_auth(std::move(r)));
}

}  // namespace

Result<TelegramLinkCode> read_telegram_link_code(std::string_view body) {
  auto v = json::parse_value(body);
  const bool object = v && v->is_object();
  TelegramLinkCode c;
  if (object)
    if (auto it = v->find("code"); it != v->end() && it->is_string()) c.code = it->get<std::string>();
  // An unreadable body, a value that is no object and a missing code all arrive here as an empty
  // string. Past this line `v` is known to hold an object, which the lookups below rely on.
  if (c.code.empty()) return fail("The relay sent no code.");
  // Signed and unsigned integers are both accepted as long as they are not negative; a negative,
  // fractional or non-numeric value keeps the default of 600.
  if (auto it = v->find("expires_in"); it != v->end() && it->is_number_unsigned()) c.expires_in = it->get<std::uint64_t>();
  else if (it != v->end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
    c.expires_in = std::uint64_t(it->get<std::int64_t>());
  if (auto it = v->find("bot_username"); it != v->end() && it->is_string()) {
    std::string_view h = core::trim(it->get_ref<const std::string&>());
    while (!h.empty() && h.front() == '@') h.remove_prefix(1);
    // The second trim removes spaces that followed the "@": " @ SomeBot " becomes "@ SomeBot",
    // then " SomeBot", then "SomeBot".
    h = core::trim(h);
    if (!h.empty()) c.bot_username = std::string(h);
  }
  return c;
}

// The view may point into `code`, so it must not be used after `code` is changed or destroyed.
std::string_view telegram_bot_handle(const TelegramLinkCode& code) {
  if (code.bot_username && valid_handle(*code.bot_username)) return *code.bot_username;
  return kTelegramBotHandle;
}

std::string telegram_chat_link(const TelegramLinkCode& code) {
  return std::string(kTelegramChatAddress) + std::string(telegram_bot_handle(code)) + "?start=" +
         core::percent_encode(code.code);
}

bool telegram_code_countdown(const TelegramLinkCode& code, std::chrono::steady_clock::time_point now,
                             std::string& out) {
  out.clear();
  // A `now` before issued_at counts as 0 seconds, which also keeps the unsigned conversion below
  // from wrapping. Part seconds are cut off.
  const auto since = now > code.issued_at ? std::chrono::duration_cast<std::chrono::seconds>(now - code.issued_at).count()
                                          : 0;
  if (std::uint64_t(since) >= code.expires_in) return false;
  // The check above makes this at least 1, so the subtraction cannot wrap. With expires_in 600 and
  // 535 seconds gone, 65 remain and print as "1m 05s".
  const std::uint64_t remaining = code.expires_in - std::uint64_t(since);
  fmt::format_to(std::back_inserter(out), "Send this to @{} \u2014 it expires in {}m {:02}s.", telegram_bot_handle(code),
                 remaining / 60, remaining % 60);
  return true;
}

// Some texts belong to one call only: 429 has its own words for LinkStart, while for Unlink it
// falls through to "The relay refused (429).".
std::string telegram_failure_text(TelegramCall call, long status) {
  using C = TelegramCall;
  if (status == 0) return "Drav could not reach the relay.";
  if (status == 503) return "Telegram approvals are not enabled on this relay.";
  if (status == 401) return call == C::LinkStart || call == C::Check ? "Sign in to link Telegram." : "Sign in first.";
  if (status == 409 && call == C::Consent) return "Link a Telegram chat before accepting its terms.";
  if (status == 429 && call == C::LinkStart) return "Too many link codes just now \u2014 wait a minute and try again.";
  return fmt::format("The relay refused ({}).", status);
}

Result<TelegramLinkCode> start_telegram_link() {
  auto r = telegram_post("/v1/tg/link/start", {});
  if (!r) return fail(telegram_failure_text(TelegramCall::LinkStart, 0));
  if (r->status < 200 || r->status > 299) return fail(telegram_failure_text(TelegramCall::LinkStart, r->status));
  return read_telegram_link_code(r->body);
}

drav::Status accept_telegram_terms() {
  auto r = telegram_post("/v1/tg/consent", json::write_value_text(json::Value{{"version", kTelegramTermsVersion}}));
  if (!r) return fail(telegram_failure_text(TelegramCall::Consent, 0));
  // The status alone decides; the body of a 2xx answer is not read.
  if (r->status < 200 || r->status > 299) return fail(telegram_failure_text(TelegramCall::Consent, r->status));
  return {};
}

Result<bool> unlink_telegram() {
  auto r = telegram_post("/v1/tg/unlink", {});
  if (!r) return fail(telegram_failure_text(TelegramCall::Unlink, 0));
  if (r->status < 200 || r->status > 299) return fail(telegram_failure_text(TelegramCall::Unlink, r->status));
  auto v = json::parse_value(r->body);
  // The relay has already answered 2xx here, so an unreadable body counts as the value false and
  // not as a failure.
  if (!v || !v->is_object()) return false;
  const auto it = v->find("unlinked");
  return it != v->end() && it->is_boolean() && it->get<bool>();
}

}  // namespace drav::relay
