/*
 * Turns market data results held as JSON into cards. draw_market_data_card picks a drawing
 * function by the kind string, and that function reads members by name and emits headers, rows,
 * chips and stat grids through CardUi. The functions before the anonymous namespace only work out
 * text, tones and number series; the ones that draw are inside it and call them. No state is kept
 * here between calls: what is shown comes from the context, whose card id also goes to the
 * sparklines. Rows and columns are scoped objects, so the braces around them decide what is drawn
 * inside.
 */
#include "agent/ui/connector_cards/market_cards.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/ui/connector_cards/card_families.h"
#include "agent/ui/connector_cards/card_change_text.h"
#include "agent/ui/connector_cards/card_format.h"
#include "agent/ui/connector_cards/sparkline.h"
#include "drav/core/utf8.h"
#include "drav/ui/widgets.h"

namespace drav::cards {

using ui::Rgba;

// The tone is found by substring on the lower-cased text, so graded labels work too:
// "Somewhat-Bullish" becomes "somewhat bullish" in the positive tone. Text with neither word, or
// an empty one, keeps the muted tone.
Badge sentiment_badge(std::string_view sentiment) {
  const std::string lower = ascii_lower(sentiment);
  Rgba tone = card_muted();
  if (lower.find("bullish") != std::string::npos) tone = card_positive();
  else if (lower.find("bearish") != std::string::npos) tone = card_negative();
  // The separators are replaced only in the text shown; the tone was already chosen from the
  // unreplaced string.
  return {replace_all(replace_all(lower, '_', ' '), '-', ' '), tone};
}

// Expects a fraction, not a percentage: 0.25 gives "25.00 %". Values that arrive as percentages,
// such as change_pct, go through signed_one_decimal instead, which does not scale.
std::string percent_text(double fraction) { return fmt::format("{:.2f} %", fraction * 100.0); }

// Only the plus is added by hand, since the number formatting writes the minus itself. The unit is
// appended as given, so the caller decides on a space: 4.26 with " %" gives "+4.3 %".
std::string signed_one_decimal(double x, std::string_view unit) {
  return fmt::format("{}{:.1f}{}", x >= 0 ? "+" : "", x, unit);
}

// The result can be shorter than the input and holds no gaps, so an index into it does not match
// an index into points. Order is kept, which lets market_chart take front as the oldest drawn
// value and back as the latest in the list.
std::vector<double> close_series(std::span<const json::Value> points) {
  std::vector<double> out;
  out.reserve(points.size());
  // One walk over each point's members (held in key order) finds both `c` and `v`.
  for (const json::Value& p : points) {
    // Member keys exist only on objects, so other values are passed over before the walk begins.
    if (!p.is_object()) continue;
    std::optional<double> c, v;
    for (auto it = p.begin(); it != p.end(); ++it) {
      const std::string& key = it.key();
      // A `c` that is not a number leaves the optional empty, so the point can still fall back to
      // `v`. The break relies on ascending keys: once a key sorts after "v", both names have been
      // passed.
      if (key == "c") c = json_number_of(*it);
      else if (key == "v") v = json_number_of(*it);
      else if (key > "v") break;
    }
    // The optional is tested for presence, not for its value, so a close of 0 is kept:
    // {"c":0,"v":5} yields 0, and {"c":null,"v":5} yields 5.
    if (c) out.push_back(*c);
    else if (v) out.push_back(*v);
  }
  return out;
}

// Only the last point decides which line is charted. If its values member is absent, empty or not
// an object there is no key, even when earlier points have values, and indicator_series then
// returns an empty series.
std::optional<std::string> indicator_key(std::span<const json::Value> points) {
  if (points.empty()) return std::nullopt;
  const json::Value* values = json_member(points.back(), "values");
  if (!values || !values->is_object() || values->empty()) return std::nullopt;
  return values->begin().key();  // members are held in ascending key order
}

// Uses one key for all points so that the line never mixes two outputs of an indicator. Points
// lacking a number under that key are dropped, so the series may be shorter than points.
std::vector<double> indicator_series(std::span<const json::Value> points, const std::optional<std::string>& key) {
  std::vector<double> out;
  if (!key) return out;
  for (const json::Value& p : points) {
    const json::Value* values = json_member(p, "values");
    if (!values) continue;
    if (auto n = json_number(*values, *key)) out.push_back(*n);
  }
  return out;
}

// A member that is not a number keeps its label with an empty value, so the grid still shows that
// the output exists. statement_fields differs here: it leaves such members out.
std::vector<CardStat> indicator_value_stats(const json::Value& values) {
  std::vector<CardStat> out;
  if (!values.is_object()) return out;
  for (auto it = values.begin(); it != values.end(); ++it) {
    const auto n = json_number_of(*it);
    out.push_back(CardStat{it.key(), n ? format_card_number(*n) : std::string()});
  }
  return out;
}

// The currency and the period end are skipped by name because financials_card shows them above the
// grid. Other text and nulls drop out through the number test, so
// {"currency":"USD","net_income":5,"note":"x"} gives the single label "net income".
std::vector<CardStat> statement_fields(const json::Value& report) {
  std::vector<CardStat> out;
  if (!report.is_object()) return out;
  for (auto it = report.begin(); it != report.end(); ++it) {
    const std::string& key = it.key();
    if (key == "currency" || key == "fiscal_date_ending" || !it->is_number()) continue;
    out.push_back(CardStat{replace_all(key, '_', ' '), format_compact_number(it->get<double>())});
  }
  return out;
}

// An unknown or empty statement also reads as the income statement, so a new statement type needs
// its own branch here.
std::string statement_name(std::string_view statement) {
  if (statement == "balance") return "Balance sheet";
  if (statement == "cashflow") return "Cash flow";
  return "Income statement";
}

namespace {

// Keeps a missing number apart from zero: absent gives an empty string, while 0 is formatted. The
// formatter is a plain function pointer, so anything passed must take a double and return a
// string, as percent_text does.
std::string number_or_empty(const json::Value& obj, std::string_view name, std::string (*fmt_fn)(double)) {
  const auto n = json_number(obj, name);
  return n ? fmt_fn(*n) : std::string();
}

// Gives the cards in this file the same brand mark, so they differ only in title and subtitle.
void header(CardUi& ui, std::string_view title, std::string_view subtitle) {
  card_header(ui, "alpha-vantage", title, subtitle);
}

// An empty `empty` text means that nothing at all is drawn for an empty list. The row callback is
// a std::function because the calendar passes a lambda that captures a flag.
void rows_with_dividers(CardUi& ui, std::span<const json::Value> items,
                        const std::function<void(CardUi&, const json::Value&)>& row, std::string_view empty) {
  if (items.empty()) {
    if (!empty.empty()) card_label(ui, empty);
    return;
  }
  draw_row_list(ui, items, row);
}

void big_number(CardUi& ui, std::string_view text, float size) { card_styled(ui, text, ui::bold_font(size), card_strong()); }

// --- quotes, lists, rates, status --------------------------------------------------------

void quote_card(CardUi& ui, const json::Value& r) {
  header(ui, json_text(r, "symbol"), fmt::format("{} \u00B7 close", json_text(r, "latest_day")));
  {
    // The braces end the row before the stat grid starts, so the grid is not laid out inside it.
    CardRow row(ui);
    big_number(ui, number_or_empty(r, "price", format_card_number), 24.0f);
    // The presence flags travel with the values, so the 0 put in for a missing change can be told
    // from a real change of 0.
    const auto change = json_number(r, "change"), pct = json_number(r, "change_pct");
    card_change_text(ui, change.has_value(), pct.has_value(), change.value_or(0), pct.value_or(0), 13.0f);
  }
  const CardStat stats[] = {{"open", number_or_empty(r, "open", format_card_number)},
                            {"high", number_or_empty(r, "high", format_card_number)},
                            {"low", number_or_empty(r, "low", format_card_number)},
                            {"prev close", number_or_empty(r, "previous_close", format_card_number)},
                            {"volume", number_or_empty(r, "volume", format_compact_number)}};
  card_stat_grid(ui, stats, 5);
}

void symbol_match_row(CardUi& ui, const json::Value& m) {
  CardRow row(ui);
  card_code_chip(ui, json_text(m, "symbol"));
  card_value(ui, json_text(m, "name"));
  for (std::string_view key : {"type", "region", "currency"})
    if (auto v = json_text(m, key); !v.empty()) card_chip(ui, v);
}

void overview_card(CardUi& ui, const json::Value& r) {
  header(ui, json_text(r, "name"), json_text(r, "symbol"));
  {
    CardRow row(ui);
    for (std::string_view key : {"exchange", "sector", "industry", "country"})
      if (auto v = json_text(r, key); !v.empty()) card_chip(ui, v);
  }
  // Yield and margin are formatted as fractions, the large totals in compact form, and the rest as
  // plain card numbers. A missing figure keeps its cell with an empty value, so the twelve cells
  // stay in place in four rows of three.
  const CardStat stats[] = {{"market cap", number_or_empty(r, "market_cap", format_compact_number)},
                            {"p/e", number_or_empty(r, "pe_ratio", format_card_number)},
                            {"eps", number_or_empty(r, "eps", format_card_number)},
                            {"dividend yield", number_or_empty(r, "dividend_yield", percent_text)},
                            {"profit margin", number_or_empty(r, "profit_margin", percent_text)},
                            {"beta", number_or_empty(r, "beta", format_card_number)},
                            {"52w high", number_or_empty(r, "week52_high", format_card_number)},
                            {"52w low", number_or_empty(r, "week52_low", format_card_number)},
                            {"analyst target", number_or_empty(r, "analyst_target", format_card_number)},
                            {"50d avg", number_or_empty(r, "day50_ma", format_card_number)},
                            {"200d avg", number_or_empty(r, "day200_ma", format_card_number)},
                            {"revenue ttm", number_or_empty(r, "revenue_ttm", format_compact_number)}};
  card_stat_grid(ui, stats, 3);
  if (auto d = json_text(r, "description"); !d.empty()) card_label(ui, d);
}

void sentiment_pill(CardUi& ui, std::string_view sentiment) {
  const Badge b = sentiment_badge(sentiment);
  card_tone_pill(ui, b.text, b.colour);
}

// The pill comes first in the outer row, and the column opened after it holds title, meta line and
// summary. The column must be declared after the row, because the two are destroyed in reverse
// order.
void news_article_row(CardUi& ui, const json::Value& a) {
  CardRow row(ui);
  sentiment_pill(ui, json_text(a, "sentiment"));
  CardColumn body(ui);
  card_link(ui, json_text(a, "title"), json_text(a, "url"), ui::proportional_font(12.5f));
  {
    // This nested row closes before the summary is drawn, which puts the summary under the meta
    // line and not beside it.
    CardRow meta(ui, 4.0f);
    const std::string parts = join_dot({json_text(a, "source"), member_date_text(ui, a, "time_published")});
    if (!parts.empty()) card_label(ui, parts);
    const auto tickers = json_list(a, "tickers");
    // At most four tickers are shown, so an article that names many does not fill the line with
    // chips.
    for (std::size_t i = 0; i < tickers.size() && i < 4; ++i) card_code_chip(ui, json_text(tickers[i], "ticker"));
  }
  if (auto s = json_text(a, "summary"); !s.empty()) card_label(ui, s);
}

void mover_row(CardUi& ui, const json::Value& m) {
  CardRow row(ui, 4.0f);
  card_code_chip(ui, json_text(m, "ticker"));
  card_styled(ui, number_or_empty(m, "price", format_card_number), ui::proportional_font(11.0f), card_strong());
  // A missing percentage draws nothing, while exactly 0 is shown with a plus in the positive tone.
  if (auto pct = json_number(m, "change_pct"))
    card_styled(ui, signed_one_decimal(*pct, "%"), ui::proportional_font(11.0f), *pct >= 0 ? card_positive() : card_negative());
}

void movers_card(CardUi& ui, const json::Value& r) {
  header(ui, "Top movers", member_date_text(ui, r, "last_updated"));
  struct Column {
    std::string_view title, key;
    Rgba tone;
  };
  const Column columns[] = {{"Gainers", "gainers", card_positive()},
                            {"Losers", "losers", card_negative()},
                            {"Most active", "most_active", card_muted()}};
  // The 12 taken off is the two 6-unit gaps between three columns: 312 available gives 100 each.
  // The max keeps the width from going negative when less than 12 is left.
  const float width = std::max(0.0f, (ui.available_width() - 12.0f) / 3.0f);
  CardRow row(ui, 6.0f);
  for (const Column& c : columns) {
    CardColumn col(ui, 4.0f);
    card_styled(ui, c.title, ui::bold_font(11.5f), c.tone);
    const auto items = json_list(r, c.key);
    // Each column stops after ten rows, whatever the length of its list.
    for (std::size_t i = 0; i < items.size() && i < 10; ++i) mover_row(ui, items[i]);
    // Holds the column at its width however narrow its rows are.
    ui.allocate(ui::Vec2{width, 0.0f});
  }
}

void fx_card(CardUi& ui, const json::Value& r) {
  const std::string_view from = json_text(r, "from"), to = json_text(r, "to");
  header(ui, fmt::format("{} \u2192 {}", from, to), json_text(r, "refreshed"));
  {
    CardRow row(ui);
    // The rate is formatted once and used twice, so the large number and the "1 X = rate Y" line
    // agree.
    const std::string rate = number_or_empty(r, "rate", format_card_number);
    big_number(ui, rate, 24.0f);
    card_label(ui, fmt::format("1 {} = {} {}", from, rate, to));
  }
  const CardStat stats[] = {{"bid", number_or_empty(r, "bid", format_card_number)},
                            {"ask", number_or_empty(r, "ask", format_card_number)},
                            {"from", std::string(json_text(r, "from_name"))},
                            {"to", std::string(json_text(r, "to_name"))}};
  card_stat_grid(ui, stats, 4);
}

void market_session_row(CardUi& ui, const json::Value& m) {
  CardRow row(ui);
  const std::string_view status = json_text(m, "status");
  // The comparison is exact, so only "open" in lower case gets the positive tone; any other status
  // is muted.
  card_tone_pill(ui, status, status == "open" ? card_positive() : card_muted());
  card_value(ui, json_text(m, "region"));
  card_chip(ui, json_text(m, "type"));
  card_label(ui, fmt::format("{} \u2013 {} local", json_text(m, "local_open"), json_text(m, "local_close")));
  if (auto e = json_text(m, "exchanges"); !e.empty()) card_label(ui, e);
}

// The two calendars use different member names for their dates and details, so the flag, set once
// per card, selects which set is read. The symbol and name are common to both.
void calendar_entry_row(CardUi& ui, const json::Value& e, bool ipo) {
  CardRow row(ui);
  card_code_chip(ui, json_text(e, "symbol"));
  card_value(ui, json_text(e, "name"));
  if (ipo) {
    if (auto d = json_text(e, "ipoDate"); !d.empty()) card_chip(ui, d);
    const auto low = json_number(e, "priceRangeLow"), high = json_number(e, "priceRangeHigh");
    // The range needs both ends; with only one of them, no price is shown.
    if (low && high) card_label(ui, fmt::format("${} \u2013 ${}", format_card_number(*low), format_card_number(*high)));
    if (auto x = json_text(e, "exchange"); !x.empty()) card_chip(ui, x);
  } else {
    if (auto d = json_text(e, "reportDate"); !d.empty()) card_chip(ui, d);
    if (auto est = json_number(e, "estimate")) card_label(ui, "est. EPS " + format_card_number(*est));
    if (auto c = json_text(e, "currency"); !c.empty()) card_styled(ui, c, ui::proportional_font(10.5f), card_muted());
  }
}

// --- charts --------------------------------------------------------------------------------

void points_label(CardUi& ui, const json::Value& r) {
  // This is the count reported by the result, not the length of the drawn series, which can be
  // smaller because unusable points are dropped.
  if (auto count = json_number(r, "count")) card_label(ui, format_rounded_number(*count) + " points");
}

// Shared by price series, economic indicators and commodities; the caller supplies the title
// because each kind names its subject differently.
void market_chart(CardUi& ui, std::uint64_t card_id, const json::Value& r, std::string_view title) {
  header(ui, title, fmt::format("{} \u2192 {}", member_day_text(r, "from"), member_day_text(r, "to")));
  const std::vector<double> series = close_series(json_list(r, "points"));
  {
    CardRow row(ui);
    if (!series.empty()) big_number(ui, format_card_number(series.back()), 20.0f);
    // The first value divides the change, so a series starting at 0 shows no change text. From 50
    // to 55 the change is 5 and the percentage 5 / 50 * 100 = 10.
    if (!series.empty() && series.front() != 0) {
      const double first = series.front(), last = series.back();
      card_change_text(ui, true, true, last - first, (last - first) / first * 100.0, 12.0f);
    }
    if (auto i = json_text(r, "interval"); !i.empty()) card_chip(ui, i);
    points_label(ui, r);
  }
  // The message needs both conditions: the sparkline reported that it drew nothing and there are
  // fewer than two values.
  if (!draw_sparkline(ui, card_id, series, 72.0f) && series.size() < 2) card_label(ui, "Not enough points to draw.");
}

void indicator_card(CardUi& ui, std::uint64_t card_id, const json::Value& r) {
  header(ui, fmt::format("{} \u00B7 {}", json_text(r, "symbol"), json_text(r, "indicator")),
         fmt::format("{} \u00B7 period {}", json_text(r, "interval"), json_text(r, "time_period")));
  const auto points = json_list(r, "points");
  // The key is chosen first and then used for both the series and the chip, so the chip names the
  // line that is drawn.
  const auto key = indicator_key(points);
  const std::vector<double> series = indicator_series(points, key);
  if (key) {
    CardRow row(ui);
    // This is the last numeric value in the series, which comes from an earlier point if the last
    // one has no number under the key.
    if (!series.empty()) big_number(ui, format_card_number(series.back()), 20.0f);
    card_chip(ui, *key);
    points_label(ui, r);
  }
  if (!draw_sparkline(ui, card_id, series, 64.0f)) card_label(ui, "Not enough points to draw.");
  if (!points.empty()) {
    const json::Value* values = json_member(points.back(), "values");
    // With a single value the grid would only repeat the key and number above, so it starts at
    // two. Columns follow the number of values up to four: three values give three columns, six
    // give four columns and a second row.
    if (values && values->is_object() && values->size() >= 2) {
      const auto stats = indicator_value_stats(*values);
      card_stat_grid(ui, stats, int(std::min<std::size_t>(values->size(), 4)));
    }
  }
}

// --- earnings and statements -------------------------------------------------------------

void earnings_quarter_row(CardUi& ui, const json::Value& q) {
  CardRow row(ui);
  card_chip(ui, json_text(q, "fiscal_date_ending"));
  card_styled(ui, number_or_empty(q, "reported_eps", format_card_number), ui::bold_font(12.5f), card_strong());
  card_label(ui, "est. " + number_or_empty(q, "estimated_eps", format_card_number));
  // The surprise is already a percentage and is printed unscaled. Meeting the estimate exactly, 0,
  // counts as positive.
  if (auto s = json_number(q, "surprise_pct"))
    card_styled(ui, signed_one_decimal(*s, " %"), ui::proportional_font(11.5f), *s >= 0 ? card_positive() : card_negative());
  if (auto d = json_text(q, "reported_date"); !d.empty()) card_label(ui, fmt::format("reported {}", d));
}

void earnings_card(CardUi& ui, const json::Value& r) {
  header(ui, "Earnings", json_text(r, "symbol"));
  if (const auto quarters = json_list(r, "quarterly"); !quarters.empty()) {
    card_label(ui, "Quarterly \u00B7 reported vs estimated EPS");
    draw_row_list(ui, quarters, earnings_quarter_row);
  }
  if (const auto years = json_list(r, "annual"); !years.empty()) {
    card_divider(ui);
    CardRow row(ui, 6.0f);
    card_label(ui, "Annual EPS");
    // Up to six years are shown, and the first four characters of the date serve as the year:
    // "2023-12-31" is shown as "2023".
    for (std::size_t i = 0; i < years.size() && i < 6; ++i)
      card_chip(ui, fmt::format("{} {}", core::truncate_chars(json_text(years[i], "fiscal_date_ending"), 4),
                                number_or_empty(years[i], "reported_eps", format_card_number)));
  }
}

void financials_card(CardUi& ui, const json::Value& r) {
  header(ui, fmt::format("{} \u00B7 {}", statement_name(json_text(r, "statement")), json_text(r, "period")),
         json_text(r, "symbol"));
  const auto reports = json_list(r, "reports");
  if (reports.empty()) {
    card_label(ui, "No reports.");
    return;
  }
  draw_row_list(ui, reports, [](CardUi& u, const json::Value& report) {
    {
      CardRow row(u);
      card_pill(u, json_text(report, "fiscal_date_ending"), ui::themed(ui::rgb(228, 232, 255), ui::rgb(7, 12, 44)),
                card_accent());
      if (auto c = json_text(report, "currency"); !c.empty()) card_chip(u, c);
    }
    // A report that is not an object has no line items, so the grid is left out.
    if (report.is_object()) {
      const auto fields = statement_fields(report);
      card_stat_grid(u, fields, 4);
    }
  });
}

}  // namespace

// Kinds are compared exactly, and one that matches no branch draws nothing. A new kind needs a
// branch here, and the card id must be passed on if it draws a sparkline.
void draw_market_data_card(const CardContext& ctx, std::string_view kind) {
  CardUi& ui = ctx.ui;
  const json::Value& r = ctx.result;
  if (kind == "av.quote") {
    quote_card(ui, r);
  } else if (kind == "av.symbols") {
    header(ui, "Symbol search", fmt::format("\u201C{}\u201D", json_text(r, "keywords")));
    rows_with_dividers(ui, json_list(r, "matches"), symbol_match_row, "No matches.");
  } else if (kind == "av.series") {
    market_chart(ui, ctx.card_id, r, json_text(r, "symbol"));
  } else if (kind == "av.overview") {
    overview_card(ui, r);
  } else if (kind == "av.earnings") {
    earnings_card(ui, r);
  } else if (kind == "av.financials") {
    financials_card(ui, r);
  } else if (kind == "av.news") {
    header(ui, "News & sentiment", join_dot({json_text(r, "tickers"), json_text(r, "topics")}));
    const auto articles = json_list(r, "articles");
    rows_with_dividers(ui, articles, news_article_row, "No articles.");
    // Receives the number of articles listed beside the total the result reports, which may be
    // absent.
    card_showing_line(ui, articles.size(), json_number(r, "total_seen"));
  } else if (kind == "av.movers") {
    movers_card(ui, r);
  } else if (kind == "av.fx_rate") {
    fx_card(ui, r);
  } else if (kind == "av.indicator") {
    indicator_card(ui, ctx.card_id, r);
  } else if (kind == "av.market_status") {
    const auto open = json_number(r, "open");
    const double o = open.value_or(0);
    // Converting a double outside the range of int64 is undefined, so the value is clamped first.
    // NaN is the only value unequal to itself and becomes 0; the 9.2e18 bounds lie just inside the
    // limit of about 9.22e18.
    const std::int64_t whole = !(o == o) ? 0 : o >= 9.2e18 ? INT64_MAX : o <= -9.2e18 ? INT64_MIN : std::int64_t(o);
    header(ui, "Market status", fmt::format("{} open", whole));
    // The empty text means that a result without markets shows the header alone.
    rows_with_dividers(ui, json_list(r, "markets"), market_session_row, "");
  } else if (kind == "av.economic" || kind == "av.commodity") {
    std::string_view title = json_text(r, "name");
    // The display name is preferred; without it the title falls back to the member that identifies
    // the series for this kind.
    if (title.empty()) title = json_text(r, kind == "av.economic" ? "indicator" : "commodity");
    market_chart(ui, ctx.card_id, r, title);
    CardRow row(ui);
    if (auto u = json_text(r, "unit"); !u.empty()) card_chip(ui, u);
    if (auto i = json_text(r, "interval"); !i.empty()) card_chip(ui, i);
  } else if (kind == "av.calendar") {
    // Anything other than exactly "ipo" is treated as the earnings calendar, for both the title
    // and the rows.
    const bool ipo = json_text(r, "calendar") == "ipo";
    header(ui, ipo ? "Upcoming IPOs" : "Earnings calendar",
           fmt::format("{} {}", json_text(r, "symbol"), json_text(r, "horizon")));
    const auto rows = json_list(r, "rows");
    rows_with_dividers(ui, rows, [ipo](CardUi& u, const json::Value& e) { calendar_entry_row(u, e, ipo); },
                       "Nothing scheduled.");
    card_showing_line(ui, rows.size(), json_number(r, "total_seen"));
  }
}

}  // namespace drav::cards
