// The Billing and Usage page: the daily usage store and its throttle against the fake relay,
// the By day chart, the balance cards and month line, the custom amount, the purchase and
// preference jobs with the fake opener, and the Usage history tab's cards.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "agent/saved/conversation_store.h"
#include "agent/relay_client/account/usage_days.h"
#include "app/app.h"
#include "app/settings_view/billing.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "app/window/frame_loop.h"
#include "drav/core/clock.h"
#include "drav/core/json/value.h"
#include "drav/platform/command.h"
#include "settings/session.h"
#include "support/fake_opener.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app::billing_tests {
namespace {

using relay::UsageDay;
namespace fs = std::filesystem;

// The fake relay with these "http" entries and a signed-in session.
class BillingRelay : public test::TempHomeTest {
 protected:
  // `http` is pasted after the health entry and its comma, so it must hold at least one JSON
  // object and no trailing comma. The relay starts first because its port is needed for the URL.
  void start(const std::string& http) {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"},)" + http + "]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    ASSERT_TRUE(settings::save_session("tok-bill", "ada@example.com"));
  }
  void TearDown() override {
    // The usage clock and store outlive a test. The throttle test's clock is a local variable, so
    // its pointer must not stay behind, and left-over days would look like loaded data to the next
    // test.
    relay::testing::set_usage_clock(nullptr);
    relay::reset_usage_store();
  }
  // The requests the relay saw to this path (query included), in order.
  std::vector<json::Value> requests(std::string_view method, std::string_view path) const {
    std::vector<json::Value> out;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      // The log holds several kinds of event, and just "body" events are taken, so a request is
      // not counted again through its "request" event. Lines that do not parse are passed over.
      if (j && (*j)["event"] == "body" && (*j)["method"] == method && (*j)["path"] == path) out.push_back(*j);
    }
    return out;
  }
  template <class F>
  static bool eventually(F&& done) {
    // Polls every 20 ms for up to 30 seconds. The last call after the loop catches a condition
    // that came true during the final sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(BillingRelay, UsageDaysReadByTheIntegerRule) {
  start(R"({"method":"GET","path":"/v1/usage","answers":[
    {"status":200,"body":"{\"days\":[{\"date\":\"2025-03-07\",\"credits\":2.5,\"turns\":3,\"turns_byok\":1,\"turns_metered\":2,\"tokens_in\":-4,\"tokens_out\":18446744073709551615},7,{\"date\":5,\"credits\":9}]}"},
    {"status":200,"body":"{\"days\":[]}"},
    {"status":200,"body":"{\"other\":[]}"},
    {"status":500,"body":"{\"days\":[{\"credits\":1}]}"},
    {"status":200,"body":"not json"}]})");
  // The job runs on the calling thread, so the snapshot can be read right after it without
  // waiting. An empty callback is accepted. The relay's five answers are used up in order, one for
  // each call.
  relay::fetch_usage_days_job({});
  auto days = relay::usage_days_snapshot();
  ASSERT_TRUE(days);
  // 2.5 is not an integer and counts as 0; a number above the signed range is 0 too.
  const std::vector<UsageDay> want = {{"2025-03-07", 0, 3, 1, 2, -4, 0}, {}, {"", 9, 0, 0, 0, 0, 0}};
  // A bad element still takes a row: the bare 7 becomes a row of defaults, and the numeric date
  // reads as an empty string while its 9 credits are kept. The negative token count of -4 passes
  // unchanged.
  EXPECT_EQ(*days, want);
  int woken = 0;
  relay::fetch_usage_days_job([&] { ++woken; });
  // An empty "days" list replaces the three rows and counts as loaded, which is not the same as
  // having no snapshot.
  EXPECT_EQ(relay::usage_days_snapshot(), std::vector<UsageDay>{});
  EXPECT_EQ(woken, 1);
  // No "days", a refusal and a body that is not JSON leave the empty list and wake nobody.
  for (int i = 0; i < 3; ++i) relay::fetch_usage_days_job([&] { ++woken; });
  EXPECT_EQ(relay::usage_days_snapshot(), std::vector<UsageDay>{});
  EXPECT_EQ(woken, 1);
  // Two fetches and three failing ones make five: the job itself is not throttled, unlike
  // `request_usage_refresh`.
  EXPECT_EQ(requests("GET", "/v1/usage?days=30").size(), 5u);
  // The account reset empties the store.
  settings::reset_account_caches();
  EXPECT_FALSE(relay::usage_days_snapshot());
  EXPECT_FALSE(relay::usage_totals());
}

