/*
 * Runs the web search, web fetch and project memory calls against a fake relay on loopback and
 * checks both the text they return and the requests the relay logged. A table of scripted answers
 * becomes a JSON scenario, the fixture starts a relay with it and points DRAV_RELAY_URL at its
 * port, and the logged lines are read back as requests. The process environment and the relay HTTP
 * state are shared between cases, so that state is reset after each change of address. The later
 * tests go past single calls, to a separate tool program, the background memory check and an agent
 * session that starts it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <thread>

#include "agent/agent_session.h"
#include "agent/relay_client/account/list_texts.h"
#include "agent/relay_client/tools/project_memory.h"
#include "agent/repaint.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/tools/web_tools.h"
#include "drav/platform/command.h"
#include "media_turn.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/loopback_server.h"

namespace drav::relay {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A loopback port nothing listens on.
struct Answer {
  // The path is written without its query: an entry for /v1/web_search also answers
  // /v1/web_search?q=cats+%26+dogs.
  std::string method, path;
  int status;
  std::string body;
};

std::string scenario(const std::vector<Answer>& answers) {
  // Starting from json::array() keeps an empty table as [], where a default json value would dump
  // as null.
  json http = json::array();
  // A braced list of pairs that start with strings becomes a JSON object. The library also escapes
  // the bodies, so quotes and newlines inside them cannot break the scenario text.
  for (const auto& a : answers) http.push_back({{"method", a.method}, {"path", a.path}, {"status", a.status}, {"body", a.body}});
  return json{{"http", http}}.dump();
}

// One entry per method and path whose answers ("status", "body") are given in turn, one to each
// request: one relay serves a whole table of cases.
struct InTurn {
  std::string method, path;
  std::vector<std::pair<int, std::string>> answers;
};
std::string scenario_in_turn(const std::vector<InTurn>& entries) {
  json http = json::array();
  for (const auto& e : entries) {
    json answers = json::array();
    for (const auto& [status, body] : e.answers) answers.push_back({{"status", status}, {"body", body}});
    http.push_back({{"method", e.method}, {"path", e.path}, {"answers", answers}});
  }
  return json{{"http", http}}.dump();
}

// The requests the relay logged, with their headers as a name -> value map.
struct Logged {
  std::string method, path, body;
  std::map<std::string, std::string> headers;
};
// Relies on the log's order: a body event belongs to the request logged last before it. A body
// with no request ahead of it is dropped, and a request without a body event keeps an empty body.
std::vector<Logged> requests(const test::FakeRelay& relay) {
  std::vector<Logged> out;
  for (const auto& line : relay.log_lines()) {
    const auto j = json::parse(line);
    if (j["event"] == "request") {
      Logged l{j["method"], j["path"], "", {}};
      for (const auto& h : j["headers"]) {
        std::string k = h[0];
        // Header names are lowercased so that tests can look up "authorization" however the client
        // wrote it. The cast matters because tolower is undefined for negative char values.
        for (char& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
        // A header sent twice keeps only its last value here.
        l.headers[k] = h[1];
      }
      out.push_back(std::move(l));
    } else if (j["event"] == "body" && !out.empty()) {
      out.back().body = j["body"];
    }
  }
  return out;
}

class RelayTools : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // This value is what the tests later expect as "Bearer t".
    temp_home_.set_env("DRAV_TOKEN", "t");
    testing::reset_relay_http();
  }
  void TearDown() override { testing::reset_relay_http(); }
  // A braced row of four fields fits only Answer, so such calls land here; callers with an InTurn
  // table spell out the vector type.
  std::unique_ptr<test::FakeRelay> relay(const std::vector<Answer>& answers) { return relay_of(scenario(answers)); }
  std::unique_ptr<test::FakeRelay> relay(const std::vector<InTurn>& entries) {
    return relay_of(scenario_in_turn(entries));
  }
  // Starts the relay first, because its port is known only then, and after that publishes the
  // address and resets the HTTP state. The caller owns the relay and keeps it while making calls.
  // A second call redirects later requests to the new relay even if the first is still held.
  std::unique_ptr<test::FakeRelay> relay_of(const std::string& scenario_json) {
    auto r = std::make_unique<test::FakeRelay>([&] {
      test::FakeRelayOptions o;
      o.scenario_json = scenario_json;
      return o;
    }());
    // EXPECT rather than ASSERT, since ASSERT's bare return does not compile in a function that
    // returns a value.
    EXPECT_TRUE(r->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    testing::reset_relay_http();
    return r;
  }
  // Moves the address to a closed port, so the next call fails to connect although an earlier
  // relay may still be running.
  void unreachable() {
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
    testing::reset_relay_http();
  }
};

TEST(WebToolsEncoding, PercentEncoders) {
  EXPECT_EQ(percent_encode_query("cats & dogs"), "cats+%26+dogs");
  // Encoding works on UTF-8 bytes, so the one accented letter gives two escapes, %C3%A9.
  EXPECT_EQ(percent_encode_query("caf\xC3\xA9 A-Z_0.9~"), "caf%C3%A9+A-Z_0.9~");
  // The whole address becomes a single query value: its colon and slashes are escaped, and a space
  // turns into %20 instead of a plus.
  EXPECT_EQ(percent_encode_url("https://a.b/c d"), "https%3A%2F%2Fa.b%2Fc%20d");
  // The form encoder differs from the query encoder on the tilde, which it escapes as %7E, while
  // it leaves the asterisk alone.
  EXPECT_EQ(form_url_encode("a b&c=d/~*"), "a+b%26c%3Dd%2F%7E*");
}

class WebTools : public RelayTools {};

TEST_F(WebTools, SearchGoesToTheRelayWithTheToken) {
  // The body holds two JSON lines, and only the first is used. The doubled backslash is a JSON
  // escape inside the value; the single one between the braces is a real line break that ends the
  // first line.
  auto r = relay({{"GET", "/v1/web_search", 200, "{\"results\":\"1. cats\\n2. dogs\"}\n{\"results\":\"ignored\"}"}});
  EXPECT_EQ(tool_web_search("cats & dogs"), "1. cats\n2. dogs");
  const auto seen = requests(*r);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/web_search?q=cats+%26+dogs");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer t");
}

TEST_F(WebTools, SuccessBodies) {
  // An empty "results" string is a valid answer and comes back as it is, while a missing,
  // unreadable or non-string one gives the placeholder. The last row shows that a line may end in
  // a carriage return and newline.
  const std::pair<std::string, std::string> search[] = {
      {"{\"results\":\"\"}", ""},
      {"", "<web_search: no results>"},
      {"not json", "<web_search: no results>"},
      {"{\"results\":5}", "<web_search: no results>"},
      {"{\"results\":\"r\"}\r\nmore", "r"},
  };
  InTurn searches{"GET", "/v1/web_search", {}};
  for (const auto& [body, want] : search) searches.answers.push_back({200, body});
  auto r = relay(std::vector<InTurn>{
      searches, {"GET", "/v1/web_fetch", {{200, "{\"text\":\"page text\"}"}, {200, "{}"}}}});
  std::size_t asked = 0;
  for (const auto& [body, want] : search) {
    // The five searches use the same query, and each must reach the relay to receive its own
    // scripted answer.
    testing::reset_relay_http();
    EXPECT_EQ(tool_web_search("q"), want) << body;
    // The running count proves that a call makes exactly one request. A repeat would also consume
    // the answer meant for the next row.
    EXPECT_EQ(requests(*r).size(), ++asked) << body;
  }
  testing::reset_relay_http();
  EXPECT_EQ(tool_web_fetch("https://a.b/c d"), "page text");
  // The five searches fill log positions 0 to 4, so asked, now 5, is the index of the first fetch.
  EXPECT_EQ(requests(*r).at(asked).path, "/v1/web_fetch?url=https%3A%2F%2Fa.b%2Fc%20d");
  testing::reset_relay_http();
  EXPECT_EQ(tool_web_fetch("x"), "<web_fetch: empty response>");
  EXPECT_EQ(requests(*r).size(), asked + 2);
}

TEST_F(WebTools, StatusTable) {
  struct Row {
    int status;
    std::string body, search, fetch;
  };
  // A blank message counts as absent, so the second 401 row falls back to the fixed sign-in text.
  // A message with content is shown untrimmed, which is why " slow down " keeps both spaces.
  // Without a message, 503 has no text of its own and is reported by number.
  const Row rows[] = {
      {401, "", "<web_search unavailable: sign in to Drav to use web search>",
       "<web_fetch unavailable: sign in to Drav to fetch web pages>"},
      {401, "{\"message\":\"   \"}", "<web_search unavailable: sign in to Drav to use web search>",
       "<web_fetch unavailable: sign in to Drav to fetch web pages>"},
      {403, "", "<web_search unavailable: sign in to Drav to use web search>",
       "<web_fetch unavailable: sign in to Drav to fetch web pages>"},
      {429, "", "<web_search unavailable: daily web-search limit for your plan reached>",
       "<web_fetch unavailable: daily web limit for your plan reached>"},
      {429, "{\"message\":\" slow down \"}", "<web_search unavailable:  slow down >",
       "<web_fetch unavailable:  slow down >"},
      {503, "{\"message\":\"search is resting\"}", "<web_search unavailable: search is resting>",
       "<web_fetch unavailable: search is resting>"},
      {503, "", "<web_search unavailable: relay returned HTTP 503>", "<web_fetch unavailable: relay returned HTTP 503>"},
  };
  InTurn searches{"GET", "/v1/web_search", {}}, fetches{"GET", "/v1/web_fetch", {}};
  for (const Row& row : rows) {
    searches.answers.push_back({row.status, row.body});
    fetches.answers.push_back({row.status, row.body});
  }
  auto r = relay(std::vector<InTurn>{searches, fetches});
  std::size_t asked = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
    testing::reset_relay_http();
    EXPECT_EQ(tool_web_search("q"), row.search);
    testing::reset_relay_http();
    EXPECT_EQ(tool_web_fetch("u"), row.fetch);
    // One search and one fetch per row, so seven rows end at 14 requests; a retry on an error
    // status would break the count.
    asked += 2;
    EXPECT_EQ(requests(*r).size(), asked);
  }
  unreachable();
  EXPECT_EQ(tool_web_search("q"), "<web_search unavailable: cannot reach the Drav relay>");
  EXPECT_EQ(tool_web_fetch("u"), "<web_fetch unavailable: cannot reach the Drav relay>");
}

// Runs the tool through a separate program, which finds the relay and the token through the
// environment variables the fixture has set.
TEST_F(WebTools, ToolCallProgram) {
  auto r = relay({{"GET", "/v1/web_search", 200, "{\"results\":\"found: cats\"}"}});
  platform::Command cmd((fs::path(test::binary_dir()) / "tests/tools/tool-call").string());
  cmd.arg("--cwd").arg(home().string()).arg("--tool").arg("web_search").arg("--args").arg("{\"query\":\"cats & dogs\"}");
  // With a null stdin the program cannot wait for input from the test's terminal.
  cmd.set_stdin(platform::Stdio::null());
  auto out = cmd.output();
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->status.success()) << out->stderr_text;
  std::istringstream in(out->stdout_text);
  json result;
  std::vector<json> events;
  // Output lines are told apart by prefix: "result " is 7 characters and "event " is 6, and the
  // rest of the line is JSON. Other lines are ignored. If no result line came, result stays null
  // and the search for the text below fails.
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("result ")) result = json::parse(line.substr(7));
    if (line.starts_with("event ")) events.push_back(json::parse(line.substr(6)));
  }
  EXPECT_NE(result.dump().find("found: cats"), std::string::npos) << out->stdout_text;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0]["title"], "Web search");
  // The detail shows the query inside quotation marks, which belong to the expected text.
  EXPECT_EQ(events[0]["detail"], "\"cats & dogs\"");
  const auto seen = requests(*r);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/web_search?q=cats+%26+dogs");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer t");
}

class ProjectMemory : public RelayTools {};

TEST_F(ProjectMemory, RecallTexts) {
  // Only string notes are listed and counted: of "a", 3 and "b" two remain, and a list with
  // numbers alone reads like an empty one.
  const std::pair<std::string, std::string> rows[] = {
      {"{\"notes\":[]}", "<no shared project notes yet>"},
      {"{\"notes\":[1,2]}", "<no shared project notes yet>"},
      {"not json", "<no shared project notes yet>"},
      {"{\"notes\":[\"a\",3,\"b\"]}", "Shared project memory (2 notes):\n- a\n- b"},
      {"{\"notes\":[\"only\"]}", "Shared project memory (1 notes):\n- only"},
  };
  InTurn recalls{"GET", "/v1/memory/recall", {}};
  for (const auto& [body, want] : rows) recalls.answers.push_back({200, body});
  // The sixth answer is used up by the call after the loop, once the five rows have taken theirs.
  recalls.answers.push_back({500, ""});
  auto r = relay(std::vector<InTurn>{recalls});
  std::size_t asked = 0;
  for (const auto& [body, want] : rows) {
    testing::reset_relay_http();
    EXPECT_EQ(tool_recall_project_memory("p 1&2"), want) << body;
    const auto seen = requests(*r);
    ASSERT_EQ(seen.size(), ++asked);
    // In "p 1&2" the space becomes a plus and the ampersand %26, so the final 2 of "%262" is the
    // id's own last character.
    EXPECT_EQ(seen.back().path, "/v1/memory/recall?project_id=p+1%262");
    EXPECT_EQ(seen.back().headers.at("authorization"), "Bearer t");
  }
  testing::reset_relay_http();
  EXPECT_EQ(tool_recall_project_memory("p"), "<memory error: 500 Internal Server Error>");
  unreachable();
  // Only the fixed opening is compared. The second call, after the stream operator, runs only if
  // the check fails.
  EXPECT_TRUE(tool_recall_project_memory("p").starts_with("<memory unreachable: ")) << tool_recall_project_memory("p");
}

TEST_F(ProjectMemory, RememberBody) {
  // 201 counts as success as well as 200, and the body of the answer does not reach the returned
  // text.
  auto r = relay({{"POST", "/v1/memory/remember", 201, "ignored"}});
  EXPECT_EQ(tool_save_project_memory("proj", "model-x", "use tabs"), "<saved to shared project memory>");
  auto seen = requests(*r);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/memory/remember");
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer t");
  // The comparison is on raw text, so it also fixes the key order, which is alphabetical as
  // nlohmann's default object sorts its keys.
  EXPECT_EQ(seen[0].body, "{\"author\":\"model-x\",\"note\":\"use tabs\",\"project_id\":\"proj\"}");

  auto refused = relay({{"POST", "/v1/memory/remember", 404, ""}});
  EXPECT_EQ(tool_save_project_memory("proj", "m", "n"), "<memory error: 404 Not Found>");
}

TEST_F(ProjectMemory, RememberToolWithoutNote) {
  auto r = relay({{"POST", "/v1/memory/remember", 200, ""}});
  test_media::MediaTurn turn(test_media::media_ctx(home()));
  // With no arguments the tool still saves: the request carries an empty note and the outcome is
  // Ok.
  const ToolResult res = turn.run("remember", json::object());
  EXPECT_EQ(res.content, "<saved to shared project memory>");
  EXPECT_EQ(res.outcome, ToolOutcome::Ok);
  const auto seen = requests(*r);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "{\"author\":\"model-x\",\"note\":\"\",\"project_id\":\"" + project_id_of_folder(home()) +
                              "\"}");
  const auto events = turn.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].title, "Remember");
  EXPECT_EQ(events[1].name, "ToolFinished");
}

// Builds one listing entry. Entry i is 120 seconds older per step, so entry 3 was created at
// 999640. The two spaces in the note show where whitespace is kept and where it is collapsed. The
// pinned text is pasted in unquoted, so passing "\"yes\"" makes a string where a boolean belongs.
std::string item(int i, const std::string& pinned = "false") {
  return "{\"id\":\"" + std::to_string(i) + "\",\"project_id\":\"p\",\"note\":\"note  " + std::to_string(i) +
         "\",\"author\":\"a\",\"created_at\":" + std::to_string(1'000'000 - i * 120) + ",\"pinned\":" + pinned +
         ",\"mem_type\":\"fact\"}";
}

TEST_F(ProjectMemory, ListSkipsMalformedItems) {
  // Entry 2 has the wrong type for pinned. It alone is left out, and its neighbours survive.
  auto r = relay({{"GET", "/v1/memory/list", 200, "{\"items\":[" + item(1) + "," + item(2, "\"yes\"") + "," + item(3) + "]}"}});
  const auto items = fetch_project_memory("p");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "1");
  EXPECT_EQ(items[1].id, "3");
  EXPECT_EQ(items[1].note, "note  3");
  EXPECT_EQ(requests(*r).at(0).path, "/v1/memory/list?project_id=p&limit=200");

  // The body is a valid listing, so the empty result comes from the 500 status alone.
  auto bad = relay({{"GET", "/v1/memory/list", 500, "{\"items\":[" + item(1) + "]}"}});
  EXPECT_TRUE(fetch_project_memory("p").empty());
}

TEST_F(ProjectMemory, CheckWorkerSendsTheLastSixThenTheSavedCount) {
  // The first listing holds eight notes; the one after the pause holds ten.
  std::string eight, ten;
  for (int i = 1; i <= 10; ++i) {
    (i <= 8 ? eight : ten) += (i <= 8 ? (eight.empty() ? "" : ",") : (ten.empty() ? "" : ",")) + item(i);
  }
  ten = eight + "," + ten;
  // The fake answers one path with one body, so the pause switches relays.
  auto first = relay({{"GET", "/v1/memory/list", 200, "{\"items\":[" + eight + "]}"}});
  std::unique_ptr<test::FakeRelay> second;
  // The wall clock stands at the second from which the entries count back, so entry i is exactly 2
  // * i minutes old.
  core::ManualClock clock(std::chrono::steady_clock::time_point{},
                          std::chrono::system_clock::time_point{std::chrono::seconds(1'000'000)});
  std::vector<std::chrono::milliseconds> slept;
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  // The worker runs on the test's own thread and has finished when the call returns, so the events
  // can be taken below without waiting.
  memory_check_worker(std::move(tx), home(),
                      MemoryWorkerHooks{[&](std::chrono::milliseconds d) {
                                          // Stands in for the real pause: it records the requested
                                          // time and switches to the relay with ten notes, so the
                                          // second listing differs. The relay is kept in a
                                          // variable outside the hook because it must outlive it.
                                          slept.push_back(d);
                                          second = relay({{"GET", "/v1/memory/list", 200, "{\"items\":[" + ten + "]}"}});
                                        },
                                        &clock});
  ASSERT_EQ(slept, std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
  auto recalled = rx.try_recv();
  ASSERT_TRUE(recalled);
  const auto* m = std::get_if<agent::event::MemoriesRecalled>(&*recalled);
  ASSERT_TRUE(m);
  // Of eight notes the last six, 3 to 8, are sent in reverse listing order. Note 8 comes first
  // with 8 * 120 = 960 seconds, or 16 minutes, and note 3 last with 6. Position in the listing
  // decides, not age.
  ASSERT_EQ(m->items.size(), 6u);
  EXPECT_EQ(m->items[0].snippet, "note 8");
  EXPECT_EQ(m->items[0].age, "16 mins ago");
  EXPECT_EQ(m->items[5].snippet, "note 3");
  EXPECT_EQ(m->items[5].age, "6 mins ago");
  EXPECT_EQ(m->items[0].similarity_pct, 0);
  auto saved = rx.try_recv();
  ASSERT_TRUE(saved);
  const auto* s = std::get_if<agent::event::MemoriesSaved>(&*saved);
  ASSERT_TRUE(s);
  // Ten notes after the pause minus eight before it.
  EXPECT_EQ(s->count, 2u);
  EXPECT_FALSE(rx.try_recv());
  const std::string project = project_id_of_folder(home());
  EXPECT_EQ(requests(*first).at(0).path, "/v1/memory/list?project_id=" + project + "&limit=200");
}


class QuietUi final : public agent::UiContext {
 public:
  // Repaint requests are dropped because the test drives the session by calling poll itself.
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<agent::UiContext> clone() const override { return std::make_shared<QuietUi>(); }
};

TEST_F(ProjectMemory, AFinishedTurnStartsTheCheckWhenSignedIn) {
  auto r = relay({{"GET", "/v1/memory/list", 200, "{\"items\":[" + item(1) + "," + item(2) + "]}"}});
  QuietUi ui;
  for (bool signed_in : {false, true}) {
    SCOPED_TRACE(signed_in ? "signed in" : "signed out");
    if (signed_in) temp_home_.set_env("DRAV_TOKEN", "t");
    else temp_home_.unset_env("DRAV_TOKEN");
    auto s = agent::AgentSession::make(home(), std::nullopt, 1);
    s.relay_state = 1;
    // The sender stays in scope for the whole pass, so the session's update channel keeps a live
    // sender.
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    s.updates = std::move(rx);
    s.turn_running = true;
    s.turn_folder = home();
    std::vector<agent::AgentEvent> batch;
    batch.emplace_back(agent::event::TurnCompleted{});
    s.apply_updates(ui, batch);
    // The memory channel exists only if the check was started, which shows the effect of the token
    // before a worker has answered.
    EXPECT_EQ(s.memory_channel.has_value(), signed_in);
    if (!signed_in) continue;
    // Polls for about five seconds at most, 500 rounds of 10 ms, and stops once the recalled notes
    // arrive.
    for (int i = 0; i < 500 && s.memories.empty(); ++i) {
      s.poll(ui);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(s.memories.size(), 2u);
    EXPECT_EQ(s.memories[0].snippet, "note 2");
    // The worker reads the environment, so it ends before the fixture restores it.
    for (int i = 0; i < 1000 && s.memory_channel; ++i) {
      s.poll(ui);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(s.memory_channel);
  }
}

TEST(ProjectMemoryTexts, DurationsAndSnippets) {
  const std::int64_t now = 10'000'000;
  // Ages are rounded down: 3599 seconds give 59 minutes and 86'399 give 23 hours. Days run up to
  // 13, and 14 days become 2 weeks. A zero time gives no text, and a time in the future reads as
  // "just now".
  const std::pair<std::int64_t, std::string> ages[] = {
      {0, ""},          {now - 59, "just now"},     {now - 60, "1 min ago"},  {now - 3599, "59 mins ago"},
      {now - 3600, "1 hr ago"}, {now - 86'399, "23 hrs ago"}, {now - 86'400, "1 day ago"},
      {now - 13 * 86'400, "13 days ago"}, {now - 14 * 86'400, "2 weeks ago"}, {now + 500, "just now"},
  };
  for (const auto& [at, want] : ages) EXPECT_EQ(compact_duration_text(at, now), want) << at;
  EXPECT_EQ(note_snippet("a \n\t b", 80), "a b");
  // The cut after four characters leaves "abc " with a trailing space, which is dropped before the
  // ellipsis is added.
  EXPECT_EQ(note_snippet("abc def ghi", 4), "abc\u2026");
  EXPECT_EQ(note_snippet("abcdef", 6), "abcdef");
  // The limit counts characters, not bytes: two accented letters take four bytes and still fit a
  // limit of 2.
  EXPECT_EQ(note_snippet("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9\u2026");
}

}  // namespace
}  // namespace drav::relay
