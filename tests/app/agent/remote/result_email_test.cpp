/*
 * Checks which finished turns earn a result email, what the request body holds and how the relay's
 * answers are reported. A test builds a ResultEmail from a session, sends it to a fake relay on
 * loopback, then compares the posted body, the returned outcome and the last support log line. The
 * email setting and the relay HTTP state are process-wide, so the fixture sets them up and puts
 * them back. start must come before a send that expects an answer, since it also points the client
 * at the relay.
 */
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "support/fake_relay.h"
#include "support/support_log_capture.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

class ResultEmail : public test::SupportLogCapture {
 protected:
  void SetUp() override {
    SupportLogCapture::SetUp();
    auto root = settings::user_data_root();
    std::filesystem::create_directories(root);
    std::ofstream(root / "auth_token") << "tok-9\n";
    set_email_results_enabled(true);
    relay::testing::reset_relay_http();
  }
  void TearDown() override {
    set_email_results_enabled(false);
    relay::testing::reset_relay_http();
    SupportLogCapture::TearDown();
  }
  // May be called several times in one test: a new relay replaces the old one, and the HTTP reset
  // makes the next send use the new port. body_json must already be JSON.
  void start(int status, std::string body_json, int delay_ms = 0) {
    test::FakeRelayOptions o;
    o.scenario_json = "{\"http\":[{\"method\":\"POST\",\"path\":\"/v1/notify/turn-done\",\"status\":" +
                      std::to_string(status) + ",\"body\":" + body_json + ",\"delay_ms\":" + std::to_string(delay_ms) +
                      "}]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    relay::testing::reset_relay_http();
  }
  AgentSession session() {
    auto s = AgentSession::make(home_.home(), std::nullopt, 1);
    s.relay_state = 1;
    s.conversation_id = "c-42";
    // The quotes in the title check escaping, and the home path in the reply checks that the
    // excerpt shortens it to "~".
    s.title = "Fix \"it\"";
    chat::Assistant a;
    a.text = "All done in " + home_.home().string() + "/src";
    s.items.push_back(ChatItem(std::in_place_index<kAssistant>, a));
    return s;
  }
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const auto& l : relay_->log_lines()) {
      auto v = json::parse_value(l);
      if (v && (*v)["event"] == "body" && (*v)["path"] == "/v1/notify/turn-done") out.push_back((*v)["body"].get<std::string>());
    }
    return out;
  }
  // Keeps overwriting out, so the latest matching line wins; with no match the result is empty.
  std::string last_log() const {
    std::string out;
    for (const auto& l : lines())
      if (l.find("\"result_email\"") != std::string::npos) out = l;
    return out;
  }
  test::TempHome home_;
  std::unique_ptr<test::FakeRelay> relay_;
};

// A turn longer than two minutes earns an email: 119999 ms does not, 120001 ms does. With
// shows_terminal set, even 5 ms is enough. The later steps each spoil one condition and restore it
// before the next, so a refusal has a single cause; the token goes last because it is not put
// back.
TEST_F(ResultEmail, WhoGetsOne) {
  auto s = session();
  EXPECT_FALSE(build_result_email(s, 0, 119999, std::nullopt));
  EXPECT_TRUE(build_result_email(s, 0, 120001, std::nullopt));
  s.shows_terminal = true;
  EXPECT_TRUE(build_result_email(s, 0, 5, std::nullopt));
  s.orchestrate_with_agents = true;
  EXPECT_FALSE(build_result_email(s, 0, 5, std::nullopt));
  s.orchestrate_with_agents = false;
  s.handoff_bypass = true;
  EXPECT_FALSE(build_result_email(s, 0, 5, std::nullopt));
  s.handoff_bypass = false;
  set_email_results_enabled(false);
  EXPECT_FALSE(build_result_email(s, 0, 5, std::nullopt));
  set_email_results_enabled(true);
  std::filesystem::remove(settings::user_data_root() / "auth_token");
  EXPECT_FALSE(build_result_email(s, 0, 5, std::nullopt));
}

TEST_F(ResultEmail, OnePostWithByteOrderedKeys) {
  start(200, "\"{\\\"queued\\\":true}\"");
  auto s = session();
  UsageView u;
  u.model = "m-1";
  u.prompt_tokens = 10;
  u.completion_tokens = 20;
  u.tool_calls = 3;
  u.files_changed = 2;
  // Outcome 2 becomes "context_exceeded" in the body. The whole body is compared as text, so key
  // order counts, inside stats as well.
  auto e = build_result_email(s, 2, 120001, u);
  ASSERT_TRUE(e);
  EXPECT_EQ(send_result_email(*e, false), (ResultEmailOutcome{ResultEmailOutcome::Queued, 0}));
  const auto b = bodies();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], "{\"conversation_id\":\"c-42\",\"excerpt\":\"All done in ~/src\",\"outcome\":\"context_exceeded\","
                  "\"stats\":{\"duration_ms\":120001,\"files_changed\":2,\"model\":\"m-1\",\"tokens_in\":10,"
                  "\"tokens_out\":20,\"tool_calls\":3},\"test\":false,\"title\":\"Fix \\\"it\\\"\"}");
  EXPECT_EQ(last_log(), "{\"event\":\"result_email\",\"outcome\":\"queued\",\"code\":200}");
}

