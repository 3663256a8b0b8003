// Streamable HTTP sessions: npm's server-everything over its streamableHttp transport, loopback
// servers that answer in each odd way, and the relay's gateway through the fake relay.
#include "agent/mcp/http.h"

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "drav/core/json/value.h"
#include "drav/platform/command.h"
#include "drav/platform/process_tree.h"
#include "support/fake_relay.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

// Flattens either failure alternative to one string, so a test can compare the whole outcome with
// a single EXPECT_EQ. Unauthorized has no message read from it here and shows up as a fixed
// marker.
std::string failure_text(const McpHttpFailure& f) {
  return std::holds_alternative<Error>(f) ? std::get<Error>(f).message : std::string("<unauthorized>");
}

// What one loopback MCP server saw: each request's JSON-RPC method and session header.
struct Seen {
  // cpp-httplib runs handlers on its own worker threads, so add() takes this lock before touching
  // the vectors. The tests read them once the client call has returned.
  std::mutex mu;
  std::vector<std::string> methods;
  std::vector<std::string> sessions;
  void add(const httplib::Request& req) {
    std::lock_guard lock(mu);
    // With exceptions off, a malformed body parses to a discarded value that is not an object. It
    // is then recorded as "?", so a bad request shows up in the method list instead of throwing
    // inside the handler.
    auto v = nlohmann::json::parse(req.body, nullptr, false);
    methods.push_back(v.is_object() ? v.value("method", std::string("?")) : std::string("?"));
    // A missing header reads as an empty string, so "" in an expectation means the request carried
    // no session id. The two vectors grow together, and the same index in both is the same
    // request.
    sessions.push_back(req.get_header_value("Mcp-Session-Id"));
  }
};

// Returns 0 for a body without an id, which is how a JSON-RPC notification looks, and also for a
// body that does not parse. The handlers below use the number to tell the three posts apart: 1 is
// initialize, 0 the notification, 2 the call.
int id_of(const httplib::Request& req) {
  auto v = nlohmann::json::parse(req.body, nullptr, false);
  return v.is_object() && v.contains("id") ? v["id"].get<int>() : 0;
}

class McpHttp : public test::TempHomeTest {};

// One server per answering style; the call request (id 2) gets the style's answer.
struct StyledServer {
  test::LoopbackServer server;
  Seen seen;
  // Only on_call is required. The two optional hooks run after the default answer has been filled
  // in, so they can override its status or headers.
  explicit StyledServer(std::function<void(const httplib::Request&, httplib::Response&)> on_call,
                        std::function<void(httplib::Response&)> on_init = {},
                        std::function<void(httplib::Response&)> on_note = {}) {
    // The callbacks are captured by value because the constructor's parameters are gone by the
    // time a request arrives. The handler also holds this, so the object has to stay where it was
    // built.
    server.routes().Post("/mcp", [this, on_call, on_init, on_note](const httplib::Request& req, httplib::Response& res) {
      seen.add(req);
      const int id = id_of(req);
      if (id == 1) {
        res.set_header("Mcp-Session-Id", "sess-42");
        res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{}})", "application/json");
        // Runs last on purpose: a hook that sets 401 here replaces the outcome of an otherwise
        // valid initialize answer.
        if (on_init) on_init(res);
      } else if (id == 0) {
        res.status = 202;
        if (on_note) on_note(res);
      } else {
        on_call(req, res);
      }
    });
    server.start();
  }
  std::string url() const { return server.url("/mcp"); }
};

