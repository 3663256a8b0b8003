// The sign-in workers against the fake relay on loopback: the browser sign-in with its device
// code, e-mail and password, the provider list, and the answers' readers.
#include "app/account/auth_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>

#include "drav/core/clock.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_opener.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// The bodies the relay received for a path, in order.
std::vector<std::string> bodies_for(const test::FakeRelay& relay, std::string_view path) {
  // The relay's log is read as one JSON value per line. A line that doesn't parse, isn't an
  // object, belongs to another event or names another path is passed over, so an empty result
  // means no body was logged for that path.
  std::vector<std::string> out;
  for (const auto& line : relay.log_lines()) {
    auto v = json::parse_value(line);
    if (!v || !v->is_object() || v->value("event", "") != "body" || v->value("path", "") != path) continue;
    out.push_back(v->value("body", ""));
  }
  return out;
}

// `entries` is JSON text for one or more routes, already joined by commas but without outer
// brackets. The comma after the health route is added only when there are entries, since a
// trailing one would make the scenario invalid JSON.
std::string relay_scenario(const std::string& entries) {
  return R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"})" +
         (entries.empty() ? "" : "," + entries) + "]}";
}

// The answer's body travels as a string inside the scenario's JSON, so it goes through the writer,
// which escapes its quotes. Pasting it in by hand would break the scenario.
std::string start_entry(int status, const std::string& body) {
  return json::write_value_text(
      json::Value{{"method", "POST"}, {"path", "/v1/device/start"}, {"status", status}, {"body", body}});
}

// Has no activate_url, and its 300 seconds lie inside the 30 to 600 range, so tests that use it
// meet neither the browser opener nor the expiry clamp.
const std::string kCode = R"({"user_code":"ABCD1234","device_token":"dt-1","expires_in":300})";

// Poll answers given in turn (the last repeats).
std::string poll_entry(const std::vector<std::pair<int, std::string>>& answers) {
  json::Value list = json::Value::array();
  for (const auto& [status, body] : answers) list.push_back(json::Value{{"status", status}, {"body", body}});
  return json::write_value_text(json::Value{{"method", "POST"}, {"path", "/v1/device/poll"}, {"answers", list}});
}

// A clock that only the pauses move, and pauses that take no real time.
struct FastTiming {
  core::ManualClock clock;
  // Atomic because the job, and with it the sleep that counts here, may run on a worker thread
  // while the test runs on another.
  std::atomic<int> pauses{0};
  // Optional hook, called on the job's thread inside the pause, after the clock has moved and the
  // pause is counted. It lets a test act between two polls.
  std::function<void()> on_pause;
  // The result points at `clock` and its sleep captures `this`, so this object must stay in place
  // and outlive any job that was given the timing. A job on another thread has to be joined first.
  SignInTiming timing() {
    SignInTiming t;
    t.probe.clock = &clock;
    t.probe.sleep = [this](std::chrono::milliseconds d) {
      clock.advance(d);
      ++pauses;
      if (on_pause) on_pause();
    };
    return t;
  }
};

// Fixture for jobs that talk to a relay over real HTTP. A test calls serve() first, since that
// points the client at the fake, then runs a job and compares three things: the events sent, the
// bodies the relay logged and the files left in the data directory.
class SignInRelay : public test::FakeOpenerTest {
 protected:
  void SetUp() override {
    FakeOpenerTest::SetUp();
    home_.emplace();
    relay::testing::reset_relay_http();
    settings::testing::reset_account_cells();
    fake("xdg-open", 0);
  }
  // Runs after a failed ASSERT too, so state shared across the process doesn't reach the next
  // test. The relay goes before the home, whose environment holds its address, and the base class
  // comes last, mirroring SetUp.
  void TearDown() override {
    relay::testing::reset_relay_http();
    settings::testing::reset_account_cells();
    relay_.reset();
    home_.reset();
    FakeOpenerTest::TearDown();
  }
  // May be called again within a test: emplace destroys the earlier relay and starts a new one,
  // whose log holds only its own requests. The port is known only once the relay runs, so the
  // address is set after that, and the client is reset after the address changes.
  test::FakeRelay& serve(const std::string& entries, const std::string& host = "127.0.0.1") {
    test::FakeRelayOptions o;
    o.scenario_json = relay_scenario(entries);
    o.host = host;
    relay_.emplace(o);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so doesn't compile in
    // a function that returns a reference.
    EXPECT_TRUE(relay_->started());
    home_->set_env("DRAV_RELAY_URL", "http://" + host + ":" + std::to_string(relay_->port()));
    relay::testing::reset_relay_http();
    return *relay_;
  }
  // Runs the browser job to its end on this thread and answers what it sent.
  std::vector<BrowserSignInEvent> run_device_job(const SignInTiming& timing, SignInCancel cancel = nullptr) {
    if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
    // Nothing reads `rx` until the job has returned, so a channel whose sends waited for a reader
    // would hang here.
    auto [tx, rx] = core::make_channel<BrowserSignInEvent>(std::nullopt);
    device_sign_in_job(std::move(tx), cancel, timing);
    std::vector<BrowserSignInEvent> out;
    while (auto e = rx.try_recv()) out.push_back(std::move(*e));
    return out;
  }
  fs::path token_file() const { return settings::user_data_root() / "auth_token"; }
  std::optional<test::TempHome> home_;
  std::optional<test::FakeRelay> relay_;
};

