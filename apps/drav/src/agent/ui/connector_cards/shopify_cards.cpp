/*
 * Draws shop results held as JSON as cards, one layout for each kind that draw_shopify_card knows.
 * List kinds share shopify_list, which takes a row function, and the single product, order and
 * customer cards reuse those same row functions on the result itself, so a change to a row shows
 * in both places. Money and status text go through shopify_money_text and shopify_status_badge,
 * which do no drawing. No state is carried from one card to the next.
 */
#include "agent/ui/connector_cards/shopify_cards.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "agent/ui/connector_cards/card_families.h"
#include "agent/ui/connector_cards/card_format.h"
#include "drav/ui/widgets.h"

namespace drav::cards {

using namespace std::string_view_literals;

// A numeric amount is written as its JSON text and a string amount is taken unchanged, so neither
// is rounded for display: "12.50" with "USD" gives "12.50 USD". A missing, empty or otherwise
// typed amount shows a dash, and the currency is still added if there is one.
std::string shopify_money_text(const json::Value& money) {
  std::string amount = "\u2014";
  if (const json::Value* a = json_member(money, "amount")) {
    if (a->is_number()) amount = json::write_value_text(*a);
    else if (a->is_string() && !json_text_of(*a).empty()) amount = std::string(json_text_of(*a));
  }
  const std::string_view currency = json_text(money, "currency");
  return currency.empty() ? amount : fmt::format("{} {}", amount, currency);
}

// Matching is exact and case-sensitive on the raw status, so the lists must hold the underscore
// form: "partially_paid" is found in the accent list and shown as "partially paid". An unlisted
// status keeps its text in the muted tone, and an empty one gives no badge.
std::optional<Badge> shopify_status_badge(std::string_view status) {
  static constexpr std::array success = {"paid"sv, "active"sv, "enabled"sv, "fulfilled"sv};
  static constexpr std::array danger = {"void"sv, "archived"sv, "refunded"sv, "disabled"sv, "declined"sv, "cancelled"sv};
  static constexpr std::array accent = {"draft"sv, "pending"sv, "partial"sv, "authorized"sv, "unfulfilled"sv,
                                        "partially_paid"sv};
  if (status.empty()) return std::nullopt;
  // Generic because the arrays have different lengths and are therefore different types.
  auto in = [status](const auto& words) { return std::find(words.begin(), words.end(), status) != words.end(); };
  const std::string text = replace_all(status, '_', ' ');
  if (in(success)) return Badge{text, card_positive()};
  if (in(danger)) return Badge{text, card_negative()};
  if (in(accent)) return Badge{text, card_accent()};
  return Badge{text, card_muted()};
}

namespace {

using Row = void (*)(CardUi&, const json::Value&);

// Both sides of the conditional are lvalues of the same type, so the member is passed by reference
// and not copied. The static null stands in for a missing member and comes out as the dash.
std::string money_of(const json::Value& obj, std::string_view name) {
  const json::Value* m = json_member(obj, name);
  static const json::Value kNull;
  return shopify_money_text(m ? *m : kNull);
}

// An empty status has no badge, so callers may pass one and nothing is drawn.
void status_pill(CardUi& ui, std::string_view status) {
  if (auto b = shopify_status_badge(status)) card_tone_pill(ui, b->text, b->colour);
}

// A template because each lambda has its own type. The callers' lambdas capture locals by
// reference, so they have to run before this returns and must not be stored.
template <class First, class Second>
void two_lines(CardUi& ui, std::string_view status, bool has_pill, First first, Second second) {
  card_pill_and_two_lines(ui, [&] { if (has_pill) status_pill(ui, status); }, first, second);
}

void product_row(CardUi& ui, const json::Value& p) {
  two_lines(ui, json_text(p, "status"), true, [&] {
    card_value(ui, json_text(p, "title"));
    card_value(ui, money_of(p, "price"));
    // The variant chip appears only above one, as a single variant adds nothing to the row.
    // Inventory is tested for presence alone, so 0 is still shown as "in stock" with its number.
    if (auto v = json_number(p, "variants"); v && *v > 1) card_chip(ui, format_rounded_number(*v) + " variants");
    if (auto i = json_number(p, "inventory")) card_chip(ui, format_rounded_number(*i) + " in stock");
  }, [&] {
    if (auto v = json_text(p, "vendor"); !v.empty()) card_label(ui, v);
    if (auto v = json_text(p, "product_type"); !v.empty()) card_chip(ui, v);
    // The id is written through json_compact rather than read as text, unlike the title and
    // vendor.
    card_code_chip(ui, json_compact(p, "id"));
    if (const std::string d = member_date_text(ui, p, "updated_at"); !d.empty()) card_label(ui, "updated " + d);
  });
}

// There is no leading pill here, so the status argument is empty and unused. The account state
// appears in the first line instead, and only when it differs from "enabled", the ordinary case.
void customer_row(CardUi& ui, const json::Value& c) {
  two_lines(ui, "", false, [&] {
    if (auto v = json_text(c, "name"); !v.empty()) card_value(ui, v);
    if (auto v = json_text(c, "email"); !v.empty()) card_styled(ui, v, ui::proportional_font(12.0f), card_secondary());
    if (auto s = json_text(c, "state"); !s.empty() && s != "enabled") status_pill(ui, s);
  }, [&] {
    if (auto n = json_number(c, "orders_count")) card_chip(ui, format_rounded_number(*n) + " order(s)");
    // The dash alone comes back only when the amount and the currency are both missing; then the
    // whole label is left out.
    if (const std::string spent = money_of(c, "total_spent"); spent != "\u2014") card_label(ui, "spent " + spent);
    card_code_chip(ui, json_compact(c, "id"));
  });
}

void order_row(CardUi& ui, const json::Value& o) {
  two_lines(ui, json_text(o, "financial_status"), true, [&] {
    card_value(ui, json_text(o, "name"));
    card_value(ui, money_of(o, "total"));
    // An absent fulfilment status is shown as a plain "unfulfilled" chip, so the row says
    // something about delivery in either case. The cancelled pill is added beside it and does not
    // replace it.
    if (auto f = json_text(o, "fulfillment_status"); !f.empty()) status_pill(ui, f);
    else card_chip(ui, "unfulfilled");
    if (json_true(o, "cancelled")) card_tone_pill(ui, "cancelled", card_negative());
  }, [&] {
    if (auto v = json_text(o, "customer"); !v.empty()) card_label(ui, v);
    if (auto n = json_number(o, "items")) card_chip(ui, format_rounded_number(*n) + " item(s)");
    if (const std::string d = member_date_text(ui, o, "created_at"); !d.empty()) card_label(ui, d);
  });
}

void collection_row(CardUi& ui, const json::Value& c) {
  CardRow row(ui);
  card_value(ui, json_text(c, "title"));
  card_chip(ui, json_text(c, "kind"));
  if (auto h = json_text(c, "handle"); !h.empty()) card_code_chip(ui, h);
  if (const std::string d = member_date_text(ui, c, "updated_at"); !d.empty()) card_label(ui, "updated " + d);
}

// The row is a plain function pointer, so a row function for this list cannot capture anything.
// The title also serves, in lower case, for the empty message: "Orders" gives "No orders."
void shopify_list(CardUi& ui, const json::Value& r, std::string_view title, std::string_view key, Row row) {
  const auto items = json_list(r, key);
  const auto count = json_number(r, "count");
  // The header prefers the reported count, which may exceed the rows present: with 50 rows and a
  // count of 120 it shows the 120. Without a count it uses the number of rows.
  card_header(ui, "shopify", title, format_rounded_number(count ? *count : double(items.size())));
  if (auto shop = json_text(r, "shop"); !shop.empty()) {
    CardRow line(ui);
    card_code_chip(ui, shop);
  }
  if (items.empty()) {
    card_label(ui, fmt::format("No {}.", ascii_lower(title)));
    return;
  }
  draw_row_list(ui, items, row);
  // Gets the optional count itself, not the fallback used in the header, so a missing total stays
  // recognisable as missing.
  card_showing_line(ui, items.size(), count);
}

// Trimming removes the space left over when one part is missing: an empty city with "Canada" gives
// "Canada", and two empty parts give an empty string.
std::string pair_text(const json::Value& obj, std::string_view a, std::string_view b) {
  return trim_spaces(fmt::format("{} {}", json_text(obj, a), json_text(obj, b)));
}

}  // namespace

// Each branch matches one exact kind, and an unknown kind draws nothing.
void draw_shopify_card(const CardContext& ctx, std::string_view kind) {
  CardUi& ui = ctx.ui;
  const json::Value& r = ctx.result;
  if (kind == "sh.products") {
    shopify_list(ui, r, "Products", "products", product_row);
  } else if (kind == "sh.orders") {
    shopify_list(ui, r, "Orders", "orders", order_row);
  } else if (kind == "sh.customers") {
    shopify_list(ui, r, "Customers", "customers", customer_row);
  } else if (kind == "sh.collections") {
    shopify_list(ui, r, "Collections", "collections", collection_row);
  } else if (kind == "sh.shop") {
    card_header(ui, "shopify", json_text(r, "name"), "");
    {
      CardRow line(ui);
      if (auto d = json_text(r, "primary_domain"); !d.empty())
        card_link(ui, d, fmt::format("https://{}", d), ui::proportional_font(12.5f));
      card_code_chip(ui, json_text(r, "domain"));
    }
    const CardStat stats[] = {{"plan", std::string(json_text(r, "plan"))},
                              {"currency", std::string(json_text(r, "currency"))},
                              {"country", std::string(json_text(r, "country"))},
                              {"timezone", std::string(json_text(r, "timezone"))},
                              {"owner", std::string(json_text(r, "email"))},
                              {"since", member_day_text(r, "created_at")}};
    card_stat_grid(ui, stats, 3);
  } else if (kind == "sh.product") {
    card_header(ui, "shopify", "Product", "");
    // The result has to carry the same members at its top level as an entry of the product list.
    // Orders and customers below depend on the same rule.
    product_row(ui, r);
    if (auto body = json_text(r, "body"); !body.empty()) card_label(ui, body);
    // With one variant the product row already covers the price, so the variant lines start at
    // two.
    if (const auto variants = json_list(r, "variant_rows"); variants.size() >= 2) {
      for (const json::Value& v : variants) {
        CardRow line(ui, 4.0f);
        card_chip(ui, json_text(v, "title"));
        card_value(ui, money_of(v, "price"));
        if (auto s = json_text(v, "sku"); !s.empty()) card_code_chip(ui, s);
        if (auto i = json_number(v, "inventory")) card_label(ui, format_rounded_number(*i) + " in stock");
      }
    }
  } else if (kind == "sh.count") {
    const auto count = json_number(r, "count");
    // A missing count is shown as 0 here, as there are no rows to count instead.
    card_header(ui, "shopify", fmt::format("{} count", json_text(r, "what")), format_rounded_number(count.value_or(0)));
    CardRow line(ui);
    card_code_chip(ui, json_text(r, "shop"));
    if (auto s = json_text(r, "status"); !s.empty()) card_chip(ui, s);
  } else if (kind == "sh.order") {
    card_header(ui, "shopify", json_text(r, "name"), "");
    order_row(ui, r);
    for (const json::Value& item : json_list(r, "line_items")) {
      CardRow line(ui, 4.0f);
      if (auto q = json_number(item, "quantity")) card_chip(ui, "x " + format_rounded_number(*q));
      card_value(ui, json_text(item, "title"));
      card_label(ui, money_of(item, "price"));
      if (auto s = json_text(item, "sku"); !s.empty()) card_code_chip(ui, s);
    }
    // These cells are fixed: a missing sum shows the dash, while missing text leaves its cell
    // empty.
    const CardStat stats[] = {{"subtotal", money_of(r, "subtotal")},
                              {"shipping", money_of(r, "shipping")},
                              {"tax", money_of(r, "tax")},
                              {"discounts", money_of(r, "discounts")},
                              {"gateway", std::string(json_text(r, "gateway"))},
                              {"ships to", pair_text(r, "shipping_city", "shipping_country")}};
    card_stat_grid(ui, stats, 3);
    if (auto note = json_text(r, "note"); !note.empty()) card_label(ui, note);
  } else if (kind == "sh.customer") {
    card_header(ui, "shopify", "Customer", "");
    customer_row(ui, r);
    const CardStat stats[] = {{"phone", std::string(json_text(r, "phone"))},
                              {"city", pair_text(r, "city", "country")},
                              {"last order", std::string(json_text(r, "last_order"))},
                              {"since", member_day_text(r, "created_at")}};
    card_stat_grid(ui, stats, 4);
    if (auto tags = json_text(r, "tags"); !tags.empty()) {
      CardRow line(ui);
      card_styled(ui, tags, ui::proportional_font(10.5f), card_muted());
    }
  }
}

}  // namespace drav::cards
