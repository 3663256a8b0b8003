// The Team page: the team record's reading rules, the texts of refused requests, the join token,
// the fetch and the action jobs against the fake relay (and the fake opener), the page's state
// machine in headless frames, and the shared items section.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "agent/relay_client/account/team_calls.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "app/account/sign_in.h"
#include "app/app.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/team.h"
#include "app/settings_view/team_shared.h"
#include "app/settings_view/widgets.h"
#include "app/tabs/tab_config_folder.h"
#include "drav/core/json/value.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_opener.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app::team_tests {
namespace {

namespace fs = std::filesystem;
using relay::TeamInfo;

// Builds a record through the same reader that the page uses. Text that does not parse becomes an
// empty JSON value, so the reader's own fallback is what gets tested.
TeamInfo info_of(std::string_view text) {
  auto v = json::parse_value(text);
  return relay::read_team_info(v ? *v : json::Value());
}

TEST(TeamInfo, ReadingRules) {
  // With "enabled" false the offer and the team are dropped, however complete they are, and the
  // result equals a default record.
  const TeamInfo off = info_of(R"({"enabled":false,"offer":{"min_seats":3},"team":{"name":"Acme","role":"admin"}})");
  EXPECT_EQ(off, TeamInfo{});
  EXPECT_EQ(info_of("not json"), TeamInfo{});
  // The number 1 is not taken for true; the switch has to be a JSON boolean.
  EXPECT_EQ(info_of(R"({"enabled":1})"), TeamInfo{});
  // Fields are judged one by one, so a bad one falls back without spoiling its neighbours. "4" is
  // a string and 9.5 is not whole, giving the defaults 2 and 500; a yearly price of 7 is no object
  // and reads as zeros.
  const TeamInfo on = info_of(R"({"enabled":true,
    "offer":{"min_seats":"4","max_seats":9.5,"monthly":{"usd_per_seat_month":30,"credits_per_seat_month":2000},"yearly":7},
    "team":{"name":"Acme","role":"Admin","admin":"ada@example.com","status":"active","period":"yearly","seats":-4,
            "seats_used":18446744073709551615,"members":[{"email":"a@x","role":"admin"},5,{"email":"b@x","role":"member"}],
            "invite_active":"yes","invite_expires_at":1700000000,"pool":{"credits_remaining":12}}})");
  ASSERT_TRUE(on.offer);
  EXPECT_EQ(on.offer->min_seats, 2);
  EXPECT_EQ(on.offer->max_seats, 500);
  EXPECT_EQ(on.offer->monthly, (relay::TeamPrice{30, 2000}));
  EXPECT_EQ(on.offer->yearly, relay::TeamPrice{});
  ASSERT_TRUE(on.team);
  EXPECT_FALSE(on.team->is_admin);  // "Admin" is not "admin"
  // A negative count is kept as sent; the reader does not clamp it.
  EXPECT_EQ(on.team->seats, -4);
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit number, so it reads as 0 and
  // does not wrap to -1.
  EXPECT_EQ(on.team->seats_used, 0);
  // The stray 5 in the list becomes an empty member and is not skipped, so the list keeps its
  // length of three and the later member its place.
  const std::vector<relay::TeamMember> members = {{"a@x", true}, {"", false}, {"b@x", false}};
  EXPECT_EQ(on.team->members, members);
  // The string "yes" is not a boolean, so the invite counts as inactive, though its expiry next to
  // it is still read.
  EXPECT_FALSE(on.team->invite_active);
  EXPECT_EQ(on.team->invite_expires_at, 1700000000);
  ASSERT_TRUE(on.team->pool);
  EXPECT_EQ(on.team->pool->credits_remaining, 12);
}

TEST(TeamErrorText, MessageThenStatus) {
  // A message with something other than spaces wins over the status and is shown untrimmed: " No
  // seats left " keeps its own spaces, hence the two after the sign. A blank or non-string message
  // falls back to a text chosen by status, with a general one for 201 and 500.
  struct Case {
    std::uint16_t status;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {401, R"({"message":"   "})", "\u26a0 Sign in again (Settings \u2192 Account), then try once more."},
      {401, R"({"message":" No seats left "})", "\u26a0  No seats left "},
      {404, "", "\u26a0 Drav's server doesn't have teams yet."},
      {201, "{}", "\u26a0 That didn't work (the server answered 201). Try again in a minute."},
      {500, R"({"message":7})", "\u26a0 That didn't work (the server answered 500). Try again in a minute."},
  };
  for (const Case& c : cases) EXPECT_EQ(relay::team_error_text(c.status, std::string_view(c.body)), c.want) << c.body;
}

TEST(TeamJoinToken, PrefixAndLength) {
  const std::string p(relay::kTeamJoinTokenPrefix);
  // The token is found inside a pasted link and ends at the first character that cannot belong to
  // it, here "?". The 17 characters after the prefix are exactly the minimum that the next two
  // checks pin down.
  EXPECT_EQ(relay::team_join_token("  https://drav.dev/team/join#" + p + "abcdefghij0123_-x?ref=1 "),
            p + "abcdefghij0123_-x");
  EXPECT_FALSE(relay::team_join_token(p + std::string(16, 'a')));
  EXPECT_EQ(relay::team_join_token(p + std::string(17, 'a')), p + std::string(17, 'a'));
  // Without the prefix even 26 valid characters are no token, so an arbitrary link cannot pass as
  // an invite.
  EXPECT_FALSE(relay::team_join_token("https://drav.dev/team/join#abcdefghijklmnopqrstuvwxyz"));
  EXPECT_FALSE(relay::team_join_token(""));
}