TEST_F(BillingRelay, UsageThrottleStartsOneFetchPerMinute) {
  start(R"({"method":"GET","path":"/v1/usage","status":200,"body":"{\"days\":[{\"date\":\"2025-03-07\",\"turns\":4}]}"})");
  core::ManualClock clock;
  relay::testing::set_usage_clock(&clock);
  // Drops any fetch time kept from before, so the first request below starts at once on the manual
  // clock.
  relay::forget_usage_fetch_time();
  auto fetches = [&] { return requests("GET", "/v1/usage?days=30").size(); };
  relay::request_usage_refresh({});
  // Waiting for the snapshot as well as the request lets the first fetch finish before the clock
  // moves.
  ASSERT_TRUE(eventually([&] { return fetches() == 1 && relay::usage_days_snapshot(); }));
  // The call at 59.9 seconds falls inside the minute and the one at 60.0 starts the second fetch.
  // A refused call must not restart the minute, or at 60.0 just 0.1 seconds would have passed.
  clock.advance(std::chrono::milliseconds(59900));
  relay::request_usage_refresh({});
  clock.advance(std::chrono::milliseconds(100));
  relay::request_usage_refresh({});
  ASSERT_TRUE(eventually([&] { return fetches() == 2; }));
  // forget_usage_fetch_time lets the next call start at once.
  relay::forget_usage_fetch_time();
  relay::request_usage_refresh({});
  ASSERT_TRUE(eventually([&] { return fetches() == 3; }));
  // Leaves time for a surplus fetch to reach the relay's log before the final count.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fetches(), 3u);
  // Each answer carries 4 turns, and after three fetches the total is still 4 and not 12, because
  // a fetch replaces the days and does not add to them.
  EXPECT_EQ(relay::usage_totals()->turns, 4);
}

// A frame of the harness with the kit's shapes recorded.
struct Frame {
  test::UiHarness h;
  ui::RecordingPainter rec;
  explicit Frame(bool light = false) : h(test::HarnessOptions{1280, 800, 1.0f / 60.0f, light}) {}
  template <class F>
  void run(F&& draw, int frames = 1) {
    h.run(frames, [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      draw();
    });
  }
  std::optional<ui::Vec2> text_at(std::string_view text) const {
    // Matches the whole text and gives the first one drawn, so a label that appears twice is found
    // at its earlier place.
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) return t.anchor;
    return std::nullopt;
  }
  bool has_text(std::string_view text) const { return text_at(text).has_value(); }
  std::vector<ui::Rect> filled(ui::Rgba colour) const {
    std::vector<ui::Rect> out;
    // Rectangles come back in drawing order with an exact colour match. The chart test relies on
    // that order to tell one day's bar from the next.
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.fill == colour) out.push_back(r.rect);
    return out;
  }
};

TEST(ByDayChart, RequestsAreChartedAgainstTheLargestDay) {
  Frame f;
  std::optional<std::vector<UsageDay>> days = std::vector<UsageDay>{
      {"2025-03-07", 0, 3, 0, 3, 10, 20}, {"2025-03-08", 0, 0, 0, 0, 99, 99}, {"2025-03-09", 0, 5, 4, 0, 1234, 5}};
  // The section takes `days` by reference through the lambda, so later changes to it show in the
  // next frame.
  auto draw = [&] { by_day_section(days); };
  f.run(draw, 2);
  ASSERT_TRUE(f.has_text("By day"));
  EXPECT_FALSE(f.has_text("3 req"));  // closed at first
  // The chart starts folded, and a click on its title opens it. The rows below can be looked for
  // once the frames after the click are drawn.
  const auto row = f.text_at("By day");
  f.h.click(row->x, row->y);
  f.run(draw, 4);
  ASSERT_TRUE(f.has_text("3 req"));
  EXPECT_TRUE(f.has_text("5 req"));
  EXPECT_TRUE(f.has_text("03-07"));
  EXPECT_FALSE(f.has_text("03-08"));  // no requests and no credits: no row
  EXPECT_TRUE(f.has_text("3 agent requests \u00b7 10 in / 20 out tokens"));
  // The "all 4" wording goes with a day that has no metered turns, even though 4 of its 5 turns
  // are counted as on the user's key. The first day has no such turns and gets no key note.
  EXPECT_TRUE(f.has_text("5 agent requests \u00b7 1,234 in / 5 out tokens \u00b7 all 4 on your own provider key"));
  const auto fills = f.filled(ui::rgb(0x02, 0x26, 0xFB));
  const auto tracks = f.filled(ui::rgb(0x1E, 0x1E, 0x1E));
  // Two bars for three days, since the day without requests or credits is left out. The gray may
  // be used by other shapes too, so the tracks are asserted as at least two and the last one gives
  // the width.
  ASSERT_EQ(fills.size(), 2u);
  ASSERT_GE(tracks.size(), 2u);
  const float track = tracks.back().width();
  // The largest day fills its track: 5 of 5 is the full width and 3 of 5 is 0.6 of it.
  EXPECT_NEAR(fills[0].width(), track * 0.6f, 0.01f);
  EXPECT_NEAR(fills[1].width(), track, 0.01f);
  // Not loaded yet, and loaded but empty.
  days.reset();
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("Loading your usage\u2026"));
  days = std::vector<UsageDay>{};
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("No usage yet"));
}

