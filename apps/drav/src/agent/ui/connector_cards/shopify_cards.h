#pragma once
// The Shopify cards' texts and tones, for tests without a window.
#include <optional>
#include <string>
#include <string_view>

#include "agent/ui/connector_cards/github_cards.h"

namespace drav::cards {

// "19.99 USD", "12.5 USD", "— EUR".
std::string shopify_money_text(const json::Value& money);
// Nothing for an empty status.
std::optional<Badge> shopify_status_badge(std::string_view status);

}  // namespace drav::cards