TEST_F(McpHttp, AnswersInEachStyleAreTaken) {
  // Split "data:" lines of one SSE event are joined before parsing, with LF and CRLF both
  // accepted, and an event cut off by the end of the body still counts. The 500-letter error
  // message comes back cut to 120. The last body holds 2,097,152 letters plus the JSON around
  // them, which puts it past 2 MiB, and it fails with the same text as a wrong id.
  struct Case {
    const char* name;
    std::string content_type;
    std::string body;
    // Chooses the branch below: a value means the call must succeed with this text, nullopt means
    // it must fail with the text in failure.
    std::optional<std::string> result;  // compact JSON, or the failure text
    std::string failure;
  } cases[] = {
      {"json", "application/json", R"({"jsonrpc":"2.0","id":2,"result":{"ok":1}})", R"({"ok":1})", ""},
      {"string id", "application/json", R"({"jsonrpc":"2.0","id":"2","result":{"ok":2}})", R"({"ok":2})", ""},
      {"other id", "application/json", R"({"jsonrpc":"2.0","id":3,"result":{}})", std::nullopt,
       "<mcp: the server answered, but not with MCP JSON-RPC>"},
      {"sse, notification first", "text/event-stream",
       "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n"
       "data: {\"jsonrpc\":\"2.0\",\r\ndata: \"id\":2,\"result\":{\"ok\":3}}\r\n\r\n",
       R"({"ok":3})", ""},
      {"sse, answer unterminated", "text/event-stream", "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"ok\":4}}",
       R"({"ok":4})", ""},
      {"long error", "application/json",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":1,"message":")" + std::string(500, 'm') + R"("}})", std::nullopt,
       "<mcp: " + std::string(120, 'm') + ">"},
      {"2 MiB and one byte", "application/json",
       R"({"jsonrpc":"2.0","id":2,"result":{"big":")" + std::string(2u << 20, 'b') + R"("}})", std::nullopt,
       "<mcp: the server answered, but not with MCP JSON-RPC>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server per case starts with an empty record. Capturing c by reference is fine because
    // the server ends with the loop iteration.
    StyledServer srv([&](const httplib::Request&, httplib::Response& res) { res.set_content(c.body, c.content_type); });
    auto r = mcp_http_initialize(srv.url(), std::nullopt, {}, "tools/list", Json::object());
    if (c.result) {
      ASSERT_TRUE(r.has_value()) << failure_text(r.error());
      EXPECT_EQ(json::write_value_text(r->get()), *c.result);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(failure_text(r.error()), c.failure);
    }
    // Checked for failing cases too: a bad answer to the call changes neither the order nor the
    // number of posts.
    EXPECT_EQ(srv.seen.methods, (std::vector<std::string>{"initialize", "notifications/initialized", "tools/list"}));
    // Initialize goes out before a session exists; the id from its answer must then be on both
    // later posts.
    EXPECT_EQ(srv.seen.sessions, (std::vector<std::string>{"", "sess-42", "sess-42"}));
  }
}

TEST_F(McpHttp, StatusesAndRefusals) {
  {
    StyledServer srv([](const httplib::Request&, httplib::Response& res) { res.status = 405; });
    auto r = mcp_http_initialize(srv.url(), std::nullopt, {}, "tools/list", Json::object());
    EXPECT_EQ(failure_text(r.error()),
              "<mcp: the server answered HTTP 405 \xE2\x80\x94 it does not take MCP requests by POST; an older SSE-only "
              "server answers this way, and Drav speaks Streamable HTTP>");
  }
  {
    StyledServer srv([](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    EXPECT_EQ(failure_text(mcp_http_initialize(srv.url(), std::nullopt, {}, "x", Json::object()).error()),
              "<mcp: the server answered HTTP 500>");
  }
  // Both statuses map to Unauthorized instead of a text error, even though a token was supplied.
  for (int status : {401, 403}) {
    StyledServer srv([](const httplib::Request&, httplib::Response& res) { res.status = 200; },
                     [status](httplib::Response& res) { res.status = status; });
    auto r = mcp_http_initialize(srv.url(), std::string("tok"), {}, "x", Json::object());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(std::holds_alternative<Unauthorized>(r.error())) << status;
    EXPECT_EQ(srv.seen.methods.size(), 1u) << "nothing is sent after a refused initialize";
  }
  {
    // A refused notification does not disturb the call; an odd session id is not sent back.
    StyledServer srv(
        [](const httplib::Request&, httplib::Response& res) {
          res.set_content(R"({"jsonrpc":"2.0","id":2,"result":null})", "application/json");
        },
        [](httplib::Response& res) {
          // set_header adds to a multimap and does not replace, so without the erase the valid
          // "sess-42" would still be in the answer.
          res.headers.erase("Mcp-Session-Id");
          res.set_header("Mcp-Session-Id", "bad\x7Fid");
        },
        [](httplib::Response& res) { res.status = 400; });
    auto r = mcp_http_initialize(srv.url(), std::nullopt, {}, "x", Json::object());
    ASSERT_TRUE(r.has_value()) << failure_text(r.error());
    // A null result is a successful answer holding JSON null, not a failure.
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(srv.seen.sessions, (std::vector<std::string>{"", "", ""}));
  }
  EXPECT_EQ(checked_mcp_url("http://mcp.example.com/mcp"),
            std::optional<std::string>("<mcp: refused 'http://mcp.example.com/mcp' \xE2\x80\x94 a connector endpoint must be "
                                       "https://>"));
  EXPECT_EQ(checked_mcp_url("ftp://x/y"), std::optional<std::string>("<mcp: 'ftp://x/y' is not a usable https:// endpoint>"));
  EXPECT_EQ(checked_mcp_url("http://localhost:9/mcp"), std::nullopt);
  EXPECT_EQ(checked_mcp_url("http://127.0.0.5:9/mcp"), std::nullopt);
  // The same refusal comes out of the full call, so callers need not run the check first.
  EXPECT_EQ(failure_text(mcp_http_initialize("http://mcp.example.com/mcp", std::nullopt, {}, "x", Json::object()).error()),
            "<mcp: refused 'http://mcp.example.com/mcp' \xE2\x80\x94 a connector endpoint must be https://>");
}

TEST_F(McpHttp, TheBudgetCoversAllThreePosts) {
  // The call request stalls after its headers; the whole call ends with the budget.
  test::LoopbackServer server;
  std::atomic<bool> stop{false};
  server.routes().Post("/mcp", [&](const httplib::Request& req, httplib::Response& res) {
    if (id_of(req) != 2) {
      res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{}})", "application/json");
      return;
    }
    res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
      // Stalls for up to 50 x 100 ms = 5 s, well past the 1 s budget. The stop flag lets the
      // handler finish early once the timing has been checked.
      for (int i = 0; i < 50 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sink.done();
      return true;
    });
  });
  server.start();
  McpHttpOptions quick;
  quick.budget = std::chrono::milliseconds(1000);
  const auto start = std::chrono::steady_clock::now();
  auto r = mcp_http_initialize(server.url("/mcp"), std::nullopt, {}, "x", Json::object(), quick);
  EXPECT_EQ(failure_text(r.error()), "<mcp: the connector timed out>");
  // 3 s leaves slack over the 1 s budget on a slow machine, yet stays under the 5 s stall, so a
  // client that waited for the body to end would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  stop = true;
  // The handler would answer this post at once, since "{}" has no id. The timeout therefore comes
  // only from a start time 46 s in the past, which has already used up the default budget.
  EXPECT_EQ(failure_text(mcp_http_post(server.url("/mcp"), std::nullopt, {}, std::nullopt, "{}", 1,
                                       std::chrono::steady_clock::now() - std::chrono::seconds(46))
                             .error()),
            "<mcp: the connector timed out>");
}

