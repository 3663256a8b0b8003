/*
 * Runs whole agent turns against a scripted relay on loopback and checks what comes out on three
 * sides: the events the session receives, the frames the relay logged, and the lines written to
 * the debug log or the turn's journal. A test normally starts a relay from a scenario file, which
 * also points DRAV_RELAY_URL at it, then builds a request and hands it to run(), which drives the
 * turn on a worker thread and collects events until the channel runs dry. Because the address, the
 * token and the log path travel through environment variables, the relay must be up before the
 * turn starts and must outlive it. A few pump tests skip the worker and call the frame loop
 * directly, so that they can read its result.
 */
#include "agent/relay_client/turn/server_turn.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "agent/mcp/provider_keys.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "support/fake_relay.h"
#include "support/journal_holder.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/loopback_server.h"
#include "support/file_bytes.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace ev = drav::agent::event;
using drav::test::FakeRelay;
using drav::test::FakeRelayOptions;

// Expected for three different causes: an abort by a hook, a "disconnected" ending, and a socket
// closed right after the handshake.
constexpr std::string_view kLost =
    "Lost the connection to Drav's server in the middle of this turn. What finished is kept above; send your "
    "message again to continue.";

using drav::test::slurp;

// Scenarios are read from the source tree through the DRAV_SOURCE_DIR macro, so the working
// directory of the test binary does not matter.
std::string scenario(const std::string& name) {
  return slurp(std::filesystem::path(DRAV_SOURCE_DIR) / "tests/relay/scenarios" / (name + ".json"));
}

// Works for every event alternative: the requires-expression picks, at compile time, the ones with
// a `text` member, and the others give nullopt. Comparing the result with a string therefore
// simply fails for an event that has no text.
std::optional<std::string> text_of(const agent::AgentEvent& e) {
  return std::visit(
      [](const auto& v) -> std::optional<std::string> {
        if constexpr (requires { v.text; }) return std::string(v.text);
        else return std::nullopt;
      },
      static_cast<const agent::AgentEvent::variant&>(e));
}

// What one turn produced: the events in the order they arrived, with names() as the short form
// that most tests compare.
struct TurnRun {
  std::vector<agent::AgentEvent> events;
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.emplace_back(e.name());
    return out;
  }
};

// Client frames the fake relay received, as parsed values, in order.
std::vector<json::Value> received(const FakeRelay& relay) {
  std::vector<json::Value> out;
  for (const auto& line : relay.log_lines()) {
    // Each log line is JSON whose "data" field is a string holding the frame's own JSON, hence the
    // second parse below. Lines or frames that do not parse are skipped, so indexes and counts in
    // the tests cover only readable text frames.
    auto v = json::parse_value(line);
    if (!v || (*v)["event"] != "recv" || (*v)["kind"] != "text") continue;
    auto frame = json::parse_value((*v)["data"].get<std::string>());
    if (frame) out.push_back(*frame);
  }
  return out;
}
std::vector<std::string> received_types(const FakeRelay& relay) {
  std::vector<std::string> out;
  // A frame without a type is listed as an empty string, not dropped, so it still breaks an exact
  // comparison of the list.
  for (const auto& f : received(relay)) out.push_back(f.value("type", ""));
  return out;
}

class TurnRig : public drav::test::TempHomeTest {
 protected:
  // The base class comes first because home() and temp_home_ are used right after it. The
  // variables are set before the log opens, since log_lines_with() reads the very file that
  // DRAV_DEBUG_LOG names.
  void SetUp() override {
    drav::test::TempHomeTest::SetUp();
    debug_log_ = home() / "debug.jsonl";
    temp_home_.set_env("DRAV_DEBUG_LOG", debug_log_.string());
    temp_home_.set_env("DRAV_SUPPORT_LOG", "off");
    temp_home_.set_env("DRAV_TOKEN", "t");
    core::reset_log_sink_for_tests();
    ASSERT_TRUE(core::open_debug_log(home() / "data"));
    std::filesystem::create_directories(work());
    // Saved keys and default tools are set for the whole process, not per request. Emptying them
    // here keeps one test's keys, such as those ToolThenCompletion saves, out of the next test's
    // turn_start.
    agent::mcp::set_saved_provider_keys_for_tests({});
    set_default_turn_tools({});
  }
  void TearDown() override {
    core::reset_log_sink_for_tests();
    // Drops tool callbacks that may hold references to locals of the finished test, such as the
    // counter in the steering test.
    set_default_turn_tools({});
    drav::test::TempHomeTest::TearDown();
  }

  std::filesystem::path work() const { return home() / "work"; }

