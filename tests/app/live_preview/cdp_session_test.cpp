// The DevTools client against a scripted endpoint in Python that shares no code with it.
#include <gtest/gtest.h>

#include <chrono>

#include "drav/core/json/value.h"
#include "live_preview/cdp.h"
#include "support/fake_cdp.h"

namespace drav::live_preview {
namespace {

using namespace std::chrono_literals;

CdpSession connect_to(const test::FakeCdp& fake, CdpTimeouts t = {}) {
  auto s = cdp_connect(fake.ws_url(), t);
  if (!s) ADD_FAILURE() << s.error().message;
  return std::move(*s);
}

// The next message, waiting through read timeouts; an error or a long silence fails the test.
json::Value next_value(CdpSession& s) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < until) {
    auto m = cdp_next_message(s);
    if (!m) {
      ADD_FAILURE() << m.error().message;
      return {};
    }
    // An empty optional means that a read timed out, not that the connection ended, so the loop
    // tries again.
    if (*m) return std::move(**m);
  }
  ADD_FAILURE() << "no message";
  return {};
}

TEST(CdpSession, ErrorReplyWithoutMessageIsRefused) {
  // Each "answer" step replies to the named method. The first error has a code but no message, so
  // the client has to fall back to "refused" after the method's name; the second shows the
  // endpoint's own text.
  test::FakeCdp fake(R"({"steps": [{"answer": "Page.enable", "error": {"code": -32000}},
                                   {"answer": "Page.reload", "error": {"code": 1, "message": "no such page"}}]})");
  ASSERT_TRUE(fake.started());
  auto s = connect_to(fake);
  // The session id is written as the last key. The second call passes none, and the key is then
  // left out rather than sent as null.
  auto r = cdp_reply_result(s, "Page.enable", json::Value::object(), std::string("S1"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Page.enable: refused");
  auto r2 = cdp_reply_result(s, "Page.reload", json::Value::object());
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().message, "Page.reload: no such page");
  fake.stop();
  const auto log = fake.log_lines();
  // Ids start at 1 on a new connection and go up by one for each command, also after a refused
  // one.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "CONNECT /devtools/browser/fake");
  EXPECT_EQ(log[1], R"({"id":1,"method":"Page.enable","params":{},"sessionId":"S1"})");
  EXPECT_EQ(log[2], R"({"id":2,"method":"Page.reload","params":{}})");
}

TEST(CdpSession, EventsDuringAWaitComeOutFirstInOrder) {
  // E1 and E2 are sent ahead of the reply, E3 after it.
  test::FakeCdp fake(R"({"steps": [
      {"answer": "Target.createTarget", "result": {"targetId": "T9"},
       "before": [{"method": "E1", "params": {}}, {"method": "E2", "params": {"n": 2}}]},
      {"send": {"method": "E3", "params": {}}}]})");
  ASSERT_TRUE(fake.started());
  auto s = connect_to(fake);
  json::Value p = json::Value::object();
  p["url"] = "about:blank";
  auto r = cdp_reply_result(s, "Target.createTarget", p);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["targetId"], "T9");
  // The wait put aside the two events it met and stopped reading at its own reply, which isn't
  // queued itself. E3 is therefore not counted yet.
  EXPECT_EQ(s.pending_count(), 2u);
  EXPECT_EQ(next_value(s)["method"], "E1");
  EXPECT_EQ(next_value(s)["method"], "E2");
  // The queue is empty by now, so this one comes from the connection.
  EXPECT_EQ(next_value(s)["method"], "E3");
}

TEST(CdpSession, RepliesWithAFractionOrNegativeIdAreQueued) {
  for (const char* form : {"float", "negative"}) {
    test::FakeCdp fake(std::string(R"({"steps": [{"answer": "Third", "id": ")") + form + R"(", "result": {"ok": 1}}]})");
    ASSERT_TRUE(fake.started());
    auto s = connect_to(fake);
    // cdp_call sends without waiting for a reply. The two calls use up ids 1 and 2, so the command
    // that is waited for gets 3.
    ASSERT_TRUE(cdp_call(s, "First", json::Value::object()));
    ASSERT_TRUE(cdp_call(s, "Second", json::Value::object()));
    auto r = cdp_reply_result(s, "Third", json::Value::object());
    ASSERT_TRUE(r) << r.error().message;
    // The result with "ok" must win over the stray one: an id that is a fraction or negative may
    // not be rounded or converted into a match for 3.
    EXPECT_EQ((*r)["ok"], 1) << form;
    EXPECT_EQ(s.last_id(), 3u);
    // The stray reply isn't lost; it is kept and handed out like an event.
    auto stray = next_value(s);
    EXPECT_EQ(stray["result"]["wrong"], true) << form;
  }
}

TEST(CdpSession, TextThatIsNotJsonIsSkipped) {
  // Broken JSON and an empty text both have to pass unnoticed: next_value fails the test on an
  // error, so a client that reported them would never get to "After".
  test::FakeCdp fake(R"({"steps": [{"send_text": "not json {"}, {"send_text": ""},
                                   {"send": {"method": "After", "params": {}}}]})");
  ASSERT_TRUE(fake.started());
  auto s = connect_to(fake);
  EXPECT_EQ(next_value(s)["method"], "After");
}