TEST(TeamPrice, MonthlyYearlyAndStatusLabels) {
  relay::TeamOffer offer;
  offer.monthly = {30, 2000};
  offer.yearly = {25, 2000};
  // 3 seats at $30 make $90, and 3 times 2,000 credits make 6,000.
  EXPECT_EQ(team_price_text(3, false, offer),
            "3 seats \u00d7 $30 a month = $90 a month \u00b7 6,000 credits a month for the team");
  // The yearly total is the monthly seat price times the seats times twelve: 100 x 25 x 12 =
  // 30,000. The credits remain a monthly figure, 100 x 2,000, also for a yearly plan.
  EXPECT_EQ(team_price_text(100, true, offer),
            "100 seats \u00d7 $25 a month = $30,000 a year \u00b7 200,000 credits a month for the team");
  EXPECT_EQ(team_status_label("active").text, "Active");
  EXPECT_TRUE(team_status_label("active").highlighted);
  // Status words are matched with their case, and an unrecognised one gets a neutral label.
  EXPECT_EQ(team_status_label("Active").text, "Unknown");
  EXPECT_EQ(team_status_label("pending").text, "Waiting for payment");
  EXPECT_EQ(team_status_label("past_due").text, "Payment due");
  EXPECT_EQ(team_status_label("canceled").text, "Canceled");
  // The two zeros stand for no reset time and no add-on credits, and each leaves its part out of
  // the line. The 5 does not appear in this text.
  relay::TeamPool pool{5, 1000, 0, 0};
  EXPECT_EQ(team_credits_description(pool), "of 1,000 this month");
  // The reset time is in seconds since 1970; 1700000000 falls on Nov 14, 2023 in UTC. With both
  // fields set, both parts are appended in this order.
  pool.credits_reset_at = 1700000000;
  pool.personal_remaining = 2500;
  EXPECT_EQ(team_credits_description(pool), "of 1,000 this month \u00b7 resets Nov 14, 2023 \u00b7 2,500 add-on credits");
}

TEST(ElideMiddle, CutsInTheMiddleOnCharacters) {
  test::UiHarness h;
  // The measuring runs inside a frame, where the harness has the fonts ready.
  h.run(1, [] {
    const ui::FontId f = ui::proportional_font(11.5f);
    const std::string link = "https://drav.dev/team/join#dtj_abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(elide_middle(link, f, 10000), link);
    // The limit is taken from the measured width and not from a fixed number, so the cut is forced
    // whatever font is loaded.
    const std::string cut = elide_middle(link, f, ui::text_width(link, f) * 0.6f);
    ASSERT_NE(cut, link);
    // The limit covers the whole result, ellipsis included.
    EXPECT_LE(ui::text_width(cut, f), ui::text_width(link, f) * 0.6f);
    const std::size_t at = cut.find("\u2026");
    ASSERT_NE(at, std::string::npos);
    // What stands before and after the ellipsis must be an untouched start and end of the link.
    EXPECT_TRUE(link.starts_with(cut.substr(0, at)));
    // The ellipsis takes three bytes in UTF-8, so the tail starts three bytes after it.
    EXPECT_TRUE(link.ends_with(cut.substr(at + 3)));
    // The letters take two bytes each. A cut by bytes could leave half a letter; with no room for
    // even one, the ellipsis stands alone, although it is wider than the limit.
    EXPECT_EQ(elide_middle("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", f, 1), "\u2026");  // 8 characters
    EXPECT_EQ(elide_middle(link, f, 1), "\u2026");
  });
}

TEST(TeamPage, SeatBoundsAndOneActionAtATime) {
  relay::TeamDetails t;
  t.members.resize(3);
  t.seats = 5;
  relay::TeamOffer offer;
  offer.min_seats = 2;
  offer.max_seats = 500;
  // The lower bound is the larger of the offer's minimum, 2, and the member count, 3, so seats in
  // use cannot be given up. With no edit the value is the team's own 5.
  SeatBounds b = admin_seat_bounds(t, offer, std::nullopt);
  EXPECT_EQ(b.lower, 3);
  EXPECT_EQ(b.upper, 500);
  EXPECT_EQ(b.value, 5);
  // An edit of 1 is raised to the lower bound of 3.
  EXPECT_EQ(admin_seat_bounds(t, offer, 1).value, 3);
  // A maximum below the member count would turn the range round. The upper bound is lifted to the
  // lower one, so the range shrinks to 3..3.
  offer.max_seats = 2;
  b = admin_seat_bounds(t, offer, std::nullopt);
  EXPECT_EQ(b.lower, 3);
  EXPECT_EQ(b.upper, 3);
  TeamPageState s;
  // Atomic because the job adds to it on another thread while the test holds it.
  std::atomic<int> runs = 0;
  ASSERT_TRUE(start_team_action(s, [&] {
    // The pause keeps the first job running while the second is offered; without it the first
    // could be over already and the refusal would not be put to the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ++runs;
    return TeamActionOutcome{team_outcome::Notice{"one", true}};
  }));
  // The refused job must not run later either: the count checked at the end would then be 2.
  EXPECT_FALSE(start_team_action(s, [&] {
    ++runs;
    return TeamActionOutcome{team_outcome::Notice{"two", true}};
  }));
  // Waits for the first job's result. The job counts before it returns, so the count read below
  // includes it.
  auto got = s.action_slot->recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<team_outcome::Notice>(*got).text, "one");
  EXPECT_EQ(runs, 1);
}