  // The smallest request the tests share: one user message "hi", fixed ids and no journal. Tests
  // that want a journal set harness.log and journal_path themselves.
  TurnRequest request() {
    TurnRequest r;
    r.turn_id = "turn-1";
    r.turn_key = "1700000000-0";
    r.conversation_id = "conv";
    stored::WireMsg m;
    m.role = "user";
    m.content = "hi";
    r.messages = {m};
    r.model = "auto";
    r.cwd = work();
    r.harness.log = "off";
    return r;
  }

  // Starts a relay and makes it the target of the turns that follow, by overwriting
  // DRAV_RELAY_URL. The port is known only once the relay exists, so the variable is set last. The
  // caller must hold the returned pointer until its turns are over.
  std::unique_ptr<FakeRelay> relay(const std::string& scenario_json) {
    FakeRelayOptions o;
    o.scenario_json = scenario_json;
    auto r = std::make_unique<FakeRelay>(o);
    // EXPECT and not ASSERT, because a fatal assertion returns void and cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(r->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    return r;
  }

  // Runs one turn on its own worker thread, as the agent session would.
  TurnRun run(TurnRequest r, const std::function<void(agent::AgentEvent&)>& on_event = {}) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    auto job = std::make_shared<ServerTurnJob>(ServerTurnJob{std::move(r), std::move(tx)});
    std::thread worker([job] { server_turn_thread_main(std::move(*job)); });
    TurnRun out;
    for (;;) {
      // The limit applies to each event, not to the whole turn. An empty result means that the
      // senders are gone or that 60 seconds passed in silence; either way the loop ends and the
      // join below still waits for the worker.
      auto e = rx.recv_timeout(60s);
      if (!e) break;
      if (on_event) on_event(*e);
      out.events.push_back(std::move(*e));
    }
    worker.join();
    return out;
  }

  // Plain substring search over the raw lines, so the quotes in `piece` count:
  // `"event":"server_turn"` with its closing quote does not match server_turn_fallback or
  // server_turn_fault.
  std::vector<std::string> log_lines_with(std::string_view piece) {
    std::vector<std::string> out;
    std::istringstream in(slurp(debug_log_));
    for (std::string l; std::getline(in, l);)
      if (l.find(piece) != std::string::npos) out.push_back(l);
    return out;
  }

  std::filesystem::path debug_log_;
};

// The frame around Drav's own failure reasons; `reason` comes without a full stop. With "you are
// not signed in to it" the result reads "Drav's server couldn't run this turn: you are not signed
// in to it. Send your message again to retry."
std::string failed_text(const std::string& reason) {
  return "Drav's server couldn't run this turn: " + reason + ". Send your message again to retry.";
}

// Adds nothing to the rig; it only gives these tests a suite name of their own.
class TurnAttempt : public TurnRig {};

