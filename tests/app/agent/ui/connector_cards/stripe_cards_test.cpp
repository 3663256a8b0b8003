/*
 * Checks how Stripe amounts, statuses and list headings become text, first through the helpers
 * alone and then in whole cards drawn from fixtures. The helper tests run over small tables of
 * input and expected output, and the input is streamed into each table assertion so that a failure
 * names its row. The card tests then look for the same forms, such as "1234.56 USD" or "No
 * prices.", among the drawn texts, and check the colours, fonts and dividers around them.
 */
#include <gtest/gtest.h>

#include "agent/ui/connector_cards/stripe_cards.h"
#include "card_test_support.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::cards;
using drav::cards::samples::draw_fixture;

TEST(StripeCards, MoneyTexts) {
  // Amounts are whole minor units: 123456 usd is divided by 100 to give 1234.56, while jpy and krw
  // have no minor unit, so 1500 stays 1,500 and gains thousands separators. The sign survives a
  // zero whole part, as -5 gives -0.05. A null or string amount gives a dash but keeps the
  // currency.
  struct Case {
    const char* money;
    const char* text;
  } cases[] = {{R"({"amount":123456,"currency":"usd"})", "1234.56 USD"},
               {R"({"amount":1500,"currency":"jpy"})", "1,500 JPY"},
               {R"({"amount":-250,"currency":"eur"})", "-2.50 EUR"},
               {R"({"amount":null,"currency":"usd"})", "\u2014 USD"},
               {R"({})", "\u2014"},
               {R"({"amount":5})", "0.05"},
               {R"({"amount":-5,"currency":"usd"})", "-0.05 USD"},
               {R"({"amount":12345678901,"currency":"KRW"})", "12,345,678,901 KRW"},
               {R"({"amount":"100","currency":"usd"})", "\u2014 USD"}};
  for (const Case& c : cases) EXPECT_EQ(stripe_money_text(json::Value::parse(c.money)), c.text) << c.money;
  // The currency comes from the money object nested in the transaction, while the number comes
  // from the first argument: 30.0 gives 0.30 and the nested amount of 1 plays no part. With no
  // number the currency is dropped too, leaving only the dash.
  const auto tx = json::Value::parse(R"({"amount":{"amount":1,"currency":"gbp"}})");
  EXPECT_EQ(stripe_amount_text(30.0, tx), "0.30 GBP");
  EXPECT_EQ(stripe_amount_text(std::nullopt, tx), "\u2014");
}

TEST(StripeCards, StatusTones) {
  ui::set_theme_mode(0);
  // Underscores turn into spaces in the label. An empty status still gives a badge here, a grey
  // dash, so callers need not handle a missing one.
  struct Case {
    const char* status;
    const char* text;
    ui::Rgba colour;
  } cases[] = {{"requires_payment_method", "requires payment method", ui::rgb(129, 147, 255)},
               {"past_due", "past due", ui::rgb(224, 85, 85)},
               {"succeeded", "succeeded", ui::rgb(180, 250, 114)},
               {"void", "void", ui::rgb(155, 155, 155)},
               {"draft", "draft", ui::rgb(155, 155, 155)},
               {"warning_closed", "warning closed", ui::rgb(155, 155, 155)},
               {"", "\u2014", ui::rgb(155, 155, 155)}};
  for (const Case& c : cases) EXPECT_EQ(stripe_status_badge(c.status), (Badge{c.text, c.colour})) << c.status;
  // The title's first letter is lowered to fit the sentence, but the search words after "matching"
  // keep their case, so A and B stay capitals.
  EXPECT_EQ(stripe_empty_line("Prices"), "No prices.");
  EXPECT_EQ(stripe_empty_line("Balance transactions"), "No balance transactions.");
  EXPECT_EQ(stripe_empty_line("Customers matching jane"), "No customers matching jane.");
  EXPECT_EQ(stripe_empty_line("Customers matching A matching B"), "No customers matching A matching B.");
}

