/*
 * Draws the Stripe cards from a JSON result. draw_stripe_card picks a branch by kind; list kinds
 * go through stripe_list, most single objects through single, and both take a row function, so an
 * object looks the same alone and in a list. Row functions read their fields straight from the
 * JSON and leave out most parts whose field is missing. Money passes through stripe_money_text,
 * which expects an object with a minor-unit "amount" and a "currency", and statuses through
 * stripe_status_badge. These text helpers need no CardUi, so they can be called without a window.
 */
#include "agent/ui/connector_cards/stripe_cards.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "agent/ui/connector_cards/card_families.h"
#include "agent/ui/connector_cards/card_format.h"
#include "drav/ui/widgets.h"

namespace drav::cards {

using namespace std::string_view_literals;
using ui::Rgba;

namespace {

// Currencies whose minor unit is the whole unit, so their amounts are not divided by 100. The
// entries must be upper-case, because stripe_money_text upper-cases the currency before it looks
// here.
constexpr std::array kZeroDecimal = {"BIF"sv, "CLP"sv, "DJF"sv, "GNF"sv, "JPY"sv, "KMF"sv, "KRW"sv, "MGA"sv,
                                     "PYG"sv, "RWF"sv, "UGX"sv, "VND"sv, "VUV"sv, "XAF"sv, "XOF"sv, "XPF"sv};

// Exact and case-sensitive. The length is a template parameter so that tables of different sizes
// can share one search.
template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), s) != words.end();
}

}  // namespace

// The amount decides the shape and the currency the scale: {1999, "usd"} gives "19.99 USD", while
// {1500, "jpy"} skips the division and gives "1,500 JPY". A missing amount gives a dash, never a
// zero, so that unknown and free stay apart.
std::string stripe_money_text(const json::Value& money) {
  const std::string currency = ascii_upper(json_text(money, "currency"));
  const auto amount = json_number(money, "amount");
  if (!amount) return currency.empty() ? "\u2014" : "\u2014 " + currency;
  std::string number;
  if (one_of(currency, kZeroDecimal)) {
    number = format_rounded_number(*amount);
  } else {
    // An empty or unlisted currency also lands here and is taken to have two decimals.
    const double major = *amount / 100.0;
    // The sign is written apart from the digits: -1250 becomes -12.5, then "-" and "12.50".
    number = fmt::format("{}{:.2f}", major < 0 ? "-" : "", std::fabs(major));
  }
  return currency.empty() ? number : number + " " + currency;
}

// Wraps the bare number in a money object so that stripe_money_text stays the one place that
// scales and formats. A holder of {"amount": {"amount": 1000, "currency": "usd"}} and an amount of
// 59 give "0.59 USD".
std::string stripe_amount_text(std::optional<double> amount, const json::Value& holder) {
  if (!amount) return "\u2014";
  json::Value money = json::Value::object();
  money["amount"] = *amount;
  // The currency sits two levels down, inside the holder's own money object. Without it the number
  // is still shown, divided by 100 and with no currency after it.
  if (const json::Value* inner = json_member(holder, "amount"))
    if (const json::Value* c = json_member(*inner, "currency")) money["currency"] = *c;
  return stripe_money_text(money);
}

// One table serves charges, invoices, subscriptions, payouts and disputes alike, so a word added
// here changes the tone on all of those rows. A status in none of the lists keeps its text and
// gets the muted tone.
Badge stripe_status_badge(std::string_view status) {
  static constexpr std::array success = {"won"sv, "paid"sv, "active"sv, "succeeded"sv, "available"sv};
  static constexpr std::array danger = {"lost"sv, "failed"sv, "canceled"sv, "cancelled"sv, "past_due"sv,
                                        "uncollectible"sv};
  static constexpr std::array accent = {"open"sv, "pending"sv, "trialing"sv, "processing"sv, "in_transit"sv,
                                        "under_review"sv, "needs_response"sv, "requires_action"sv,
                                        "warning_under_review"sv, "warning_needs_response"sv,
                                        "requires_payment_method"sv};
  if (status.empty()) return {"\u2014", card_muted()};
  // Only the shown text loses its underscores. The lookups below use the raw status, since the
  // tables are spelled with them: "past_due" is found among the danger words and shown as "past
  // due".
  const std::string text = replace_all(status, '_', ' ');
  if (one_of(status, success)) return {text, card_positive()};
  if (one_of(status, danger)) return {text, card_negative()};
  if (one_of(status, accent)) return {text, card_accent()};
  return {text, card_muted()};
}