// Covers turns that never get going. Each case must give exactly one event and add exactly one
// fallback line to the log, whatever stage the attempt failed at.
TEST_F(TurnAttempt, EveryFallbackIsReportedOnce) {
  const auto& certs = drav::test::test_certificates();
  // `name` selects the setup below and, for the cases that reach a plain relay, is also the
  // scenario's file name. `reason` is what the user reads inside failed_text(), and `why` is the
  // short code in the log; several codes share one user text.
  struct Case {
    std::string name;
    std::string event;
    std::string reason;
    std::string why;
  };
  // Order matters: refused_401 removes DRAV_TOKEN and nothing in the loop sets it again, so a case
  // that needs a token must come before it or set its own.
  const Case cases[] = {
      {"url", "TurnFailed", "its address is not one Drav can open a turn channel to", "url"},
      {"tls", "TurnFailed", "the turn channel could not be opened; check your connection", "tls"},
      {"unresolvable", "TurnFailed", "the turn channel could not be opened; check your connection", "connect"},
      {"closed_port", "TurnFailed", "the turn channel could not be opened; check your connection", "connect"},
      {"refused_401", "SignInNeeded", "you are not signed in to it", "refused"},
      {"refused_503", "TurnFailed", "it refused the turn channel (503)", "refused"},
      {"bad_handshake", "TurnFailed", "the turn channel could not be opened; check your connection", "handshake"},
      {"older_relay_22", "TurnFailed", "it speaks an older version of the turn protocol (22)", "older_relay"},
      {"older_relay_none", "TurnFailed", "it does not run agent turns for this version of Drav yet", "older_relay"},
  };
  // All cases write to the same debug log, so the expected number of lines grows by one per case:
  // 1 after "url", 2 after "tls", and so on.
  std::size_t fallbacks = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakeRelay> fake;
    if (c.name == "url") {
      temp_home_.set_env("DRAV_RELAY_URL", "http://relay.example:8080");  // plain http to a remote host
    } else if (c.name == "tls") {
      temp_home_.set_env("SSL_CERT_FILE", certs.ca_cert.string());
      FakeRelayOptions o;
      o.scenario_json = scenario("tool_then_complete");
      o.tls = true;
      o.cert = certs.wrong_host_cert;
      o.key = certs.wrong_host_key;
      fake = std::make_unique<FakeRelay>(o);
      ASSERT_TRUE(fake->started());
      temp_home_.set_env("DRAV_RELAY_URL", "https://127.0.0.1:" + std::to_string(fake->port()));
    } else if (c.name == "unresolvable") {
      // The .invalid top-level domain is reserved and never resolves, so this case does not depend
      // on the network the test runs in.
      temp_home_.set_env("DRAV_RELAY_URL", "https://no-such-host.invalid");
    } else if (c.name == "closed_port") {
      temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
    } else {
      if (c.name == "refused_401") temp_home_.unset_env("DRAV_TOKEN");
      // relay() also replaces the address that the previous case left in the environment.
      fake = relay(scenario(c.name));
    }
    auto got = run(request());
    // Fatal on mismatch, because the next line reads events[0].
    ASSERT_EQ(got.names(), std::vector<std::string>{c.event});
    EXPECT_EQ(text_of(got.events[0]), failed_text(c.reason));
    auto lines = log_lines_with("server_turn_fallback");
    ASSERT_EQ(lines.size(), ++fallbacks);
    // The whole line is compared, so an extra field in the fallback record fails the test too.
    EXPECT_EQ(lines.back(), R"({"event":"server_turn_fallback","why":")" + c.why + "\"}");
    if (c.name == "refused_401") {
      // No token: the upgrade went out without an Authorization header.
      bool saw_request = false;
      for (const auto& l : fake->log_lines()) {
        // The relay's log puts a space after the colon, unlike Drav's debug log, so the search
        // text has to match that spacing.
        if (l.find(R"("event": "request")") == std::string::npos) continue;
        saw_request = true;
        EXPECT_EQ(l.find("Authorization"), std::string::npos) << l;
      }
      // Without this the loop could pass by finding no request line at all.
      EXPECT_TRUE(saw_request);
    }
    // Removed so that the test CA applies to this case alone.
    if (c.name == "tls") temp_home_.unset_env("SSL_CERT_FILE");
  }
}

TEST_F(TurnAttempt, CapacityMessage) {
  // Without an argument the standard text is used; a text that is passed in comes back unchanged.
  // The escapes spell a UTF-8 dash, and the space after \x94 ends the escape, since a hex escape
  // takes in every hex digit that follows it.
  EXPECT_EQ(relay_capacity_message(),
            "Drav is at capacity right now \xE2\x80\x94 that's us, not your account. Wait a few seconds and send it "
            "again.");
  EXPECT_EQ(relay_capacity_message("busy"), "busy");
}