TEST(CdpSession, SilenceEndsTheWaitWithNoAnswer) {
  test::FakeCdp fake(R"({"steps": [{"answer": "Page.navigate", "silent": true}]})");
  ASSERT_TRUE(fake.started());
  CdpTimeouts t;
  // Cuts the wait for a reply to 400 ms; the other limits keep their defaults.
  t.reply = 400ms;
  auto s = connect_to(fake, t);
  json::Value p = json::Value::object();
  p["url"] = "http://127.0.0.1:1/";
  auto r = cdp_reply_result(s, "Page.navigate", p, std::string("S1"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Page.navigate got no answer");
}

TEST(CdpSession, ConnectionEnds) {
  {
    test::FakeCdp fake(R"({"steps": [{"close": true}]})");
    ASSERT_TRUE(fake.started());
    auto s = connect_to(fake);
    auto r = cdp_reply_result(s, "Page.enable", json::Value::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "the browser closed the connection");
    // The first error reports the close itself. Using the same session afterwards fails while
    // sending, with a different message that carries the cause after its prefix.
    auto again = cdp_call(s, "Page.enable", json::Value::object());
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().message.starts_with("lost the browser: ")) << again.error().message;
  }
  {
    // 314572800 bytes are 300 MiB, a message too large for the client, which must give up the
    // connection instead of delivering it.
    test::FakeCdp fake(R"({"steps": [{"huge": 314572800}]})");
    ASSERT_TRUE(fake.started());
    auto s = connect_to(fake);
    const auto until = std::chrono::steady_clock::now() + 30s;
    // Starts as a success without a message so that the loop is entered; it then reads on through
    // timeouts until an error comes or the time is up.
    CdpResult<std::optional<json::Value>> m = std::optional<json::Value>{};
    while (m && std::chrono::steady_clock::now() < until) m = cdp_next_message(s);
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.error().message.starts_with("lost the browser: ")) << m.error().message;
    // A reason has to follow the prefix, not just the bare words.
    EXPECT_GT(m.error().message.size(), std::string("lost the browser: ").size());
  }
}

TEST(CdpSession, PingsAreAnswered) {
  test::FakeCdp fake(R"({"steps": [{"ping": true}, {"send": {"method": "After", "params": {}}}]})");
  ASSERT_TRUE(fake.started());
  auto s = connect_to(fake);
  // Reading is enough to answer the ping, and the ping itself never comes out as a message.
  EXPECT_EQ(next_value(s)["method"], "After");
  fake.stop();
  const auto log = fake.log_lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "PONG");
}

TEST(CdpSession, AddressRules) {
  test::FakeCdp fake(R"({"auto": true})");
  ASSERT_TRUE(fake.started());
  const std::string port = std::to_string(fake.port());
  // Several of these carry the endpoint's real port, so one wrongly accepted would leave a line in
  // its log; the comparison at the end rules that out. "ws:/" lacks a slash, and wss isn't
  // supported.
  for (const std::string& bad : std::vector<std::string>{"http://x", "http://127.0.0.1:" + port + "/", "ws:/127.0.0.1:" + port + "/",
                                "wss://127.0.0.1:" + port + "/", ""}) {
    auto s = cdp_connect(bad);
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error().message, "the browser gave a bad DevTools address") << bad;
  }
  {
    auto s = cdp_connect("ws://127.0.0.1:" + port);
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_TRUE(cdp_reply_result(*s, "Browser.getVersion", json::Value::object()));
  }
  // A well-formed address where nothing is expected to listen, so the error must be the one for an
  // unreachable browser and not the one for a bad address.
  auto refused = cdp_connect("ws://127.0.0.1:1/devtools/browser/x");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("couldn't reach the browser: ")) << refused.error().message;
  fake.stop();
  // Only the one good address reached the endpoint, for the root path.
  EXPECT_EQ(fake.log_lines(), (std::vector<std::string>{
                                 "CONNECT /", R"({"id":1,"method":"Browser.getVersion","params":{}})"}));
}

}  // namespace
}  // namespace drav::live_preview