TEST(ByDayChart, DateLabelsAndNotes) {
  // The label drops the first five bytes, which leaves nothing of "12345", while a shorter text is
  // kept whole. In the last row the fifth byte would split a two-byte letter, so that text is kept
  // whole as well.
  const std::pair<const char*, const char*> dates[] = {
      {"2025-03-07", "03-07"}, {"12345", ""}, {"1234", "1234"}, {"", ""}, {"2025-\xc3\xa9x", "\xc3\xa9x"},
      {"2025\xc3\xa9x", "2025\xc3\xa9x"}};
  for (const auto& [in, want] : dates) EXPECT_EQ(usage_date_label(in), want) << in;
  UsageDay d{"", 7, 10, 4, 6, 0, 0};
  EXPECT_EQ(daily_usage_note(d), "10 agent requests \u00b7 0 in / 0 out tokens \u00b7 4 on your own key, 6 on Drav credits");
  // The flag picks what is shown: the day's 7 credits when true, its 10 requests when false.
  EXPECT_EQ(daily_usage_value(d, true), "7");
  EXPECT_EQ(daily_usage_value(d, false), "10 req");
}

TEST(MonthLine, UsedCountsRequestsAndTheProviderKeyNote) {
  AccountInfo a;
  a.credits_remaining = 250;
  a.credits_allotment = 1000;
  struct Case {
    std::int64_t remaining, allotment;
    std::optional<relay::UsageTotals> totals;
    bool keys;
    const char* want;
  };
  // The used part is allotment minus remaining, 1,000 - 250 = 750, and stops at 0 when 1,500
  // remain of 1,000. A remaining count of -1 or an allotment of 0 drops that part. The request
  // part needs at least one request. "0 credits" is added when none were spent, with the
  // provider-key note if such turns were counted or a key is stored.
  const Case cases[] = {
      {250, 1000, std::nullopt, false, "Used 750 of 1,000 base credits this month"},
      {-1, 1000, relay::UsageTotals{1, 3, 0}, false, "1 agent request in the last 30 days"},
      {1500, 1000, relay::UsageTotals{1234, 0, 0}, false,
       "Used 0 of 1,000 base credits this month \u00b7 1,234 agent requests in the last 30 days (0 credits)"},
      {5, 0, relay::UsageTotals{2, 0, 1}, false,
       "2 agent requests in the last 30 days (0 credits \u2014 billed to your own provider key)"},
      {5, 0, relay::UsageTotals{2, 0, 0}, true,
       "2 agent requests in the last 30 days (0 credits \u2014 billed to your own provider key)"},
      {5, 0, relay::UsageTotals{0, 0, 0}, true, ""},
  };
  for (const Case& c : cases) {
    a.credits_remaining = c.remaining;
    a.credits_allotment = c.allotment;
    EXPECT_EQ(billing_month_line(a, c.totals, c.keys), c.want);
  }
}

