#pragma once
// The market data cards' choices and series, for tests without a window.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/ui/connector_cards/github_cards.h"

namespace drav::cards {

// The news sentiment pill: lower-cased, "_" and "-" as spaces, toned by bullish or bearish.
Badge sentiment_badge(std::string_view sentiment);
// A fraction as a percentage: 0.0123 → "1.23 %".
std::string percent_text(double fraction);
// "+0.0%" / "-2.3%": one decimal, "+" from zero up.
std::string signed_one_decimal(double x, std::string_view unit);
// `c` of each point, else `v`; points with neither are left out.
std::vector<double> close_series(std::span<const json::Value> points);
// The smallest key of the last point's `values`.
std::optional<std::string> indicator_key(std::span<const json::Value> points);
std::vector<double> indicator_series(std::span<const json::Value> points, const std::optional<std::string>& key);
// One stat per member, ascending key order, the key as label.
std::vector<CardStat> indicator_value_stats(const json::Value& values);
// A report's numeric line items, ascending key order, "_" shown as spaces.
std::vector<CardStat> statement_fields(const json::Value& report);
std::string statement_name(std::string_view statement);

}  // namespace drav::cards