// A 429 is no failure: the job keeps polling through three of them. The spaces around " tok-7 "
// are gone from the saved file.
TEST_F(SignInRelay, ThrottledPollsThenApprovalSavesTheSession) {
  auto& relay = serve(start_entry(200, kCode) + "," +
                      poll_entry({{429, ""}, {429, ""}, {429, ""},
                                  {200, R"({"status":"approved","token":" tok-7 ","email":"ada@x.test"})"}}));
  FastTiming fast;
  const auto events = run_device_job(fast.timing());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, BrowserSignInKind::CodeIssued);
  EXPECT_EQ(events[0].code, (DeviceCode{"ABCD1234", "dt-1", "", 300}));
  EXPECT_EQ(events[1].kind, BrowserSignInKind::SignedIn);
  EXPECT_EQ(events[1].text, "ada@x.test");
  EXPECT_EQ(test::slurp(token_file()), "tok-7");
  EXPECT_EQ(test::slurp(settings::user_data_root() / "auth_email"), "ada@x.test");
  struct stat st {};
  ASSERT_EQ(::stat(token_file().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Four polls and four pauses: a pause comes before each poll, the first included, and none
  // follows the approval.
  EXPECT_EQ(fast.pauses.load(), 4);
  EXPECT_EQ(bodies_for(relay, "/v1/device/start"), std::vector<std::string>{"{}"});
  EXPECT_EQ(bodies_for(relay, "/v1/device/poll"), std::vector<std::string>(4, R"({"device_token":"dt-1"})"));
  bool typed = false;
  for (const auto& line : relay.log_lines()) typed |= line.find("application/json") != std::string::npos;
  EXPECT_TRUE(typed);
}

// The status is compared with its case. "Approved" carries a token as well, yet it counts as still
// waiting, and the file ends up with "t-9" from the third answer, not "t" from the first.
TEST_F(SignInRelay, OnlyTheExactApprovedEndsTheWaitAndAMissingEmailIsEmpty) {
  auto& relay = serve(start_entry(200, kCode) + "," +
                      poll_entry({{200, R"({"status":"Approved","token":"t"})"},
                                  {200, R"({"status":"pending"})"},
                                  {200, R"({"status":"approved","token":"t-9"})"}}));
  FastTiming fast;
  const auto events = run_device_job(fast.timing());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, BrowserSignInKind::SignedIn);
  EXPECT_EQ(events[1].text, "");
  EXPECT_EQ(bodies_for(relay, "/v1/device/poll").size(), 3u);
  EXPECT_EQ(test::slurp(token_file()), "t-9");
}

