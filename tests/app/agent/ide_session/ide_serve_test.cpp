// `drav ide serve` as an editor sees it: the real program, driven by tests/tools/ide_client.py,
// with its turns served by the fake relay.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::agent::ide {
namespace {

using nlohmann::json;

// A file that can't be opened gives an empty string rather than an error, so callers check for the
// text they expect.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The outcome of one client run, sorted out of its output lines. `events[i]` is the parsed form of
// `raw[i]`; the raw text is kept for checks that parsing would blur, such as member order and
// spacing.
struct Played {
  std::vector<json> events;
  std::vector<std::string> problems;  // bad lines and missing events
  // Stays -1 when the client reported no exit status, so a check for 0 can't pass by default.
  int exit = -1;
  double elapsed = 0;
  std::string err;
  std::vector<std::string> raw;

  // Returns copies in order of arrival. Each event must have a `type` member, because `[]` on a
  // const json value does not add a missing key.
  std::vector<json> of(const std::string& type) const {
    std::vector<json> out;
    for (const auto& e : events)
      if (e["type"] == type) out.push_back(e);
    return out;
  }
  std::string all() const {
    std::string out;
    for (const auto& l : raw) out += l + "\n";
    return out;
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["type"]);
    return out;
  }
};

// Shared steps of these tests. play() returns only when the client has finished, so environment
// variables, files and the fake relay have to be in place before it is called, and anything that
// must happen during the session has to be a step of the script.
class IdeServe : public test::TempHomeTest {
 protected:
  // Writes the steps to a file in the home folder, runs the client on it and sorts the output by
  // the word that starts each line. The substr offsets are the lengths of those prefixes, 6 for
  // `event ` for instance.
  Played play(const json& script) {
    const auto path = std::filesystem::path(getenv("HOME")) / "script.json";
    std::ofstream(path) << script.dump();
    auto out = test::pipe_through({"/usr/bin/python3", std::string(DRAV_SOURCE_DIR) + "/tests/tools/ide_client.py",
                                   std::string(DRAV_BINARY_DIR) + "/drav", path.string()},
                                  "");
    Played r;
    if (!out) {
      // Reported as a problem, so the first check of every test fails with this text instead of
      // with a puzzling lack of events.
      r.problems.push_back("the client did not run");
      return r;
    }
    for (const auto& line : test::lines_of(*out)) {
      if (line.starts_with("event ")) {
        r.raw.push_back(line.substr(6));
        r.events.push_back(json::parse(line.substr(6)));
      } else if (line.starts_with("exit ")) {
        r.exit = std::stoi(line.substr(5));
      } else if (line.starts_with("elapsed ")) {
        r.elapsed = std::stod(line.substr(8));
      } else if (line.starts_with("stderr ")) {
        // The program's whole error output comes as one JSON string, which keeps its line feeds
        // from splitting the client's line.
        r.err = json::parse(line.substr(7)).template get<std::string>();
      } else {
        // A line with none of the known prefixes counts as a problem, which is why the tests look
        // at `problems` before anything else.
        r.problems.push_back(line);
      }
    }
    return r;
  }
  // Starts a relay for the named scenario and points the session at its port. Call it before
  // play(), and keep the returned pointer until play() is back, since the relay has to serve the
  // turns meanwhile.
  std::unique_ptr<test::FakeRelay> relay(const std::string& scenario) {
    test::FakeRelayOptions o;
    o.scenario_json = read_file(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/" + scenario + ".json");
    auto r = std::make_unique<test::FakeRelay>(o);
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    temp_home_.set_env("DRAV_TOKEN", "test-token");
    return r;
  }
  std::string home() const { return getenv("HOME"); }
};

TEST_F(IdeServe, HelloIsAnsweredWithOneReadyLine) {
  // json::array keeps the outer list an array. The inner braces, made of pairs that start with a
  // string, become objects.
  const auto r = play(json::array({{{"send", {{"type", "hello"}, {"client", "t"}, {"client_version", "1"}, {"protocol", 2}}}},
                                    {{"until", "ready"}},
                                    {{"close", true}}}));
  // front() is not reached on an empty list: gtest evaluates the streamed message only when the
  // expectation fails.
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  ASSERT_EQ(r.events.size(), 1u);
  // Checked on the raw line because a parsed json object sorts its keys and would hide the order
  // in which they were written.
  EXPECT_TRUE(r.raw[0].starts_with(R"({"type":"ready","protocol":2,)"));
  // Compact: no space outside the texts.
  std::string outside;
  // Walks the line and collects what lies outside string literals. A backslash inside a string
  // skips the next character, so `\"` does not end the string. From `{"a b":1}` it keeps `{:1}`,
  // without the space of the key.
  bool in_string = false;
  for (std::size_t i = 0; i < r.raw[0].size(); ++i) {
    const char c = r.raw[0][i];
    if (in_string && c == '\\') ++i;
    else if (c == '"') in_string = !in_string;
    else if (!in_string) outside += c;
  }
  EXPECT_EQ(outside.find(' '), std::string::npos) << outside;
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.err.find("drav-ide: t 1 connected (protocol 2, serving 2)\n"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("drav-ide: the editor closed the connection \xE2\x80\x94 the conversation is saved\n")) << r.err;
}

TEST_F(IdeServe, BadLinesAreAnsweredAndTheNextLineIsRead) {
  // One byte more than the 4194304 that the program reads.
  const std::string huge(4'194'305, 'x');
  // Five sends, four events: the blank lines are passed over without an answer. The `until` step
  // waits for the answer to the `stop` that ends in CR LF, which shows that reading went on after
  // the oversized line. The final `stop` has no line feed and is ended by the close alone.
  const auto r = play(json::array({{{"send", {{"raw", "{\"type\":\"approve\",\"id\":\"a1\",\"allow\":1}\n"}}}},
                                    {{"send", {{"raw", "   \n\n"}}}},
                                    {{"send", {{"raw", huge + "\n"}}}},
                                    {{"send", {{"raw", "{\"type\":\"stop\"}\r\n"}}}},
                                    {{"until", "error"}, {"match", {{"code", "no_conversation"}}}},
                                    {{"send", {{"raw", "{\"type\":\"stop\"}"}}}},
                                    {{"close", true}}}));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  ASSERT_EQ(r.events.size(), 4u) << r.raw.size();
  // The `1` is the 37th character of the line; the reported column 38 is that of the brace after
  // it.
  EXPECT_EQ(r.events[0]["text"], "not a Drav IDE request (invalid type: integer `1`, expected a boolean at line 1 column 38)");
  // The size in the message is that of the text alone, without its line feed.
  EXPECT_EQ(r.events[1]["text"],
            "a request of 4194305 bytes is longer than Drav reads (4194304 bytes) \xE2\x80\x94 it was not read");
  EXPECT_EQ(r.events[2]["code"], "no_conversation");
  EXPECT_EQ(r.events[3]["code"], "no_conversation");  // the last line had no line feed
}

TEST_F(IdeServe, AFolderPathWithANulIsABadRequest) {
  const auto r = play(json::array({{{"send", {{"raw", "{\"type\":\"open\",\"cwd\":\"" + home() + "\\u0000/elsewhere\"}\n"}}}},
                                    {{"until", "error"}, {"match", {{"code", "bad_request"}}}},
                                    {{"send", {{"type", "stop"}}}},
                                    {{"until", "error"}, {"match", {{"code", "no_conversation"}}}},
                                    {{"close", true}}}));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  ASSERT_EQ(r.of("error").size(), 2u) << r.all();
  EXPECT_TRUE(r.of("error")[0]["text"].get<std::string>().starts_with(
      "not a Drav IDE request (invalid value: a path with a NUL character in `cwd`"))
      << r.all();
  EXPECT_TRUE(r.of("opened").empty()) << r.all();  // no session in the folder before the NUL
}

TEST_F(IdeServe, TheConversationListIsReadAfreshForEveryRequest) {
  const auto dir = temp_home_.data_home() / "drav" / "accounts" / "local" / "conversations";
  // The text of a minimal saved conversation; `updated` is what the expected order of the list
  // depends on.
  const auto conversation = [](const std::string& title, int updated) {
    return json{{"title", title}, {"created_epoch", 1}, {"updated_at", updated}, {"items", json::array()}}.dump();
  };
  // The files are written by steps of the script because the second one has to appear between two
  // requests of the same session.
  const auto r = play(json::array({{{"write", (dir / "first.json").string()}, {"text", conversation("first", 10)}},
                                    {{"send", {{"type", "list_conversations"}}}},
                                    {{"until", "conversations"}},
                                    // Saved by the window meanwhile: the next answer lists it, with no wait.
                                    {{"write", (dir / "second.json").string()}, {"text", conversation("second", 20)}},
                                    {{"send", {{"type", "list_conversations"}}}},
                                    {{"until", "conversations"}},
                                    {{"close", true}}}));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  const auto lists = r.of("conversations");
  ASSERT_EQ(lists.size(), 2u) << r.all();
  // Compared with their order: `second`, updated at 20, has to come before `first`, updated at 10.
  const auto ids = [](const json& e) {
    std::vector<std::string> out;
    for (const auto& item : e["items"]) out.push_back(item["id"]);
    return out;
  };
  EXPECT_EQ(ids(lists[0]), (std::vector<std::string>{"first"})) << r.all();
  EXPECT_EQ(ids(lists[1]), (std::vector<std::string>{"second", "first"})) << r.all();
}

TEST_F(IdeServe, APromptStreamsApprovesAndEnds) {
  auto fake = relay("command_approval_granted");
  // The ids with a dollar sign are left to the client, because the real ones exist only once the
  // events have arrived. The resume after the turn checks that the finished conversation can be
  // read back.
  const auto r = play(json::array({
      {{"send", {{"type", "open"}, {"cwd", home()}}}},
      {{"until", "opened"}},
      {{"send", {{"type", "prompt"}, {"text", "check it"}}}},
      {{"until", "approval"}},
      {{"send", {{"type", "approve"}, {"id", "$id"}, {"allow", true}}}},
      {{"until", "turn_end"}, {"timeout", 30}},
      {{"send", {{"type", "resume"}, {"conversation_id", "$conversation_id"}}}},
      {{"until", "opened"}},
      {{"close", true}},
  }));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  const auto starts = r.of("turn_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["turn_id"], "t1");
  std::string answer;
  // An answer's text can arrive in two ways: whole in an `item` event, or as deltas that continue
  // it. The deltas are joined first and the item texts put in front, so the two phrases are found
  // whichever way they came.
  for (const auto& d : r.of("assistant_delta")) answer += d["text"].template get<std::string>();
  for (const auto& i : r.of("item"))
    if (i["item"]["item"] == "assistant") answer = i["item"]["text"].template get<std::string>() + answer;
  EXPECT_NE(answer.find("Let me check."), std::string::npos) << answer;
  EXPECT_NE(answer.find("All done."), std::string::npos) << answer;
  ASSERT_EQ(r.of("tool_start").size(), 1u);
  const auto ends = r.of("tool_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["outcome"], "ok");
  bool output_seen = false;
  // The marker has to lie whole within one output event; the pieces are not joined here.
  for (const auto& o : r.of("tool_output")) output_seen |= o["text"].template get<std::string>().find("hi-from-tool") != std::string::npos;
  EXPECT_TRUE(output_seen);
  const auto settled = r.of("settled");
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0]["outcome"], "approved");
  const auto turn_end = r.of("turn_end");
  ASSERT_EQ(turn_end.size(), 1u);
  EXPECT_EQ(turn_end[0]["turn_id"], "t1");
  EXPECT_EQ(turn_end[0]["reason"], "completed");
  ASSERT_TRUE(turn_end[0].contains("conversation_id"));
  const auto opened = r.of("opened");
  ASSERT_EQ(opened.size(), 2u);
  // Resuming has to open the same conversation that the turn's end named.
  EXPECT_EQ(opened[1]["conversation_id"], turn_end[0]["conversation_id"]);
  EXPECT_GE(opened[1]["items"].size(), 4u);
  EXPECT_EQ(fake->stop(), 0);
  // The relay's log goes to stderr only after a failure, to show which side strayed from the
  // scenario.
  if (HasFailure())
    for (const auto& l : fake->log_lines()) std::fprintf(stderr, "relay: %s\n", l.c_str());
}

TEST_F(IdeServe, StopEndsTheTurnAsStopped) {
  auto fake = relay("cancel_while_thinking");
  // The prompt follows `open` without waiting for `opened`, so the session has to take the
  // requests in order. The `stop` does wait for `turn_start`, since with nothing running it would
  // be refused.
  const auto r = play(json::array({
      {{"send", {{"type", "open"}, {"cwd", home()}}}},
      {{"send", {{"type", "prompt"}, {"text", "think"}}}},
      {{"until", "turn_start"}},
      {{"send", {{"type", "stop"}}}},
      {{"until", "turn_end"}},
      {{"close", true}},
  }));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  const auto ends = r.of("turn_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["reason"], "stopped");
  bool notice = false;
  for (const auto& n : r.of("notice")) notice |= n["text"] == "\xE2\x8F\xB9 Stopped.";
  EXPECT_TRUE(notice);
}

// Looks for a process started with the scenario's unusual sleep time. Arguments in a cmdline file
// are separated by NUL bytes, so the two words are searched for one by one; `sleep 601.25` with a
// space would miss the process itself.
bool sleep_running() {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string cmd = drav::test::slurp(e.path() / "cmdline");
    if (cmd.find("sleep") != std::string::npos && cmd.find("601.25") != std::string::npos) return true;
  }
  return false;
}

TEST_F(IdeServe, ClosingTheInputMidTurnSavesAndEndsTheBackgroundJob) {
  // A sleep left by an earlier run would make the last check fail for the wrong reason, so the
  // test stops here if there is one.
  ASSERT_FALSE(sleep_running());
  auto fake = relay("background_sleep");
  const auto r = play(json::array({
      {{"send", {{"type", "open"}, {"cwd", home()}}}},
      {{"send", {{"type", "prompt"}, {"text", "start the job"}}}},
      {{"until", "approval"}},
      {{"send", {{"type", "approve"}, {"id", "$id"}, {"allow", true}}}},
      {{"until", "tool_end"}, {"timeout", 30}},
      {{"close", true}},
      {{"wait_exit", 10}},
  }));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  EXPECT_EQ(r.exit, 0);
  // The job would sleep for over ten minutes, so a short run shows that the program did not wait
  // for it.
  EXPECT_LT(r.elapsed, 3.5);
  EXPECT_TRUE(r.err.ends_with("drav-ide: the editor closed the connection \xE2\x80\x94 the conversation is saved\n")) << r.err;
  EXPECT_FALSE(sleep_running());
  // The conversation file holds the turn.
  bool saved = false;
  // The file's name isn't known here, so every JSON file below the home folder is searched for the
  // prompt's text.
  for (const auto& e : std::filesystem::recursive_directory_iterator(home()))
    if (e.path().extension() == ".json" && read_file(e.path()).find("start the job") != std::string::npos) saved = true;
  EXPECT_TRUE(saved);
}

// Alive and not a zombie: the process that drav started still runs.
bool process_alive(const std::string& pid) {
  std::string stat = drav::test::slurp("/proc/" + pid + "/stat");
  // The state letter follows the process name, which stands in parentheses and may itself contain
  // `)`, hence the search from the end. In `7 (sh) S 1` the last `)` is at 5 and the state at 7. A
  // text without `)`, such as an empty one, counts as not alive.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST_F(IdeServe, AProbeStillRunningWhenTheEditorGoesIsEndedWithTheSession) {
  // A slow "pip --version" first on the login shell's PATH: the environment probe starts it
  // when the first turn gathers its context, and it would run on for ten minutes.
  const auto bin = std::filesystem::path(home()) / "bin";
  std::filesystem::create_directories(bin);
  const auto pids = std::filesystem::path(home()) / "pip.pids";
  {
    std::ofstream pip(bin / "pip");
    pip << "#!/bin/sh\necho $$ >> \"" << pids.string() << "\"\nexec sleep 602.5\n";
  }
  std::filesystem::permissions(bin / "pip", std::filesystem::perms::owner_all);
  // On both PATHs: the probe takes the login shell's once captured, else the process's own.
  std::ofstream(std::filesystem::path(home()) / ".profile") << "PATH=\"$HOME/bin:$PATH\"\nexport PATH\n";
  temp_home_.set_env("SHELL", "/bin/bash");
  temp_home_.set_env("PATH", bin.string() + ":" + getenv("PATH"));
  auto fake = relay("turn_ends_at_once");
  // The editor goes only after the pid file has appeared. Without that wait the session could end
  // before the probe had started, and the test would show nothing.
  const auto r = play(json::array({
      {{"send", {{"type", "open"}, {"cwd", home()}}}},
      {{"send", {{"type", "prompt"}, {"text", "hello"}}}},
      {{"wait_file", pids.string()}, {"timeout", 30}},
      {{"close", true}},
      {{"wait_exit", 10}},
  }));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  EXPECT_EQ(r.exit, 0);
  const std::string started = read_file(pids);
  ASSERT_FALSE(started.empty());
  // The file is appended to, so it holds one line for each time the command was started, and each
  // of them has to be gone.
  for (const auto& pid : test::lines_of(started)) {
    if (pid.empty()) continue;
    EXPECT_FALSE(process_alive(pid)) << "pip " << pid << " outlived the session";
    // Clean-up after a failure, so that no sleeper stays behind for ten minutes.
    if (process_alive(pid)) ::kill(std::stoi(pid), SIGKILL);
  }
}

// The live processes whose command line is exactly `argv`, from a scan of /proc.
std::vector<std::string> processes_running(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    // Only directories named by a number belong to processes; /proc holds other entries too.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "cmdline");
    std::vector<std::string> got;
    // Each argument ends in a NUL, so `sleep` and `613.7` come out as two parts with no empty
    // third. An entry that can't be read gives no parts and can't equal a non-empty `argv`.
    for (std::string part; std::getline(in, part, '\0');) got.push_back(part);
    if (got == argv && process_alive(pid)) out.push_back(pid);
  }
  return out;
}

