/*
 * Drives the agent's Telegram link against a fake relay on loopback: mirroring approvals to the
 * phone, following the phone's decision, tearing mirrors down and taking inbox messages. A test
 * scripts the relay's answers with start, calls the agent functions or polls an AgentSession, then
 * checks the relay's request log, the cached link state and the support log. Link state, inbox,
 * timings and relay HTTP state outlive a single test, so the fixture resets them before and after.
 * Polling intervals follow a manual clock, while request time limits run in real time. Requests
 * made by workers must be waited for before they are counted.
 */
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/session/turn_spawn.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"
#include "support/fake_relay.h"
#include "support/support_log_capture.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

// A UiContext that drops repaint requests, so a session advances just when a test calls poll. It
// holds no state, which is why clone can hand back a fresh object instead of a copy.
struct Repaints final : UiContext {
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<Repaints>(); }
};

// One request the fake relay saw.
struct Seen {
  // The relay logs the headers with the request and the body as a separate event, so body stays
  // empty for a request that sent none.
  std::string method, path, auth, body;
};

// Serves both suites through the two aliases below. Tests reach the agent through free functions
// with process-wide state, so whatever one changes there has to be undone in TearDown.
class PhoneFixture : public test::SupportLogCapture {
 protected:
  void SetUp() override {
    SupportLogCapture::SetUp();
    relay::testing::reset_relay_http();
    reset_phone_state_for_tests();
    // Time stands still unless a test advances it. The timings keep a raw pointer to this clock,
    // so TearDown must put the default timings back before the fixture, and the clock with it, is
    // destroyed.
    clock_ = std::make_unique<core::ManualClock>();
    AroundTurnTimings t;
    t.clock = clock_.get();
    set_around_turn_timings(t);
    auto root = settings::user_data_root();
    std::filesystem::create_directories(root);
    // The newline is there on purpose: the header is expected to be exactly "Bearer tok-7", so the
    // reader has to trim the file's text.
    std::ofstream(root / "auth_token") << "tok-7\n";
    // Replaces real turns: the session gets the receiving end of a channel on which nothing is
    // sent. Keeping the sender in turns_ holds the channel open, so a turn started by a phone
    // message does not look finished at once.
    set_turn_spawner_for_tests([this](relay::TurnRequest) {
      auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
      turns_.push_back(std::move(tx));
      return std::move(rx);
    });
  }
  void TearDown() override {
    // Must come first: a worker still running could otherwise write into state that the lines
    // below have just reset, or use the clock after it is gone.
    wait_phone_workers(std::chrono::seconds(15));
    set_turn_spawner_for_tests({});
    set_around_turn_timings({});
    reset_phone_state_for_tests();
    relay::testing::reset_relay_http();
    SupportLogCapture::TearDown();
  }
  // Starts the relay before setting the address because the port is known only then, and resets
  // the HTTP state last so that the next request picks up the new address. The ASSERT leaves just
  // this helper, not the calling test.
  void start(std::string http_entries) {
    test::FakeRelayOptions o;
    o.scenario_json = "{\"http\":[" + http_entries + "]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    relay::testing::reset_relay_http();
  }
  // Rebuilds requests from the relay's JSON log by joining a body event to the latest request
  // before it. This pairs them correctly as long as requests do not overlap.
  std::vector<Seen> seen() const {
    std::vector<Seen> out;
    for (const auto& line : relay_->log_lines()) {
      auto v = json::parse_value(line);
      // Output that is not a JSON object is no event and is passed over.
      if (!v || !v->is_object()) continue;
      const auto ev = (*v)["event"].get<std::string>();
      if (ev == "request") {
        Seen s{(*v)["method"].get<std::string>(), (*v)["path"].get<std::string>(), {}, {}};
        // The two spellings are both accepted because HTTP header names ignore case and the log
        // keeps them as they were sent.
        for (const auto& h : (*v)["headers"])
          if (h[0].get<std::string>() == "authorization" || h[0].get<std::string>() == "Authorization")
            s.auth = h[1].get<std::string>();
        out.push_back(std::move(s));
      } else if (ev == "body" && !out.empty()) {
        out.back().body = (*v)["body"].get<std::string>();
      }
    }
    return out;
  }
  // Adds the comparison's bool as 0 or 1. The path is matched by prefix, so "/v1/tg/approvals"
  // also counts requests for "/v1/tg/approvals/<id>"; end the prefix with a slash or an id to
  // count fewer.
  std::size_t count(std::string_view method, std::string_view prefix) const {
    std::size_t n = 0;
    for (const auto& s : seen()) n += s.method == method && s.path.starts_with(prefix);
    return n;
  }
  std::vector<std::string> mirror_logs() const {
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.find("\"tg_mirror\"") != std::string::npos || l.find("tg_teardown") != std::string::npos) out.push_back(l);
    return out;
  }
  // Answers are used up in order, and the last one keeps being given: the first test below sends
  // five posts against a single 201. Pass prefix as true when the path ends in an id that is not
  // known beforehand.
  static std::string entry(std::string method, std::string path, std::string answers, bool prefix = false) {
    return "{\"method\":\"" + method + "\",\"" + (prefix ? "path_prefix" : "path") + "\":\"" + path +
           "\",\"answers\":[" + answers + "]}";
  }
  // body_json is pasted in as it is, so it must already be JSON. A JSON body therefore travels as
  // a quoted string, which is why callers escape its quotes twice.
  static std::string answer(int status, std::string body_json = "\"\"", int delay_ms = 0) {
    return "{\"status\":" + std::to_string(status) + ",\"body\":" + body_json + ",\"delay_ms\":" +
           std::to_string(delay_ms) + "}";
  }
  AgentSession session() {
    auto s = AgentSession::make(home_.home(), std::nullopt, 1);
    s.relay_state = 1;
    s.conversation_id = "conv-1";
    return s;
  }
  // An approval shown in the session, as the turn's update brings it.
  static core::Receiver<relay::ApprovalReply> ask(AgentSession& s, UiContext& ui, std::uint8_t kind, std::string detail) {
    // Room for one reply lets the session answer without a reader waiting, and lets the test fetch
    // the answer afterwards with try_recv.
    auto [tx, rx] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
    std::vector<AgentEvent> batch;
    batch.emplace_back(event::ApprovalAsked{"run it", kind, std::move(tx), std::make_shared<const std::string>(detail)});
    s.apply_updates(ui, batch);
    return std::move(rx);
  }
  // Gives up silently after 500 rounds of 10 ms, about 5 s. A caller that depends on the condition
  // has to assert it afterwards.
  static void wait_for(const std::function<bool()>& f) {
    for (int i = 0; i < 500 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  test::TempHome home_;
  std::unique_ptr<test::FakeRelay> relay_;
  std::unique_ptr<core::ManualClock> clock_;
  Repaints ui_;
  std::vector<EventSender> turns_;
};

using PhoneApproval = PhoneFixture;
using PhoneInbox = PhoneFixture;

// The body is compared as one string, so the alphabetical key order counts too. Kinds 4, 5 and 6
// are elevated; 4 and 5 go out under the same name as the plain kind 3, so only the elevated flag
// tells them apart on the relay.
TEST_F(PhoneApproval, MirrorBodyKeysBearerAndElevatedKinds) {
  start(entry("POST", "/v1/tg/approvals", answer(201)));
  set_telegram_link_state(true);
  struct Case {
    std::uint8_t kind;
    const char* elevated;
    const char* sent_as;
  };
  const Case cases[] = {{5, "true", "command"}, {4, "true", "command"}, {6, "true", "edit"},
                        {1, "false", "background_command"}, {3, "false", "command"}};
  for (const auto& c : cases)
    EXPECT_EQ(mirror_approval_to_telegram("drav-1-0", c.kind, "rm -rf build", c.kind >= 4, "conv-1"), MirrorResult::Sent);
  const auto s = seen();
  ASSERT_EQ(s.size(), std::size(cases));
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].auth, "Bearer tok-7");
    EXPECT_EQ(s[i].body, std::string("{\"approval_id\":\"drav-1-0\",\"conversation_id\":\"conv-1\",\"elevated\":") +
                             cases[i].elevated + ",\"kind\":\"" + cases[i].sent_as + "\",\"summary\":\"rm -rf build\"}");
  }
  EXPECT_EQ(mirror_logs().front(), "{\"event\":\"tg_mirror\",\"outcome\":\"sent\",\"code\":201}");
}