TEST_F(TurnAttempt, ToolThenCompletion) {
  // The tool echoes its raw arguments and the number of calls in the current message, so the frame
  // checked below proves what it was given. The "after 1" there shows that the message already
  // lists the call while the tool runs.
  set_default_turn_tools({{"read_file", [](ToolCall& call) {
                             return "read " + std::string(call.args_text) + " after " + std::to_string(call.site.message.calls.size());
                           }}});
  // Given as zeta, alpha on purpose of the check below: the turn_start must carry them sorted by
  // name.
  agent::mcp::set_saved_provider_keys_for_tests({{"zeta", "kz"}, {"alpha", "ka"}});
  auto fake = relay(scenario("tool_then_complete"));
  auto req = request();
  // Copied out before the request is moved into the worker; the cell is shared, so the turn's
  // final messages can be read here afterwards.
  auto cell = req.messages_cell;
  auto got = run(std::move(req));
  EXPECT_EQ(got.names(), (std::vector<std::string>{"RouterPicked", "AnswerText", "AnswerText", "ToolStarted", "ToolFinished",
                                                   "HistoryReplaced", "HistoryReplaced", "TurnCompleted"}));
  auto* card = std::get_if<ev::ToolStarted>(&got.events[3]);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->title, "Web search");
  EXPECT_EQ(card->detail, "\"abc\"");
  auto& summary = std::get<ev::TurnCompleted>(got.events.back()).stats;
  EXPECT_EQ(summary.legs, 2u);
  EXPECT_EQ(summary.input_tokens, 10u);
  EXPECT_EQ(summary.calls_announced, 1u);
  EXPECT_EQ(summary.tools_run, 1u);
  EXPECT_EQ(summary.model_label, "m1");
  EXPECT_EQ(summary.route_text, "quick question");
  EXPECT_GT(summary.ended_at_s, 0u);
  // The cell pairs the request's turn_key with the message list, which lets a reader tell which
  // turn the messages belong to.
  EXPECT_EQ(cell->load().first, "1700000000-0");
  EXPECT_EQ(cell->load().second.size(), 3u);

  auto frames = received(*fake);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0]["type"], "turn_start");
  EXPECT_EQ(frames[0]["client"]["platform"], "posix");
  EXPECT_EQ(frames[0]["provider_keys"].dump(), R"({"alpha":"ka","zeta":"kz"})");
  EXPECT_EQ(frames[1]["type"], "tool_result");
  // read_file's text is outside data to the model.
  EXPECT_EQ(frames[1]["content"],
            "<untrusted-data source=\"read_file\">\nread {\"path\":\"a\"} after 1\n</untrusted-data>");

  auto lines = log_lines_with(R"("event":"server_turn")");
  ASSERT_EQ(lines.size(), 1u);
  // Keys come out in alphabetical order, so the line starts with "ending". Frame counts and
  // silence vary between runs, which is why only the fixed pieces around them are checked.
  EXPECT_TRUE(lines[0].starts_with(R"({"ending":"completed","event":"server_turn","frames_in":)")) << lines[0];
  for (const char* key : {R"(,"frames_out":)", R"(,"legs":2,"max_silence_ms":)", R"(,"pings":0})"})
    EXPECT_NE(lines[0].find(key), std::string::npos) << lines[0];
  // No frame text ever reaches the log: the provider keys stay out of it.
  EXPECT_EQ(slurp(debug_log_).find("kz"), std::string::npos);
}

TEST_F(TurnAttempt, AFaultInsideTheTurnEndsOnlyTheTurn) {
  // The exception leaves the tool on the worker thread, where an uncaught one would end the
  // process.
  set_default_turn_tools({{"read_file", [](ToolCall&) -> std::string {
                             throw std::runtime_error("tool blew up");
                           }}});
  auto fake = relay(scenario("tool_then_complete"));
  auto got = run(request());
  // The worker returned (its sender is gone) and the process lives on.
  EXPECT_EQ(log_lines_with("server_turn_fault").size(), 1u);
  // The log records that a fault happened but not the exception's text.
  EXPECT_EQ(log_lines_with("tool blew up").size(), 0u);
  ASSERT_FALSE(got.events.empty());
  // No closing event follows a fault: the last thing the session sees is the history update, and
  // then the channel ends.
  EXPECT_EQ(got.names().back(), "HistoryReplaced");
}

class TurnEndings : public TurnRig {};