TEST(BillingPage, BalanceCardsByTheRecord) {
  AccountInfo a;
  // In the record -1 stands for unlimited credits and 0, with no allotment set, for a plan that
  // runs on the user's own key. Both replace the number on the card.
  a.credits_remaining = -1;
  EXPECT_EQ(base_credits_texts(a).value, "Unlimited");
  EXPECT_EQ(base_credits_texts(a).note, "");
  a.credits_remaining = 0;
  const BalanceTexts key = base_credits_texts(a);
  EXPECT_EQ(key.value, "Your key");
  EXPECT_EQ(key.note, "no hosted credits on this plan");
  EXPECT_EQ(key.corner, "Billed by your provider, not by Drav");
  a.credits_remaining = 1234;
  a.credits_allotment = 5000;
  // 1700000000 is 22:13:20 UTC on 14 November 2023. The reset corner shows that moment with its
  // time and no year, the expiry corner just the date with its year.
  a.credits_reset_at = 1700000000;
  a.personal_expires = 1700000000;
  a.personal_remaining = 42;
  const BalanceTexts base = base_credits_texts(a);
  EXPECT_EQ(base.value, "1,234");
  EXPECT_EQ(base.note, "/ 5,000 remaining");
  EXPECT_EQ(base.corner, "Resets Nov 14 at 10:13 PM");
  EXPECT_EQ(personal_credits_texts(a).corner, "Expires Nov 14, 2023");
  // A time of 0 means none is set, so both corners fall back to fixed texts and do not show a date
  // in 1970.
  a.credits_reset_at = 0;
  a.personal_expires = 0;
  EXPECT_EQ(base_credits_texts(a).corner, "Resets monthly");
  EXPECT_EQ(personal_credits_texts(a).corner, "No add-on credits yet");
}

class BillingPageFrames : public test::TempHomeTest {
 protected:
  // Requests made while the page is drawn go to a loopback address and not to the public relay.
  void SetUp() override { temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9"); }
  void TearDown() override { relay::reset_usage_store(); }
};

TEST_F(BillingPageFrames, SignedOutLoadedAndTheTabs) {
  Frame f;
  SettingsView v = new_settings_view();
  std::optional<SettingsAction> action;
  auto draw = [&] { billing_page(v, action); };
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("Sign in to see your plan, credits, and billing."));
  EXPECT_FALSE(f.has_text("Overview"));
  // Signing in takes both fields here: the address and a record. The same view is then drawn
  // again, so the change from the signed-out text is seen without a new page.
  v.account_email = "ada@example.com";
  v.account = AccountInfo{};
  v.account->credits_remaining = -1;
  v.account->auto_reload_pack = 2000;
  // The days are put straight into the store, so the totals below do not depend on a fetch.
  relay::testing::store_usage_days(std::vector<UsageDay>{{"2025-03-07", 12, 3, 0, 3, 0, 0}});
  relay::forget_usage_fetch_time();
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("Unlimited"));
  EXPECT_TRUE(f.has_text("Base credits"));
  EXPECT_TRUE(f.has_text("12 credits"));
  EXPECT_TRUE(f.has_text("One-time purchase"));
  EXPECT_TRUE(f.has_text("400 credits"));
  // 2000 is no pack: the selection stays 400.
  EXPECT_EQ(v.selected_pack, 400);
  // The seeding is marked as done even though the saved value was turned down.
  EXPECT_TRUE(v.pack_seeded);
  // The second tab.
  const auto tab = f.text_at("Usage history");
  f.h.click(tab->x, tab->y);
  f.run(draw, 4);
  EXPECT_EQ(v.billing_tab, 1);
  EXPECT_TRUE(f.has_text("Last 30 days"));
  EXPECT_TRUE(f.has_text("12 credits \u00b7 3 agent requests"));
  // The first tab's cards are gone, so the tabs replace each other's content.
  EXPECT_FALSE(f.has_text("Unlimited"));
}

TEST_F(BillingPageFrames, ReloadAndRetryAskForTheAccountAgain) {
  Frame f;
  SettingsView v = new_settings_view();
  v.account_email = "ada@example.com";
  // Loaded with an error and no record is the state after a failed fetch. The reload sign is not
  // drawn then, and Retry takes its place.
  v.account_loaded = true;
  v.account_error = "Too many requests \u2014 wait a moment, then retry.";
  std::optional<SettingsAction> action;
  auto draw = [&] { billing_page(v, action); };
  f.run(draw, 2);
  EXPECT_FALSE(f.has_text("\u27f3"));
  ASSERT_TRUE(f.has_text("Retry"));
  const auto retry = f.text_at("Retry");
  f.h.click(retry->x, retry->y);
  f.run(draw, 4);
  // Retry fetches nothing by itself: it clears the loaded flag and the error, and the account step
  // takes the cleared flag as the request. That step is not called here, so the flag can be
  // checked.
  EXPECT_FALSE(v.account_loaded);
  EXPECT_FALSE(v.account_error);
  // Set back to loaded, now without an error, which brings the reload sign up.
  v.account_loaded = true;
  f.run(draw, 2);
  const auto reload = f.text_at("\u27f3");
  ASSERT_TRUE(reload);
  f.h.click(reload->x, reload->y);
  f.run(draw, 4);
  EXPECT_FALSE(v.account_loaded);
}