TEST_F(McpHttp, EverythingServerOverStreamableHttp) {
  const fs::path index = fs::path(DRAV_SOURCE_DIR) / "tests/peers/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  ASSERT_TRUE(fs::exists(index)) << "scripts/install-deps installs the npm test peers";
  const int port = test::closed_loopback_port();
  platform::Command cmd("node");
  // Its own process group lets the cleanup below kill node together with any children in that
  // group, without touching the test runner.
  cmd.arg(index.string()).arg("streamableHttp").env("PORT", std::to_string(port)).own_process_group();
  cmd.set_stdout(platform::Stdio::null()).set_stderr(platform::Stdio::null());
  auto child = cmd.spawn();
  ASSERT_TRUE(child.has_value());
  // Cleans up on early returns from a failed ASSERT as well. The kill must come before the wait,
  // because the server does not exit by itself and wait would block.
  struct Reap {
    platform::Child& c;
    ~Reap() {
      (void)platform::kill_group(c.pid());
      (void)c.wait();
    }
  } reap{*child};
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
  // Starts out as a failure so that the loop condition holds on the first pass.
  std::expected<json::FreeValue, McpHttpFailure> tools = std::unexpected(McpHttpFailure(Error{"not started"}));
  // Node needs time to start listening, so failed attempts are repeated with 100 ms pauses, up to
  // 100 times. The last failure is what the assertion prints.
  for (int i = 0; i < 100 && !tools; ++i) {
    tools = mcp_http_initialize(url, std::nullopt, {}, "tools/list", Json::object());
    if (!tools) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(tools.has_value()) << failure_text(tools.error());
  // Refers into the value owned by tools, so tools must not be reassigned while list is in use.
  const Json& list = tools->get()["tools"];
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const Json& t) { return t["name"] == "echo"; }));
  auto echo = mcp_http_initialize(url, std::nullopt, {}, "tools/call", Json{{"name", "echo"}, {"arguments", {{"message", "hi"}}}});
  ASSERT_TRUE(echo.has_value()) << failure_text(echo.error());
  EXPECT_EQ(echo->get()["content"][0]["text"], "Echo: hi");
}

