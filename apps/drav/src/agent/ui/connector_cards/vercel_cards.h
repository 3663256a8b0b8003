#pragma once
// The Vercel cards' texts and colours, for tests without a window.
#include <string>
#include <string_view>

#include "agent/ui/connector_cards/github_cards.h"

namespace drav::cards {

// The pill of a deployment's upper-case state.
Badge vercel_state_pill(std::string_view state);
// `url` unchanged when it starts with "http", else "https://" + url; empty stays empty.
std::string deployment_link(std::string_view url);
// The third line of a deployment row: creator, date and build time joined with " · ".
std::string deployment_facts(const json::Value& deployment, const core::Clock& clock);
std::string build_log_subtitle(std::size_t lines, double errors);
ui::Rgba log_line_colour(std::string_view type);

}  // namespace drav::cards