TEST(CustomAmount, ParsesDollarsAndCents) {
  using namespace amount_check;
  struct Case {
    const char* text;
    std::int64_t cents;  // 0: not valid
    const char* message;
  };
  // A single digit after the point is tenths, so 499.5 gives 49950 cents. Parsing comes before the
  // range check: ".5" is a good amount of 50 cents, refused as below the minimum. The last two
  // rows sit at the signed 64-bit limit: 92233720368547758 times 100 still fits and is too large a
  // purchase, while one dollar more overflows and is answered as not an amount.
  const Case cases[] = {
      // $1,234.50 reads whole (spaces, "$" and "," dropped) and so lands above the maximum.
      {" $1,234.5 ", 0, "The maximum single purchase is $500.00."},
      {" $ 4 9 9 ,. 5 ", 49950, ""},
      {"12.50", 1250, ""},
      {"25", 2500, ""},
      {"$5", 500, ""},
      {"500", 50000, ""},
      {"4.99", 0, "The minimum purchase is $5.00."},
      {".5", 0, "The minimum purchase is $5.00."},
      {"500.01", 0, "The maximum single purchase is $500.00."},
      {"12.345", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"1.2.3", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"abc", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"-5", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"+5", 0, "Enter a dollar amount, like 25 or 12.50."},
      {".", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"$", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"99999999999999999999", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"92233720368547759", 0, "Enter a dollar amount, like 25 or 12.50."},
      {"92233720368547758", 0, "The maximum single purchase is $500.00."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const AmountCheck got = parse_custom_amount(c.text);
    // 0 can mark an invalid row because the smallest valid amount is 500 cents.
    if (c.cents) {
      ASSERT_TRUE(std::holds_alternative<Valid>(got));
      EXPECT_EQ(std::get<Valid>(got).cents, c.cents);
    } else {
      ASSERT_TRUE(std::holds_alternative<Invalid>(got));
      EXPECT_EQ(std::get<Invalid>(got).message, c.message);
    }
  }
  // Blank input, the wide space U+3000 included, is a result of its own, so an untouched field
  // shows no error.
  EXPECT_TRUE(std::holds_alternative<Empty>(parse_custom_amount("  \u3000 ")));
  // The rate grows with the amount: 0.4 credits a cent at 1250, 0.5 at 2500 and 0.65 at 50000.
  // Fractions are cut off, as 123450 × 0.65 = 80242.5 gives 80242. The conversion does not apply
  // the purchase maximum itself.
  EXPECT_EQ(custom_amount_credits(123450), 80242);
  EXPECT_EQ(custom_amount_credits(1250), 500);
  EXPECT_EQ(custom_amount_credits(2500), 1250);
  EXPECT_EQ(custom_amount_credits(500), 200);
  EXPECT_EQ(custom_amount_credits(50000), 32500);
  EXPECT_EQ(strip_spaces_and_commas(" 1, 2 "), "12");
}

TEST_F(BillingPageFrames, CreditsSectionCustomModeAndRequests) {
  Frame f;
  SettingsView v = new_settings_view();
  v.account_email = "ada@example.com";
  v.account = AccountInfo{};
  v.account->credits_remaining = 10;
  v.account->credits_allotment = 10;
  // A record with no spend limit filled in gives 20000 cents, which is $200.
  EXPECT_EQ(effective_spend_limit(*v.account), 20000);
  std::optional<SettingsAction> action;
  auto draw = [&] { billing_page(v, action); };
  f.run(draw, 2);
  // A pack, then the purchase.
  const auto pack = f.text_at("1,000");
  ASSERT_TRUE(pack);
  f.h.click(pack->x, pack->y);
  f.run(draw, 4);
  EXPECT_EQ(v.selected_pack, 1000);
  EXPECT_TRUE(f.has_text("1,000 credits"));
  EXPECT_TRUE(f.has_text("/ $20"));
  const auto buy = f.text_at("One-time purchase");
  f.h.click(buy->x, buy->y);
  f.run(draw, 4);
  // The page does not buy anything while drawing. It leaves a request in `action` for its caller,
  // with the pack as text after "pack:".
  ASSERT_TRUE(action);
  const auto* request = action->get<settings_action::SettingsRequest>();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, kBuyCreditsRequest);
  EXPECT_EQ(request->value, "pack:1000");
  // Must be emptied here, or the check that a blank amount asks for nothing would find the pack
  // request.
  action.reset();
  // Custom: a blank field, no purchase.
  const auto custom = f.text_at("Custom");
  f.h.click(custom->x, custom->y);
  f.run(draw, 4);
  EXPECT_TRUE(v.custom_amount_mode);
  EXPECT_TRUE(f.has_text("$5 minimum"));
  EXPECT_TRUE(f.has_text("Enter an amount to buy"));
  EXPECT_TRUE(f.has_text("(packs only)"));
  const auto buy2 = f.text_at("One-time purchase");
  f.h.click(buy2->x, buy2->y);
  f.run(draw, 4);
  // The button is still drawn with a blank amount, but a click on it leaves no request.
  EXPECT_FALSE(action);
  // The text is set directly in the view and not typed. 25 dollars become 2500 cents and, at half
  // a credit a cent, 1,250 credits. The request carries the cents, not the dollars or credits.
  v.custom_amount_text = "25";
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("= 1,250 credits"));
  EXPECT_TRUE(f.has_text("/ $25.00"));
  // Reuses the button's earlier position, which holds as long as filling in the amount does not
  // move it.
  f.h.click(buy2->x, buy2->y);
  f.run(draw, 4);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->get<settings_action::SettingsRequest>()->value, "amount:2500");
}

