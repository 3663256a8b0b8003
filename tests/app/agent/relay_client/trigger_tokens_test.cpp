// Reading the relay's trigger-token answers, the failure texts and the request paths, and the
// three calls against the fake relay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/relay_client/account/trigger_tokens.h"
#include "drav/core/json/value.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {

using Tokens = std::vector<TriggerTokenMeta>;

// The list is read as a whole or not at all: a single bad element empties the result, even when
// the one before it was good.
TEST(TriggerTokens, AListReadsOnlyWhenEveryElementHasItsThreeKeys) {
  struct Case {
    const char* body;
    Tokens want;
  };
  const Tokens two{{"t1", "CI", 1700000000}, {"t2", "cron", 5}};
  // Beyond missing keys, the rejected elements include a negative or fractional created_at, a
  // numeric id and an id key given twice. A "tokens" value that is null, an object or absent gives
  // the same empty list as [], so callers cannot tell these apart.
  const Case cases[] = {
      {R"({"tokens":[{"id":"t1","name":"CI","created_at":1700000000},{"id":"t2","name":"cron","created_at":5}]})", two},
      // The array form in the order id, name, created_at; other keys are ignored.
      {R"({"tokens":[["t1","CI",1700000000],{"name":"cron","created_at":5,"id":"t2","x":1}],"more":true})", two},
      {R"({"tokens":[]})", {}},
      {R"({"tokens":null})", {}},
      {R"({"tokens":{}})", {}},
      {R"({})", {}},
      {R"({"tokens":[{"id":"t1","name":"CI"}]})", {}},
      {R"({"tokens":[{"id":"t1","name":"CI","created_at":1},{"id":"t2","name":"x","created_at":-1}]})", {}},
      {R"({"tokens":[{"id":"t1","id":"t9","name":"CI","created_at":1}]})", {}},
      {R"({"tokens":[{"id":1,"name":"CI","created_at":1}]})", {}},
      {R"({"tokens":[{"id":"t1","name":"CI","created_at":2.5}]})", {}},
      {"<html>", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_trigger_token_list(c.body), c.want) << c.body;
}

TEST(TriggerTokens, ACreationNeedsATokenValue) {
  auto ok = read_created_trigger_token(R"({"token":"drav_trg_s3cret","id":"t7","name":"CI","created_at":12})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->token, "drav_trg_s3cret");
  EXPECT_EQ(ok->id, "t7");
  EXPECT_EQ(ok->name, "CI");
  EXPECT_EQ(ok->created_at, 12u);
  // Only the token is required. A numeric id and a missing name become empty strings, and a
  // created_at of -4 becomes 0 instead of failing the read.
  auto lenient = read_created_trigger_token(R"({"token":"v","id":3,"created_at":-4})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->id, "");
  EXPECT_EQ(lenient->name, "");
  EXPECT_EQ(lenient->created_at, 0u);
  // An empty or non-string token counts as missing, and unreadable text gives the same message.
  for (const char* body : {R"({"token":""})", R"({"token":5})", R"({"id":"t"})", "null", "not json"})
    EXPECT_EQ(read_created_trigger_token(body).error().message, "relay returned no token") << body;
}

TEST(TriggerTokens, RefusalTextsPreferMessageThenError) {
  EXPECT_EQ(relay_error_text(429, R"({"error":"slow down"})"), "429: slow down");
  EXPECT_EQ(relay_error_text(429, R"({"error":"e","message":"m"})"), "429: m");
  // A message that is not a string is passed over, so the error text is used instead.
  EXPECT_EQ(relay_error_text(403, R"({"message":7,"error":"denied"})"), "403: denied");
  EXPECT_EQ(relay_error_text(200, R"({})"), "200: request failed");
  EXPECT_EQ(relay_error_text(500, "<html>"), "500: request failed");
}

TEST(TriggerTokens, TheIdIsOneEncodedSegmentAndTheExampleCarriesTheBase) {
  EXPECT_EQ(trigger_token_path("a/b?c"), "/v1/triggers/tokens/a%2Fb%3Fc");
  EXPECT_EQ(trigger_token_path("A-z_0.9~"), "/v1/triggers/tokens/A-z_0.9~");
  // The slash is escaped, so an id such as "../x y" stays a single segment and cannot lead to
  // another path. Dots remain as they are.
  EXPECT_EQ(trigger_token_path("../x y"), "/v1/triggers/tokens/..%2Fx%20y");
  const std::string ex = trigger_example_request("http://127.0.0.1:7");
  // Only the first line is compared here. The checks after it cover the header lines and the
  // ending, so the wording in between may change.
  EXPECT_EQ(ex.substr(0, ex.find('\n')), R"(curl -X POST "http://127.0.0.1:7/v1/triggers/run" \)");
  EXPECT_NE(ex.find("\n-H \"Authorization: Bearer "), std::string::npos);
  EXPECT_NE(ex.find("<your-token>\" \\\n-H \"Content-Type: application/json\" \\\n"), std::string::npos);
  EXPECT_TRUE(ex.ends_with(R"(-d '{"prompt":"Review the latest PR and open comments"}')"));
}

class TriggerTokenCalls : public drav::test::TempHomeTest {
 protected:
  // Must run before requests(), which reads relay_ without a null check. The argument is the
  // inside of a JSON array, pasted in as text. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void start(const std::string& http) {
    drav::test::FakeRelayOptions o;
    o.scenario_json = R"({"http":[)" + http + "]}";
    relay_ = std::make_unique<drav::test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    // The calls take their bearer token from this saved session, which is why "tok-trig" appears
    // in the logged requests.
    ASSERT_TRUE(settings::save_session("tok-trig", "ada@example.com"));
  }
  // The request lines the fake logged: method, raw path and bearer header.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      // Lines that do not parse and events other than requests are skipped.
      if (!j || (*j)["event"] != "request") continue;
      std::string auth;
      for (const auto& h : (*j)["headers"])
        if (h[0].get<std::string>() == "authorization" || h[0].get<std::string>() == "Authorization")
          auth = h[1].get<std::string>();
      out.push_back((*j)["method"].get<std::string>() + " " + (*j)["path"].get<std::string>() + " " + auth);
    }
    return out;
  }
  std::unique_ptr<drav::test::FakeRelay> relay_;
};

TEST_F(TriggerTokenCalls, OnlyTheExactSuccessStatusCounts) {
  // The answers come in turn. Creation first gets 200, which is refused even with a token in the
  // body, then 201. Deletion first gets 204, which is refused, then 200. The prefix entry matches
  // whatever id follows the path.
  start(R"({"method":"GET","path":"/v1/triggers/tokens","status":200,"body":"{\"tokens\":[[\"t1\",\"CI\",3]]}"},
    {"method":"POST","path":"/v1/triggers/tokens","answers":[{"status":200,"body":"{\"token\":\"v\"}"},
      {"status":201,"body":"{\"token\":\"drav_trg_x\",\"id\":\"t2\",\"name\":\"n\",\"created_at\":4}"}]},
    {"method":"DELETE","path_prefix":"/v1/triggers/tokens/","answers":[{"status":204,"body":""},
      {"status":200,"body":"{}"}]})");
  EXPECT_EQ(list_trigger_tokens().value(), (Tokens{{"t1", "CI", 3}}));
  EXPECT_EQ(create_trigger_token("n").error().message, "200: request failed");
  EXPECT_EQ(create_trigger_token("n").value().token, "drav_trg_x");
  EXPECT_EQ(delete_trigger_token("a/b?c").error().message, "204: request failed");
  EXPECT_TRUE(delete_trigger_token("a/b?c"));
  const auto r = requests();
  // One list, two creations and two deletions, so the first deletion is at index 3.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], "GET /v1/triggers/tokens Bearer tok-trig");
  EXPECT_EQ(r[1], "POST /v1/triggers/tokens Bearer tok-trig");
  EXPECT_EQ(r[3], "DELETE /v1/triggers/tokens/a%2Fb%3Fc Bearer tok-trig");
  bool body_ok = false;
  for (const auto& line : relay_->log_lines()) {
    auto j = json::parse_value(line);
    // Each POST body overwrites the flag, so the last creation decides. Comparing parsed values
    // leaves spacing out of the check.
    if (j && (*j)["event"] == "body" && (*j)["method"] == "POST")
      body_ok = json::parse_value((*j)["body"].get<std::string>()).value() == json::Value{{"name", "n"}};
  }
  EXPECT_TRUE(body_ok);
}

TEST_F(TriggerTokenCalls, AClosedPortGivesTheClientsOwnText) {
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  ASSERT_TRUE(settings::save_session("tok-trig", "ada@example.com"));
  const auto listed = list_trigger_tokens();
  ASSERT_FALSE(listed);
  EXPECT_FALSE(listed.error().message.empty());
  // No status was received, so the text must not have the "status: request failed" form used for
  // relay answers.
  EXPECT_EQ(listed.error().message.find("request failed"), std::string::npos);
}

}  // namespace
}  // namespace drav::relay
