/*
 * Drives the account balance cache with a hand-moved clock and a replaceable fetch, then with real
 * HTTP fetches against a fake relay. Frames call refresh_account_in_background, which goes by the
 * clock to decide whether to start a fetch; app::fetch_account_info puts the relay's answer in the
 * cache, and billing_note turns the cached figure into text. Cache, clock and fetch are shared by
 * the whole process, so the fixture resets them around each test. Tests that use a relay set its
 * URL and the token first, then reset the HTTP client, and only then fetch.
 */
#include "agent/relay_client/account/account_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/ui/rows/pane_notes.h"
#include "app/account/identity.h"
#include "drav/core/clock.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace std::chrono_literals;

class CreditCache : public test::TempHomeTest {
 protected:
  void SetUp() override {
    agent::reset_account_cache();
    agent::set_account_clock(&clock_);
  }
  // The test fetches capture locals of the test body by reference and the clock is a member of the
  // fixture, so both are taken out here, before a later test could reach them.
  void TearDown() override {
    agent::set_account_fetch({});
    agent::set_account_clock(nullptr);
    agent::reset_account_cache();
  }
  // Frames every 16 ms from 0 s up to (not past) `until`.
  void frames(std::chrono::milliseconds until) {
    // The bound is inclusive and the clock moves after each call, so it ends one step past the
    // last frame: an `until` of 59,984 ms gives 3,750 frames and leaves the clock 60,000 ms
    // further on.
    for (auto t = 0ms; t <= until; t += 16ms) {
      agent::refresh_account_in_background();
      clock_.advance(16ms);
    }
  }
  core::ManualClock clock_;
};