TEST_F(SignInRelay, FailuresOfTheBrowserSignIn) {
  struct Case {
    const char* name;
    int start_status;
    std::string start_body;
    std::optional<std::pair<int, std::string>> poll;  // the one poll the case's code leads to
    std::string want;
  };
  // A `message` in a refusal's JSON body is shown as it stands. Without one, a refused start names
  // the HTTP status and a refused poll gives the expiry sentence. A 200 that lacks a usable code
  // or token counts as an unexpected response.
  const Case cases[] = {
      {"start refused", 503, "busy", std::nullopt, "Browser sign-in unavailable (503 Service Unavailable)."},
      {"start refused with text", 403, R"({"message":"Not here."})", std::nullopt, "Not here."},
      {"no code", 200, R"({"device_token":"dt"})", std::nullopt, "Unexpected response from the relay."},
      {"empty token", 200, R"({"user_code":"","device_token":"dt"})", std::nullopt, "Unexpected response from the relay."},
      {"code of wrong type", 200, R"({"user_code":5,"device_token":"dt"})", std::nullopt,
       "Unexpected response from the relay."},
      {"poll refused", 200, kCode, std::pair{400, "nope"}, "The sign-in request expired \u2014 try again."},
      {"poll refused with text", 200, kCode, std::pair{410, R"({"message":"Gone."})"}, "Gone."},
      {"approved without token", 200, kCode, std::pair{200, R"({"status":"approved","token":""})"},
       "Unexpected response from the relay."},
  };
  // One relay answers the cases in turn: each start request takes the next case's answer and
  // each poll the next poll answer, so a job that asks once too often throws the later cases off.
  json::Value starts = json::Value::array();
  // Only cases that get a code add a poll answer, so the two lists differ in length: eight starts,
  // three polls. Both keep the order of `cases`, which the run below must follow.
  std::vector<std::pair<int, std::string>> polls;
  for (const Case& c : cases) {
    starts.push_back(json::Value{{"status", c.start_status}, {"body", c.start_body}});
    if (c.poll) polls.push_back(*c.poll);
  }
  auto& relay = serve(json::write_value_text(json::Value{{"method", "POST"}, {"path", "/v1/device/start"}, {"answers", starts}}) +
                      "," + poll_entry(polls));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    relay::testing::reset_relay_http();
    FastTiming fast;
    const auto events = run_device_job(fast.timing());
    // A refused start gives the failure alone, while a refused poll gives it after CodeIssued, so
    // the last event is the one to check. ASSERT is needed because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, BrowserSignInKind::Failed);
    EXPECT_EQ(events.back().text, c.want);
    EXPECT_FALSE(fs::exists(token_file()));
  }
  // The last answer of a list repeats, so an extra request in the final case would shift nothing.
  // The totals catch it.
  EXPECT_EQ(bodies_for(relay, "/v1/device/start").size(), std::size(cases));
  EXPECT_EQ(bodies_for(relay, "/v1/device/poll").size(), polls.size());
}

TEST_F(SignInRelay, ExpiryIsClampedAndEndsTheWait) {
  // expires_in as written: a negative, fractional or exponent number means 600.
  struct Case {
    const char* body;
    std::uint64_t clamped;
  } cases[] = {{R"({"expires_in":0})", 30},   {R"({"expires_in":5})", 30},     {R"({"expires_in":30})", 30},
               {R"({"expires_in":31})", 31},  {R"({"expires_in":601})", 600},  {R"({"expires_in":-1})", 600},
               {R"({"expires_in":12.5})", 600}, {R"({"expires_in":1e2})", 600}, {R"({"expires_in":"60"})", 600},
               {R"({"expires_in":18446744073709551616})", 600}, {"{}", 600}, {"not json", 600}};
  // A field the reader leaves unset becomes 600 through value_or, then passes the clamp: 0 and 5
  // rise to 30, 601 drops to 600. 1e2 and "60" would be in range as numbers, yet they give 600
  // because of how they are written.
  for (const auto& c : cases)
    EXPECT_EQ(clamp_code_expiry(read_device_start_answer(c.body).expires_in.value_or(600)), c.clamped) << c.body;
  // 5 seconds gives 30: polls at 2, 4, ... 30 seconds, then the deadline.
  auto& relay = serve(start_entry(200, R"({"user_code":"ABCD1234","device_token":"dt-1","expires_in":5})") + "," +
                      poll_entry({{200, R"({"status":"pending"})"}}));
  FastTiming fast;
  // The single pending answer repeats without end, so only the clock, moved on by the pauses, can
  // stop this job.
  const auto events = run_device_job(fast.timing());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code.expires_in, 5u);  // as received; the dialog clamps it too
  EXPECT_EQ(events[1].text, "The sign-in request expired \u2014 try again.");
  EXPECT_EQ(bodies_for(relay, "/v1/device/poll").size(), 15u);
}

// The flag is set inside the first pause, so the job must look at it again after sleeping and
// before polling. A cancelled job sends no closing event, which leaves just the code issued
// earlier.
TEST_F(SignInRelay, CancelDuringThePauseSendsNothingMore) {
  auto& relay = serve(start_entry(200, kCode) + "," + poll_entry({{200, R"({"status":"approved","token":"t"})"}}));
  FastTiming fast;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  fast.on_pause = [cancel] { cancel->store(true); };
  const auto events = run_device_job(fast.timing(), cancel);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, BrowserSignInKind::CodeIssued);
  EXPECT_TRUE(bodies_for(relay, "/v1/device/poll").empty());
  EXPECT_FALSE(fs::exists(token_file()));
}