// The fake relay with /health, these "http" entries and the team-shared module.
class TeamRelay : public test::FakeOpenerTest {
 protected:
  // Starts the relay, points the client at it and signs in. The first argument is a
  // comma-separated run of JSON objects without brackets and may be empty. The port is known once
  // the relay is up, so the variable is set after that, and the client is reset after the
  // variable.
  void start(const std::string& http, const std::string& team_shared = "{}") {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"account":{"team_shared":)" + team_shared +
                      R"(},"http":[{"method":"GET","path":"/health","status":200,"body":"ok"})" +
                      (http.empty() ? "" : "," + http) + "]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    relay::testing::reset_relay_http();
    // The stored session gives the jobs a signed-in account to act for.
    ASSERT_TRUE(settings::save_session("tok-team", "ada@example.com"));
    // Stands in for the system's opener, so a test can read which address would have gone to the
    // browser and no browser starts.
    fake("xdg-open", 0);
  }
  // The published items and the waiting status texts live outside the fixture, so they are emptied
  // here; otherwise the next test in the process would start with them.
  void TearDown() override {
    relay::publish_team_shared_items(nullptr);
    (void)relay::take_team_share_statuses();
    FakeOpenerTest::TearDown();
  }
  // Collects the bodies that the relay logged for one method and path, in log order, so index 0 is
  // the first such request. Lines that do not parse are passed over.
  std::vector<std::string> bodies(std::string_view method, std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      if (j && (*j)["event"] == "body" && (*j)["method"] == method && (*j)["path"] == path)
        out.push_back((*j)["body"].get<std::string>());
    }
    return out;
  }
  // Repeats the check until it holds or 30 seconds pass, for results that arrive from other
  // threads. It runs on the calling thread, so the check may draw frames or take outcomes itself.
  // A last try follows the deadline.
  template <class F>
  static bool eventually(F&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  // Declared before the relay, so it is destroyed after it: the relay goes first, while the
  // temporary home still exists.
  test::TempHome home_;
  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(TeamRelay, FetchAcceptsExactly200And404MeansNotEnabled) {
  start(R"({"method":"GET","path":"/v1/team","answers":[
    {"status":404,"body":""},
    {"status":201,"body":"{\"enabled\":true}"},
    {"status":200,"body":"not json"},
    {"status":200,"body":"{\"enabled\":true,\"team\":{\"name\":\"Acme\",\"role\":\"admin\"}}"}]})");
  // The relay hands out its answers in turn, one per request, so the order of these calls matters.
  // Taking the alternative by type throws on the other one, so each line also checks whether the
  // job succeeded. A 404 counts as success with an empty record.
  EXPECT_EQ(std::get<TeamInfo>(fetch_team_job()), TeamInfo{});
  // The body of the 201 is a valid record, yet it is refused: the status decides before the body
  // is read.
  EXPECT_EQ(std::get<std::string>(fetch_team_job()),
            "\u26a0 That didn't work (the server answered 201). Try again in a minute.");
  // A 200 with unreadable text is no error; it reads as a team feature that is not enabled.
  EXPECT_EQ(std::get<TeamInfo>(fetch_team_job()), TeamInfo{});
  const TeamInfo admin = std::get<TeamInfo>(fetch_team_job());
  ASSERT_TRUE(admin.team);
  EXPECT_TRUE(admin.team->is_admin);
  // A closed port: the no-answer text.
  home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  EXPECT_TRUE(std::get<std::string>(fetch_team_job()).starts_with("\u26a0 Drav can"));
}

