/*
 * Declares one draw function per card family, all taking the same context and a kind string.
 */
#pragma once
// The five card families and what each receives.
#include <cstdint>
#include <string_view>

#include "agent/ui/connector_cards/card_kit.h"

namespace drav::cards {

// Holds only references, so the CardUi and the JSON result must outlive the context.
struct CardContext {
  CardUi& ui;
  std::uint64_t card_id;
  const json::Value& result;
};

void draw_github_card(const CardContext& ctx, std::string_view kind);
void draw_vercel_card(const CardContext& ctx, std::string_view kind);
void draw_market_data_card(const CardContext& ctx, std::string_view kind);
void draw_stripe_card(const CardContext& ctx, std::string_view kind);
void draw_shopify_card(const CardContext& ctx, std::string_view kind);

}  // namespace drav::cards