// The jobs against the fake relay and the fake opener.
class BillingJobs : public test::FakeOpenerTest {
 protected:
  void start(const std::string& http) {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"},)" + http + "]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    ASSERT_TRUE(settings::save_session("tok-bill", "ada@example.com"));
    // Stands in for the desktop's opener and exits with 0. No browser starts, and the arguments
    // can be read back with `args`.
    fake("xdg-open", 0);
  }
  std::vector<std::string> bodies(std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      // Filters by path and not by method, so a path that served both GET and POST would mix their
      // bodies. The body is logged as a string and compared as the exact JSON text sent.
      if (j && (*j)["event"] == "body" && (*j)["path"] == path) out.push_back((*j)["body"].get<std::string>());
    }
    return out;
  }
  int requests_to(std::string_view method, std::string_view path) const {
    int n = 0;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      // Adds 1 for a matching "request" event. The parse result is tested first, so a line that is
      // not JSON adds 0 and is not read.
      n += j && (*j)["event"] == "request" && (*j)["method"] == method && (*j)["path"] == path;
    }
    return n;
  }
  test::TempHome home_;
  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(BillingJobs, APurchaseOpensTheRelaysPageOrTheFallback) {
  start(R"({"method":"POST","path":"/v1/billing/buy-credits","answers":[
    {"status":200,"body":"{\"url\":\"https://pay.example/c/1\"}"},
    {"status":200,"body":"{\"url\":\"file:///etc/passwd\"}"},
    {"status":200,"body":"{}"}]})");
  // The first argument tells what the second one is: 0 a pack in credits, 1 an amount in cents.
  // The bodies checked at the end show the two forms.
  buy_credits_job(0, 1000);
  EXPECT_EQ(args("xdg-open"), "https://pay.example/c/1\n");
  // The relay answers with a file: address, which must not reach the opener. The fallback page is
  // opened in its place, as it is when the answer has no address at all.
  buy_credits_job(1, 2500);
  EXPECT_EQ(args("xdg-open"), std::string(kBillingFallbackUrl) + "\n");
  // The second and third purchases expect the same address. Without removing the recorded
  // arguments, the third check would pass on what the second one left.
  fs::remove(dir_ / "xdg-open.args");
  buy_credits_job(0, 400);
  EXPECT_EQ(args("xdg-open"), std::string(kBillingFallbackUrl) + "\n");
  const std::vector<std::string> want = {R"({"pack":1000})", R"({"amount_cents":2500})", R"({"pack":400})"};
  EXPECT_EQ(bodies("/v1/billing/buy-credits"), want);
}