// A dialog closed while the approving poll is on its way does not switch the account.
TEST_F(SignInRelay, CancelDuringAnApprovingPollSavesNothing) {
  // The delay holds the approval back for 1.5 seconds after the request, which leaves time to see
  // the poll in the log and set the flag before the answer arrives.
  const std::string slow = json::write_value_text(json::Value{
      {"method", "POST"},
      {"path", "/v1/device/poll"},
      {"status", 200},
      {"delay_ms", 1500},
      {"body", R"({"status":"approved","token":"t-late","email":"ada@x.test"})"}});
  auto& relay = serve(start_entry(200, kCode) + "," + slow);
  FastTiming fast;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto [tx, rx] = core::make_channel<BrowserSignInEvent>(std::nullopt);
  // The worker's timing still refers to `fast`, so the join below must come before `fast` goes out
  // of scope. The lambda is mutable because a captured `tx` would otherwise be const and couldn't
  // be moved on.
  std::thread worker([tx = std::move(tx), cancel, t = fast.timing()]() mutable {
    device_sign_in_job(std::move(tx), cancel, t);
  });
  // Uses the real clock, as the request really crosses the loopback and the manual clock moves
  // only with pauses. The limit keeps a poll that never comes from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (bodies_for(relay, "/v1/device/poll").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  cancel->store(true);
  worker.join();
  std::vector<BrowserSignInEvent> events;
  while (auto e = rx.try_recv()) events.push_back(std::move(*e));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, BrowserSignInKind::CodeIssued);
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_FALSE(settings::relay_token());
}

TEST_F(SignInRelay, OnlyWebAddressesGoToTheOpener) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {{"https://drav.test/activate?c=1", true},
               {"HTTPS://drav.test/a", true},
               {"http://127.0.0.1:9/a", true},
               {"http://localhost/a", true},
               {"http://[::1]:8/a", true},
               {"http://drav.test/a", false},
               {"http://localhost@evil.test/a", false},
               {"http://127.0.0.1.evil.test/a", false},
               {"file:///etc/passwd", false},
               {"javascript:x", false},
               {"drav://activate", false},
               {"https://", false},
               {"https://drav.test/a b", false},
               {"-https://drav.test", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(activate_url_may_open(c.url), c.opens) << c.url;
  for (const char* url : {"file:///etc/passwd", "javascript:x", "https://drav.test/activate"}) {
    SCOPED_TRACE(url);
    // Clears the record of an earlier round, so a missing record below means that this round
    // opened nothing.
    std::filesystem::remove(dir_ / "xdg-open.args");
    const std::string code = json::write_value_text(
        json::Value{{"user_code", "ABCD1234"}, {"device_token", "dt-1"}, {"activate_url", url}});
    auto& relay = serve(start_entry(200, code) + "," + poll_entry({{200, R"({"status":"approved","token":"t"})"}}));
    FastTiming fast;
    const auto events = run_device_job(fast.timing());
    // The code still comes and the wait goes on to the approval.
    ASSERT_EQ(events.size(), 2u);
    // The address is passed on in the event unchanged, even when it was refused for opening, so a
    // receiver can't take its presence as leave to open it.
    EXPECT_EQ(events[0].code.activate_url, url);
    EXPECT_EQ(events[1].kind, BrowserSignInKind::SignedIn);
    EXPECT_EQ(bodies_for(relay, "/v1/device/poll").size(), 1u);
    if (std::string_view(url).starts_with("https"))
      EXPECT_EQ(args("xdg-open"), std::string(url) + "\n");
    else
      EXPECT_EQ(args("xdg-open"), std::nullopt);
    // Each round ends signed in, so the saved session is dropped before the next one.
    settings::forget_saved_session();
  }
}

TEST_F(SignInRelay, UnreachableRelayFailsEveryJobAndNoPasswordLeavesForPlainHttpElsewhere) {
  // 127.0.0.2 is not this machine's name for itself: the relay client refuses plain http to it.
  auto& relay = serve(R"({"method":"POST","path":"/v1/auth/signin","status":200,"body":"{\"token\":\"t\"}"})",
                      "127.0.0.2");
  FastTiming fast;
  // The relay is running and would answer 200 with a token, so the failure comes from the client's
  // own refusal and reads the same as a lost connection.
  const PasswordAuthResult r = password_auth_request("/v1/auth/signin", "ada@x.test",
                                                     platform::SecretString("hunter2"), false, fast.timing());
  EXPECT_EQ(r, (PasswordAuthResult{PasswordAuthKind::Failed,
                                   "Couldn't reach the Drav relay. Check your connection and try again."}));
  const auto events = run_device_job(fast.timing());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "Couldn't reach the Drav relay. Check your connection and try again.");
  // Searches whole log lines, not just bodies, so the password would be found wherever the relay
  // had logged it.
  for (const auto& line : relay.log_lines()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  EXPECT_TRUE(bodies_for(relay, "/v1/auth/signin").empty());
  EXPECT_FALSE(fs::exists(token_file()));
}