// Splits at the first " matching ", which is the one draw_stripe_card puts in before the query, so
// a query that holds the same word stays whole. Only the part before it is lower-cased: "Customers
// matching Jane" gives "No customers matching Jane.".
std::string stripe_empty_line(std::string_view title) {
  constexpr std::string_view sep = " matching ";
  const std::size_t at = title.find(sep);
  if (at == std::string_view::npos) return fmt::format("No {}.", ascii_lower(title));
  return fmt::format("No {} matching {}.", ascii_lower(title.substr(0, at)), title.substr(at + sep.size()));
}

namespace {

using Row = void (*)(CardUi&, const json::Value&);

// Reads a nested money object by name. A missing member is replaced by a shared
// default-constructed value, so the formatter can always take a reference.
std::string stripe_money_of(const json::Value& obj, std::string_view name) {
  const json::Value* m = json_member(obj, name);
  static const json::Value kNull;
  return stripe_money_text(m ? *m : kNull);
}

// Both an empty text and a lone dash count as no date. Callers that put a word in front, such as
// "renews " or "arrives ", test this first so that the word never stands before a dash.
bool shown_date(const std::string& d) { return !d.empty() && d != "\u2014"; }

void date_label(CardUi& ui, const json::Value& obj, std::string_view name) {
  const std::string d = member_date_text(ui, obj, name);
  if (shown_date(d)) card_label(ui, d);
}

void stripe_status_pill(CardUi& ui, std::string_view status) {
  const Badge b = stripe_status_badge(status);
  card_tone_pill(ui, b.text, b.colour);
}

void danger_text(CardUi& ui, std::string_view text) {
  card_styled(ui, text, ui::proportional_font(10.5f), card_negative());
}

// Draws a text member only when it is not empty. The drawing function is a plain function pointer,
// which is why the small wrappers below exist: they give the card functions exactly this
// signature.
void if_text(CardUi& ui, const json::Value& obj, std::string_view name, void (*draw)(CardUi&, std::string_view)) {
  if (auto v = json_text(obj, name); !v.empty()) draw(ui, v);
}

void label_fn(CardUi& ui, std::string_view t) { card_label(ui, t); }
void chip_fn(CardUi& ui, std::string_view t) { card_chip(ui, t); }
void code_fn(CardUi& ui, std::string_view t) { card_code_chip(ui, t); }

// A row with a pill and two lines beside it.
template <class First, class Second>
void stripe_two_lines(CardUi& ui, std::string_view status, bool has_pill, First first, Second second) {
  // The pill callback is passed even without a pill and then draws nothing, so products, customers
  // and prices share the layout of the rows that have a status.
  card_pill_and_two_lines(ui, [&] { if (has_pill) stripe_status_pill(ui, status); }, first, second);
}

void charge_row(CardUi& ui, const json::Value& c) {
  stripe_two_lines(ui, json_text(c, "status"), true, [&] {
    card_value(ui, stripe_money_of(c, "amount"));
    if (json_true(c, "refunded")) card_tone_pill(ui, "refunded", card_muted());
    if (auto d = first_line(json_text(c, "description")); !d.empty()) card_label(ui, d);
  }, [&] {
    const std::string_view brand = json_text(c, "brand"), last4 = json_text(c, "last4");
    // Either part alone is enough for the chip. With only the last four digits the format starts
    // with a space, which the trim takes off: "·4242".
    if (!brand.empty() || !last4.empty()) card_code_chip(ui, trim_spaces(fmt::format("{} \u00B7{}", brand, last4)));
    card_code_chip(ui, json_text(c, "id"));
    date_label(ui, c, "created");
    if_text(ui, c, "failure_message", danger_text);
  });
}

// The same shape as charge_row, but the failure text comes from "last_error" instead of
// "failure_message".
void payment_intent_row(CardUi& ui, const json::Value& p) {
  stripe_two_lines(ui, json_text(p, "status"), true, [&] {
    card_value(ui, stripe_money_of(p, "amount"));
    if (auto d = first_line(json_text(p, "description")); !d.empty()) card_label(ui, d);
  }, [&] {
    card_code_chip(ui, json_text(p, "id"));
    date_label(ui, p, "created");
    if_text(ui, p, "last_error", danger_text);
  });
}

void refund_row(CardUi& ui, const json::Value& r) {
  stripe_two_lines(ui, json_text(r, "status"), true, [&] {
    card_value(ui, stripe_money_of(r, "amount"));
    if (auto reason = json_text(r, "reason"); !reason.empty()) card_chip(ui, replace_all(reason, '_', ' '));
  }, [&] {
    card_code_chip(ui, json_text(r, "id"));
    if_text(ui, r, "charge", code_fn);
    date_label(ui, r, "created");
  });
}

void invoice_row(CardUi& ui, const json::Value& i) {
  stripe_two_lines(ui, json_text(i, "status"), true, [&] {
    // An invoice keeps its money object under "total", not "amount" as the other rows do.
    card_value(ui, stripe_money_of(i, "total"));
    if_text(ui, i, "number", code_fn);
    if_text(ui, i, "customer_email", label_fn);
  }, [&] {
    if (auto u = json_text(i, "hosted_invoice_url"); !u.empty()) card_link(ui, "view", u, ui::proportional_font(11.5f));
    if (auto u = json_text(i, "invoice_pdf"); !u.empty()) card_link(ui, "pdf", u, ui::proportional_font(11.5f));
    date_label(ui, i, "created");
  });
}

// Shared by the product and customer rows, whose id, description and creation date have the same
// names.
void product_second_line(CardUi& ui, const json::Value& p) {
  card_code_chip(ui, json_text(p, "id"));
  if (auto d = first_line(json_text(p, "description")); !d.empty()) card_label(ui, d);
  date_label(ui, p, "created");
}

// True only for an explicit boolean false. A missing or non-boolean member is not false, so
// "archived" and "test mode" appear only when the result says so, which !json_true would not
// ensure.
bool is_false(const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  return v && v->is_boolean() && !v->get<bool>();
}

void stripe_product_row(CardUi& ui, const json::Value& p) {
  stripe_two_lines(ui, "", false, [&] {
    card_value(ui, json_text(p, "name"));
    if (is_false(p, "active")) card_tone_pill(ui, "archived", card_muted());
  }, [&] { product_second_line(ui, p); });
}

void stripe_customer_row(CardUi& ui, const json::Value& c) {
  stripe_two_lines(ui, "", false, [&] {
    const std::string_view name = json_text(c, "name"), email = json_text(c, "email");
    if (!name.empty()) card_value(ui, name);
    // The email takes over the strong colour when there is no name, so the row still has a leading
    // text.
    if (!email.empty())
      card_styled(ui, email, ui::proportional_font(12.0f), name.empty() ? card_strong() : card_secondary());
    // With neither name nor email the id stands in on the first line; the second line shows it as
    // well.
    if (name.empty() && email.empty()) card_code_chip(ui, json_text(c, "id"));
    if (json_true(c, "delinquent")) card_tone_pill(ui, "delinquent", card_negative());
  }, [&] { product_second_line(ui, c); });
}

void subscription_row(CardUi& ui, const json::Value& s) {
  stripe_two_lines(ui, json_text(s, "status"), true, [&] {
    card_value(ui, stripe_money_of(s, "amount"));
    if (auto i = json_text(s, "interval"); !i.empty()) card_chip(ui, fmt::format("per {}", i));
    // A quantity of one goes without saying, so the chip starts at two: "x 2".
    if (auto q = json_number(s, "quantity"); q && *q > 1) card_chip(ui, "x " + format_rounded_number(*q));
    // The row describes one item, so the chip counts the others: 3 items give "+2 more item(s)".
    if (auto n = json_number(s, "items"); n && *n > 1)
      card_chip(ui, fmt::format("+{} more item(s)", format_rounded_number(*n - 1)));
    if (json_true(s, "cancel_at_period_end")) card_tone_pill(ui, "ends at period", card_muted());
  }, [&] {
    card_code_chip(ui, json_text(s, "id"));
    if (const std::string d = member_date_text(ui, s, "current_period_end"); shown_date(d)) card_label(ui, "renews " + d);
  });
}

void price_row(CardUi& ui, const json::Value& p) {
  stripe_two_lines(ui, "", false, [&] {
    card_value(ui, stripe_money_of(p, "amount"));
    const json::Value* money = json_member(p, "amount");
    const json::Value* inner = money ? json_member(*money, "amount") : nullptr;
    // A price may have no fixed amount. The value above then shows a dash, and a chip says why: a
    // customer-chosen amount is tested first, then tiered billing, and for other causes there is
    // no chip.
    if (!inner || inner->is_null()) {
      if (json_true(p, "custom_amount")) {
        card_chip(ui, "customer chooses");
      } else if (json_text(p, "billing_scheme") == "tiered") {
        const std::string_view mode = json_text(p, "tiers_mode");
        // Both arms must have one type, hence the explicit std::string beside the formatted one.
        card_chip(ui, mode.empty() ? std::string("tiered") : fmt::format("tiered ({})", mode));
      }
    }
    // A price without an interval does not recur.
    if (auto i = json_text(p, "interval"); !i.empty()) card_chip(ui, fmt::format("per {}", i));
    else card_chip(ui, "one-off");
    if (is_false(p, "active")) card_tone_pill(ui, "archived", card_muted());
  }, [&] {
    card_code_chip(ui, json_text(p, "id"));
    if_text(ui, p, "product", code_fn);
    if_text(ui, p, "nickname", label_fn);
  });
}

void payout_row(CardUi& ui, const json::Value& p) {
  CardRow row(ui);
  stripe_status_pill(ui, json_text(p, "status"));
  card_value(ui, stripe_money_of(p, "amount"));
  if_text(ui, p, "method", chip_fn);
  if (const std::string d = member_date_text(ui, p, "arrival_date"); shown_date(d)) card_label(ui, "arrives " + d);
  card_code_chip(ui, json_text(p, "id"));
}

void dispute_row(CardUi& ui, const json::Value& d) {
  CardRow row(ui);
  stripe_status_pill(ui, json_text(d, "status"));
  card_value(ui, stripe_money_of(d, "amount"));
  if (auto reason = json_text(d, "reason"); !reason.empty()) card_chip(ui, replace_all(reason, '_', ' '));
  if (const std::string due = member_date_text(ui, d, "due_by"); shown_date(due)) card_label(ui, "evidence due " + due);
  card_code_chip(ui, json_text(d, "id"));
}

void balance_transaction_row(CardUi& ui, const json::Value& t) {
  CardRow row(ui);
  card_chip(ui, json_text(t, "type"));
  card_value(ui, stripe_money_of(t, "amount"));
  // The fee and net are bare numbers that borrow the currency of this transaction's "amount". A
  // zero fee is left out, but a zero net is shown, as it is a result in its own right.
  if (auto fee = json_number(t, "fee"); fee && *fee != 0) card_label(ui, "fee " + stripe_amount_text(fee, t));
  if (auto net = json_number(t, "net")) card_label(ui, "net " + stripe_amount_text(net, t));
  date_label(ui, t, "created");
}

void event_row(CardUi& ui, const json::Value& e) {
  CardRow row(ui);
  card_code_chip(ui, json_text(e, "type"));
  if_text(ui, e, "object_id", label_fn);
  date_label(ui, e, "created");
}

// Opens a row of its own, so it is called after the other rows of the card have ended.
void test_mode_line(CardUi& ui, const json::Value& r) {
  if (!is_false(r, "livemode")) return;
  CardRow row(ui);
  card_chip(ui, "test mode");
}

// The key names the array in the result, and the row function draws each entry. The title serves
// twice, in the header and in the line for an empty list, so it must read well in lower case after
// "No".
void stripe_list(CardUi& ui, const json::Value& r, std::string_view title, std::string_view key, Row row) {
  const auto items = json_list(r, key);
  const auto count = json_number(r, "count");
  // The reported count wins over the number of entries, because the result may hold only part of
  // them: 20 entries with a count of 57 put 57 in the header.
  card_header(ui, "stripe", title, format_rounded_number(count ? *count : double(items.size())));
  if (items.empty()) {
    card_label(ui, stripe_empty_line(title));
    return;
  }
  draw_row_list(ui, items, row);
  card_showing_line(ui, items.size(), count);
  if (json_true(r, "has_more")) card_label(ui, "More are available \u2014 ask for the next page.");
}

// The key is both the JSON member and the visible label. Its array holds money objects, each drawn
// on its own line, so a balance in several currencies is never added up.
void balance_column(CardUi& ui, const json::Value& r, std::string_view key, Rgba colour) {
  CardColumn col(ui);
  card_label(ui, key);
  const auto entries = json_list(r, key);
  if (entries.empty()) card_value(ui, "\u2014");
  for (const json::Value& e : entries) card_styled(ui, stripe_money_text(e), ui::proportional_font(17.0f), colour);
}

void single(CardUi& ui, std::string_view title, const json::Value& r, Row row) {
  card_header(ui, "stripe", title, "");
  row(ui, r);
}

}  // namespace