TEST_F(TeamRelay, CreateTeamOpensOnlyAWebCheckout) {
  start(R"({"method":"POST","path":"/v1/team","answers":[
    {"status":200,"body":"{\"url\":\"https://pay.example/team\"}"},
    {"status":200,"body":"{\"url\":\"\"}"},
    {"status":200,"body":"{\"url\":\"file:///etc/passwd\",\"message\":\"ok\"}"},
    {"status":402,"body":"{\"message\":\"Card declined\"}"}]})");
  auto first = create_team_job("Acme", 3, true);
  ASSERT_TRUE(std::holds_alternative<team_outcome::Checkout>(first));
  EXPECT_EQ(std::get<team_outcome::Checkout>(first).text,
            "Opened Stripe checkout in your browser. Your team goes live when the payment completes.");
  EXPECT_EQ(args("xdg-open"), "https://pay.example/team\n");
  // The record of the first opening is deleted, so the later check for missing arguments can tell
  // that nothing further was opened.
  fs::remove(dir_ / "xdg-open.args");
  // The first pass gets an empty address, the second a file: address. Both are treated as no link
  // at all, and the "ok" message sent along with the second is not shown.
  for (int i = 0; i < 2; ++i) {
    auto none = create_team_job("", 2, false);
    ASSERT_TRUE(std::holds_alternative<team_outcome::Notice>(none));
    EXPECT_EQ(std::get<team_outcome::Notice>(none).text, "\u26a0 The server sent no payment link. Try again.");
    EXPECT_FALSE(std::get<team_outcome::Notice>(none).ok);
  }
  EXPECT_FALSE(args("xdg-open"));
  // On a refused request the server's own message is shown after the warning sign.
  EXPECT_EQ(std::get<team_outcome::Notice>(create_team_job("x", 2, false)).text, "\u26a0 Card declined");
  const auto sent = bodies("POST", "/v1/team");
  // Four calls made four requests, so a bad link was not retried behind the scenes.
  ASSERT_EQ(sent.size(), 4u);
  // Parsed values are compared, so the order of the keys does not matter. The third argument of
  // the job becomes "annual".
  EXPECT_EQ(*json::parse_value(sent[0]), (json::Value{{"name", "Acme"}, {"seats", 3}, {"annual", true}}));
}

TEST_F(TeamRelay, ActionsSendTheirBodiesAndTexts) {
  start(R"({"method":"POST","path":"/v1/team/seats","answers":[{"status":200,"body":"{\"message\":\"\"}"},{"status":200,"body":"{\"message\":\"Now 7.\"}"}]},
    {"method":"POST","path":"/v1/team/join","status":200,"body":"{}"},
    {"method":"POST","path":"/v1/team/remove","status":200,"body":"{\"message\":\"ignored\"}"},
    {"method":"POST","path":"/v1/team/invite","status":200,"body":"{\"url\":\"https://drav.dev/team/join#dtj_x\",\"expires_at\":1700000000}"},
    {"method":"DELETE","path":"/v1/team/invite","status":204,"body":""})");
  // An empty message from the server gives the built-in text, while the next call shows the
  // server's "Now 7." instead.
  EXPECT_EQ(std::get<team_outcome::Notice>(update_team_seats_job(6)).text, "Seats updated.");
  EXPECT_EQ(std::get<team_outcome::Notice>(update_team_seats_job(7)).text, "Now 7.");
  EXPECT_EQ(std::get<team_outcome::Notice>(join_team_job("dtj_abc")).text, "You joined the team.");
  // Here the server's message is dropped and the text is built from the address that was passed
  // in.
  EXPECT_EQ(std::get<team_outcome::Notice>(remove_team_member_job("b@x")).text, "Removed b@x. Their seat is free again.");
  const auto link = std::get<team_outcome::InviteLink>(create_team_invite_job());
  EXPECT_EQ(link.url, "https://drav.dev/team/join#dtj_x");
  EXPECT_EQ(link.expires_at, 1700000000);
  // A 204 without a body counts as success for the revocation.
  EXPECT_EQ(std::get<team_outcome::Notice>(revoke_team_invite_job()).text,
            "Invite link revoked. Nobody new can join with it.");
  EXPECT_EQ(bodies("POST", "/v1/team/seats").at(0), R"({"seats":6})");
  EXPECT_EQ(bodies("POST", "/v1/team/join").at(0), R"({"code":"dtj_abc"})");
  EXPECT_EQ(bodies("POST", "/v1/team/remove").at(0), R"({"email":"b@x"})");
  // The lookup throws when no request was logged, so this proves that the invite was sent, and
  // sent with an empty body.
  EXPECT_EQ(bodies("POST", "/v1/team/invite").at(0), "");
}

TEST_F(TeamRelay, LeaveRemovesTheSharedFolderBeforeItReports) {
  start(R"({"method":"POST","path":"/v1/team/leave","status":200,"body":"{}"})");
  const fs::path shared = relay::team_shared_dir();
  fs::create_directories(shared / "drive");
  std::ofstream(shared / "mirror.json") << "{}";
  relay::publish_team_shared_items(std::make_shared<relay::TeamSharedSnapshot>());
  SettingsView v = new_settings_view();
  // Both flags are set to true beforehand, so the resets checked at the end can be seen.
  v.account_loaded = true;
  v.team_page.confirm_leave = true;
  ASSERT_TRUE(start_team_action(v.team_page, leave_team_job));
  ASSERT_TRUE(eventually([&] {
    // No page is drawn here, so the test has to collect the finished job's outcome itself.
    take_team_outcomes(v);
    return v.team_page.notice.has_value();
  }));
  EXPECT_EQ(v.team_page.notice, "You left the team.");
  EXPECT_TRUE(v.team_page.notice_ok);
  // Checked without waiting: by the time the notice can be seen the folder must already be gone,
  // as must the published items.
  EXPECT_FALSE(fs::exists(shared));
  EXPECT_FALSE(relay::team_shared_items());
  // An ok outcome reads the team and the account again and ends the confirmation.
  EXPECT_FALSE(v.team_page.confirm_leave);
  EXPECT_FALSE(v.account_loaded);
  EXPECT_FALSE(v.team_page.fetch_started);
}

