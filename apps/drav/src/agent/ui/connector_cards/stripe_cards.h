#pragma once
// The Stripe cards' texts and tones, for tests without a window.
#include <optional>
#include <string>
#include <string_view>

#include "agent/ui/connector_cards/github_cards.h"

namespace drav::cards {

// "1234.56 USD", "1,500 JPY", "— USD", "—".
std::string stripe_money_text(const json::Value& money);
// A bare minor-unit amount in the currency of `holder`'s `amount`; "—" without an amount.
std::string stripe_amount_text(std::optional<double> amount, const json::Value& holder);
Badge stripe_status_badge(std::string_view status);
// "No prices.", "No customers matching jane.".
std::string stripe_empty_line(std::string_view title);

}  // namespace drav::cards