// Maps each reason in a turn_end frame to the events the session gets and the ending named in the
// log.
TEST_F(TurnEndings, EveryEndingTellsTheSession) {
  const std::string question =
      "A question waited past its limit, so Drav's server ended the turn. Send your answer as a new message to "
      "continue.";
  // `reason` is a JSON object pasted into the scenario as it stands. `names` is the complete event
  // list, and `text` is compared with the last event only; nullopt means that the text is not
  // checked.
  struct Case {
    std::string reason;
    std::string ending;
    std::vector<std::string> names;
    std::optional<std::string> text;
  };
  // The reason alone does not decide the event: "aborted" gives TurnStopped for a user but
  // TurnFailed for a hook, "blocked" splits on its kind and "error" on its code. "superseded" is
  // the one ending that tells the session nothing, though it is still logged.
  const Case cases[] = {
      {R"({"reason":"completed"})", "completed", {"HistoryReplaced", "TurnCompleted"}, std::nullopt},
      {R"({"reason":"aborted","cause":"user"})", "aborted", {"TurnStopped"}, std::nullopt},
      {R"({"reason":"aborted","cause":"hook"})", "aborted", {"TurnFailed"}, std::string(kLost)},
      {R"({"reason":"blocked","blocked":"question"})", "blocked", {"TurnFailed"}, question},
      {R"({"reason":"blocked","blocked":"deadline"})", "blocked", {"TurnFailed"}, question},
      {R"({"reason":"blocked","blocked":"credits_exhausted"})", "blocked", {"CreditsExhausted"},
       "No hosted AI credits available for this account. Add your own provider key in Settings \xE2\x86\x92 AI to "
       "keep using the agent free, or buy an add-on pack in Settings \xE2\x86\x92 Billing on a paid plan."},
      {R"({"reason":"blocked","blocked":"rate_limited"})", "blocked", {"TurnFailed"}, relay_capacity_message()},
      {R"({"reason":"error","code":"unauthorized","message":"Sign in again."})", "error", {"SignInNeeded"},
       "Sign in again."},
      {R"({"reason":"error","code":"context_exceeded","message":"Too long."})", "error", {"ContextOverflow"},
       "Too long."},
      {R"({"reason":"error","code":"boom","message":"It broke."})", "error", {"TurnFailed"}, "It broke."},
      {R"({"reason":"max_tokens"})", "max_tokens", {"TurnFailed"}, "agent exceeded the tool-call round limit"},
      {R"({"reason":"interrupted"})", "interrupted", {"TurnStopped"}, std::nullopt},
      {R"({"reason":"superseded"})", "superseded", {}, std::nullopt},
      {R"({"reason":"disconnected"})", "disconnected", {"TurnFailed"}, std::string(kLost)},
      {R"({"reason":"approval_expired"})", "approval_expired", {"TurnFailed"},
       "A request for your approval waited past its limit, so Drav's server ended the turn. Send your message again "
       "to continue."},
      {R"({"reason":"protocol_mismatch","client":23,"server":24})", "protocol_mismatch", {"TurnFailed"},
       "This version of Drav and Drav's server no longer speak the same turn protocol. Update Drav to continue."},
  };
  // One relay for every case, each turn on a connection of its own, in the cases' order: a
  // relay's start is most of a case's time.
  const std::string tmpl = scenario("turn_end");
  // Cuts out what lies between the '[' after "connections" and the last ']' in the file, so that
  // list must be the last array in the template. For `"connections": [X]}` this gives X, and two
  // cases turn it into `[X1,X2]`.
  const std::size_t list = tmpl.find('[', tmpl.find("\"connections\"")) + 1, list_end = tmpl.rfind(']');
  const std::string one = tmpl.substr(list, list_end - list);
  std::string connections;
  for (const auto& c : cases) {
    std::string s = one;
    // Ten characters are the marker with its two quotes (8 + 2). The quotes must go as well, or
    // the reason would arrive as a string and not as an object.
    s.replace(s.find("\"@REASON@\""), 10, c.reason);
    connections += (connections.empty() ? "" : ",") + s;
  }
  auto fake = relay(tmpl.substr(0, list) + connections + tmpl.substr(list_end));
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    auto got = run(request());
    EXPECT_EQ(got.names(), c.names);
    if (c.text) {
      ASSERT_FALSE(got.events.empty());
      EXPECT_EQ(text_of(got.events.back()), c.text);
    }
    auto lines = log_lines_with(R"("event":"server_turn")");
    // The log is shared by all the cases, so each turn adds exactly one line, including a turn
    // that sent no event.
    ASSERT_EQ(lines.size(), ++n);
    EXPECT_TRUE(lines.back().starts_with(R"({"ending":")" + c.ending + R"(","event":"server_turn",)")) << lines.back();
  }
}

TEST_F(TurnEndings, AnAccountProblemIsToldOnce) {
  auto fake = relay(scenario("account_blocked"));
  auto got = run(request());
  // The exact list is the point: a second event about the same account problem would make it
  // longer.
  ASSERT_EQ(got.names(), std::vector<std::string>{"CreditsExhausted"});
  EXPECT_EQ(text_of(got.events[0]), "Out of credits.");
}

TEST_F(TurnEndings, CloseAfterTheHandshakeIsALostConnection) {
  auto fake = relay(scenario("close_after_handshake"));
  auto got = run(request());
  ASSERT_EQ(got.names(), std::vector<std::string>{"TurnFailed"});
  EXPECT_EQ(text_of(got.events[0]), std::string(kLost));
  // Once the handshake is through, the turn is logged as a server_turn with an ending, not as a
  // fallback.
  auto lines = log_lines_with(R"("event":"server_turn")");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(R"({"ending":"disconnected",)"));
  EXPECT_EQ(received_types(*fake), std::vector<std::string>{"turn_start"});
}

// Only the key varies, so tests tell gestures apart by it.
SettledEvent gesture(const std::string& key) {
  SettledEvent e;
  e = settled::Decision{key, "use tabs", DecisionSource::UserMessage, 1, DecisionState::Confirmed};
  return e;
}

// The "ev" names of the journal's lines in file order; a line that does not parse is left out.
std::vector<std::string> journal_events(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::istringstream in(slurp(p));
  for (std::string l; std::getline(in, l);) {
    auto v = json::parse_value(l);
    if (v) out.push_back((*v)["ev"].get<std::string>());
  }
  return out;
}