TEST_F(TeamRelay, SignOutForgetsTheTeamSharedFolder) {
  start("");
  const fs::path shared = relay::team_shared_dir();
  fs::create_directories(shared / "tab_configs");
  relay::publish_team_shared_items(std::make_shared<relay::TeamSharedSnapshot>());
  App app;
  sign_out(app);
  // Also checked at once, so the folder has to be removed before the sign-out call returns.
  EXPECT_FALSE(fs::exists(shared));
  EXPECT_FALSE(relay::team_shared_items());
}

// A frame of the harness with the kit's shapes recorded.
struct Frame {
  // Tall enough for a whole page: a click below the display reaches nothing.
  test::UiHarness h{test::HarnessOptions{1280, 2400, 1.0f / 60.0f, false}};
  // Holds the shapes of the latest frame; the lookups below read it and take the text's anchor as
  // the point to click.
  ui::RecordingPainter rec;
  // Draws the given content for some frames with the painter redirected to the recording, which is
  // cleared for each frame. Positions found earlier can be stale after a run, so the tests look
  // them up again.
  template <class F>
  void run(F&& draw, int frames = 1) {
    h.run(frames, [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      draw();
    });
  }
  // Lists the places in drawing order, which lets a test pick the button of a row by its index.
  std::vector<ui::Vec2> all_at(std::string_view text) const {
    std::vector<ui::Vec2> out;
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) out.push_back(t.anchor);
    return out;
  }
  // Gives the first match in drawing order, so with repeated captions it is the topmost drawn
  // first, not necessarily the wanted one.
  std::optional<ui::Vec2> text_at(std::string_view text) const {
    auto all = all_at(text);
    if (all.empty()) return std::nullopt;
    return all.front();
  }
  bool has_text(std::string_view text) const { return text_at(text).has_value(); }
};

TEST_F(TeamRelay, AdminStepperRemovalAndTheSharedItems) {
  start("");
  SettingsView v = new_settings_view();
  v.team_page.fetch_started = true;  // the record is given, not fetched
  // Two members have no role and so count as ordinary members. The admin's own row offers no
  // removal, which is why two member buttons are expected further down.
  v.team_page.info = info_of(R"({"enabled":true,"offer":{"min_seats":2,"max_seats":500},
    "team":{"name":"Acme","role":"admin","status":"active","seats":5,"seats_used":3,
            "members":[{"email":"ada@example.com","role":"admin"},{"email":"a@x"},{"email":"b@x"}]}})");
  auto snapshot = std::make_shared<relay::TeamSharedSnapshot>();
  snapshot->mirror.access = relay::TeamAccess::Write;
  // The kind is one without a label of its own; the item still gets its row and its removal
  // button.
  snapshot->mirror.items.push_back(relay::Item{.id = "p-one", .kind = "odd_kind", .name = "One", .updated_by = "bo"});
  relay::publish_team_shared_items(snapshot);
  Frame f;
  auto draw = [&] { team_page(v); };
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("Active"));
  EXPECT_TRUE(f.has_text("5"));
  EXPECT_FALSE(f.has_text("Leave team"));  // an admin never sees the leave row
  // "−" twice reaches the lower bound of 3 members; a third click changes nothing.
  for (int i = 0; i < 3; ++i) {
    // The button is looked up anew for each click. The value goes 5, 4, 3 and then stays at 3.
    const auto minus = f.text_at("\u2212");
    ASSERT_TRUE(minus);
    f.h.click(minus->x, minus->y);
    f.run(draw, 4);
  }
  EXPECT_EQ(v.team_page.seats_edit, 3);
  EXPECT_TRUE(f.has_text("3"));
  // Remove on a@x, then on b@x: only b@x awaits the second click.
  auto removes = f.all_at("Remove");
  ASSERT_EQ(removes.size(), 3u);  // two members and the shared item
  f.h.click(removes[0].x, removes[0].y);
  f.run(draw, 4);
  EXPECT_EQ(v.team_page.confirm_remove, "a@x");
  // The button of a@x now has the other caption, so the first remaining "Remove" belongs to b@x.
  removes = f.all_at("Remove");
  f.h.click(removes[0].x, removes[0].y);
  f.run(draw, 4);
  EXPECT_EQ(v.team_page.confirm_remove, "b@x");
  // Asking about b@x withdrew the question about a@x; two open confirmations would give two such
  // captions.
  EXPECT_EQ(f.all_at("Click again to remove").size(), 1u);
  // Neither click has started a job, since both were first clicks on their row.
  EXPECT_FALSE(v.team_page.action_slot);
  // "Update" at the team's own 5 seats starts nothing; at 3 it sends them.
  const auto update = f.text_at("Update");
  ASSERT_TRUE(update);
  f.h.click(update->x, update->y);
  f.run(draw, 4);
  // The filled slot shows that the job was started; the test does not wait for its result.
  EXPECT_TRUE(v.team_page.action_slot.has_value());
}

