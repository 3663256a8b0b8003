#pragma once
// The relay's Telegram link requests of the Account page: a one-time link code, the terms
// acceptance and the unlink, each with its own failure texts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::relay {

inline constexpr std::chrono::milliseconds kTelegramCallTimeout{6000};
// The terms version this build accepts.
inline constexpr std::uint32_t kTelegramTermsVersion = 2;
// The relay's own bot, used when the relay names none that reads as a Telegram handle, and
// Telegram's public chat address.
inline constexpr std::string_view kTelegramBotHandle = "DravApprovalsBot";
inline constexpr std::string_view kTelegramChatAddress = "https://t.me/";

struct TelegramLinkCode {
  std::string code;  // never empty
  std::optional<std::string> bot_username;
  std::uint64_t expires_in = 600;
  std::chrono::steady_clock::time_point issued_at{};
};

// A 2xx answer to POST /v1/tg/link/start: "The relay sent no code." without a non-empty "code".
Result<TelegramLinkCode> read_telegram_link_code(std::string_view body);
// The handle shown and linked to: the relay's when it is 5 to 32 of A-Z a-z 0-9 _, else the
// built-in one.
std::string_view telegram_bot_handle(const TelegramLinkCode& code);
// The bot's chat with the code as its start parameter, percent-encoded.
std::string telegram_chat_link(const TelegramLinkCode& code);
// "Send this to @bot — it expires in 1m 05s." into `out` (its storage reused, so the page's
// frames allocate nothing); false, `out` empty, once the code expired at `now`.
bool telegram_code_countdown(const TelegramLinkCode& code, std::chrono::steady_clock::time_point now,
                             std::string& out);

enum class TelegramCall : std::uint8_t { LinkStart, Check, Consent, Unlink };
// The failure text of an answer with that status (0: no answer).
std::string telegram_failure_text(TelegramCall call, long status);

// Blocking; workers only. The issued_at of a code is set by the page that receives it.
Result<TelegramLinkCode> start_telegram_link();
drav::Status accept_telegram_terms();
// The answer's "unlinked" (false unless the JSON value true).
Result<bool> unlink_telegram();

}  // namespace drav::relay