TEST_F(PhoneApproval, SummaryTable) {
  const std::string home = home_.home().string();
  struct Case {
    std::string detail, summary;
  };
  // The summary is the first line that is not blank, trimmed, with the home folder cut to "~", a
  // tab turned into a space and control characters dropped. Double spaces stay. Length is capped
  // at 200 characters: 250 letters become 199 plus an ellipsis. The literal after \x04 is split
  // because the "a" of "after" would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"   \n  cat " + home + "/notes.txt\nmore", "cat ~/notes.txt"},
      {" \t\n  \n", "(no details \xE2\x80\x94 open Drav to see it)"},
      {"one\ttwo", "one two"},
      {"one  two", "one  two"},
      {"\x01\x02lead and \x03\x04 after", "lead and  after"},
      {"lead\x03\x04" "after\x7f", "lead after"},
      {std::string(250, 'z'), std::string(199, 'z') + "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(phone_approval_summary(c.detail), c.summary) << c.detail;
}

// The cases must keep the order of the scripted answers: 409, 503, 500, then a 201 that comes
// after 6.5 s. The first two mean "not linked", change the cached state and log nothing; the other
// two log a line and leave the link as it was.
TEST_F(PhoneApproval, MirrorOutcomesAndTheirLogLines) {
  start(entry("POST", "/v1/tg/approvals", answer(409) + "," + answer(503) + "," + answer(500) + "," + answer(201, "\"\"", 6500)));
  struct Case {
    MirrorResult result;
    std::optional<std::string> log;
    LinkState after;
    bool late = false;  // the answer comes after the time limit, shortened so the case takes no 6 s
  };
  const Case cases[] = {
      {MirrorResult::NotLinked, std::nullopt, LinkState::NotLinked},
      {MirrorResult::NotLinked, std::nullopt, LinkState::NotLinked},
      {MirrorResult::Refused, "{\"event\":\"tg_mirror\",\"outcome\":\"refused\",\"code\":500}", LinkState::Linked},
      {MirrorResult::Unreachable, "{\"event\":\"tg_mirror\",\"outcome\":\"timeout\",\"code\":0}", LinkState::Linked, true},
  };
  EXPECT_EQ(AroundTurnTimings{}.mirror_limit, std::chrono::milliseconds(6000));
  for (const auto& c : cases) {
    // Set again for each case, since the 409 and the 503 leave the cache at NotLinked.
    set_telegram_link_state(true);
    const auto before = mirror_logs().size();
    AroundTurnTimings t = around_turn_timings();
    // 1.5 s against an answer delayed by 6.5 s is sure to time out. The check above the loop pins
    // the real default, which the shortened case no longer exercises.
    t.mirror_limit = c.late ? std::chrono::milliseconds(1500) : AroundTurnTimings{}.mirror_limit;
    set_around_turn_timings(t);
    EXPECT_EQ(mirror_approval_to_telegram("drav-1-0", 0, "ls", false, "c"), c.result);
    EXPECT_EQ(telegram_link_state_cached(), c.after);
    const auto logs = mirror_logs();
    if (c.log) {
      ASSERT_EQ(logs.size(), before + 1);
      EXPECT_EQ(logs.back(), *c.log);
    } else {
      EXPECT_EQ(logs.size(), before);
    }
  }
  AroundTurnTimings t = around_turn_timings();
  t.mirror_limit = AroundTurnTimings{}.mirror_limit;
  set_around_turn_timings(t);
  set_telegram_link_state(true);
  // 201 letters are one more than the longest summary phone_approval_summary produces. The text is
  // refused rather than cut, and the log carries code 0 because no relay status belongs to it.
  EXPECT_EQ(mirror_approval_to_telegram("drav-1-0", 0, std::string(201, 'a'), false, "c"), MirrorResult::Refused);
  EXPECT_EQ(mirror_logs().back(), "{\"event\":\"tg_mirror\",\"outcome\":\"oversize\",\"code\":0}");
}

// The socket is bound to a port the kernel picks but never listens, so a connection to it is
// refused. Keeping it open until after the call stops another process from taking the port in
// between.
TEST_F(PhoneApproval, ClosedPortIsUnreachable) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  relay::testing::reset_relay_http();
  set_telegram_link_state(true);
  EXPECT_EQ(mirror_approval_to_telegram("drav-1-0", 0, "ls", false, "c"), MirrorResult::Unreachable);
  ::close(fd);
  EXPECT_EQ(mirror_logs().back(), "{\"event\":\"tg_mirror\",\"outcome\":\"unreachable\",\"code\":0}");
}