TEST_F(BillingJobs, PreferencesSaveReportsThroughTheWindowNotice) {
  start(R"({"method":"POST","path":"/v1/billing/preferences","answers":[{"status":200,"body":"{}"},{"status":500,"body":"{}"}]},
    {"method":"GET","path":"/v1/me","status":200,"body":"{\"auto_reload\":true}"})");
  App app;
  app.settings_view = new_settings_view();
  app.settings_view->page = SettingsPage::BillingAndUsage;
  app.settings_view->account_email = "ada@example.com";
  app.settings_view->account_loaded = true;
  FrameInput input;
  // Plays the frames that collect the finished save, since the notice is set by the step and not
  // by the call that starts the job. After 30 seconds it returns without a word, and the check of
  // the notice text then fails.
  auto run_until_notice = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      FrameEnv env{input};
      billing_preferences_step(app, env);
      if (app.window_notice.text()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  // The value holds three numbers: reload on or off, the pack in credits and the spend limit in
  // cents. "1 1000 5000" is sent as true, 1000 and 5000.
  ASSERT_TRUE(apply_billing_request(app, kSaveBillingPreferencesRequest, "1 1000 5000"));
  // The record is asked for again at once: the next frame's account step fetches it.
  EXPECT_FALSE(app.settings_view->account_loaded);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The fetch ends some frames later, so the account step is called again and again until the
  // record is there.
  while (!app.settings_view->account && std::chrono::steady_clock::now() < deadline) {
    drive_account_data(*app.settings_view);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(app.settings_view->account);
  EXPECT_TRUE(app.settings_view->account->auto_reload);
  // One request, however many times the loop called the step: a fetch under way is not started
  // again.
  EXPECT_EQ(requests_to("GET", "/v1/me"), 1);
  run_until_notice();
  EXPECT_EQ(app.window_notice.text(), "Billing preferences saved");
  const auto sent = json::parse_value(bodies("/v1/billing/preferences").at(0));
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, (json::Value{{"auto_reload", true}, {"auto_reload_pack", 1000}, {"spend_limit_cents", 5000}}));
  // The notice must be emptied, or the next wait would return at once with the text of the first
  // save.
  app.window_notice = {};
  ASSERT_TRUE(apply_billing_request(app, kSaveBillingPreferencesRequest, "0 400 20000"));
  run_until_notice();
  EXPECT_EQ(app.window_notice.text(), "Couldn't save billing preferences \u2014 check your connection");
}

TEST(TokenLabel, ThousandsAndMillions) {
  const std::pair<std::uint32_t, const char*> cases[] = {{9999, "9,999 tokens"},       {10000, "10.0k tokens"},
                                                         {999999, "1000.0k tokens"},   {1000000, "1.0M tokens"},
                                                         {1234567, "1.2M tokens"},     {0, "0 tokens"}};
  // Numbers below 10,000 are written out with commas. The unit goes by the number before rounding,
  // so 999999 stays in thousands and shows as 1000.0k. The millions start at exactly 1000000.
  for (const auto& [n, want] : cases) EXPECT_EQ(usage_token_label(n), want);
  // Halves go to the even neighbour: 42.5 gives 42 and 43.5 gives 44.
  EXPECT_EQ(context_percent_text(42.5f), "42%");
  EXPECT_EQ(context_percent_text(43.5f), "44%");
  // Zero, a negative share and NaN all count as not known and show a dash.
  EXPECT_EQ(context_percent_text(0), "\u2014");
  EXPECT_EQ(context_percent_text(-3), "\u2014");
  EXPECT_EQ(context_percent_text(std::nanf("")), "\u2014");
}

TEST(UsageHistory, ThirtyDaysExactlyIsKept) {
  // Read once and used for both the entries and the limit. A second reading would move the limit
  // and could drop the entry that lies exactly on it.
  const auto now = std::chrono::system_clock::now();
  std::vector<agent::ConversationListEntry> list(3);
  list[0].time = now;
  list[1].time = now - std::chrono::seconds(2592000);
  list[2].time = now - std::chrono::seconds(2592001);
  const auto kept = recent_conversations(list, now - std::chrono::seconds(2592000));
  ASSERT_EQ(kept.size(), 2u);
  // The result points into `list` and holds no copies, so the list must outlive it and must not be
  // resized meanwhile.
  EXPECT_EQ(kept[0], &list[0]);
  EXPECT_EQ(kept[1], &list[1]);
}

TEST(UsageHistory, TheTopBandOpensACardAndTheOpenedPartDoesNot) {
  Frame f;
  const auto now = std::chrono::system_clock::now();
  // One entry with a value for each line of the opened card. The line break in the title must show
  // as a space, and the missing model list as a dash.
  std::vector<agent::ConversationListEntry> list(1);
  list[0].path = "/tmp/c1.json";
  list[0].title = "Fix the\nbuild";
  list[0].tokens = 1234567;
  list[0].tool_calls = 1;
  list[0].files_changed = 1;
  list[0].commands_run = 2;
  list[0].lines_added = 1200;
  list[0].lines_deleted = 3;
  list[0].context_used = 42.5f;
  list[0].time = now - std::chrono::hours(1);
  auto draw = [&] { usage_last_30_days_of(std::nullopt, &list, now); };
  // The card's own rectangle: the one with the card fill and the token label's top.
  auto card = [&]() -> std::optional<ui::Rect> {
    for (const auto& r : f.rec.all<ui::RectShape>())
      if (r.fill == ui::rgb(0x16, 0x16, 0x16)) return r.rect;
    return std::nullopt;
  };
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("Last 30 days"));
  EXPECT_FALSE(f.has_text("0 credits \u00b7 0 agent requests"));  // no days: no totals
  EXPECT_TRUE(f.has_text("1.2M tokens"));
  EXPECT_TRUE(f.has_text("Fix the build"));
  ASSERT_TRUE(card());
  // 60 is the height of the closed card and of the band that takes clicks. The click 30 below the
  // top lands inside it.
  EXPECT_FLOAT_EQ(card()->height(), 60);
  const ui::Rect closed = *card();
  f.h.click(closed.min.x + 40, closed.min.y + 30);
  f.run(draw, 4);
  ASSERT_TRUE(card());
  EXPECT_FLOAT_EQ(card()->height(), 256.5f);
  EXPECT_TRUE(f.has_text("1,234,567"));
  EXPECT_TRUE(f.has_text("1 call"));
  EXPECT_TRUE(f.has_text("1 file"));
  EXPECT_TRUE(f.has_text("2 commands"));
  EXPECT_TRUE(f.has_text("42%"));
  EXPECT_TRUE(f.has_text("\u2014"));  // no models
  EXPECT_TRUE(f.has_text("+ 1,200"));
  EXPECT_TRUE(f.has_text("- 3"));
  // Below the band: still open.
  f.h.click(closed.min.x + 40, closed.min.y + 150);
  // 150 below the top is inside the opened card of 256.5 but past the 60 of the band, so the click
  // must not close it.
  f.run(draw, 4);
  EXPECT_FLOAT_EQ(card()->height(), 256.5f);
  // The closed card's position still serves, because the card grows downwards and its band stays
  // where it was.
  f.h.click(closed.min.x + 40, closed.min.y + 30);
  f.run(draw, 4);
  EXPECT_FLOAT_EQ(card()->height(), 60);
  // Nothing within thirty days: the empty card.
  list[0].time = now - std::chrono::seconds(2592001);
  // One second past the thirty days removes the entry from the view. The lambda holds the list by
  // address, so the change is seen in the next frame.
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("No conversations in the last 30 days"));
}

