// The Telegram link code answer, the bot link, the countdown and the failure texts per request.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "agent/relay_client/account/telegram_calls.h"

namespace drav::relay {
namespace {

// Missing, negative and fractional lifetimes fall back to 600 seconds, while 0 is a valid value
// and stays 0. The bot name is trimmed and loses its leading @ signs, so "  @@drav_bot  " becomes
// "drav_bot" and a lone "@" counts as no name. "x y" passes here because the handle's form is
// judged later, by telegram_bot_handle.
TEST(TelegramApprovals, ALinkCodeAnswerReadsLeniently) {
  struct Case {
    const char* body;
    std::uint64_t expires_in;
    std::optional<std::string> bot;
  };
  const Case cases[] = {
      {R"({"code":"K7"})", 600, std::nullopt},
      {R"({"code":"K7","expires_in":65,"bot_username":"  @@drav_bot  "})", 65, "drav_bot"},
      {R"({"code":"K7","expires_in":-5,"bot_username":"@"})", 600, std::nullopt},
      {R"({"code":"K7","expires_in":12.5,"bot_username":7})", 600, std::nullopt},
      {R"({"code":"K7","expires_in":0,"bot_username":"x y"})", 0, "x y"},
  };
  for (const Case& c : cases) {
    auto got = read_telegram_link_code(c.body);
    ASSERT_TRUE(got) << c.body;
    EXPECT_EQ(got->code, "K7");
    EXPECT_EQ(got->expires_in, c.expires_in) << c.body;
    EXPECT_EQ(got->bot_username, c.bot) << c.body;
  }
  // The code has to be a non-empty string. A wrong type, a missing field, a body that is not JSON
  // and a top-level array end in the same message.
  for (const char* body : {R"({"code":""})", R"({"code":5})", R"({})", "not json", "[]"})
    EXPECT_EQ(read_telegram_link_code(body).error().message, "The relay sent no code.") << body;
}

TEST(TelegramApprovals, TheBotLinkCarriesTheEncodedCodeAndOnlyAValidHandle) {
  TelegramLinkCode c;
  c.code = "a b&c";
  EXPECT_EQ(telegram_chat_link(c), std::string(kTelegramChatAddress) + std::string(kTelegramBotHandle) +
                                       "?start=a%20b%26c");
  // A handle that fails the check is replaced by the built-in one rather than reported. The rows
  // cover a space, four characters, path characters, 34 characters and a non-ASCII letter.
  for (const char* bad : {"x y", "abcd", "bot/../x", "a_very_long_handle_of_thirty_three", "b\u00f6tname"}) {
    c.bot_username = bad;
    EXPECT_EQ(telegram_bot_handle(c), kTelegramBotHandle) << bad;
  }
  c.bot_username = "Drav_Relay_Bot";
  EXPECT_EQ(telegram_chat_link(c), std::string(kTelegramChatAddress) + "Drav_Relay_Bot?start=a%20b%26c");
}

TEST(TelegramApprovals, TheCountdownRunsToTheExpiry) {
  TelegramLinkCode c;
  c.code = "K7";
  c.expires_in = 65;
  c.bot_username = "drav_bot";
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  c.issued_at = t0;
  using std::chrono::milliseconds;
  const auto countdown = [&](std::chrono::steady_clock::time_point now) -> std::optional<std::string> {
    // The buffer starts filled, so the check below also proves that an expired code clears it
    // instead of leaving old text on screen.
    std::string out = "left over";
    const bool running = telegram_code_countdown(c, now, out);
    EXPECT_EQ(running, !out.empty());
    if (!running) return std::nullopt;
    return out;
  };
  EXPECT_EQ(countdown(t0), "Send this to @drav_bot \u2014 it expires in 1m 05s.");
  EXPECT_EQ(countdown(t0 + milliseconds(999)), "Send this to @drav_bot \u2014 it expires in 1m 05s.");
  // Elapsed time is cut to whole seconds: 64,999 ms counts as 64, which leaves 1 of 65. One
  // millisecond later nothing is left and the countdown reports that it has ended.
  EXPECT_EQ(countdown(t0 + milliseconds(64999)), "Send this to @drav_bot \u2014 it expires in 0m 01s.");
  EXPECT_EQ(countdown(t0 + milliseconds(65000)), std::nullopt);
  // A clock behind the issue time counts as no time passed.
  EXPECT_EQ(countdown(t0 - milliseconds(5000)), "Send this to @drav_bot \u2014 it expires in 1m 05s.");
  c.expires_in = 600;
  c.bot_username.reset();
  EXPECT_EQ(countdown(t0),
            "Send this to @" + std::string(kTelegramBotHandle) + " \u2014 it expires in 10m 00s.");
}

TEST(TelegramApprovals, FailureTextsByRequestAndStatus) {
  using C = TelegramCall;
  struct Case {
    C call;
    long status;
    const char* text;
  };
  // Status 0 means that no answer came. The same status can read differently by request: 409 has
  // its own text for Consent and 429 for LinkStart, while the other requests shown with them get
  // the general refusal with the number.
  const Case cases[] = {
      {C::LinkStart, 0, "Drav could not reach the relay."},
      {C::Unlink, 0, "Drav could not reach the relay."},
      {C::LinkStart, 401, "Sign in to link Telegram."},
      {C::Check, 401, "Sign in to link Telegram."},
      {C::Consent, 401, "Sign in first."},
      {C::Unlink, 401, "Sign in first."},
      {C::LinkStart, 409, "The relay refused (409)."},
      {C::Consent, 409, "Link a Telegram chat before accepting its terms."},
      {C::LinkStart, 429, "Too many link codes just now \u2014 wait a minute and try again."},
      {C::Unlink, 429, "The relay refused (429)."},
      {C::Check, 503, "Telegram approvals are not enabled on this relay."},
      {C::Consent, 503, "Telegram approvals are not enabled on this relay."},
      {C::Unlink, 500, "The relay refused (500)."},
  };
  for (const Case& c : cases) EXPECT_EQ(telegram_failure_text(c.call, c.status), c.text) << c.status;
}

}  // namespace
}  // namespace drav::relay