TEST_F(TeamRelay, ATabConfigShareSendsItsFileText) {
  start("", R"({"items":[]})");
  const fs::path folder = tab_configs_dir();
  fs::create_directories(folder);
  std::string text = kAgentSessionTemplate;
  // The name in the template is 17 characters long, and replacing it leaves the rest of the file
  // unchanged.
  text.replace(text.find("New agent session"), 17, "Build box");
  std::ofstream(folder / "build_box.toml") << text;
  // The byte 0xff cannot occur in UTF-8, so this file is unreadable as text. It has to be left out
  // without hiding the others.
  std::ofstream(folder / "broken.toml") << "name = \"Bad \xff\"\n";
  const auto own = read_own_tab_configs();
  // Found by file name and not by position, so other configs in the list do not disturb the test.
  const auto mine = std::find_if(own.begin(), own.end(), [](const OwnTabConfig& c) { return c.file_name == "build_box.toml"; });
  ASSERT_NE(mine, own.end());
  EXPECT_EQ(mine->name, "Build box");
  // The file's text is carried over unchanged, since this is what gets sent to the team.
  EXPECT_EQ(mine->toml, text);
  EXPECT_TRUE(std::none_of(own.begin(), own.end(), [](const OwnTabConfig& c) { return c.file_name == "broken.toml"; }));

  auto snapshot = std::make_shared<relay::TeamSharedSnapshot>();
  // Write access is what brings out the sharing controls; with read access they are absent.
  snapshot->mirror.access = relay::TeamAccess::Write;
  relay::publish_team_shared_items(snapshot);
  TeamPageState s;
  Frame f;
  auto draw = [&] { team_shared_section(s); };
  f.run(draw, 2);
  EXPECT_TRUE(f.has_text("Share profile"));
  EXPECT_TRUE(f.all_at("Share").empty());  // config rows only after "Choose…"
  const auto choose = f.text_at("Choose\u2026");
  ASSERT_TRUE(choose);
  f.h.click(choose->x, choose->y);
  // The configs are read in the background, so frames are drawn until the list has arrived and its
  // rows are on screen.
  ASSERT_TRUE(eventually([&] {
    f.run(draw, 1);
    return s.own_tab_configs && !f.all_at("Share").empty();
  }));
  // One "Share" per config, in the loader's order.
  const auto rows = f.all_at("Share");
  // One button per config is what allows an index in the list to be used as an index into the
  // buttons.
  ASSERT_EQ(rows.size(), s.own_tab_configs->size());
  std::size_t index = 0;
  while ((*s.own_tab_configs)[index].file_name != "build_box.toml") ++index;
  const ui::Vec2 share = rows[index];
  f.h.click(share.x, share.y);
  f.run(draw, 4);
  const std::string path = "/v1/team/shared/" + tab_config_share_id(*mine);
  // The upload runs apart from the drawing, so the test watches the relay's log for it.
  ASSERT_TRUE(eventually([&] { return !bodies("PUT", path).empty(); }));
  const auto sent = json::parse_value(bodies("PUT", path).front());
  ASSERT_TRUE(sent);
  EXPECT_EQ((*sent)["kind"], "tab_config");
  // The body holds the text and nothing else.
  EXPECT_EQ((*sent)["body"], (json::Value{{"toml", text}}));
}