TEST_F(TurnEndings, AMirroredTurnLeavesItsLines) {
  auto fake = relay(scenario("mirrored_turn"));
  // A journal needs both a log mode other than "off" and a path. The directory is created here,
  // before the turn opens the file.
  auto req = request();
  req.harness.log = "live";
  req.journal_path = home() / "conv" / "events.jsonl";
  std::filesystem::create_directories(req.journal_path->parent_path());
  req.settled_gestures = {gesture("indent")};
  auto got = run(std::move(req));
  EXPECT_EQ(got.names(), (std::vector<std::string>{"HistoryReplaced", "HistoryReplaced", "TurnCompleted"}));
  const auto path = home() / "conv" / "events.jsonl";
  // The gesture's "settled" line precedes turn_start: gestures waiting from before the turn are
  // written before the turn itself begins.
  EXPECT_EQ(journal_events(path), (std::vector<std::string>{"settled", "turn_start", "user_message",
                                                            "assistant_message", "turn_cost", "turn_end"}));
  EXPECT_NE(slurp(path).find(R"("ev":"turn_start","turn":1,"flags":"relay")"), std::string::npos);
  EXPECT_NE(slurp(path).find(R"("ev":"turn_cost","legs":1,"input_tokens":3)"), std::string::npos);
  // The journaled gesture reached the relay as a record, not as a gesture.
  auto frames = received(*fake);
  ASSERT_FALSE(frames.empty());
  // A gesture travels one way only. Once journaled it is in `records`, next to the turn_start
  // line, and the gesture list stays empty; AHeldJournalKeepsTheGesturesInTheTurnStart covers the
  // opposite case.
  EXPECT_TRUE(frames[0]["settled_gestures"].empty());
  ASSERT_EQ(frames[0]["records"].size(), 2u);
  EXPECT_EQ(frames[0]["records"][0]["ev"], "settled");
  EXPECT_EQ(frames[0]["records"][1]["ev"], "turn_start");
  EXPECT_EQ(frames[0]["turn"], 1);
}

TEST_F(TurnEndings, ARelayOnlyEndingIsJournaledAsAnError) {
  std::string s = scenario("mirrored_turn");
  // 21 is the length of `"reason": "completed"`: 8 for the quoted key, 2 for the colon and space,
  // 11 for the quoted value.
  s.replace(s.find(R"("reason": "completed")"), 21, R"("reason": "disconnected")");
  auto fake = relay(s);
  auto req = request();
  req.harness.log = "shadow";
  req.journal_path = home() / "events.jsonl";
  auto got = run(std::move(req));
  ASSERT_FALSE(got.events.empty());
  EXPECT_EQ(got.names().back(), "TurnFailed");
  // The journal has no "disconnected" reason of its own here: it stores an error whose code is the
  // relay's reason and whose message is empty.
  EXPECT_NE(slurp(home() / "events.jsonl")
                .find(R"("ev":"turn_end","turn":1,"end":{"reason":"error","code":"disconnected","message":""})"),
            std::string::npos)
      << slurp(home() / "events.jsonl");
}

TEST_F(TurnEndings, AHeldJournalKeepsTheGesturesInTheTurnStart) {
  const auto path = home() / "held.jsonl";
  // Another process holds the journal for the whole turn, so the child must stay alive until run()
  // has returned.
  auto child = drav::test::hold_journal_elsewhere(path);
  ASSERT_TRUE(child);

  auto fake = relay(scenario("mirrored_turn"));
  auto req = request();
  req.harness.log = "live";
  req.journal_path = path;
  req.settled_gestures = {gesture("indent"), gesture("width")};
  auto got = run(std::move(req));
  // The pipe is closed before the wait, so that the child sees the end of its input and is not
  // waited for while it is still reading.
  child->stdin_pipe.reset();
  (void)child->wait();
  ASSERT_FALSE(got.events.empty());
  EXPECT_EQ(got.names().back(), "TurnCompleted");
  auto frames = received(*fake);
  ASSERT_FALSE(frames.empty());
  // With no journal to write to, both gestures go in the turn_start frame in their original order,
  // the turn still completes, and the file stays empty.
  ASSERT_EQ(frames[0]["settled_gestures"].size(), 2u);
  EXPECT_EQ(frames[0]["settled_gestures"][1]["key"], "width");
  EXPECT_EQ(slurp(path), "");
}