TEST_F(CreditCache, OneFetchAMinute) {
  std::atomic<int> started{0};
  agent::set_account_fetch([&] { ++started; });
  // The fetch runs in the background, so the count is polled for up to about 1 s. The extra 20 ms
  // gives a surplus fetch time to show up, which a return at the first match would miss.
  auto settle = [&](int want) {
    for (int i = 0; i < 200 && started.load() < want; ++i) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(20ms);
    return started.load();
  };
  // Frames from 0 s to 59.984 s: only the first frame starts one.
  frames(59'984ms);
  EXPECT_EQ(settle(1), 1) << "none at 59 s";
  // The clock now reads 60 s: the next frame starts the second.
  agent::refresh_account_in_background();
  EXPECT_EQ(settle(2), 2) << "one at 60 s";
  // Puts the clock at 60,016 ms, the start that the next call subtracts from 299,000. Its frames
  // then land exactly on 120,000, 180,000 and 240,000 ms and stop at 298,992, short of a sixth
  // fetch.
  clock_.advance(16ms);
  // On to 299 s: 120, 180 and 240 s.
  frames(299'000ms - 60'016ms);
  EXPECT_EQ(settle(5), 5);
}

TEST_F(CreditCache, EmptyBeforeAnyAnswerAndResetBySignOut) {
  EXPECT_FALSE(agent::cached_credits_remaining());
  // An empty balance gives no note, so an unknown figure is not treated as zero credits.
  EXPECT_FALSE(agent::billing_note(0, 0, agent::cached_credits_remaining()));
  agent::store_account_credits(6, std::nullopt);
  EXPECT_EQ(agent::cached_credits_remaining(), 6);
  // Goes through the settings reset rather than agent::reset_account_cache, so the test also
  // proves that the settings call reaches this cache.
  settings::reset_account_caches();
  EXPECT_FALSE(agent::cached_credits_remaining()) << "the account reset empties the cache";
}

// `answers` is pasted in as raw JSON and must be a whole array, brackets included, or the scenario
// does not parse.
test::FakeRelayOptions me_answers(const std::string& answers) {
  test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/me","answers":)" + answers + "}]}";
  return o;
}

// The fake logs a request's headers and its body as separate entries. Requiring "body" as well as
// the path counts each request once instead of twice.
std::size_t me_requests(const test::FakeRelay& relay) {
  std::size_t n = 0;
  for (const auto& line : relay.log_lines())
    if (line.find("\"/v1/me\"") != std::string::npos && line.find("\"body\"") != std::string::npos) ++n;
  return n;
}

TEST_F(CreditCache, FakeRelayFiveFetchesThenTheLowCreditText) {
  test::FakeRelay relay(me_answers(R"([{"status":200,"body":"{\"credits_remaining\":6}"}])"));
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_TOKEN", "t-123");
  relay::testing::reset_relay_http();
  std::atomic<int> done{0};
  // The count goes up after the fetch returns, so once `done` reads 5 the five answers have been
  // handled and the cache can be checked.
  agent::set_account_fetch([&] {
    (void)app::fetch_account_info();
    ++done;
  });
  // Before any answer nothing shows.
  EXPECT_FALSE(agent::billing_note(0, 0, agent::cached_credits_remaining()));
  // Frames at 0, 60, 120, 180 and 240 s start a fetch; the last frame is before 300 s. The clock
  // is simulated, so the five fetches start within a short real time.
  frames(299'000ms);
  for (int i = 0; i < 500 && done.load() < 5; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(done.load(), 5);
  EXPECT_EQ(me_requests(relay), 5u);
  ASSERT_EQ(agent::cached_credits_remaining(), 6);
  const auto note = agent::billing_note(0, 0, agent::cached_credits_remaining());
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text,
            "\xE2\x9A\xA1 Low on credits \xE2\x80\x94 ~2 turns left. Buy a pack in Settings \xE2\x86\x92 Billing, or "
            "add your own key.");
}

// The personal add-on balance is kept beside the account's own, by the same rule.
TEST_F(CreditCache, ThePersonalBalanceIsKeptToo) {
  // A negative balance is kept as it is, while a missing personal_remaining reads as 0 and not as
  // empty.
  const std::pair<const char*, std::int64_t> cases[] = {
      {R"({"status":200,"body":"{\"credits_remaining\":6,\"personal_remaining\":4}"})", 4},
      {R"({"status":200,"body":"{\"credits_remaining\":6,\"personal_remaining\":-1}"})", -1},
      {R"({"status":200,"body":"{\"credits_remaining\":6}"})", 0},
  };
  for (const auto& [answer, want] : cases) {
    // Without this, a balance left by the case before could pass for this one's answer.
    agent::reset_account_cache();
    test::FakeRelay relay(me_answers(std::string("[") + answer + "]"));
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_TOKEN", "t-123");
    relay::testing::reset_relay_http();
    ASSERT_TRUE(app::fetch_account_info()) << answer;
    EXPECT_EQ(agent::cached_credits_remaining(), 6) << answer;
    EXPECT_EQ(agent::cached_personal_remaining(), want) << answer;
  }
}

TEST_F(CreditCache, AnswersThatAreNotABalance) {
  // `want` separates two outcomes: 0 for a 200 answer whose balance is missing or unusable, and
  // nullopt when nothing was stored.
  struct Case {
    const char* answer;
    std::optional<std::int64_t> want;
  };
  const std::vector<Case> cases = {
      {R"({"status":200,"body":"{\"credits_remaining\":6}"})", 6},
      {R"({"status":200,"body":"{\"email\":\"a@b.c\"}"})", 0},           // missing
      {R"({"status":200,"body":"{\"credits_remaining\":\"x\"}"})", 0},   // not an integer
      {R"({"status":200,"body":"{\"credits_remaining\":2.5}"})", 0},
      {R"({"status":200,"body":"{\"credits_remaining\":-3}"})", -3},
      // Past the signed range: not a balance the cache can hold.
      {R"({"status":200,"body":"{\"credits_remaining\":18446744073709551615}"})", 0},
      {R"({"status":401,"body":"{\"error\":\"unauthorized\"}"})", std::nullopt},  // no answer stored
  };
  // One relay gives the answers in turn, one to each fetch: a relay's start is most of a case's
  // time.
  std::string answers;
  // Builds one JSON array in case order: the first answer gets "[" before it, later ones ",", and
  // the closing "]" is added when the relay is made.
  for (const Case& c : cases) answers += (answers.empty() ? "[" : ",") + std::string(c.answer);
  test::FakeRelay relay(me_answers(answers + "]"));
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_TOKEN", "t-123");
  std::size_t asked = 0;
  for (const Case& c : cases) {
    // The last case depends on this reset: the 401 stores nothing, so the 0 from the case before
    // it would otherwise still be there.
    agent::reset_account_cache();
    relay::testing::reset_relay_http();
    (void)app::fetch_account_info();
    EXPECT_EQ(agent::cached_credits_remaining(), c.want) << c.answer;
    // The relay is shared, so its count is cumulative: the third case expects 3. An exact match
    // also shows that a fetch asks once, even after a 401.
    EXPECT_EQ(me_requests(relay), ++asked) << c.answer;
  }
}

}  // namespace