// A profile that sleeps keeps the login shell the session asks for its environment running:
// the session ends it, and what it started, however the session ends.
TEST_F(IdeServe, ALoginShellStillReadingItsProfileEndsWithTheSession) {
  const auto pids = std::filesystem::path(home()) / "profile.pids";
  const std::vector<std::string> sleeper = {"sleep", "613.7"};
  // There is no exec here: the shell waits for its sleep, so two processes have to end, the
  // recorded shell and the child that it started.
  std::ofstream(std::filesystem::path(home()) / ".profile") << "echo $$ >> \"" << pids.string() << "\"\nsleep 613.7\n";
  temp_home_.set_env("SHELL", "/bin/bash");
  ASSERT_TRUE(processes_running(sleeper).empty());
  for (const char* end : {"close", "signal"}) {
    SCOPED_TRACE(end);
    // Removed before each round; otherwise the second round's wait would be met at once by the
    // first round's file, and its pid would be read as the current one.
    std::filesystem::remove(pids);
    const json ending = std::string(end) == "close" ? json{{"close", true}} : json{{"signal", "TERM"}};
    const auto r = play(json::array({
        {{"send", {{"type", "hello"}, {"client", "t"}, {"client_version", "1"}, {"protocol", 2}}}},
        {{"until", "ready"}},
        {{"wait_file", pids.string()}, {"timeout", 30}},
        ending,
        {{"wait_exit", 10}},
    }));
    EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
    // After the signal the expected status is 128 plus the signal number, 143 for SIGTERM.
    EXPECT_EQ(r.exit, std::string(end) == "close" ? 0 : 128 + SIGTERM) << r.err;
    // The shell and its sleep are gone once the session has ended (a killed one is reaped by init).
    const std::string shell_pid = test::lines_of(read_file(pids)).front();
    bool gone = false;
    // A killed process may take a moment to disappear, so this looks up to 200 times, 10 ms apart,
    // about two seconds in all.
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = !process_alive(shell_pid) && processes_running(sleeper).empty();
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the login shell " << shell_pid << " or its sleep outlived the session";
    // After a failure the leftovers are killed here, so that they neither disturb the next round,
    // which looks for the same sleep, nor outlast the test.
    if (process_alive(shell_pid)) ::kill(std::stoi(shell_pid), SIGKILL);
    for (const auto& pid : processes_running(sleeper)) ::kill(std::stoi(pid), SIGKILL);
  }
}