TEST_F(PhoneApproval, PhoneDecisionFollowedEveryThreeSeconds) {
  // No link state is set beforehand, so the mirror has to learn it from the scripted link answer.
  // The three approval answers are meant for the three rounds below: two that decide nothing, then
  // the approval.
  start(entry("GET", "/v1/tg/link", answer(200, "\"{\\\"linked\\\":true}\"")) + "," +
        entry("POST", "/v1/tg/approvals", answer(201)) + "," +
        entry("GET", "/v1/tg/approvals/", answer(200, "\"{\\\"status\\\":\\\"pending\\\"}\"") + "," +
                  answer(200, "\"{\\\"status\\\":\\\"confirm_pending\\\"}\"") + "," +
                  answer(200, "\"{\\\"status\\\":\\\"approved\\\"}\""), true));
  auto s = session();
  auto reply = ask(s, ui_, 0, "make test");
  ASSERT_TRUE(s.pending_approval && s.pending_approval->mirror_id);
  EXPECT_TRUE(s.pending_approval->mirror_id->starts_with("drav-"));
  EXPECT_TRUE(s.pending_approval->mirror_id->ends_with("-0"));
  // The post runs on a worker, which raises delivered once the relay has taken the approval.
  wait_for([&] { return s.pending_approval->delivered->load(); });
  ASSERT_TRUE(s.pending_approval->delivered->load());
  std::size_t checks = 0;
  // In a round, the first poll starts a check on a worker and the second, with the clock unmoved,
  // must not start another. Advancing 3 s at the end makes the next check due, so three rounds
  // give exactly three GETs.
  for (int round = 0; round < 3; ++round) {
    s.poll(ui_);
    wait_for([&] { return !s.phone_check_busy->load(); });
    s.poll(ui_);  // at once again: no second check
    wait_for([&] { return !s.phone_check_busy->load(); });
    EXPECT_EQ(count("GET", "/v1/tg/approvals/"), ++checks);
    clock_->advance(std::chrono::seconds(3));
  }
  wait_for([&] {
    // The list is filled from the worker's thread, so it is read under its mutex.
    std::lock_guard g(s.phone_decisions->m);
    return !s.phone_decisions->list.empty();
  });
  s.poll(ui_);
  EXPECT_FALSE(s.pending_approval);
  // try_recv does not wait, so the poll itself must already have put the reply in the channel.
  EXPECT_EQ(reply.try_recv().value(), relay::ApprovalReply::ApproveOnce);
  ASSERT_TRUE(s.items.back().is_notice());
  EXPECT_EQ(s.items.back().plain_text(), "\xE2\x9C\x85 Approved from your phone.");
}