TEST_F(McpHttp, TheGatewayCarriesTheRelaySignInOnlyToTheRelay) {
  // Three scripted answers for the three posts of one successful call: initialize, notification,
  // tools/list.
  const std::string answers = R"({"http": [{"method": "POST", "path_prefix": "/v1/mcp/gw/", "answers": [
      {"status": 200, "headers": {"Content-Type": "application/json", "Mcp-Session-Id": "gw-1"},
       "body": "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}"},
      {"status": 202, "body": ""},
      {"status": 200, "headers": {"Content-Type": "application/json"},
       "body": "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[]}}"}]}]})";
  test::FakeRelayOptions options;
  options.scenario_json = answers;
  test::FakeRelay relay(options);
  ASSERT_TRUE(relay.started());
  const std::string base = "http://127.0.0.1:" + std::to_string(relay.port());
  // The trailing slash is deliberate: the connector address below is built without it and must
  // still be recognised as the relay's.
  temp_home_.set_env("DRAV_RELAY_URL", base + "/");
  temp_home_.unset_env("DRAV_TOKEN");
  const std::string url = base + "/v1/mcp/gw/github";
  EXPECT_EQ(failure_text(mcp_http_initialize(url, std::string("ck"), {}, "tools/list", Json::object()).error()),
            "<mcp: sign in to Drav to use this connector (Drav gateway)>");
  EXPECT_TRUE(relay.log_lines().empty()) << "signed out, nothing is sent";
  // Another origin with the gateway's path never gets the relay's token.
  test::LoopbackServer other;
  std::atomic<int> other_hits{0};
  // Matches any path, so a single stray post would be counted.
  other.routes().Post(R"(/.*)", [&](const httplib::Request&, httplib::Response&) { ++other_hits; });
  other.start();
  // Signed in from here on, so the refusal that follows is due to the origin and not to a missing
  // token.
  temp_home_.set_env("DRAV_TOKEN", "relay-tok");
  EXPECT_EQ(failure_text(mcp_http_initialize(other.url("/v1/mcp/gw/github"), std::string("ck"), {}, "x", Json::object()).error()),
            std::string(kGatewayMisuse));
  EXPECT_EQ(other_hits, 0);

  auto r = mcp_http_initialize(url, std::string("ck"), {}, "tools/list", Json::object());
  ASSERT_TRUE(r.has_value()) << failure_text(r.error());
  int requests = 0;
  for (const auto& line : relay.log_lines()) {
    auto v = nlohmann::json::parse(line);
    if (v["event"] != "request") continue;
    ++requests;
    std::map<std::string, std::string> h;
    // Headers are logged as name and value pairs. Once in the map, a missing one reads as "" and
    // fails its comparison instead of throwing.
    for (const auto& kv : v["headers"]) h[kv[0].get<std::string>()] = kv[1].get<std::string>();
    // The relay's token takes the Authorization header, and the connector's own key, passed as the
    // call's token, moves to a separate header.
    EXPECT_EQ(h["Authorization"], "Bearer relay-tok");
    EXPECT_EQ(h["X-Drav-Connector-Key"], "ck");
    EXPECT_EQ(h["MCP-Protocol-Version"], "2025-06-18");
    EXPECT_EQ(v["path"], "/v1/mcp/gw/github");
  }
  // Keeps the loop from passing with nothing to check, and confirms that the two refused calls
  // added no requests to the relay's log.
  EXPECT_EQ(requests, 3);
}

}  // namespace
}  // namespace drav::agent::mcp
