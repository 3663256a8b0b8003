/*
 * Checks the market cards at two levels: formatting and series helpers are called on small
 * literals, and whole cards are drawn from fixtures and searched for texts, colours and chart
 * lines. The helpers' edge cases come back in the cards: a change of zero is coloured like a gain,
 * and a series too short for a line gives a message instead. Spans passed to the series helpers
 * only borrow the array inside the parsed JSON value, so that value has to outlive them.
 */
#include <gtest/gtest.h>

#include "agent/ui/connector_cards/market_cards.h"
#include "card_test_support.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::cards;
using drav::cards::samples::draw_fixture;

TEST(MarketCards, SentimentPills) {
  ui::set_theme_mode(0);
  // Underscore and hyphen both become a space and the text is lower-cased, so either spelling of
  // the feed gives the same pill.
  EXPECT_EQ(sentiment_badge("Somewhat_Bullish"), (Badge{"somewhat bullish", ui::rgb(180, 250, 114)}));
  EXPECT_EQ(sentiment_badge("Somewhat-Bearish"), (Badge{"somewhat bearish", ui::rgb(224, 85, 85)}));
  EXPECT_EQ(sentiment_badge("Neutral"), (Badge{"neutral", ui::rgb(155, 155, 155)}));
  EXPECT_EQ(sentiment_badge(""), (Badge{"", ui::rgb(155, 155, 155)}));
}

TEST(MarketCards, PercentagesAndSignedChanges) {
  // The input is a ratio: 0.0123 times 100 gives 1.23.
  EXPECT_EQ(percent_text(0.0123), "1.23 %");
  // Zero takes the plus sign, which matches its green colour in the movers and earnings cards.
  EXPECT_EQ(signed_one_decimal(0, "%"), "+0.0%");
  EXPECT_EQ(signed_one_decimal(-2.345, "%"), "-2.3%");
  EXPECT_EQ(signed_one_decimal(-3.14, " %"), "-3.1 %");
  EXPECT_EQ(statement_name("balance"), "Balance sheet");
  EXPECT_EQ(statement_name("cashflow"), "Cash flow");
  // Names are matched with exact case, so "Balance" is not recognised and falls back to the income
  // statement.
  EXPECT_EQ(statement_name("Balance"), "Income statement");
}

TEST(MarketCards, SeriesAndIndicatorKeys) {
  const auto points = json::Value::parse(R"([{"c":1},{"c":"x"},{"v":2},{"c":3,"v":9},{}])");
  const std::span<const json::Value> span(points.get_ref<const json::Value::array_t&>());
  // "c" is preferred and "v" is the fallback, so the fourth point gives 3 and not 9. The point
  // whose "c" is text and the empty point are skipped, which leaves three values from five points.
  EXPECT_EQ(close_series(span), (std::vector<double>{1, 2, 3}));
  const auto ind = json::Value::parse(
      R"([{"values":{"b":1,"a":5}},{"values":{"b":2}},{"values":{"Real Upper Band":3,"Real Lower Band":1,"Real Middle Band":2}}])");
  const std::span<const json::Value> ispan(ind.get_ref<const json::Value::array_t&>());
  // The expected key is the alphabetically first one of the last point; the first point would have
  // given "a".
  EXPECT_EQ(indicator_key(ispan), "Real Lower Band");
  // The third point has no "b" and is skipped instead of counting as zero.
  EXPECT_EQ(indicator_series(ispan, std::string("b")), (std::vector<double>{1, 2}));
  EXPECT_TRUE(indicator_series(ispan, std::nullopt).empty());
  const auto stats = indicator_value_stats(json::Value::parse(R"({"z":1,"a":"t","m":2.5})"));
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0].label, "a");
  // Entries come sorted by label, so "a" precedes "m" and "z". A value that is not a number keeps
  // its entry but leaves the text empty.
  EXPECT_EQ(stats[0].value, "");
  EXPECT_EQ(stats[1].value, "2.50");
}