TEST_F(SignInRelay, SignUpSendsTheOptInAndSignInNever) {
  auto& relay = serve(
      R"({"method":"POST","path":"/v1/auth/signup","status":400,"body":"{\"error\":\"captcha_required\"}"},)"
      R"({"method":"POST","path":"/v1/auth/signin","status":200,"body":"{\"token\":\"\"}"})");
  // The caller passes the opt-in as true both times; only `create` changes. It picks the path and
  // also decides whether the opt-in is sent as given or as false.
  for (bool create : {true, false}) {
    auto [tx, rx] = core::make_channel<PasswordAuthResult>(std::nullopt);
    password_auth_job(std::move(tx), "ada@x.test", platform::SecretString("p w"), create, true);
    auto got = rx.try_recv();
    ASSERT_TRUE(got);
    if (create)
      EXPECT_EQ(*got, (PasswordAuthResult{PasswordAuthKind::ContinueInBrowser,
                                         "Create your account in your browser, then sign in here."}));
    else
      EXPECT_EQ(*got, (PasswordAuthResult{PasswordAuthKind::Failed, "Unexpected response from the relay."}));
  }
  // Bodies are compared as text, so the order of the members and the spacing count too. The space
  // inside the password must arrive untouched.
  EXPECT_EQ(bodies_for(relay, "/v1/auth/signup"),
            std::vector<std::string>{R"({"email":"ada@x.test","marketing_opt_in":true,"password":"p w"})"});
  EXPECT_EQ(bodies_for(relay, "/v1/auth/signin"),
            std::vector<std::string>{R"({"email":"ada@x.test","marketing_opt_in":false,"password":"p w"})"});
  EXPECT_FALSE(fs::exists(token_file()));
}

TEST_F(SignInRelay, ProvidersInTheirOrderAndSilentOnFailure) {
  serve(R"({"method":"GET","path":"/v1/auth/providers","status":200,)"
        R"("body":"{\"providers\":[\"google\",\"apple\",7,\"acme\",\"GOOGLE\"]}"})");
  auto [tx, rx] = core::make_channel<std::vector<std::string>>(std::nullopt);
  fetch_auth_providers_job(std::move(tx));
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  // The number 7 is dropped because it isn't a string. Names aren't folded or merged, so "google"
  // and "GOOGLE" both stay, and the unknown "acme" is kept.
  EXPECT_EQ(*got, (std::vector<std::string>{"google", "apple", "acme", "GOOGLE"}));
  serve(R"({"method":"GET","path":"/v1/auth/providers","status":500,"body":"{\"providers\":[\"google\"]}"})");
  auto [tx2, rx2] = core::make_channel<std::vector<std::string>>(std::nullopt);
  fetch_auth_providers_job(std::move(tx2));
  auto failed = rx2.try_recv();
  // A failed fetch still sends a result, an empty list, so a receiver gets an answer rather than
  // silence. The 500's body holds a valid list, which shows that the status is checked first.
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->empty());
  // A body cut off in the middle gives no providers at all, not the names read up to the break.
  for (const char* body : {"", "[]", R"({"providers":{}})", R"({"providers":"google"})", "{\"providers\":[\"a\""})
    EXPECT_TRUE(read_providers_answer(body).empty()) << body;
}

// Fields are judged one by one: a status or token of the wrong type is left unset without costing
// the valid email beside it. A null message counts as unset as well.
TEST_F(SignInRelay, ReadersTakeOnlyFieldsOfTheirType) {
  const DevicePollAnswer poll = read_device_poll_answer(R"({"status":1,"token":["t"],"email":"e","message":null})");
  EXPECT_EQ(poll.status, std::nullopt);
  EXPECT_EQ(poll.token, std::nullopt);
  EXPECT_EQ(poll.email, "e");
  EXPECT_EQ(poll.message, std::nullopt);
  // The text "token" inside an array isn't a field, so an answer that isn't an object yields
  // nothing.
  const AuthAnswer auth = read_auth_answer(R"(["token"])");
  EXPECT_EQ(auth.token, std::nullopt);
  const AuthAnswer escaped = read_auth_answer(R"({"token":"a\"b","error":"captcha_required"})");
  EXPECT_EQ(escaped.token, "a\"b");
  EXPECT_EQ(escaped.error, "captcha_required");
}

}  // namespace
}  // namespace drav::app