TEST(StripeCards, ListsCountShowingAndMoreLines) {
  const auto charges = draw_fixture("st.charges.json");
  EXPECT_TRUE(charges.has("42"));
  EXPECT_TRUE(charges.has("Showing 10 of 42"));
  EXPECT_TRUE(charges.has("More are available \u2014 ask for the next page."));
  EXPECT_TRUE(charges.has("1234.56 USD"));
  EXPECT_TRUE(charges.has("-2.50 EUR"));
  EXPECT_TRUE(charges.has("visa \u00B74242"));
  EXPECT_TRUE(charges.has("\u00B70002"));
  EXPECT_TRUE(charges.has("Order 1"));
  EXPECT_EQ(charges.text("Card declined")->color, ui::rgb(224, 85, 85));
  EXPECT_EQ(charges.text("refunded")->color, ui::rgb(155, 155, 155));
  // Dividers stand between rows only, so the last row has none below it.
  EXPECT_EQ(charges.dividers(), 9u);  // dividers between ten rows
  const auto one = draw_fixture("st.charges.nocount.json");
  EXPECT_TRUE(one.has("1"));
  // The numbers after "Showing" could be anything, so each text is tested by its prefix instead of
  // looking for one exact line.
  for (const auto& t : one.texts()) EXPECT_FALSE(t.starts_with("Showing")) << t;

  const auto prices = draw_fixture("st.prices.json");
  EXPECT_EQ(prices.texts(), (std::vector<std::string>{"Prices", "0", "No prices."}));
  const auto customers = draw_fixture("st.customers.json");
  EXPECT_TRUE(customers.has("Customers matching acme"));
  // The search heading is carried into the empty line, the same form stripe_empty_line gives
  // above.
  EXPECT_TRUE(customers.has("No customers matching acme."));
  const auto all = draw_fixture("st.customers.all.json");
  EXPECT_TRUE(all.has("Customers"));
  // Two addresses in one list differ in tone: the first is drawn in the brighter grey, the second
  // in the dimmer one.
  EXPECT_EQ(all.text("only@mail.dev")->color, ui::rgb(230, 230, 230));
  EXPECT_EQ(all.text("n@mail.dev")->color, ui::rgb(162, 162, 162));
  EXPECT_EQ(all.count("cus_3"), 2);  // in place of the name, and on the second line
}

TEST(StripeCards, SingleObjects) {
  const auto price = draw_fixture("st.price.json");
  EXPECT_TRUE(price.has("\u2014 USD"));
  EXPECT_TRUE(price.has("tiered (graduated)"));
  EXPECT_TRUE(price.has("one-off"));
  EXPECT_TRUE(price.has("test mode"));
  const auto sub = draw_fixture("st.subscriptions.json");
  EXPECT_TRUE(sub.has("+2 more item(s)"));
  // A quantity of one is left out of a subscription's item, and a larger one is shown. The payment
  // link below differs, since it does print "qty 1".
  EXPECT_FALSE(sub.has("x 1"));
  EXPECT_TRUE(sub.has("x 5"));
  EXPECT_TRUE(sub.has("renews 1 Jun 2024"));
  EXPECT_TRUE(sub.has("ends at period"));
  EXPECT_TRUE(sub.has("\u2014"));
  EXPECT_FALSE(draw_fixture("st.subscription.json").has("test mode"));
  const auto tx = draw_fixture("st.balance_transactions.json");
  // A zero fee is hidden as noise, but a zero net is a result and stays visible.
  EXPECT_FALSE(tx.has("fee 0.00 USD"));
  EXPECT_TRUE(tx.has("net 0.00 USD"));
  EXPECT_TRUE(tx.has("fee 0.30 USD"));
  EXPECT_TRUE(tx.has("net -50.30 USD"));
  const auto bal = draw_fixture("st.balance.json");
  EXPECT_EQ(bal.text("1234.56 USD")->font, ui::proportional_font(17.0f));
  EXPECT_EQ(bal.text("1234.56 USD")->color, ui::rgb(180, 250, 114));
  EXPECT_TRUE(bal.has("\u2014"));
  EXPECT_TRUE(bal.has("test mode"));
  const auto cust = draw_fixture("st.customer.json");
  EXPECT_TRUE(cust.has("Customer created"));
  EXPECT_TRUE(cust.has("-2.50 EUR"));
  // The bare currency is a text of its own here, apart from the amount checked above.
  EXPECT_TRUE(cust.has("EUR"));
  EXPECT_EQ(cust.text("delinquent")->color, ui::rgb(224, 85, 85));
  const auto link = draw_fixture("st.payment_link.json");
  EXPECT_TRUE(link.has("https://buy.stripe.com/abc"));
  EXPECT_TRUE(link.has("qty 1"));
  EXPECT_EQ(link.text("active")->color, ui::rgb(180, 250, 114));
  const auto inv = draw_fixture("st.invoices.json");
  EXPECT_TRUE(inv.has("view"));
  EXPECT_TRUE(inv.has("pdf"));  // a file: link shows as text only
  // These day counts are relative, so they hold only while the fixtures are drawn against a fixed
  // time.
  EXPECT_TRUE(draw_fixture("st.disputes.json").has("evidence due in 7 d"));
  EXPECT_TRUE(draw_fixture("st.payouts.json").has("arrives in 2 d"));
  EXPECT_TRUE(draw_fixture("st.refund.json").has("Refund issued"));
}

}  // namespace