TEST_F(TeamRelay, AProfileIsSharedTrimmedAndAnItemRemovedOnTheSecondClick) {
  // The relay starts with the same two items as the published mirror, so the refresh after the
  // share returns them together with the new profile.
  start("", R"({"items":[{"id":"skill-lint-abc123","kind":"skill","name":"Lint","version":3,"body":{}},
                         {"id":"rules-x-def456","kind":"rules","name":"House rules","version":1,"body":{}}]})");
  auto snapshot = std::make_shared<relay::TeamSharedSnapshot>();
  snapshot->mirror.access = relay::TeamAccess::Write;
  snapshot->mirror.items.push_back(relay::Item{.id = "skill-lint-abc123", .kind = "skill", .name = "Lint", .version = 3});
  snapshot->mirror.items.push_back(relay::Item{.id = "rules-x-def456", .kind = "rules", .name = "House rules", .version = 1});
  relay::publish_team_shared_items(snapshot);
  TeamPageState s;
  // The surrounding spaces must be gone from the name that is sent, and the id in the path must
  // equal the one for plain "reviewer".
  s.shared_profile_name = "  Reviewer ";
  s.shared_profile_commands = true;
  Frame f;
  auto draw = [&] { team_shared_section(s); };
  f.run(draw, 2);
  const auto share = f.text_at("Share profile");
  ASSERT_TRUE(share);
  f.h.click(share->x, share->y);
  f.run(draw, 4);
  // The field empties on the click, without waiting for the server's answer.
  EXPECT_EQ(s.shared_profile_name, "");
  EXPECT_TRUE(s.shared_profile_commands);  // the permissions stay
  const std::string path = "/v1/team/shared/" + agent_profile_id("reviewer");
  ASSERT_TRUE(eventually([&] { return !bodies("PUT", path).empty(); }));
  const auto sent = json::parse_value(bodies("PUT", path).front());
  ASSERT_TRUE(sent);
  EXPECT_EQ((*sent)["name"], "Reviewer");
  // The commands switch is on and gives "agent_decides"; the edits switch was left at its default
  // and gives "always_ask".
  EXPECT_EQ((*sent)["body"], (json::Value{{"commands", "agent_decides"}, {"edits", "always_ask"}, {"model", ""}}));
  // The share refreshed the mirror: the profile is the third item now.
  ASSERT_TRUE(eventually([&] {
    // Both the mirror and the drawn rows must have caught up, since the buttons are matched to
    // items by index from here on.
    f.run(draw, 1);
    const auto now = relay::team_shared_items();
    return now && now->mirror.items.size() == 3 && f.all_at("Remove").size() == 3;
  }));
  // Rows follow the mirror's order: the removal button of the item with this id.
  auto button_of = [&](std::string_view id) {
    // Both captions are collected, because a row waiting for its second click has changed its own.
    // Leaving that row out would shift the index of those after it.
    std::vector<ui::Vec2> buttons;
    for (const auto& t : f.rec.all<ui::TextShape>())
      if (t.text == "Remove" || t.text == "Click again to remove") buttons.push_back(t.anchor);
    // A copy of the list is taken, so it stays valid when a refresh publishes a new mirror.
    const auto items = relay::team_shared_items()->mirror.items;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].id == id) return buttons.at(i);
    return ui::Vec2{};
  };
  // "Remove" on Lint, then on House rules, then the second click on House rules.
  const auto lint = button_of("skill-lint-abc123");
  f.h.click(lint.x, lint.y);
  f.run(draw, 4);
  EXPECT_EQ(s.remove_confirm_id, "skill-lint-abc123");
  const auto rules = button_of("rules-x-def456");
  f.h.click(rules.x, rules.y);
  f.run(draw, 4);
  EXPECT_EQ(s.remove_confirm_id, "rules-x-def456");
  // Lint has its first caption back: two plain buttons and one confirmation make up the three
  // rows.
  EXPECT_EQ(f.all_at("Remove").size(), 2u);
  const auto again = f.text_at("Click again to remove");
  ASSERT_TRUE(again);
  f.h.click(again->x, again->y);
  f.run(draw, 4);
  // The confirmation ends with the click itself, before the server has answered.
  EXPECT_FALSE(s.remove_confirm_id);
  ASSERT_TRUE(eventually([&] {
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      if (j && (*j)["event"] == "request" && (*j)["method"] == "DELETE" && (*j)["path"] == "/v1/team/shared/rules-x-def456")
        return true;
    }
    return false;
  }));
  // The single click on Lint must not have sent a removal. This is looked at after the other
  // removal has reached the relay.
  for (const auto& line : relay_->log_lines())
    EXPECT_EQ(line.find("\"DELETE\", \"path\": \"/v1/team/shared/skill-lint-abc123\""), std::string::npos);
  ASSERT_TRUE(eventually([&] {
    // Taking the texts empties the store, so each try sees what has arrived since the last one.
    // The text of the earlier share may come first and is passed over.
    const auto texts = relay::take_team_share_statuses();
    return std::find(texts.begin(), texts.end(), "Removed \u201cHouse rules\u201d from your team.") != texts.end();
  }));
}

TEST_F(TeamRelay, ALoadFailureOffersTryAgainAndANewLinkCanBeCopied) {
  start(R"({"method":"GET","path":"/v1/team","answers":[{"status":500,"body":"{}"},
    {"status":200,"body":"{\"enabled\":true,\"team\":{\"name\":\"Acme\",\"role\":\"admin\",\"status\":\"active\",\"seats\":2}}"}]},
    {"method":"POST","path":"/v1/team/invite","status":200,"body":"{\"url\":\"https://drav.dev/team/join#dtj_abcdefghijklmnopqrstu\",\"expires_at\":1700000000}"})");
  SettingsView v = new_settings_view();
  Frame f;
  auto draw = [&] {
    // Called in every frame, yet it must not fetch again after the failure: the error has to stay
    // until "Try again" is clicked, and the relay's second answer is for that click.
    start_team_fetch(v.team_page);
    team_page(v);
  };
  ASSERT_TRUE(eventually([&] {
    f.run(draw, 1);
    return f.has_text("Try again");
  }));
  EXPECT_EQ(v.team_page.load_error, "\u26a0 That didn't work (the server answered 500). Try again in a minute.");
  const auto retry = f.text_at("Try again");
  f.h.click(retry->x, retry->y);
  ASSERT_TRUE(eventually([&] {
    f.run(draw, 1);
    // The button belongs to an admin of a loaded team, so its appearance shows that the second
    // fetch succeeded.
    return f.has_text("New link");
  }));
  const auto make = f.text_at("New link");
  f.h.click(make->x, make->y);
  ASSERT_TRUE(eventually([&] {
    f.run(draw, 1);
    // Copying is offered once the answer with the new link has arrived, so this also waits for the
    // job to finish.
    return f.has_text("Copy");
  }));
  EXPECT_EQ(v.team_page.notice, "New invite link ready \u2014 copy it now; the previous link has stopped working.");
  EXPECT_TRUE(f.has_text("Revoke"));
  const auto copy = f.text_at("Copy");
  f.h.click(copy->x, copy->y);
  f.run(draw, 4);
  // The clipboard gets the complete address, even where the page shows it shortened.
  EXPECT_EQ(f.h.clipboard(), "https://drav.dev/team/join#dtj_abcdefghijklmnopqrstu");
  EXPECT_EQ(v.team_page.notice, "Invite link copied.");
}