TEST(MarketCards, QuoteAndOverview) {
  const auto q = draw_fixture("av.quote.json");
  EXPECT_TRUE(q.has("2024-05-03 \u00B7 close"));
  EXPECT_EQ(q.text("166.50")->font, ui::bold_font(24.0f));
  const auto change = q.text("\u2193 -1.25 (-0.74 %)");
  // Stops the test before the optional is dereferenced below.
  ASSERT_TRUE(change);
  EXPECT_EQ(change->color, ui::rgb(224, 85, 85));
  EXPECT_TRUE(q.has("12.35M"));
  EXPECT_TRUE(q.has("PREV CLOSE"));
  const auto o = draw_fixture("av.overview.json");
  EXPECT_TRUE(o.has("1.23 %"));
  EXPECT_TRUE(o.has("152B"));
  EXPECT_TRUE(o.has("TECHNOLOGY"));
  EXPECT_FALSE(o.has("EPS"));
}

TEST(MarketCards, NewsMoversAndStatus) {
  const auto n = draw_fixture("av.news.json");
  EXPECT_TRUE(n.has("AAPL"));
  EXPECT_TRUE(n.has("Showing 3 of 50"));
  EXPECT_TRUE(n.has("T3"));
  // T3 and T4 sit on either side of the limit, as G9 and G10 do for the movers.
  EXPECT_FALSE(n.has("T4"));
  EXPECT_TRUE(n.has("Wire \u00B7 3 h ago"));
  EXPECT_EQ(n.text("somewhat bearish")->color, ui::rgb(224, 85, 85));
  const auto m = draw_fixture("av.movers.json");
  EXPECT_TRUE(m.has("G9"));
  EXPECT_FALSE(m.has("G10"));
  EXPECT_EQ(m.text("+0.0%")->color, ui::rgb(180, 250, 114));
  EXPECT_EQ(m.text("-2.3%")->color, ui::rgb(224, 85, 85));
  EXPECT_TRUE(m.has("Most active"));
  const auto s = draw_fixture("av.market_status.json");
  EXPECT_TRUE(s.has("0 open"));
  EXPECT_EQ(s.text("open")->color, ui::rgb(180, 250, 114));
  // Only the lower-case spelling is coloured green; "Open" is drawn as it came, in grey.
  EXPECT_EQ(s.text("Open")->color, ui::rgb(155, 155, 155));
  EXPECT_TRUE(s.has("09:30 \u2013 16:00 local"));
  const auto fx = draw_fixture("av.fx_rate.json");
  EXPECT_TRUE(fx.has("EUR \u2192 USD"));
  EXPECT_TRUE(fx.has("1 EUR = 1.08 USD"));
}