TEST_F(PhoneApproval, DesktopAnswerTearsTheMirrorDown) {
  start(entry("POST", "/v1/tg/approvals", answer(201)) + "," + entry("DELETE", "/v1/tg/approvals/", answer(204), true));
  set_telegram_link_state(true);
  auto s = session();
  auto reply = ask(s, ui_, 2, "edit a.txt");
  wait_for([&] { return s.pending_approval->delivered->load(); });
  // Copied now because answering clears the pending approval that holds the id.
  const auto id = *s.pending_approval->mirror_id;
  s.apply_phone_approval(relay::ApprovalReply::ApproveOnce, 2);
  // The DELETE is sent by a worker too; counting before it ends could miss the request.
  wait_phone_workers(std::chrono::seconds(10));
  EXPECT_EQ(count("DELETE", "/v1/tg/approvals/" + id), 1u);
  EXPECT_EQ(reply.try_recv().value(), relay::ApprovalReply::ApproveOnce);
  for (const auto& i : s.items) EXPECT_FALSE(i.is_notice());
  // A late phone decision for it is dropped.
  s.phone_decisions->list.push_back({id, false});
  s.poll(ui_);
  for (const auto& i : s.items) EXPECT_FALSE(i.is_notice());
}

// Stopping a turn that waits on a mirrored approval ends the mirror on the relay, once, while
// the mirror is still live; a mirror no longer live is left alone.
TEST_F(PhoneApproval, EndingTheTurnTearsALiveMirrorDownOnce) {
  // Two 201 answers, one for each approval asked in this test. The DELETE entry goes by prefix
  // because the ids are made at run time.
  start(entry("POST", "/v1/tg/approvals", answer(201) + "," + answer(201)) + "," + entry("DELETE", "/v1/tg/approvals/", answer(204), true));
  set_telegram_link_state(true);
  auto s = session();
  auto reply = ask(s, ui_, 2, "edit a.txt");
  wait_for([&] { return s.pending_approval->delivered->load(); });
  const auto live_id = *s.pending_approval->mirror_id;
  // No turn was really started, so the flag is set by hand to give end_turn something to end.
  s.turn_running = true;
  s.end_turn(0);
  wait_phone_workers(std::chrono::seconds(10));
  EXPECT_EQ(count("DELETE", "/v1/tg/approvals/" + live_id), 1u);

  auto reply2 = ask(s, ui_, 2, "edit b.txt");
  wait_for([&] { return s.pending_approval->delivered->load(); });
  const auto quiet_id = *s.pending_approval->mirror_id;
  ASSERT_NE(quiet_id, live_id);
  // Lowering the flag stands for a mirror that is no longer live. end_turn must then send nothing,
  // so the total below stays at the one DELETE from the first half.
  s.pending_approval->delivered->store(false);
  s.turn_running = true;
  s.end_turn(0);
  wait_phone_workers(std::chrono::seconds(10));
  EXPECT_EQ(count("DELETE", "/v1/tg/approvals/" + quiet_id), 0u);
  EXPECT_EQ(count("DELETE", "/v1/tg/approvals/"), 1u);
}