TEST(UsageHistory, DateLineFollowsTheLocalZone) {
  test::TempHome home;
  // Across the autumn change in Toronto, and in UTC; the peer is date(1).
  const std::int64_t times[] = {1699142400 - 3600, 1699142400 + 3600, 1700000000, 0};
  for (const char* zone : {"UTC", "America/Toronto"}) {
    // The zone is changed inside the running process, so the date line has to follow it between
    // calls and not keep the first zone it met.
    home.set_env("TZ", zone);
    for (const std::int64_t t : times) {
      // The "-" in the format drops leading zeros. For 1700000000 the text is "11/14/23 10:13 PM"
      // in UTC and "11/14/23 5:13 PM" in Toronto. For 0 Toronto is still in the year before,
      // "12/31/69 7:00 PM".
      auto out = platform::Command("/usr/bin/date").args({"-d", "@" + std::to_string(t), "+%-m/%-d/%y %-I:%M %p"}).output();
      ASSERT_TRUE(out) << zone;
      std::string want = out->stdout_text;
      while (!want.empty() && want.back() == '\n') want.pop_back();
      EXPECT_EQ(usage_date_line(std::chrono::system_clock::from_time_t(t)), want) << zone << " " << t;
    }
  }
}

}  // namespace
}  // namespace drav::app::billing_tests