TEST_F(ResultEmail, AnswersAndTheirLogLines) {
  struct Case {
    int status;
    std::string body;
    int delay_ms;
    std::string text, log;
  };
  // A 200 counts as queued only if the body says so; "queued" false and an empty body both give
  // PrefOff. Other statuses keep their code in the outcome, while a time-out logs code 0.
  const Case cases[] = {
      {200, "\"{\\\"queued\\\":false}\"", 0, "PrefOff", "{\"event\":\"result_email\",\"outcome\":\"pref_off\",\"code\":200}"},
      {200, "\"\"", 0, "PrefOff", "{\"event\":\"result_email\",\"outcome\":\"pref_off\",\"code\":200}"},
      {403, "\"no\"", 0, "Refused(403)", "{\"event\":\"result_email\",\"outcome\":\"refused\",\"code\":403}"},
      {200, "\"{}\"", 9000, "Unreachable", "{\"event\":\"result_email\",\"outcome\":\"timeout\",\"code\":0}"},
  };
  // An answer later than the time-out, with the time-out shortened so the case takes no 8 s.
  EXPECT_EQ(AroundTurnTimings{}.email_limit, std::chrono::milliseconds(8000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    start(c.status, c.body, c.delay_ms);
    AroundTurnTimings t;
    // 1.5 s is well below the 9 s delay, so this case always times out; the others keep the
    // default limit.
    if (c.delay_ms > 0) t.email_limit = std::chrono::milliseconds(1500);
    set_around_turn_timings(t);
    EXPECT_EQ(result_email_outcome_text(send_result_email(agent::ResultEmail{"c"}, false)), c.text);
    set_around_turn_timings({});
    EXPECT_EQ(last_log(), c.log);
  }
}

// Bound but not listening, the port refuses connections, and the open socket keeps it from being
// reused during the call. This logs "unreachable", whereas a late answer logs "timeout" for the
// same outcome kind.
TEST_F(ResultEmail, ClosedPortIsUnreachable) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  relay::testing::reset_relay_http();
  EXPECT_EQ(send_result_email(agent::ResultEmail{"c"}, false).kind, ResultEmailOutcome::Unreachable);
  ::close(fd);
  EXPECT_EQ(last_log(), "{\"event\":\"result_email\",\"outcome\":\"unreachable\",\"code\":0}");
}

TEST_F(ResultEmail, ExcerptTable) {
  struct Case {
    std::string text, excerpt;
  };
  // Text is cut to 2000 characters and a run of five newlines shrinks to two. A carriage return
  // and a byte order mark each become a space, and the ends are trimmed.
  const Case cases[] = {
      {std::string(5000, 'e'), std::string(2000, 'e')},
      {"a\n\n\n\n\nb", "a\n\nb"},
      {"a\r\nb", "a \nb"},
      {"  \x01x\xEF\xBB\xBFy  ", "x y"},
  };
  for (const auto& c : cases) EXPECT_EQ(result_email_excerpt(c.text), c.excerpt);
}

TEST_F(ResultEmail, WorkerAndTestEmail) {
  start(200, "\"{\\\"queued\\\":true}\"");
  auto s = session();
  // Needed because the turn lasts just 10 ms, which would not earn an email otherwise.
  s.shows_terminal = true;
  ::testing::internal::CaptureStderr();
  worker_result_email(s, 1, 10, std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "drav-worker: emailing this turn's result (error)\ndrav-worker: result email: Queued\n");
  auto [tx, rx] = core::make_channel<ResultEmailOutcome>(std::size_t{1});
  test_email_thread(std::move(tx));
  // try_recv does not wait, so test_email_thread must have finished its request before returning.
  EXPECT_EQ(rx.try_recv().value().kind, ResultEmailOutcome::Queued);
  const auto b = bodies();
  ASSERT_EQ(b.size(), 2u);
  // The second post is the test email: a fixed conversation id, zeroed stats and "test" true, with
  // nothing taken from the session.
  EXPECT_EQ(b[1], "{\"conversation_id\":\"settings-test-email\",\"excerpt\":\"\",\"outcome\":\"done\",\"stats\":{"
                  "\"duration_ms\":0,\"files_changed\":0,\"model\":\"\",\"tokens_in\":0,\"tokens_out\":0,"
                  "\"tool_calls\":0},\"test\":true,\"title\":\"Test\"}");
}

}  // namespace
}  // namespace drav::agent