TEST_F(IdeServe, ASessionEndingDuringAnApprovalCancelsTheTurnAndClosesTheSocket) {
  auto fake = relay("approval_pending_at_close");
  // The approval is left unanswered on purpose: the input closes while the call is still waiting
  // for it.
  const auto r = play(json::array({
      {{"send", {{"type", "open"}, {"cwd", home()}}}},
      {{"send", {{"type", "prompt"}, {"text", "make it"}}}},
      {{"until", "approval"}, {"timeout", 30}},
      {{"close", true}},
      {{"wait_exit", 10}},
  }));
  EXPECT_TRUE(r.problems.empty()) << r.problems.front() << "\n" << r.all() << r.err;
  EXPECT_EQ(r.exit, 0);
  // The scenario met its cancel and the client's Close frame.
  EXPECT_EQ(fake->stop(), 0);
  bool cancel = false, close = false;
  for (const auto& l : fake->log_lines()) {
    // With exceptions turned off, a log line that isn't JSON parses to a discarded value, which
    // is_object() then filters out.
    const auto e = json::parse(l, nullptr, false);
    if (!e.is_object() || e.value("event", "") != "recv") continue;
    if (e.value("kind", "") == "close") close = true;
    // The quotes are part of the search, so the word has to be a whole JSON string and not a piece
    // of some longer text.
    if (e.value("kind", "") == "text" && e.value("data", "").find("\"cancel\"") != std::string::npos) cancel = true;
  }
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(close);
  // The command was not approved, so the file it would have made must not exist.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home()) / "never_made.txt"));
  // The waiting call is saved as not run because the conversation was closed.
  bool noted = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home()))
    if (e.path().extension() == ".json" &&
        read_file(e.path()).find("Not run \xE2\x80\x94 the conversation was closed.") != std::string::npos)
      noted = true;
  EXPECT_TRUE(noted);
  if (HasFailure())
    for (const auto& l : fake->log_lines()) std::fprintf(stderr, "relay: %s\n", l.c_str());
}

}  // namespace
}  // namespace drav::agent::ide
