// Relay runs of the MCP server against the loopback fake relay: opening, refusals and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "agent/mcp_serve/server.h"
#include "agent/relay_client/channel/api_run.h"
#include "drav/core/json/value.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace {

using namespace drav;

// The text is pasted between the brackets of a JSON array, so it must be zero or more complete
// entry objects separated by commas. An empty argument gives {"http":[]}, a relay with no scripted
// answers.
drav::test::FakeRelayOptions scenario(const std::string& http) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[)" + http + "]}";
  return o;
}

// Ties one scripted relay to DRAV_RELAY_URL for the length of a scope. The variable is set in the
// constructor body because the port is known only once the relay member is built. It belongs to
// the whole process, so two of these alive at once would overwrite each other's address, and the
// first to end would unset it for both.
struct RelayRun {
  explicit RelayRun(const std::string& http) : relay(scenario(http)) {
    ::setenv("DRAV_RELAY_URL", ("http://127.0.0.1:" + std::to_string(relay.port())).c_str(), 1);
  }
  ~RelayRun() { ::unsetenv("DRAV_RELAY_URL"); }
  // The bodies the relay received, by path.
  std::vector<std::pair<std::string, std::string>> bodies() {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& l : relay.log_lines()) {
      auto v = json::parse_value(l);
      // The log holds other events too, so a line that does not parse or is not a body event is
      // passed over. The pairs keep the order of the log, which lets tests index them.
      if (v && (*v)["event"] == "body") out.emplace_back((*v)["path"], (*v)["body"]);
    }
    return out;
  }
  // Members are built in the order they are declared and destroyed in reverse, so the temporary
  // home exists before the relay starts and goes after it has stopped.
  drav::test::TempHome home;
  drav::test::FakeRelay relay;
};

TEST(McpRelayRuns, OpenSendsSurfaceAndKeyAndReadsTheRun) {
  RelayRun r(R"({"method":"POST","path":"/v1/api/runs","body":{"run_id":"r9","token":"t9","expires_at":1800000000}})");
  ASSERT_TRUE(r.relay.started());
  mcp_serve::RelayBackedRuns runs;
  auto run = runs.open_relay_run("drav_sk_k", "00ff00ff00ff00ff");
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->run_id, "r9");
  EXPECT_EQ(run->token, "t9");
  EXPECT_EQ(run->expires_at, 1800000000u);
  auto b = r.bodies();
  ASSERT_EQ(b.size(), 1u);
  // The body is compared as exact text: members in alphabetical order and no spaces. A changed
  // order or an extra member fails here even if the JSON means the same.
  EXPECT_EQ(b[0], (std::pair<std::string, std::string>{"/v1/api/runs", R"({"idempotency_key":"00ff00ff00ff00ff","surface":"mcp"})"}));
  bool bearer = false;
  // The key is searched for in the raw log lines, whichever event carries it, since bodies() keeps
  // only paths and bodies.
  for (auto& l : r.relay.log_lines()) bearer = bearer || l.find("Bearer drav_sk_k") != std::string::npos;
  EXPECT_TRUE(bearer);
}

TEST(McpRelayRuns, Refusals) {
  struct Case {
    const char* entry;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {R"({"method":"POST","path":"/v1/api/runs","status":402,"body":{"error":"credits_exhausted","message":"No credits left."}})",
       "credits_exhausted", "The relay refused the run (402 credits_exhausted): No credits left."},
      {R"({"method":"POST","path":"/v1/api/runs","body":{"run_id":"r9"}})", "relay_error",
       "The relay opened a run but did not say which."},
      {R"({"method":"POST","path":"/v1/api/runs","body":{"run_id":"","token":"t"}})", "relay_error",
       "The relay opened a run but did not say which."},
  };
  // Each case gets its own relay, which is destroyed at the end of the pass, so an answer scripted
  // for one case cannot serve the next.
  for (const auto& c : cases) {
    RelayRun r(c.entry);
    auto run = mcp_serve::RelayBackedRuns().open_relay_run("k", "id");
    ASSERT_FALSE(run) << c.entry;
    EXPECT_EQ(run.error().code, c.code);
    EXPECT_EQ(run.error().message, c.message);
  }
  // The relay itself is not asked: the next line points the variable at port 1 so that the
  // connection fails. The object still gives a temporary home and unsets the variable at the end
  // of the test.
  RelayRun gone("");
  ::setenv("DRAV_RELAY_URL", "http://127.0.0.1:1", 1);
  auto run = mcp_serve::RelayBackedRuns().open_relay_run("k", "id");
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "relay_unreachable");
  EXPECT_EQ(run.error().message, "Drav could not reach its relay to open the run: the connection failed");
}

