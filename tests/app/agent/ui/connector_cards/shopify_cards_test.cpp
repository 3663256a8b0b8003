/*
 * Compares the Shopify helpers and drawn cards with exact strings and colours. The money and
 * status helpers are called directly on small values, while whole cards go through draw_fixture,
 * which takes a fixture name and returns a drawing that can be asked for its texts, their counts,
 * colours and frames. The expected colours are literals, so the badge checks depend on the theme
 * mode chosen just before them.
 */
#include <gtest/gtest.h>

#include "agent/ui/connector_cards/shopify_cards.h"
#include "card_test_support.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::cards;
using drav::cards::samples::draw_fixture;

TEST(ShopifyCards, MoneyAndStatus) {
  // A string amount is shown as it stands, and a number without padding: 12.5 stays "12.5" and 20
  // stays "20". A missing or empty amount becomes a dash, and a missing currency adds nothing
  // after it.
  EXPECT_EQ(shopify_money_text(json::Value::parse(R"({"amount":"19.99","currency":"USD"})")), "19.99 USD");
  EXPECT_EQ(shopify_money_text(json::Value::parse(R"({"amount":12.5,"currency":"USD"})")), "12.5 USD");
  EXPECT_EQ(shopify_money_text(json::Value::parse(R"({"amount":20,"currency":"USD"})")), "20 USD");
  EXPECT_EQ(shopify_money_text(json::Value::parse(R"({"currency":"EUR"})")), "\u2014 EUR");
  EXPECT_EQ(shopify_money_text(json::Value::parse(R"({"amount":""})")), "\u2014");
  // A Badge carries a finished colour, so the mode has to be set before the first coloured one is
  // built.
  ui::set_theme_mode(0);
  // An empty status gives no badge at all. An unknown word such as "weird" still gets one, in
  // neutral grey.
  EXPECT_EQ(shopify_status_badge(""), std::nullopt);
  EXPECT_EQ(shopify_status_badge("partially_paid"), (Badge{"partially paid", ui::rgb(129, 147, 255)}));
  EXPECT_EQ(shopify_status_badge("disabled"), (Badge{"disabled", ui::rgb(224, 85, 85)}));
  EXPECT_EQ(shopify_status_badge("fulfilled"), (Badge{"fulfilled", ui::rgb(180, 250, 114)}));
  EXPECT_EQ(shopify_status_badge("weird"), (Badge{"weird", ui::rgb(155, 155, 155)}));
}

TEST(ShopifyCards, OrdersCountAndEmptyLists) {
  const auto empty = draw_fixture("sh.orders.json");
  // The whole list is compared, so an extra text or a changed order fails too.
  EXPECT_EQ(empty.texts(), (std::vector<std::string>{"Orders", "0", "acme", "No orders."}));
  const auto order = draw_fixture("sh.order.json");
  EXPECT_TRUE(order.has("unfulfilled"));
  EXPECT_EQ(order.text("unfulfilled")->color, ui::rgb(155, 155, 155));
  EXPECT_EQ(order.text("cancelled")->color, ui::rgb(224, 85, 85));
  EXPECT_TRUE(order.has("x 2"));
  EXPECT_TRUE(order.has("\u2014 USD"));
  EXPECT_TRUE(order.has("Berlin"));
  EXPECT_TRUE(order.has("Leave at the door."));
  const auto some = draw_fixture("sh.orders.some.json");
  EXPECT_EQ(some.text("unfulfilled")->color, ui::rgb(155, 155, 155));
  EXPECT_EQ(some.count("unfulfilled"), 2);  // the neutral chip and the accent pill
  EXPECT_EQ(some.frame_of("#1002").has_value(), true);
  const auto count = draw_fixture("sh.count.json");
  EXPECT_TRUE(count.has("orders count"));
  EXPECT_TRUE(count.has("1,234"));
}

TEST(ShopifyCards, ProductsCustomersAndShop) {
  const auto list = draw_fixture("sh.products.json");
  EXPECT_TRUE(list.has("0 in stock"));
  // The variant count is left out for a single variant and shown from the larger count in this
  // list.
  EXPECT_FALSE(list.has("1 variants"));
  EXPECT_TRUE(list.has("3 variants"));
  EXPECT_TRUE(list.has("123"));
  EXPECT_TRUE(list.has("\"gid://Product/9\""));
  EXPECT_TRUE(list.has("12.5 USD"));
  EXPECT_TRUE(list.has("updated 3 h ago"));
  const auto product = draw_fixture("sh.product.json");
  EXPECT_TRUE(product.has("TS-S"));
  EXPECT_TRUE(product.has("\u2014 EUR"));
  EXPECT_TRUE(product.has("Soft cotton."));
  const auto customers = draw_fixture("sh.customers.json");
  EXPECT_EQ(customers.text("disabled")->color, ui::rgb(224, 85, 85));
  // Only the exceptional state is drawn for a customer: "disabled" appears in red, "enabled" not
  // at all.
  EXPECT_FALSE(customers.has("enabled"));
  EXPECT_TRUE(customers.has("spent 120.00 USD"));
  EXPECT_TRUE(customers.has("Showing 2 of 12"));
  const auto customer = draw_fixture("sh.customer.json");
  EXPECT_TRUE(customer.has("vip, wholesale"));
  EXPECT_TRUE(customer.has("2022-02-03"));
  EXPECT_TRUE(draw_fixture("sh.customer.nocountry.json").has("Berlin"));
  // Without a place the CITY label goes as well, so no label stands over an empty value.
  EXPECT_FALSE(draw_fixture("sh.customer.noplace.json").has("CITY"));
  const auto shop = draw_fixture("sh.shop.json");
  EXPECT_TRUE(shop.has("Acme Store"));
  EXPECT_TRUE(shop.has("shop.acme.dev"));
  EXPECT_FALSE(shop.has("TIMEZONE"));
  EXPECT_TRUE(shop.has("2021-06-01"));
}

}  // namespace