// A 409 holds inbox polls back for 60 s: still refused at 59 s, allowed at 60 s.
TEST_F(PhoneInbox, RefusedMirrorStopsInboxPollsForAMinute) {
  start(entry("POST", "/v1/tg/approvals", answer(409)));
  set_telegram_link_state(true);
  EXPECT_EQ(mirror_approval_to_telegram("drav-1-0", 0, "ls", false, "c"), MirrorResult::NotLinked);
  EXPECT_FALSE(should_poll_telegram_inbox());
  clock_->advance(std::chrono::seconds(59));
  EXPECT_FALSE(should_poll_telegram_inbox());
  clock_->advance(std::chrono::seconds(1));
  // Asking has a side effect: a true answer also claims the poll, so a second question is refused
  // until that poll has run. Ask once, then poll.
  EXPECT_TRUE(should_poll_telegram_inbox());
  EXPECT_FALSE(should_poll_telegram_inbox());  // one poll in flight
}

TEST_F(PhoneInbox, AccountResetForgetsTheLinkState) {
  set_telegram_link_state(true);
  ASSERT_EQ(telegram_link_state_cached(), LinkState::Linked);
  settings::run_account_reset_hooks();
  EXPECT_EQ(telegram_link_state_cached(), LinkState::Unknown);
  set_telegram_link_state(false);
  // Being not linked is forgotten after 60 s, so the state is Unknown again without a reset.
  clock_->advance(std::chrono::seconds(60));
  EXPECT_EQ(telegram_link_state_cached(), LinkState::Unknown);
}