// Every answer of the open request, as the review and the task server read it.
TEST(ApiRun, EachAnswerOfTheOpenRequest) {
  // The link is compared as a whole optional, so a case with {} also fails when an error carries a
  // link it should not have.
  struct Case {
    std::string entry;
    const char* code;
    std::string message;
    std::optional<std::string> link;
  };
  // An entry left open on purpose: each case appends its status, its body and the closing brace.
  const std::string runs = R"({"method":"POST","path":"/v1/api/runs",)";
  // Statuses 200 and 201 count as opened and then need a usable id and token. A 202 is refused
  // even though its body has both, and without an error member its code falls back to relay_error.
  // 401 and 429 have their own texts, and only 401 carries a link. Without a message from the
  // relay the refusal ends after the bracket, as in "(500 boom).".
  const Case cases[] = {
      {runs + R"("status":201,"body":{"run_id":"r1"}})", "relay_error", "The relay opened a run but did not say which.", {}},
      {runs + R"("status":200,"body":"not json"})", "relay_error", "The relay opened a run but did not say which.", {}},
      {runs + R"("status":202,"body":{"run_id":"r1","token":"t"}})", "relay_error", "The relay refused the run (202 relay_error).",
       {}},
      {runs + R"("status":401,"body":""})", "relay_error",
       "This Drav API key was refused (missing, malformed or revoked). Create a new one at https://drav.dev/account#api-keys "
       "and set it as DRAV_API_KEY.",
       "https://drav.dev/account#api-keys"},
      {runs + R"("status":429,"body":{"error":"rate_limited","message":"Wait a minute."}})", "rate_limited",
       "This Drav API key is starting runs too fast. Wait a minute.", {}},
      {runs + R"("status":500,"body":{"error":"boom"}})", "boom", "The relay refused the run (500 boom).", {}},
  };
  for (const auto& c : cases) {
    RelayRun r(c.entry);
    auto run = relay::open_review_run("api", "k", "key-1");
    ASSERT_FALSE(run) << c.entry;
    EXPECT_EQ(run.error().code, c.code) << c.entry;
    EXPECT_EQ(run.error().message, c.message) << c.entry;
    EXPECT_EQ(run.error().link, c.link) << c.entry;
  }
  RelayRun ok(runs + R"("status":201,"body":{"run_id":"r1","token":"t1","expires_at":-5}})");
  auto run = relay::open_review_run("api", "k", "key-1");
  ASSERT_TRUE(run) << run.error().message;
  // A negative expiry is read as 0 and does not wrap round to a huge unsigned time: -5 gives 0.
  EXPECT_EQ(run->expires_at, 0u);
  EXPECT_EQ(ok.bodies().at(0).second, R"({"idempotency_key":"key-1","surface":"api"})");
}

// The run is given 30 seconds; a shorter limit stands in for it so the stall costs two.
TEST(ApiRun, ARelayThatStallsPastThirtySecondsIsUnreachable) {
  EXPECT_EQ(relay::kApiRunTimeout, std::chrono::seconds(30));
  // The late answer would be a valid run, so only the time limit can make this call fail. The
  // delay of 35 s is longer than both the default limit and the 2 s used here.
  RelayRun r(R"({"method":"POST","path":"/v1/api/runs","status":201,"body":{"run_id":"r","token":"t"},"delay_ms":35000})");
  const auto asked = std::chrono::steady_clock::now();
  auto run = relay::open_review_run("api", "k", "key-1", std::chrono::seconds(2));
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "relay_unreachable");
  // The number in the text comes from the limit passed in, here 2, and not from the default
  // constant.
  EXPECT_EQ(run.error().message, "Drav could not reach its relay to open the run: it did not answer within 2 seconds");
  EXPECT_FALSE(run.error().link);
  // It waited out the limit rather than giving up at once.
  EXPECT_GE(waited, std::chrono::seconds(2));
}

TEST(McpRelayRuns, CloseReportsTheEnding) {
  // The exact path answers 200 and the prefix entry answers 500 for other run ids. The slash in
  // "r/1" must be sent as %2F, or the id would split into two path segments and miss the first
  // entry.
  RelayRun r(R"({"method":"POST","path":"/v1/api/runs/r%2F1/end","status":200,"body":{}},{"method":"POST","path_prefix":"/v1/api/runs/","status":500})");
  mcp_serve::RelayBackedRuns runs;
  EXPECT_TRUE(runs.close_relay_run("t", "r/1", "cancelled"));
  EXPECT_FALSE(runs.close_relay_run("t", "r2", "done"));
  auto b = r.bodies();
  // The refused close reached the relay as well: false reports the relay's 500, not a request that
  // was never sent.
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], (std::pair<std::string, std::string>{"/v1/api/runs/r%2F1/end", R"({"ending":"cancelled"})"}));
  EXPECT_EQ(b[1].first, "/v1/api/runs/r2/end");
}

TEST(McpRelayRuns, SiteAddressOfTheMissingKeyText) {
  // A null value stands for an unset variable. Outer spaces and trailing slashes are cut, a path
  // is kept ("/x/" becomes "/x"), and a scheme such as ftp falls back to the default address.
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "https://drav.dev"},
      {" https://example.test/// ", "https://example.test"},
      {"ftp://example.test", "https://drav.dev"},
      {"http://127.0.0.1:8/x/", "http://127.0.0.1:8/x"},
  };
  for (auto [v, want] : cases) {
    // setenv must not be given a null value, so the null case removes the variable instead.
    v ? ::setenv("DRAV_SITE_URL", v, 1) : ::unsetenv("DRAV_SITE_URL");
    EXPECT_EQ(relay::site_url(), want);
  }
  ::unsetenv("DRAV_SITE_URL");
}

}  // namespace
