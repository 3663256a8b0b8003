/*
 * Drives a session whose conversation is held by a cloud run and checks what polling does to it.
 * The fixture swaps the take-back starter for one that leaves the sending end of the channel with
 * the test, so most tests set a status or send an answer and then call poll_cloud on their own
 * thread. A finished take-back or a refresh shows up as a replacement session read from the saved
 * file. The last two tests talk to a fake relay through real worker threads, and so poll in
 * bounded loops.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "agent/relay_client/channel/relay_http.h"
#include "settings/data_dirs.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

struct Frames final : UiContext {
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<Frames>(); }
};

class CloudRun : public test::TempHomeTest {
 protected:
  void SetUp() override {
    auto root = settings::user_data_root();
    std::filesystem::create_directories(root);
    std::ofstream(root / "auth_token") << "tok-3\n";
    // The summaries print local clock times, so the zone is pinned, and tzset makes the C library
    // take up the new value.
    temp_home_.set_env("TZ", "UTC");
    ::tzset();
    relay::testing::reset_relay_http();
    // Stands in for the take-back: it counts the call and keeps the sender in back_, through which
    // a test plays the other side. It captures this fixture, so TearDown has to replace it.
    set_take_back_starter([this](const CloudHandoff&, std::filesystem::path, std::string, bool asked) {
      ++started_;
      asked_ = asked;
      auto [tx, rx] = core::make_channel<TakeBackAnswer>(std::size_t{4});
      back_ = std::move(tx);
      // rx is a structured binding, which a return statement does not move from by itself.
      return std::move(rx);
    });
  }
  void TearDown() override {
    // Waiting comes first, so that workers still running do not meet the resets below halfway
    // through.
    wait_phone_workers(std::chrono::seconds(25));
    set_take_back_starter({});
    relay::testing::reset_relay_http();
  }
  // Gives a session saved on disk and then marked as held by job-7. The save comes before the
  // handoff is set, so that first copy on disk is written without it.
  AgentSession held(std::string first_item) {
    auto s = AgentSession::make(home(), std::nullopt, 1);
    s.relay_state = 1;
    s.conversation_id = "conv-cloud";
    s.items.push_back(ChatItem::user(std::move(first_item)));
    s.save_conversation();
    s.handoff = CloudHandoff{"job-7"};
    s.cloud_probe_busy->store(true);  // no probe thread in these tests
    return s;
  }
  // Takes the probe thread's place: the status is stored under the shared mutex and acted on at
  // the next poll_cloud.
  void status(AgentSession& s, std::string st, std::optional<std::string> cost = std::nullopt) {
    std::lock_guard g(s.cloud_status->m);
    s.cloud_status->status = CloudJobStatus{std::move(st), std::move(cost)};
  }
  // Compares whole items, so expected texts must match down to the dashes and dots.
  static bool has_item(const AgentSession& s, std::string_view text) {
    for (const auto& i : s.items)
      if (i.plain_text() == text) return true;
    return false;
  }
  int started_ = 0;
  bool asked_ = true;
  core::Sender<TakeBackAnswer> back_;
  Frames ui_;
};

TEST_F(CloudRun, FinishedStatesStartOneTakeBack) {
  struct Case {
    std::string status;
    int takes;
    std::uint8_t state;
  };
  const Case cases[] = {{"expired", 1, 2}, {"cancelled", 1, 2}, {"ended", 1, 2}, {"done", 1, 2},
                        {"failed", 1, 2}, {"awaiting_approval", 0, 1}, {"running", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    started_ = 0;
    auto s = held("hello");
    status(s, c.status);
    // Each status is delivered and polled twice. A finished state must still count one start,
    // since the second poll finds the take-back already begun.
    s.poll_cloud(ui_);
    status(s, c.status);
    s.poll_cloud(ui_);
    EXPECT_EQ(started_, c.takes);
    EXPECT_EQ(s.job_state, c.state);
    if (c.takes) {
      // Checked just where a start is due, because asked_ changes only when the starter runs.
      // False marks a take-back that the poll began without being asked.
      EXPECT_FALSE(asked_);
    }
  }
}

TEST_F(CloudRun, EqualCostsSaveOnce) {
  auto s = held("hello");
  const auto before = s.saves;
  status(s, "running", "5");
  s.poll_cloud(ui_);
  status(s, "running", "5");
  s.poll_cloud(ui_);
  // The first poll reads the text "5" as the number 5 and saves; the second sees the same cost and
  // leaves the file alone.
  EXPECT_EQ(s.saves, before + 1);
  EXPECT_EQ(s.handoff->cost, 5u);
}

TEST_F(CloudRun, ReturnedTakeBackReloadsFromTheFile) {
  auto s = held("local");
  // The cloud run adds to the saved copy.
  auto cloud = restore_conversation(*s.conversation_file, home(), 1);
  ASSERT_TRUE(cloud);
  // The session in memory knows nothing of this item, so it can reach the replacement only through
  // the file.
  cloud->items.push_back(ChatItem::user("from the phone"));
  cloud->save_conversation();
  s.take_back_from_cloud(true);
  // This answer is not final: the flag goes to 1 and the same channel stays in use for the result
  // sent further down.
  ASSERT_TRUE(back_.try_send(TakeBackUnderWay{}));
  s.poll_cloud(ui_);
  EXPECT_EQ(s.take_back_flag, 1);
  TakeBackReturned r;
  // The reason is matched without its surrounding blanks and still gives "the time you set ran
  // out".
  r.stop_reason = " deadline ";
  r.start = 13 * 3600 + 5 * 60;
  r.end = 14 * 3600 + 7 * 60;
  r.turns = 3;
  r.compute_credits = 4;
  r.model_credits = 5;
  r.note = "Pushed to drav/handoff-1 \xE2\x80\x94 your branch had moved.";
  r.reload = true;
  ASSERT_TRUE(back_.try_send(r));
  s.poll_cloud(ui_);
  ASSERT_TRUE(s.replacement);
  const auto& fresh = *s.replacement;
  EXPECT_FALSE(fresh.handoff);
  EXPECT_TRUE(has_item(fresh, "from the phone"));
  // The literal is split before `14:07` because a hex escape takes in all hex digits that follow
  // it.
  EXPECT_TRUE(has_item(fresh, "\xE2\x98\x81 On your phone 13:05\xE2\x80\x93" "14:07 \xC2\xB7 3 turns \xC2\xB7 4 compute + 5 "
                              "model credits \xC2\xB7 ended: the time you set ran out."));
  EXPECT_TRUE(has_item(fresh, "Pushed to drav/handoff-1 \xE2\x80\x94 your branch had moved."));
  EXPECT_FALSE(s.handoff);
}

TEST_F(CloudRun, SummaryTexts) {
  TakeBackReturned r;
  r.stop_reason = "cancelled";
  r.start = 0;
  r.end = INT64_MAX;
  // An end that has no clock time is shown as a dash, giving `00:00–—`.
  EXPECT_EQ(take_back_summary(r), "\xE2\x98\x81 On your phone 00:00\xE2\x80\x93\xE2\x80\x94 \xC2\xB7 0 turns \xC2\xB7 0 "
                                  "compute + 0 model credits.");
  EXPECT_EQ(format_clock_hhmm(-62135596801LL), "\xE2\x80\x94");
}

TEST_F(CloudRun, FailedTakeBackKeepsTheHold) {
  auto s = held("x");
  s.take_back_from_cloud(true);
  ASSERT_TRUE(back_.try_send(TakeBackFailed{"The relay would not give it back."}));
  s.poll_cloud(ui_);
  // A failure ends the pending take-back but not the hold, so the handoff must survive it.
  EXPECT_TRUE(s.handoff);
  EXPECT_FALSE(s.take_back);
  EXPECT_TRUE(has_item(s, "The relay would not give it back."));
}

TEST_F(CloudRun, RefreshFromAnotherDeviceReloadsWhenIdle) {
  auto s = AgentSession::make(home(), std::nullopt, 1);
  s.relay_state = 1;
  s.conversation_id = "conv-sync";
  s.items.push_back(ChatItem::user("mine"));
  s.save_conversation();
  auto other = restore_conversation(*s.conversation_file, home(), 1);
  ASSERT_TRUE(other);
  other->items.push_back(ChatItem::user("other device"));
  other->save_conversation();
  // During a turn the mark waits.
  mark_remote_refresh("conv-sync");
  // A poll during a turn must neither replace the session nor use up the mark, as the next poll,
  // with the turn over, still has to find it.
  s.turn_running = true;
  s.poll_cloud(ui_);
  EXPECT_FALSE(s.replacement);
  s.turn_running = false;
  s.poll_cloud(ui_);
  ASSERT_TRUE(s.replacement);
  auto fresh = std::move(*s.replacement);
  EXPECT_TRUE(has_item(fresh, "other device"));
  EXPECT_TRUE(has_item(fresh, "Another device updated this conversation, so your copy was refreshed. Anything only "
                              "this device had was kept alongside it."));
  // Saving from the refreshed session must keep the other device's item; a session still built on
  // the old copy would overwrite it.
  fresh.items.push_back(ChatItem::user("next"));
  fresh.save_conversation();
  auto again = restore_conversation(*s.conversation_file, home(), 1);
  ASSERT_TRUE(again);
  EXPECT_TRUE(has_item(*again, "other device"));
  EXPECT_TRUE(has_item(*again, "next"));
  // Held by the cloud the mark gives no notice.
  auto h = held("y");
  mark_remote_refresh("conv-cloud");
  h.poll_cloud(ui_);
  EXPECT_FALSE(h.replacement);
  EXPECT_FALSE(has_item(h, "Another device updated this conversation, so your copy was refreshed. Anything only "
                           "this device had was kept alongside it."));
}

TEST_F(CloudRun, StatusProbeAgainstTheRelay) {
  test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/jobs/job-7","status":200,"body":"{\"id\":\"job-7\",\"state\":\"cancelled\",\"running_credits\":\"12\"}"}]})";
  test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  relay::testing::reset_relay_http();
  auto s = held("z");
  // Undoes the setting made by held(), which would keep poll_cloud from starting the probe.
  s.cloud_probe_busy->store(false);
  s.poll_cloud(ui_);  // starts the probe thread
  for (int i = 0; i < 500 && s.cloud_probe_busy->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The probe only leaves a status behind. It takes a further poll on this thread to start the
  // take-back, here within 500 rounds of 10 ms.
  for (int i = 0; i < 500 && started_ == 0; ++i) {
    s.poll_cloud(ui_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(started_, 1);
  EXPECT_EQ(s.handoff->cost, 12u);
  bool bearer = false;
  for (const auto& l : relay.log_lines()) bearer |= l.find("Bearer tok-3") != std::string::npos;
  EXPECT_TRUE(bearer);
}

TEST_F(CloudRun, TheProductsTakeBackStealsTheLeaseAndEndsTheHold) {
  // Replaces the fixture's starter, so started_ and back_ play no part in this test.
  set_take_back_starter(start_relay_take_back);
  test::FakeRelayOptions o;
  o.scenario_json = R"({"account":{"token":"tok-3","leases":{"conv-cloud":{"holder":"worker:w","steal":200}},)"
                    R"("jobs":{"job-7":{"id":"job-7","state":"running","billed_credits":2,"spent_credits":5,"turns":4}}}})";
  test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  relay::testing::reset_relay_http();
  auto s = held("w");
  s.take_back_from_cloud(true);
  for (int i = 0; i < 1000 && s.handoff; ++i) {
    s.poll_cloud(ui_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(s.handoff);
  // The clock times depend on when the test runs, so only the text after them is matched. The
  // relay's billed 2 and spent 5 appear as compute and model credits.
  bool summary = false;
  for (const auto& i : s.items)
    summary |= i.plain_text().find(" \xC2\xB7 4 turns \xC2\xB7 2 compute + 5 model credits \xC2\xB7 ended: taken back on "
                                   "your computer.") != std::string::npos;
  EXPECT_TRUE(summary);
  std::vector<std::string> leases;
  // Any lease request that is neither a DELETE nor a steal is listed as `read`, so the expected
  // pair also shows that the lease was not polled in between.
  for (const auto& l : relay.log_lines())
    if (l.find("\"event\": \"account\"") != std::string::npos && l.find("/v1/leases/") != std::string::npos)
      leases.push_back(l.find("\"DELETE\"") != std::string::npos ? "release" : l.find("/steal") != std::string::npos ? "steal" : "read");
  EXPECT_EQ(leases, (std::vector<std::string>{"steal", "release"}));
}

}  // namespace
}  // namespace drav::agent