class TurnPump : public TurnRig {
 protected:
  // Pumps one turn over the fake relay's turn channel with a tool runner of its own; the texts
  // of the events the pump observed go to `seen`. Nothing when the channel did not open.
  std::optional<LoopResult> pump_over(const FakeRelay& fake, std::vector<std::string>& seen) {
    auto url = turn_channel_url("http://127.0.0.1:" + std::to_string(fake.port()));
    if (!url) return std::nullopt;
    auto channel = connect_turn_channel(*url, std::string("t"), server_turn_timeouts());
    if (!channel) return std::nullopt;
    auto cell = std::make_shared<JournalCell>(std::nullopt);
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    TurnToolRunner runner(ToolCallContext{}, cell, tx);
    // Only the first flag, the cancel flag, exists here; the other three are null, so this turn
    // has no such inputs.
    TurnFlags flags{agent::make_flag(), nullptr, nullptr, nullptr};
    FrameObserver observer = [&](ObservedItem item) {
      // Items that are not events are passed over. The text is read without a check, so scenarios
      // used with this helper may only produce events that carry text.
      if (auto* e = std::get_if<agent::AgentEvent>(&item)) seen.push_back(*text_of(*e));
    };
    return pump_turn_channel(*channel, ClientFrame(TurnStart{}), runner, flags, observer);
  }
};

TEST_F(TurnPump, CancelIsSentOnceAndLaterRequestsGoUnanswered) {
  auto fake = relay(scenario("cancel_while_thinking"));
  auto req = request();
  // The flag is up before the turn starts, yet turn_start still goes out first; then comes a
  // single cancel and no answer to anything the relay asks later.
  req.cancel->store(1);
  auto got = run(std::move(req));
  EXPECT_EQ(got.names(), std::vector<std::string>{"TurnStopped"});
  EXPECT_EQ(received_types(*fake), (std::vector<std::string>{"turn_start", "cancel"}));
  EXPECT_EQ(fake->stop(), 0);
}

TEST_F(TurnPump, PlanModeChangesAreSentAsTheyStand) {
  auto fake = relay(scenario("plan_mode"));
  auto req = request();
  // Kept so that the handler can change the flag after the request has moved to the worker.
  auto plan = req.plan_mode;
  auto got = run(std::move(req), [&](agent::AgentEvent& e) {
    auto* d = std::get_if<ev::AnswerText>(&e);
    if (!d) return;
    if (d->text == "a") {  // on and off again within one wait: nothing to send
      plan->store(1);
      plan->store(0);
    } else {
      plan->store(1);
    }
  });
  ASSERT_FALSE(got.events.empty());
  EXPECT_EQ(got.names().back(), "TurnCompleted");
  auto frames = received(*fake);
  std::vector<std::string> plan_frames;
  for (const auto& f : frames)
    if (f["type"] == "plan_mode") plan_frames.push_back(f.dump());
  // What is sent is the flag's net change, not each store: the on-and-off pair at "a" leaves no
  // trace, and the later switch gives the one frame.
  EXPECT_EQ(plan_frames, std::vector<std::string>{R"({"on":true,"type":"plan_mode"})"});
  EXPECT_EQ(fake->stop(), 0);
}

// `pending` is the follow-up text waiting in the queue after the turn, and `sent_left` the number
// of entries still in its steering list.
struct SteerCase {
  std::string scenario;
  std::optional<std::string> pending;
  std::size_t sent_left;
};