TEST(MarketCards, ChartsAndIndicators) {
  const auto s = draw_fixture("av.series.json");
  EXPECT_TRUE(s.has("2024-01-02 \u2192 2024-03-28"));
  EXPECT_TRUE(s.has("105.50"));
  // The change runs from first to last value: 105.50 less 5.50 is a start of 100, and 5.50 of 100
  // is 5.50 %.
  EXPECT_TRUE(s.has("\u2191 +5.50 (+5.50 %)"));
  // The stated count is not the number of points drawn: the line below has three.
  EXPECT_TRUE(s.has("1,234 points"));
  EXPECT_EQ(s.rec.all<ui::PolylineShape>().size(), 1u);
  EXPECT_EQ(s.rec.all<ui::PolylineShape>()[0].points.size(), 3u);
  const auto one = draw_fixture("av.series.single.json");
  EXPECT_TRUE(one.has("Not enough points to draw."));
  // A single point has no change, so a grey bullet replaces the arrow.
  EXPECT_EQ(one.text("\u2022 0.00 (0.00 %)")->color, ui::rgb(155, 155, 155));
  const auto c = draw_fixture("av.commodity.json");
  EXPECT_TRUE(c.has("BRENT"));
  EXPECT_TRUE(c.has("82.00"));
  // A percentage of a first value of 0 would divide by zero, so the change is drawn without one.
  for (const auto& t : c.texts()) EXPECT_EQ(t.find(" %)"), std::string::npos) << t;  // first value 0
  const auto e = draw_fixture("av.economic.json");
  EXPECT_TRUE(e.has("UNEMPLOYMENT"));
  EXPECT_EQ(e.count("monthly"), 2);
  // The interval chip above the chart, then unit and interval below it.
  EXPECT_GT(e.index("percent"), e.index("monthly"));
  const auto bands = draw_fixture("av.indicator.json");
  EXPECT_TRUE(bands.has("IBM \u00B7 BBANDS"));
  EXPECT_TRUE(bands.has("daily \u00B7 period 14"));
  EXPECT_TRUE(bands.has("91.50"));
  EXPECT_TRUE(bands.has("Real Lower Band"));
  // The value grid shows its labels in capitals, while the key chip keeps the spelling of the
  // data.
  EXPECT_TRUE(bands.has("REAL UPPER BAND"));
  const auto rsi = draw_fixture("av.indicator.rsi.json");
  EXPECT_TRUE(rsi.has("55.50"));
  EXPECT_EQ(rsi.count("RSI"), 1);  // the key chip; one member makes no grid
  const auto empty = draw_fixture("av.indicator.empty.json");
  EXPECT_TRUE(empty.has("Not enough points to draw."));
}

TEST(MarketCards, EarningsStatementsAndCalendars) {
  const auto e = draw_fixture("av.earnings.json");
  EXPECT_TRUE(e.has("Quarterly \u00B7 reported vs estimated EPS"));
  EXPECT_EQ(e.text("-3.1 %")->color, ui::rgb(224, 85, 85));
  EXPECT_EQ(e.text("+0.0 %")->color, ui::rgb(180, 250, 114));
  // A missing estimate leaves the label with nothing after it, trailing space included.
  EXPECT_TRUE(e.has("est. "));
  EXPECT_TRUE(e.has("2023 6.13"));
  EXPECT_TRUE(e.has("2018 6.13"));
  // 2018 is the oldest year kept, so 2017 has to be cut.
  EXPECT_FALSE(e.has("2017 6.13"));
  const auto f = draw_fixture("av.financials.json");
  EXPECT_TRUE(f.has("Income statement \u00B7 annual"));
  EXPECT_TRUE(f.has("NET ASSETS"));
  // Compact numbers of 100 and more carry no decimals: 352.583 × 10^9.
  EXPECT_TRUE(f.has("353B"));
  EXPECT_FALSE(f.has("NOTE"));
  // Scaled numbers below 100 keep two decimals and their sign, whereas 1,234 is small enough to be
  // written out in full.
  EXPECT_TRUE(f.has("-2.50M"));
  EXPECT_TRUE(f.has("1,234"));
  EXPECT_EQ(f.text("2023-12-31")->color, ui::rgb(129, 147, 255));
  EXPECT_EQ(f.frame_of("2023-12-31")->fill, ui::rgb(7, 12, 44));
  const auto ipo = draw_fixture("av.calendar.json");
  EXPECT_TRUE(ipo.has("Upcoming IPOs"));
  EXPECT_TRUE(ipo.has("$14.00 \u2013 $16.00"));
  // count compares whole texts, so this rules out a range drawn with an empty upper price.
  EXPECT_EQ(ipo.count("$10.00 \u2013 $"), 0);
  const auto earn = draw_fixture("av.calendar.earnings.json");
  EXPECT_TRUE(earn.has("Earnings calendar"));
  EXPECT_TRUE(earn.has("est. EPS 2.10"));
  EXPECT_EQ(earn.text("USD")->font, ui::proportional_font(10.5f));
}

}  // namespace
