/*
 * Covers two ways of talking to the relay: background jobs polled through a slot, and a blocking
 * JSON POST that returns a link. start_account_job runs a body on another thread and puts the
 * receiving end of its channel in the slot; poll_account_job then reports Pending until the
 * result, the failure value or a closed channel empties the slot. The POST tests start a fresh
 * fake relay for each case, call post_relay_json, and check both the returned link and what the
 * relay logged.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "agent/relay_client/account/account_calls.h"
#include "agent/relay_client/account/account_job.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {

using State = AccountJobState;

// Polls for about 5 s and then returns Pending, so a job that never answers fails the caller's
// state check instead of hanging the run. The poll that returns a message also takes it out of the
// slot, so callers must use the returned value.
template <class T>
AccountJobPoll<T> wait_for(AccountJob<T>& slot) {
  for (int i = 0; i < 500; ++i) {
    auto p = poll_account_job(slot);
    if (p.state != State::Pending) return p;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {State::Pending, std::nullopt};
}

TEST(AccountJob, AnEmptySlotIsIdleAndAStartedOneGivesItsOneMessage) {
  AccountJob<std::string> slot;
  EXPECT_EQ(poll_account_job(slot).state, State::Idle);
  // Holds the job back so that the Pending checks below do not depend on timing. Capturing it by
  // reference works because the test waits for the message, which is sent after the last read of
  // the flag.
  std::atomic<bool> release{false};
  ASSERT_TRUE(start_account_job(
      slot, "test-job",
      [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string("done");
      },
      std::string("failed")));
  EXPECT_TRUE(slot.in_flight());
  EXPECT_EQ(poll_account_job(slot).state, State::Pending);
  // Polling a pending job must leave the slot occupied; only a final state empties it.
  EXPECT_TRUE(slot.in_flight());
  release = true;
  auto p = wait_for(slot);
  ASSERT_EQ(p.state, State::Message);
  EXPECT_EQ(p.message, "done");
  EXPECT_FALSE(slot.in_flight());
  EXPECT_EQ(poll_account_job(slot).state, State::Idle);
}

// The last argument of start_account_job is sent in place of a result when the body throws, so the
// poller sees an ordinary Message and not Closed.
TEST(AccountJob, AThrowingBodySendsTheFailureSoTheControlComesBack) {
  AccountJob<std::string> slot;
  ASSERT_TRUE(start_account_job(
      slot, "test-job", []() -> std::string { throw std::runtime_error("boom"); }, std::string("Sending failed.")));
  auto p = wait_for(slot);
  ASSERT_EQ(p.state, State::Message);
  EXPECT_EQ(p.message, "Sending failed.");
  EXPECT_FALSE(slot.in_flight());
}

TEST(AccountJob, AClosedEmptyChannelEmptiesTheSlotWithoutAMessage) {
  AccountJob<int> slot;
  {
    // The sender dies at the end of this block without having sent anything, while the receiver
    // lives on in the slot. That is what makes the channel both closed and empty.
    auto [tx, rx] = core::unbounded_channel<int>();
    slot.receiver = std::move(rx);
  }
  auto p = poll_account_job(slot);
  EXPECT_EQ(p.state, State::Closed);
  EXPECT_FALSE(p.message);
  EXPECT_FALSE(slot.in_flight());
}

TEST(AccountJob, ARestartedJobDropsTheEarlierAnswer) {
  AccountJob<int> slot;
  // Shared, not on this stack: the first job still reads it after the test has returned.
  auto release = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(start_account_job(
      slot, "test-job",
      [release] {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
      },
      -1));
  // Starting on an occupied slot succeeds and replaces its receiver. The first job is still held
  // by `release`, so its 1 cannot have arrived yet, and 2 is the only answer the slot can give.
  ASSERT_TRUE(start_account_job(slot, "test-job", [] { return 2; }, -1));
  auto p = wait_for(slot);
  *release = true;
  ASSERT_EQ(p.state, State::Message);
  EXPECT_EQ(p.message, 2);
  // The first job's later send finds nobody listening and ends quietly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(poll_account_job(slot).state, State::Idle);
}

class PostRelayJson : public test::TempHomeTest {
 protected:
  // `status` is pasted in as a bare number, while `body` is written out as a JSON string so that
  // its own quotes are escaped. Calling this again replaces the relay, which also gives the next
  // case an empty log.
  void start(const std::string& status, const std::string& body) {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"{}"},
      {"method":"POST","path":"/v1/billing/checkout","status":)" +
                      status + R"(,"body":)" + json::write_value_text(json::Value(body)) + "}]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    testing::reset_relay_http();
    ASSERT_TRUE(settings::save_session("tok-pay", "ada@example.com"));
  }
  // The relay goes first, then the client state that pointed at it, and the base class's own
  // teardown last.
  void TearDown() override {
    relay_.reset();
    testing::reset_relay_http();
    test::TempHomeTest::TearDown();
  }
  // The product's POST as the fake logged it.
  std::optional<json::Value> logged_post() const {
    for (const auto& line : relay_->log_lines()) {
      auto v = json::parse_value(line);
      if (v && (*v)["event"] == "body" && (*v)["method"] == "POST") return *v;
    }
    return std::nullopt;
  }
  // Logged names are lowered before the comparison, so `name` must be given in lower case. Headers
  // are logged as [name, value] pairs.
  std::optional<std::string> logged_header(std::string_view name) const {
    for (const auto& line : relay_->log_lines()) {
      auto v = json::parse_value(line);
      if (!v || (*v)["event"] != "request" || (*v)["method"] != "POST") continue;
      for (const auto& h : (*v)["headers"])
        if (core::ascii_lower(h[0].get<std::string>()) == name) return h[1].get<std::string>();
    }
    return std::nullopt;
  }
  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(PostRelayJson, ALinkComesBackOnlyFromANonEmptyUrlStringOfA2xxAnswer) {
  struct Case {
    const char* status;
    const char* body;
    std::optional<std::string> url;
  };
  // The 402 and 500 cases carry a usable url and still give nothing, so the status decides before
  // the body does. The 201 case shows that other 2xx codes and extra fields are accepted.
  for (const Case& c : {Case{"200", R"({"url":"https://pay.example/x"})", "https://pay.example/x"},
                        Case{"201", R"({"url":"https://pay.example/y","id":3})", "https://pay.example/y"},
                        Case{"200", R"({"url":""})", std::nullopt}, Case{"200", R"({"url":12})", std::nullopt},
                        Case{"200", R"({"link":"https://pay.example/x"})", std::nullopt},
                        Case{"200", "not json", std::nullopt},
                        Case{"402", R"({"url":"https://pay.example/x"})", std::nullopt},
                        Case{"500", R"({"url":"https://pay.example/x"})", std::nullopt}}) {
    SCOPED_TRACE(std::string(c.status) + " " + c.body);
    start(c.status, c.body);
    EXPECT_EQ(post_relay_json("/v1/billing/checkout", json::Value{{"pack", 500}}), c.url);
    auto post = logged_post();
    ASSERT_TRUE(post);
    // Compared as parsed values, so key order and spacing in the sent text do not matter. These
    // checks run for the refused answers too: the request goes out the same way whatever comes
    // back.
    EXPECT_EQ(json::parse_value((*post)["body"].get<std::string>()).value(), (json::Value{{"pack", 500}}));
    EXPECT_EQ(logged_header("authorization"), "Bearer tok-pay");
    EXPECT_EQ(logged_header("content-type"), "application/json");
  }
}

}  // namespace
}  // namespace drav::relay