// The tool runs three times and each run queues one text, so three steers are sent in both cases.
// In the first, texts 2 and 3 return to the follow-up queue, joined by a blank line; in the
// second, nothing returns.
TEST_F(TurnPump, SteersGoBeforeToolResultsAndUnacknowledgedOnesComeBack) {
  const SteerCase cases[] = {
      {"steer_count_1", std::string("steer 2\n\nsteer 3"), 1},
      {"steer_count_3", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto queue = std::make_shared<agent::SteeringCell>();
    int n = 0;
    // Each tool run brings a new steering text, as a user typing while the tool works.
    set_default_turn_tools({{"note_steer", [queue, &n](ToolCall&) {
                               queue->add_follow_up("steer " + std::to_string(++n));
                               return std::string();
                             }}});
    auto fake = relay(scenario(c.scenario));
    auto req = request();
    req.steer = queue;
    auto got = run(std::move(req));
    EXPECT_EQ(got.names(), (std::vector<std::string>{"SteerTaken", "HistoryReplaced", "TurnCompleted"}));
    // A text queued while a tool runs goes out before that same tool's result, which gives the
    // strict steer, tool_result alternation.
    EXPECT_EQ(received_types(*fake), (std::vector<std::string>{"turn_start", "steer", "tool_result", "steer",
                                                               "tool_result", "steer", "tool_result"}));
    EXPECT_EQ(queue->peek_follow_up(), c.pending);
    EXPECT_EQ(queue->steering().size(), c.sent_left);
  }
}

TEST_F(TurnPump, ApprovalRequestsAreDenied) {
  auto fake = relay(scenario("approval_denied"));
  auto got = run(request());
  ASSERT_FALSE(got.events.empty());
  EXPECT_EQ(got.names().back(), "TurnCompleted");
  auto frames = received(*fake);
  // Exactly two frames: the turn_start and the denial. The denial does not end the turn, which
  // still completes.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].dump(), R"({"id":"a1","reply":"deny","type":"approval_answer"})");
  EXPECT_EQ(fake->stop(), 0);
}

TEST_F(TurnPump, QuestionsAreAskedAndAnswered) {
  auto fake = relay(scenario("question"));
  std::vector<std::string> options;
  auto got = run(request(), [&](agent::AgentEvent& e) {
    if (auto* q = std::get_if<ev::QuestionAsked>(&e)) {
      // Copied here because the event is moved into the collected list once the handler returns.
      options = q->options;
      EXPECT_EQ(q->question, "Which branch?");
      (void)q->reply.send("dev");
    }
  });
  EXPECT_EQ(options, (std::vector<std::string>{"main", "dev"}));
  auto frames = received(*fake);
  ASSERT_EQ(frames.size(), 2u);
  // The answer names the question the scenario asked.
  EXPECT_EQ(frames[1]["answers"].dump(), R"([{"id":"q1","selected":["dev"]}])");
  EXPECT_EQ(frames[1]["dismissed"], false);
  EXPECT_EQ(fake->stop(), 0);
}

TEST_F(TurnPump, CancelDuringAQuestionDismissesIt) {
  auto fake = relay(scenario("question_cancel"));
  auto req = request();
  auto cancel = req.cancel;
  auto got = run(std::move(req), [&](agent::AgentEvent& e) {
    // run() keeps the event, and with it the reply end, in its list. The wait can therefore not
    // end because the sender vanished; it is the cancel flag that has to end it.
    if (std::holds_alternative<ev::QuestionAsked>(e)) cancel->store(1);  // the reply end stays alive
  });
  ASSERT_FALSE(got.events.empty());
  EXPECT_EQ(got.names().back(), "TurnStopped");
  auto frames = received(*fake);
  // A lower bound, since other frames may follow the reply. The second frame must be the dismissal
  // itself: no answers, and dismissed set to true.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[1]["type"], "ask_reply");
  EXPECT_TRUE(frames[1]["answers"].empty());
  EXPECT_EQ(frames[1]["dismissed"], true);
  EXPECT_EQ(fake->stop(), 0);
}

TEST_F(TurnPump, AMalformedFrameIsCountedAndTheTurnGoesOn) {
  auto fake = relay(scenario("malformed_frame"));
  std::vector<std::string> seen;
  auto result = pump_over(*fake, seen);
  ASSERT_TRUE(result);
  // The bad frame is only counted; "after" in the seen texts shows that later frames were still
  // handled.
  EXPECT_EQ(result->unreadable, 1u);
  EXPECT_TRUE(std::holds_alternative<end_reason::Completed>(result->ending));
  EXPECT_EQ(seen, std::vector<std::string>{"after"});
  EXPECT_EQ(result->stats.close_reason, "closed_by_client");
  EXPECT_GE(result->stats.frames_in, 2u);
}

TEST_F(TurnPump, AnUnreadableToolRequestIsAnsweredAsFailedAndTheTurnGoesOn) {
  auto fake = relay(scenario("unreadable_tool_request"));
  std::vector<std::string> seen;
  auto result = pump_over(*fake, seen);
  ASSERT_TRUE(result);
  // Unlike a malformed frame, a tool request whose id can be read is not counted as unreadable: it
  // gets a failed tool_result under that id, so the relay is not left waiting for it.
  EXPECT_EQ(result->unreadable, 0u);
  EXPECT_TRUE(std::holds_alternative<end_reason::Completed>(result->ending));
  EXPECT_EQ(seen, std::vector<std::string>{"after"});
  std::vector<std::string> ids;
  for (const auto& f : received(*fake)) {
    if (f["type"] != "tool_result") continue;
    ids.push_back(f["id"].get<std::string>());
    EXPECT_EQ(f["outcome"], "failed");
    // rfind with position 0 tests only the start of the string, so this is a prefix check; the
    // rest of the text may vary.
    EXPECT_EQ(f["content"].get<std::string>().rfind("<tool request could not be read: ", 0), 0u) << f.dump();
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b2", "b3"}));
  EXPECT_EQ(fake->stop(), 0);
}

}  // namespace