// Draws nothing for a kind that is not listed. The result itself is the object for single kinds,
// while list kinds hold their array under a key.
void draw_stripe_card(const CardContext& ctx, std::string_view kind) {
  CardUi& ui = ctx.ui;
  const json::Value& r = ctx.result;
  // Changes the titles of customers, products, prices and refunds only; their rows are drawn the
  // same either way.
  const bool created = json_true(r, "created_now");
  if (kind == "st.balance") {
    card_header(ui, "stripe", "Stripe balance", "");
    {
      CardRow row(ui);
      balance_column(ui, r, "available", card_positive());
      // Set between the two columns, so that the wider gap separates them.
      row.set_spacing(8.0f + 18.0f);
      balance_column(ui, r, "pending", card_secondary());
    }
    test_mode_line(ui, r);
  } else if (kind == "st.customers") {
    const std::string_view q = json_text(r, "query");
    stripe_list(ui, r, q.empty() ? std::string("Customers") : fmt::format("Customers matching {}", q), "customers",
                stripe_customer_row);
  } else if (kind == "st.customer") {
    single(ui, created ? "Customer created" : "Customer", r, stripe_customer_row);
    const std::string currency = ascii_upper(json_text(r, "currency"));
    json::Value money = json::Value::object();
    money["currency"] = currency;
    const auto balance = json_number(r, "balance");
    // The balance is a bare number with its currency beside it at the top level, so a holder of
    // the nested shape that stripe_amount_text reads is built here.
    json::Value holder = json::Value::object();
    holder["amount"] = money;
    const CardStat stats[] = {{"balance", stripe_amount_text(balance, holder)},
                              {"currency", currency},
                              {"created", member_date_text(ui, r, "created")}};
    card_stat_grid(ui, stats, 3);
    test_mode_line(ui, r);
  } else if (kind == "st.charges") {
    stripe_list(ui, r, "Charges", "charges", charge_row);
  } else if (kind == "st.charge") {
    single(ui, "Charge", r, charge_row);
    // This row stays open to the end of the branch, so the receipt link and the test mode chip
    // share a line. test_mode_line would open another row.
    CardRow row(ui);
    if (auto u = json_text(r, "receipt_url"); !u.empty()) card_link(ui, "receipt", u, ui::proportional_font(11.5f));
    if (is_false(r, "livemode")) card_chip(ui, "test mode");
  } else if (kind == "st.payment_intents") {
    stripe_list(ui, r, "Payment intents", "payment_intents", payment_intent_row);
  } else if (kind == "st.payment_intent") {
    single(ui, "Payment intent", r, payment_intent_row);
    test_mode_line(ui, r);
  } else if (kind == "st.subscriptions") {
    stripe_list(ui, r, "Subscriptions", "subscriptions", subscription_row);
  } else if (kind == "st.subscription") {
    single(ui, "Subscription", r, subscription_row);
    test_mode_line(ui, r);
  } else if (kind == "st.invoices") {
    stripe_list(ui, r, "Invoices", "invoices", invoice_row);
  } else if (kind == "st.invoice") {
    single(ui, "Invoice", r, invoice_row);
    test_mode_line(ui, r);
  } else if (kind == "st.products") {
    stripe_list(ui, r, "Products", "products", stripe_product_row);
  } else if (kind == "st.product") {
    single(ui, created ? "Product created" : "Product", r, stripe_product_row);
    test_mode_line(ui, r);
  } else if (kind == "st.prices") {
    stripe_list(ui, r, "Prices", "prices", price_row);
  } else if (kind == "st.price") {
    single(ui, created ? "Price created" : "Price", r, price_row);
    test_mode_line(ui, r);
  } else if (kind == "st.payment_link") {
    card_header(ui, "stripe", "Payment link", "");
    {
      // The braces end this row before the next one opens; otherwise the second would be nested in
      // the first.
      CardRow row(ui);
      if (auto url = json_text(r, "url"); url.empty()) card_value(ui, "\u2014");
      else card_link(ui, url, url, ui::bold_font(12.5f));
    }
    CardRow row(ui, 4.0f);
    card_code_chip(ui, json_text(r, "id"));
    if (auto q = json_number(r, "quantity")) card_chip(ui, "qty " + format_rounded_number(*q));
    if (json_true(r, "active")) card_tone_pill(ui, "active", card_positive());
    if (is_false(r, "livemode")) card_chip(ui, "test mode");
  } else if (kind == "st.refunds") {
    stripe_list(ui, r, "Refunds", "refunds", refund_row);
  } else if (kind == "st.refund") {
    single(ui, created ? "Refund issued" : "Refund", r, refund_row);
    test_mode_line(ui, r);
  } else if (kind == "st.payouts") {
    stripe_list(ui, r, "Payouts", "payouts", payout_row);
  } else if (kind == "st.disputes") {
    stripe_list(ui, r, "Disputes", "disputes", dispute_row);
  } else if (kind == "st.events") {
    stripe_list(ui, r, "Events", "events", event_row);
  } else if (kind == "st.balance_transactions") {
    stripe_list(ui, r, "Balance transactions", "transactions", balance_transaction_row);
  }
}

}  // namespace drav::cards
