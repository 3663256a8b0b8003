#pragma once
// The Billing and Usage page: balance cards, the month line, the add-on credits section, the
// thirty-day usage summary and chart, and its Usage history tab; the texts they show.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/relay_client/account/usage_days.h"
#include "app/settings_view/settings_view.h"

namespace drav::agent {
struct ConversationListEntry;
}

namespace drav::app {

struct App;
struct FrameEnv;

// The texts of one balance card.
struct BalanceTexts {
  std::string value, note, corner;
};
BalanceTexts base_credits_texts(const AccountInfo& a);
BalanceTexts personal_credits_texts(const AccountInfo& a);
// "Used … of … base credits this month · … agent requests in the last 30 days (…)"; may be empty.
std::string billing_month_line(const AccountInfo& a, std::optional<relay::UsageTotals> totals, bool has_provider_keys);

// The By day chart's texts.
std::string usage_date_label(std::string_view date);
std::string daily_usage_value(const relay::UsageDay& day, bool credits_charted);
std::string daily_usage_note(const relay::UsageDay& day);

// The custom amount of the credits section.
namespace amount_check {
struct Empty {};
struct Invalid {
  std::string message;
};
struct Valid {
  std::int64_t cents = 0;
};
}  // namespace amount_check
using AmountCheck = std::variant<amount_check::Empty, amount_check::Invalid, amount_check::Valid>;
AmountCheck parse_custom_amount(std::string_view text);
std::string strip_spaces_and_commas(std::string_view text);
std::int64_t custom_amount_credits(std::int64_t cents);
inline constexpr std::int64_t kCreditPacks[] = {400, 1000, 3000, 6500};
std::int64_t effective_spend_limit(const AccountInfo& a);
// Takes auto_reload_pack over once when it names a pack.
void seed_selected_pack(SettingsView& view);

// The frame loop's side of the two requests ("buy_credits" with "pack:N" or "amount:N",
// "save_billing_preferences" with "auto_reload pack cents").
inline constexpr std::string_view kBuyCreditsRequest = "buy_credits";
inline constexpr std::string_view kSaveBillingPreferencesRequest = "save_billing_preferences";
#ifndef DRAV_BILLING_FALLBACK_URL
#define DRAV_BILLING_FALLBACK_URL "https://drav.dev/pricing"
#endif
inline constexpr std::string_view kBillingFallbackUrl = DRAV_BILLING_FALLBACK_URL;
// Blocking: POST the purchase and open its payment page, else the fallback page.
void buy_credits_job(int kind, std::int64_t value);
bool save_billing_preferences_job(bool auto_reload, std::int64_t auto_reload_pack, std::int64_t spend_limit_cents);
// Carries out a request the page raised; false when it was not one of the two.
bool apply_billing_request(App& app, std::string_view kind, std::string_view value);
// Takes a finished preferences save into the window notice.
void billing_preferences_step(App& app, FrameEnv& env);

// The Usage history tab.
std::string usage_token_label(std::uint32_t tokens);
// The percentage without decimals, "—" for 0, below or not a number.
std::string context_percent_text(float percent);
// The text cut to one line of at most max(width, 24) at 13.5 points, ending in "…" when cut.
std::string layout_one_line_clipped(std::string_view text, float width);
// The entries updated at or after the cutoff, in order.
std::vector<const agent::ConversationListEntry*> recent_conversations(
    const std::vector<agent::ConversationListEntry>& entries, std::chrono::system_clock::time_point cutoff);
// "%-m/%-d/%y %-I:%M %p" in the local zone.
std::string usage_date_line(std::chrono::system_clock::time_point t);
void usage_last_30_days();
// The same over a given list and days (none: not loaded yet).
void usage_last_30_days_of(const std::optional<std::vector<relay::UsageDay>>& days,
                           const std::vector<agent::ConversationListEntry>* list,
                           std::chrono::system_clock::time_point now);
// Where a card's open state is kept in the toolkit's temporary memory.
std::uint32_t usage_card_open_key(const std::filesystem::path& path);

// The By day section with the given days.
void by_day_section(const std::optional<std::vector<relay::UsageDay>>& days);
void draw_daily_usage_bars(float width, const std::vector<relay::UsageDay>& days, bool credits, std::int64_t max_value);

void billing_page(SettingsView& view, std::optional<SettingsAction>& action);

}  // namespace drav::app