TEST_F(TeamRelay, AMemberLeavesOnTheSecondClickAndAFailureKeepsTheConfirmation) {
  start(R"({"method":"POST","path":"/v1/team/leave","status":409,"body":"{\"message\":\"Admins can't leave.\"}"})");
  SettingsView v = new_settings_view();
  // The account is the second member of the record, an ordinary one, so the page shows the
  // member's side.
  v.account_email = "bo@example.com";
  v.team_page.fetch_started = true;
  v.team_page.info = info_of(R"({"enabled":true,"offer":{"min_seats":2},
    "team":{"name":"Acme","role":"member","admin":"ada@example.com","status":"active","seats":5,
            "members":[{"email":"ada@example.com","role":"admin"},{"email":"bo@example.com"}]}})");
  Frame f;
  auto draw = [&] { team_page(v); };
  f.run(draw, 2);
  // The shared items are not published here, so these captions could come only from the admin's
  // controls.
  EXPECT_FALSE(f.has_text("Remove"));
  EXPECT_FALSE(f.has_text("Update"));
  EXPECT_FALSE(f.has_text("New link"));
  const auto leave = f.text_at("Leave team");
  ASSERT_TRUE(leave);
  f.h.click(leave->x, leave->y);
  f.run(draw, 4);
  EXPECT_TRUE(v.team_page.confirm_leave);
  // The first click only asks; no job may be running yet.
  EXPECT_FALSE(v.team_page.action_slot);
  const auto again = f.text_at("Click again to leave");
  ASSERT_TRUE(again);
  f.h.click(again->x, again->y);
  ASSERT_TRUE(eventually([&] {
    f.run(draw, 1);
    // Waits for the slot to empty as well, so the job is over when the flags are checked. Drawing
    // the page is enough here to collect the outcome.
    return v.team_page.notice.has_value() && !v.team_page.action_slot;
  }));
  EXPECT_EQ(v.team_page.notice, "\u26a0 Admins can't leave.");
  EXPECT_FALSE(v.team_page.notice_ok);
  // The question stays open, so one more click tries again; a success would have closed it.
  EXPECT_TRUE(v.team_page.confirm_leave);
  EXPECT_TRUE(v.team_page.fetch_started);  // a failure reads nothing again
}

TEST(TeamShared, LabelsBodyAndIds) {
  EXPECT_EQ(shared_item_kind_label("drive_env"), "Environment variables");
  EXPECT_EQ(shared_item_kind_label("connector_list"), "Recommended connectors");
  // Kinds are matched with their case, and an unknown one gets the general label.
  EXPECT_EQ(shared_item_kind_label("Rules"), "Shared item");
  // The arguments are the model, then the two switches for commands and edits; true gives
  // "agent_decides" and false "always_ask". The exact text is compared, so the key order counts
  // here.
  EXPECT_EQ(json::write_value_text(agent_profile_body("", true, false)),
            R"({"commands":"always_ask","edits":"agent_decides","model":""})");
  // The id ignores surrounding spaces and case, so sharing the same name again addresses the same
  // item.
  EXPECT_EQ(agent_profile_id("  Reviewer "), agent_profile_id("reviewer"));
  EXPECT_NE(agent_profile_id("Reviewer"), agent_profile_id("Reviewers"));
  // The two configs have the same name and differ in their file, which is enough for separate ids.
  OwnTabConfig a{"Build", "a.toml", ""}, b{"Build", "b.toml", ""};
  EXPECT_NE(tab_config_share_id(a), tab_config_share_id(b));
  // The text has no part in the id, so an edited config replaces its shared item and does not add
  // a second one.
  EXPECT_EQ(tab_config_share_id(a), tab_config_share_id(OwnTabConfig{"Build", "a.toml", "other text"}));
}

TEST(TeamShared, ReadAccessShowsItemsWithoutControls) {
  test::TempHome home;
  auto snapshot = std::make_shared<relay::TeamSharedSnapshot>();
  // With read access the items are published as usual, but neither removal nor sharing is offered.
  snapshot->mirror.access = relay::TeamAccess::Read;
  snapshot->mirror.items.push_back(relay::Item{.id = "x", .kind = "skill", .name = "Lint", .updated_by = "bo"});
  relay::publish_team_shared_items(snapshot);
  TeamPageState s;
  Frame f;
  f.run([&] { team_shared_section(s); }, 2);
  EXPECT_FALSE(f.has_text("Remove"));
  EXPECT_FALSE(f.has_text("Choose\u2026"));
  // Withdrawing the items covers the state without a mirror, and leaves nothing published for
  // later tests.
  relay::publish_team_shared_items(nullptr);
  f.run([&] { team_shared_section(s); }, 2);
  EXPECT_FALSE(f.has_text("Remove"));
  EXPECT_FALSE(f.has_text("Share profile"));
}

}  // namespace
}  // namespace drav::app::team_tests