TEST_F(PhoneInbox, AccountResetForgetsThePollTimeAndTheCloudHold) {
  start(entry("GET", "/v1/tg/inbox", answer(200, "\"{\\\"messages\\\":[]}\"")));
  set_telegram_link_state(true);
  ASSERT_TRUE(should_poll_telegram_inbox());
  poll_telegram_inbox();
  EXPECT_FALSE(should_poll_telegram_inbox());  // polled less than 20 s ago
  settings::run_account_reset_hooks();
  // The clock has not moved since the last poll, so only the reset can have made a new one due. An
  // Unknown link state does not prevent polling.
  EXPECT_TRUE(should_poll_telegram_inbox());
  poll_telegram_inbox();
  pause_telegram_inbox();
  settings::run_account_reset_hooks();
  EXPECT_TRUE(should_poll_telegram_inbox());  // neither the hold nor the last poll counts
}

TEST_F(PhoneInbox, APollAnsweredAfterTheResetTakesNothing) {
  // The text is a JSON document inside a JSON string inside a C++ literal, hence the three layers
  // of escapes.
  const std::string msg = "\"{\\\"messages\\\":[{\\\"id\\\":\\\"m1\\\",\\\"conversation_id\\\":"
                          "\\\"c\\\",\\\"text\\\":\\\"old account\\\"}]}\"";
  start(entry("GET", "/v1/tg/inbox", answer(200, msg, 1500) + "," + answer(200, msg)));
  set_telegram_link_state(true);
  ASSERT_TRUE(should_poll_telegram_inbox());
  std::thread poll(poll_telegram_inbox);
  // The reset has to fall between request and answer. Waiting for the relay to log the request
  // fixes the earlier end, and the 1.5 s delay leaves room before the later one.
  wait_for([&] { return count("GET", "/v1/tg/inbox") == 1; });
  ASSERT_EQ(count("GET", "/v1/tg/inbox"), 1u);
  settings::run_account_reset_hooks();  // signed out while the poll waits for its answer
  poll.join();
  EXPECT_TRUE(phone_inbox_empty());
  EXPECT_TRUE(take_phone_messages_for("c").empty());
  // A poll started after the reset takes its answer.
  set_telegram_link_state(true);
  ASSERT_TRUE(should_poll_telegram_inbox());
  poll_telegram_inbox();
  // The same id arrives again and is accepted, so the dropped answer must not have marked m1 as
  // already taken.
  EXPECT_EQ(take_phone_messages_for("c").size(), 1u);
}

TEST_F(PhoneInbox, AMirrorRefusedAfterTheUnlinkLeavesTheNewLinkState) {
  start(entry("POST", "/v1/tg/approvals", answer(409, "\"\"", 1500)));
  set_telegram_link_state(true);
  std::thread mirror([] { (void)mirror_approval_to_telegram("drav-1-0", 0, "ls", false, "c"); });
  wait_for([&] { return count("POST", "/v1/tg/approvals") == 1; });
  ASSERT_EQ(count("POST", "/v1/tg/approvals"), 1u);
  // The 409 belongs to the link that existed when the post was sent. Clearing the two caches ends
  // that link, so the late refusal must not turn the newer Linked state into NotLinked.
  clear_telegram_state_cache();
  clear_telegram_inbox_cache();
  set_telegram_link_state(true);  // linked again, as a fresh check found
  mirror.join();
  EXPECT_EQ(telegram_link_state_cached(), LinkState::Linked);
}

// At most 32 messages are held for other conversations. Of 40, m0 to m7 are pushed out and appear
// as notices in whatever session polls next, while the other 32 wait for their conversation.
TEST_F(PhoneInbox, FortyMessagesExpireTheOldestEightAndRepeatsAreTakenOnce) {
  std::string msgs;
  for (int i = 0; i < 40; ++i)
    msgs += std::string(i ? "," : "") + "{\"id\":\"m" + std::to_string(i) + "\",\"conversation_id\":\"other\",\"text\":\"hi " +
            std::to_string(i) + "\"}";
  // Two entries that must be skipped, one with an empty id and one with blank text. If either were
  // kept, the counts of 8 and 32 would change.
  msgs += ",{\"id\":\"\",\"conversation_id\":\"other\",\"text\":\"no id\"},{\"id\":\"b\",\"conversation_id\":\"x\",\"text\":\"  \"}";
  // Wrapped as a JSON string value so that dump does the quoting and escaping the scenario needs.
  json::Value body = std::string("{\"messages\":[" + msgs + "]}");
  start(entry("GET", "/v1/tg/link", answer(200, "\"{\\\"linked\\\":true,\\\"consent_version\\\":3}\"")) + "," +
        entry("GET", "/v1/tg/inbox", answer(200, body.dump())));
  ASSERT_TRUE(should_poll_telegram_inbox());
  poll_telegram_inbox();
  EXPECT_EQ(telegram_consent_cached()->version, 3u);
  // 20 s is the gap between polls. The second answer repeats the same ids, which must add nothing.
  clock_->advance(std::chrono::seconds(20));
  ASSERT_TRUE(should_poll_telegram_inbox());
  poll_telegram_inbox();  // the same 40 again
  auto s = session();
  s.poll(ui_);
  wait_phone_workers(std::chrono::seconds(10));
  std::vector<std::string> got;
  for (const auto& i : s.items)
    if (i.is_notice()) got.emplace_back(i.plain_text());
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], "\xF0\x9F\x93\xA8 From your phone, for another conversation (other): hi 0 \xE2\x80\x94 open that "
                    "conversation to continue it.");
  EXPECT_EQ(take_phone_messages_for("other").size(), 32u);
}

TEST_F(PhoneInbox, MessageDuringATurnWaitsForItsEnd) {
  start(entry("GET", "/v1/tg/link", answer(200, "\"{\\\"linked\\\":true}\"")) + "," +
        entry("GET", "/v1/tg/inbox",
              answer(200, "\"{\\\"messages\\\":[{\\\"id\\\":\\\"a\\\",\\\"conversation_id\\\":\\\"conv-1\\\",\\\"text\\\":\\\"ship it\\\"}]}\"")));
  ASSERT_TRUE(should_poll_telegram_inbox());
  poll_telegram_inbox();
  // session() uses "conv-1", the conversation the message names, so it is meant for this session
  // and is queued rather than announced as belonging elsewhere.
  auto s = session();
  s.turn_running = true;
  s.poll(ui_);
  ASSERT_EQ(s.phone_queue.size(), 1u);
  EXPECT_EQ(s.items.back().plain_text(),
            "\xF0\x9F\x93\xA8 From your phone \xE2\x80\x94 Drav will send this when the current turn finishes.");
  s.turn_running = false;
  s.poll(ui_);
  EXPECT_TRUE(s.phone_queue.empty());
  bool posted = false;
  // Looks through the whole list because sending the message may add further items after the
  // notice.
  for (const auto& i : s.items) posted |= i.is_notice() && i.plain_text() == "\xF0\x9F\x93\xA8 From your phone:";
  EXPECT_TRUE(posted);
}

}  // namespace
}  // namespace drav::agent
