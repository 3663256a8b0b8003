/*
 * Runs the relay's HTTP client and its liveness probe against servers on loopback addresses, and
 * checks what was sent as well as what came back, through request counts, recorded waits and a
 * serial number. The relay address comes from DRAV_RELAY_URL, so tests switch relays by setting
 * that variable, sometimes in the middle of a probe. The shared client and the last remembered
 * answer outlive a call, which is why the RelayHttp fixture resets them around each test.
 * ProbeTiming lets a test replace the clock, the sleeping, the health request and the network
 * check, so 32 s of polling pass at once.
 */
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/channel/relay_reach.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/agent/relay_client/relay_http_fake.h"
#include "settings/data_dirs.h"
#include "drav/core/clock.h"
#include "drav/core/sha256.h"
#include "support/temp_home.h"
#include "support/loopback_server.h"

namespace drav::relay {
namespace {

// Puts DRAV_RELAY_URL back as it was, unset included. The variable belongs to the whole process,
// so later tests in this binary would otherwise read the value of the last table row.
class RelayHttpAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("DRAV_RELAY_URL");
    // The text is copied because a later setenv may invalidate the pointer from getenv; nullopt
    // keeps "unset" apart from "set but empty".
    saved_ = v ? std::optional<std::string>(v) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("DRAV_RELAY_URL", saved_->c_str(), 1);
    } else {
      ::unsetenv("DRAV_RELAY_URL");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(RelayHttpAddress, BaseUrlFromEnvironment) {
  struct Case {
    std::optional<std::string> env;
    std::string url;
  };
  const std::string fallback(default_relay_url());
  const Case cases[] = {
      {std::nullopt, fallback},
      {"   ", fallback},
      {"", fallback},
      {"https://relay.example.net///", "https://relay.example.net"},
      {"  http://127.0.0.1:8787/  ", "http://127.0.0.1:8787"},
      {"127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"HTTPS://relay.example.net", "http://HTTPS://relay.example.net"},
      {"https://relay.example.net/base/", "https://relay.example.net/base"},
  };
  for (const auto& c : cases) {
    if (c.env) {
      ::setenv("DRAV_RELAY_URL", c.env->c_str(), 1);
    } else {
      ::unsetenv("DRAV_RELAY_URL");
    }
    // The rows change only the variable between calls, so an address cached from the row before
    // would fail here.
    EXPECT_EQ(relay_base_url(), c.url) << (c.env ? *c.env : "<unset>");
  }
  EXPECT_EQ(fallback.rfind("https://", 0), 0u);
}

TEST(RelayHttpHost, HostRuleOfTheClient) {
  struct Case {
    const char* url;
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"http://localhost:8787", "localhost", true},
      {"http://127.0.0.1", "127.0.0.1", true},
      {"http://[::1]:8787/v1", "::1", true},
      {"https://localhost.example.net", "localhost.example.net", false},
      {"http://127.0.0.1.example.net:80", "127.0.0.1.example.net", false},
      {"http://127.0.0.2:9000", "127.0.0.2", false},
      {"http://example.net/127.0.0.1", "example.net", false},
      {"https://user@localhost", "user@localhost", false},
      {"http://[::1", "::1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relay_host_of(c.url), c.host) << c.url;
    EXPECT_EQ(relay_host_is_loopback(relay_host_of(c.url)), c.loopback) << c.url;
  }
}

TEST(RelayHttpProject, RemoteNormalisation) {
  struct Case {
    const char* remote;
    const char* key;
  };
  // The scp-like and the http(s) forms of a github.com remote fold into one key without a scheme.
  // Other remotes keep their text and lose only the .git ending, which is removed repeatedly:
  // "repo.git.git" gives "repo".
  const Case cases[] = {
      {"git@github.com:owner/repo.git", "github.com/owner/repo"},
      {"https://github.com/owner/repo", "github.com/owner/repo"},
      {"http://github.com/owner/repo.git", "github.com/owner/repo"},
      {"https://github.com/owner/repo.git.git", "github.com/owner/repo"},
      {"ssh://git@gitlab.example.net/team/tool.git", "ssh://git@gitlab.example.net/team/tool"},
      {"/srv/git/local.git", "/srv/git/local"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_project_remote(c.remote), c.key) << c.remote;
}

namespace fs = std::filesystem;

// The folders are made first because ofstream does not create them. The temporary stream closes at
// the end of its statement, so the file is complete when this returns.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Each test gets a fresh home, a fresh shared client and no remembered answer.
class RelayHttp : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_relay_http(); }
  // The client options are shared by the process, so a trust file set by one test would otherwise
  // stay in force for the next, which has a home of its own.
  void TearDown() override {
    testing::set_shared_client_options(std::nullopt);
    testing::reset_relay_http();
  }
  // May be called again at any point, even from a sleep callback, to move the address under a
  // running probe.
  void use_relay(const std::string& base) { home_.set_env("DRAV_RELAY_URL", base); }
  // The token is stored with a line end, which must not reach the header: "tok\n" is sent as
  // "Bearer tok".
  void sign_in(const std::string& token) {
    write_file(settings::user_data_root() / "auth_token", token + "\n");
  }

  drav::test::TempHome home_;
};

TEST_F(RelayHttp, TextAnswersAndWhichAnswersCountAsSeen) {
  fake::FakeRelay relay;
  relay.answer("/v1/me", 200, "{\"email\":\"a@b\"}");
  relay.answer("/gone", 404, "not here");
  relay.answer("/busy", 503, "proxy down");
  relay.answer("/bad", 502, "");
  relay.answer("/teapot", 418, "short and stout");
  // The extra slash has to vanish: with it kept, the path would start with two slashes and the
  // remembered base_url would differ from relay.base().
  use_relay(relay.base() + "/");
  sign_in("tok");

  auto me = relay_request_text("/v1/me");
  ASSERT_TRUE(me.has_value()) << me.error().text;
  EXPECT_EQ(*me, "{\"email\":\"a@b\"}");
  const auto seen = relay.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].headers.at("user-agent"), relay_user_agent());
  // Adjacent string literals are joined by the compiler, so DRAV_VERSION has to be a literal
  // itself.
  EXPECT_EQ(relay_user_agent(), "Drav/" DRAV_VERSION " (linux)");

  struct Case {
    const char* path;
    std::uint16_t status;
    const char* body;
    bool refreshes;
  };
  // An error status hands its status and its body on unchanged, an empty body included. 404 and
  // 418 are the relay speaking for itself and refresh the last answer; 502 and 503 are put down to
  // a gateway and do not.
  const Case cases[] = {
      {"/gone", 404, "not here", true},
      {"/busy", 503, "proxy down", false},
      {"/bad", 502, "", false},
      {"/teapot", 418, "short and stout", true},
  };
  for (const auto& c : cases) {
    // Without the reset, the answer remembered from /v1/me or from the /gone row would make
    // has_value() true for the 503 and 502 rows.
    testing::reset_relay_http();
    auto r = relay_request_text(c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().status, c.status);
    EXPECT_EQ(r.error().text, c.body);
    EXPECT_EQ(relay_last_answer().has_value(), c.refreshes) << c.path;
    if (c.refreshes) {
      EXPECT_EQ(relay_last_answer()->base_url, relay.base());
    }
  }
}

TEST_F(RelayHttp, NoAnswerIsStatusZero) {
  // Nothing listens on this port, so the connection is refused; status 0 is how a caller tells
  // that from an HTTP error.
  use_relay("http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
  auto r = relay_request_text("/health");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().status, 0);
  // There is no body to pass on, so the text has to describe the failure itself.
  EXPECT_FALSE(r.error().text.empty());
  EXPECT_FALSE(relay_last_answer().has_value());
}

// Every relay request but the probe's own tries says what the relay last did: an HTTP answer
// of the relay's own, or no way to it; a gateway's "cannot reach it" (502, 503, 504) and a
// request that timed out on a connection say neither.
TEST_F(RelayHttp, WhatTheRelayLastDidIsNotedByItsRequestsButNotByTheProbe) {
  fake::FakeRelay relay;
  relay.answer("/v1/me", 200, "{}");
  relay.answer("/busy", 503, "");
  relay.answer("/gone", 404, "");
  relay.answer("/health", 200, "ok");
  use_relay(relay.base());
  // The timeout is short because the request to the silent listener below can end only by using it
  // up.
  const auto request = [](std::string url) {
    core::HttpRequest r;
    r.url = std::move(url);
    r.total_timeout = std::chrono::milliseconds(300);
    return r;
  };
  // Only differences from this value are compared, so it does not matter what earlier tests left
  // in the count.
  const std::uint64_t first = relay_reach().serial;
  // The serial runs like this: +1 for the 200, +2 for the refused connection, still +2 after the
  // 503, +3 for the 404, +4 for the second refusal, and then +4 through the timeout and both
  // probes.
  ASSERT_TRUE(relay_request_text("/v1/me").has_value());
  EXPECT_EQ(relay_reach().serial, first + 1);
  EXPECT_TRUE(relay_reach().answered);

  const std::string closed = "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port());
  // This call takes a full address and goes past DRAV_RELAY_URL, which still names the live relay.
  EXPECT_FALSE(send_relay_request(request(closed + "/v1/me")).has_value());
  EXPECT_EQ(relay_reach().serial, first + 2);
  EXPECT_FALSE(relay_reach().answered);

  // At this level a 503 is a delivered response and so a value; relay_request_text is the one that
  // turns it into an error.
  EXPECT_TRUE(send_relay_request(request(relay.base() + "/busy")).has_value());
  EXPECT_EQ(relay_reach().serial, first + 2) << "a gateway's 503 says nothing certain";
  EXPECT_TRUE(send_relay_request(request(relay.base() + "/gone")).has_value());
  EXPECT_EQ(relay_reach().serial, first + 3);
  EXPECT_TRUE(relay_reach().answered) << "a 404 is the relay's own answer";

  use_relay(closed);
  EXPECT_FALSE(relay_request_text("/v1/me").has_value());
  EXPECT_EQ(relay_reach().serial, first + 4);
  EXPECT_FALSE(relay_reach().answered);

  // Unlike the closed port, this one lets the connection be made and then stays silent, so the 300
  // ms run out after a way to the host was found.
  fake::SilentListener silent("127.0.0.1");
  EXPECT_FALSE(send_relay_request(request("http://127.0.0.1:" + std::to_string(silent.port()) + "/x")).has_value());
  EXPECT_EQ(relay_reach().serial, first + 4) << "a timeout says nothing certain";

  use_relay(relay.base());
  // Forgets the earlier answers. With one still remembered the probe could return true without a
  // request, and its effect on the serial would go untested.
  testing::reset_relay_http();
  ProbeTiming quick;
  quick.sleep = [](std::chrono::milliseconds) {};
  quick.executable = home_.root() / "bin" / "drav";  // no drav-relay to start beside it
  EXPECT_TRUE(probe_local_relay(quick));
  use_relay(closed);
  // An answer from one address must not count for another, so this fails although the first relay
  // answered a moment ago.
  EXPECT_FALSE(probe_local_relay(quick));
  EXPECT_EQ(relay_reach().serial, first + 4) << "the probe keeps its own rules";
}

TEST_F(RelayHttp, PlainHttpToAnotherHostSendsNothing) {
  // This address is on the same machine but is not loopback by the client's host rule, so plain
  // http to it is refused.
  fake::SilentListener other("127.0.0.2");
  use_relay("http://127.0.0.2:" + std::to_string(other.port()));
  auto r = relay_request_text("/health");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().status, 0);
  // Status 0 would also fit a connection that was tried and failed; the listener shows that none
  // was tried.
  EXPECT_FALSE(other.connection_attempted());

  // The same listener does see a client that may use plain http.
  fake::SilentListener local("127.0.0.1");
  // The base address decides which schemes a client may use, and a loopback base allows http. The
  // request still fails, since nobody answers within 200 ms, but it leaves a connection behind.
  auto client = build_relay_http_client(RelayClientOptions{"http://127.0.0.1", {}});
  core::HttpRequest probe;
  probe.url = "http://127.0.0.1:" + std::to_string(local.port()) + "/health";
  probe.total_timeout = std::chrono::milliseconds(200);
  EXPECT_FALSE(client->send(probe).has_value());
  EXPECT_TRUE(local.connection_attempted());
}

// Certificates made by the openssl program for this test only.
class RelayHttpTls : public RelayHttp {
 protected:
  // The certificate is signed with its own key, so one .crt file serves both as the server's
  // certificate and as the client's trust anchor. The san text lists the hosts it is valid for.
  static void make_cert(const fs::path& dir, const std::string& name, const std::string& san) {
    // The command goes through a shell without quotes, so the folder and the names must be single
    // words free of shell characters.
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name +
                            " -addext subjectAltName=" + san + " -keyout " + (dir / (name + ".key")).string() +
                            " -out " + (dir / (name + ".crt")).string() + " >/dev/null 2>&1";
    // A fatal failure leaves only this function, but as it happens during SetUp, GoogleTest then
    // skips the test body.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void SetUp() override {
    RelayHttp::SetUp();
    make_cert(home_.root(), "relay", "IP:127.0.0.2,DNS:localhost");
    make_cert(home_.root(), "wrong", "DNS:wrong.example");
  }
  std::string crt(const std::string& name) const { return (home_.root() / (name + ".crt")).string(); }
  std::string key(const std::string& name) const { return (home_.root() / (name + ".key")).string(); }
};

TEST_F(RelayHttpTls, VerifiedHttpsAndNoDowngradeOnRedirect) {
  fake::FakeRelay relay("127.0.0.2", crt("relay"), key("relay"));
  fake::SilentListener plain("127.0.0.2");
  relay.redirect("/hop", "http://127.0.0.2:" + std::to_string(plain.port()) + "/health");
  relay.answer("/health", 200, "fine");
  use_relay(relay.base("https"));
  // The certificate has no outside issuer, so naming the file here is what lets the handshake
  // succeed.
  testing::set_shared_client_options(RelayClientOptions{"", fs::path(crt("relay"))});

  auto ok = relay_request_text("/health");
  ASSERT_TRUE(ok.has_value()) << ok.error().text;
  EXPECT_EQ(*ok, "fine");
  // An https address leaves https as the sole scheme, and this is what stops the hop to the plain
  // listener.
  EXPECT_EQ(relay_http_client()->options().allowed_schemes, std::vector<std::string>{"https"});

  auto hop = relay_request_text("/hop");
  // The refused redirect fails the whole request; the caller does not get the redirect answer
  // itself.
  ASSERT_FALSE(hop.has_value());
  EXPECT_EQ(hop.error().status, 0) << "a redirect to plain http is refused";
  EXPECT_FALSE(plain.connection_attempted());

  // Without the test's trust anchor the certificate is not accepted.
  testing::set_shared_client_options(std::nullopt);
  // The same address answered a moment ago and no reset came between, so the failure also shows
  // that new options reach the shared client at once.
  auto untrusted = relay_request_text("/health");
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error().status, 0);
}

TEST_F(RelayHttpTls, CertificateForAnotherHostIsRefused) {
  fake::FakeRelay relay("127.0.0.1", crt("wrong"), key("wrong"));
  relay.answer("/health", 200, "fine");
  use_relay("https://localhost:" + std::to_string(relay.port()));
  // With the certificate trusted and the port correct, the host name is the one reason left for a
  // refusal.
  testing::set_shared_client_options(RelayClientOptions{"", fs::path(crt("wrong"))});
  auto r = relay_request_text("/health");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().status, 0);
  // The refusal falls in the handshake, before any request is written, so the relay counts none.
  EXPECT_EQ(relay.count(), 0u);
}

// A relay that could not be reached is not asked again while the machine's network stays as
// it was (and the address it reached still refuses); the tries keep their number and spacing.
// The address moves to a live relay after the third wait, so a request sent anyway would be seen.
TEST_F(RelayHttpTls, UnreachableRelayIsNotAskedAgainUntilTheNetworkChanges) {
  fake::FakeRelay relay("127.0.0.2", crt("relay"), key("relay"));
  relay.answer("/health", 200, "fine");
  testing::set_shared_client_options(RelayClientOptions{"", fs::path(crt("relay"))});
  struct Case {
    const char* name;
    int changed_at_check;  // the network check that first finds a change; 0: never
    bool answered;
    std::size_t requests;
    std::size_t waits;
  };
  // Sixteen waits separate seventeen tries. In the first row only the opening try is sent, to the
  // closed port, so the relay counts 0. In the second the fifth check reports a change, the next
  // try reaches the live relay, and the probe ends after 5 waits with 1 request.
  const Case cases[] = {
      {"the network unchanged all along", 0, false, 0, 16},
      {"a change seen after the fifth wait", 5, true, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a refused address again, since the row before left the variable on the live
    // relay.
    use_relay("https://127.0.0.2:" + std::to_string(drav::test::closed_loopback_port()));
    // The relay serves both rows, so requests are counted as a difference.
    const std::size_t before = relay.count();
    std::vector<std::chrono::milliseconds> slept;
    int checks = 0;
    ProbeTiming t;
    t.sleep = [&](std::chrono::milliseconds d) {
      slept.push_back(d);
      // A new address in the variable is no network change: in the first row thirteen more waits
      // pass without a request although a live relay is now named.
      if (slept.size() == 3) use_relay(relay.base("https"));
    };
    // True at exactly one check. The count is raised before the comparison, so it starts at 1 and
    // a row with 0 never matches.
    t.network_changed = [&] { return ++checks == c.changed_at_check; };
    EXPECT_EQ(probe_local_relay(t), c.answered);
    EXPECT_EQ(relay.count() - before, c.requests);
    EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>(c.waits, std::chrono::milliseconds(2000)));
  }
}

class RelayHttpProbe : public RelayHttp {
 protected:
  // No real waits; the executable lives in a folder without drav-relay.
  ProbeTiming quick() {
    ProbeTiming t;
    // The callback holds a pointer to the fixture, so the timing must not be used after the test
    // has ended.
    t.sleep = [this](std::chrono::milliseconds d) { slept_.push_back(d); };
    t.executable = home_.root() / "bin" / "drav";
    return t;
  }
  // Collects the waits of all probes in a test, in order; nothing clears it between probes.
  std::vector<std::chrono::milliseconds> slept_;
};

TEST_F(RelayHttpProbe, RecentAnswerShortCutsTheProbe) {
  fake::FakeRelay relay;
  // A 404 makes the probe fail, yet it proves that the relay is alive and so refreshes the last
  // answer. That is why the second probe can succeed without a request.
  relay.answer("/health", 404, "");
  use_relay(relay.base());
  EXPECT_FALSE(probe_local_relay(quick())) << "404 is no health, and there is no drav-relay to start";
  EXPECT_EQ(relay.count(), 1u);
  EXPECT_TRUE(probe_local_relay(quick())) << "but the relay answered within the last 60 s";
  EXPECT_EQ(relay.count(), 1u) << "no request for the second probe";

  ProbeTiming later = quick();
  core::ManualClock clock;
  // The manual clock is placed on the same steady scale as the recorded answer. An age of 59 s
  // still counts and 60 s does not, so the limit itself is already too old.
  clock.set_steady(relay_last_answer()->at + std::chrono::seconds(59));
  later.clock = &clock;
  EXPECT_TRUE(probe_local_relay(later));
  EXPECT_EQ(relay.count(), 1u) << "59 s after the answer it still counts";
  clock.advance(std::chrono::seconds(1));
  // The route turns healthy so that the true result below can come from a new request; a 404 would
  // make that probe fail.
  relay.answer("/health", 200, "ok");
  EXPECT_TRUE(probe_local_relay(later));
  EXPECT_EQ(relay.count(), 2u) << "an old answer is asked again";
}

TEST_F(RelayHttpProbe, GatewayErrorsAreNotAnAnswer) {
  fake::FakeRelay relay;
  relay.answer("/health", 503, "");
  use_relay(relay.base());
  EXPECT_FALSE(probe_local_relay(quick()));
  EXPECT_FALSE(probe_local_relay(quick()));
  // One request for each probe: the 503 left nothing behind that could answer for the second.
  EXPECT_EQ(relay.count(), 2u);
  EXPECT_TRUE(slept_.empty()) << "a local relay without drav-relay is not waited for";
}

TEST_F(RelayHttpProbe, RemoteRelayIsPolledSixteenTimes) {
  fake::SilentListener other("127.0.0.2");
  // The host is not loopback, so the probe waits for the relay instead of giving up at once as it
  // does for a local one, even though plain http to this host is refused at each try.
  use_relay("http://127.0.0.2:" + std::to_string(other.port()));
  EXPECT_FALSE(probe_local_relay(quick()));
  EXPECT_EQ(slept_, std::vector<std::chrono::milliseconds>(16, std::chrono::milliseconds(2000)));
  EXPECT_FALSE(other.connection_attempted());
}

// Every way of finding no way to the relay (no name, a look-up or a connection timed out, a
// refused connection) waits out the sixteen 2 s gaps without a request between them, until the
// network changes or the address last reached takes a connection; a relay that answers, or a
// failure past the connection, is asked at every try.
TEST_F(RelayHttpProbe, NoWayToTheRelayIsAskedAgainOnlyWhenTheWayMayDiffer) {
  // It takes connections and never answers, which is enough for the probe's look at an address:
  // that look needs a connection and no reply.
  fake::SilentListener open_port("127.0.0.2");
  const int closed = drav::test::closed_loopback_port();
  // Builds the result of a failed try. An empty ip with port 0 stands for a failure before any
  // address was known, which separates a look-up that timed out from a connection that did.
  auto miss = [](core::HttpErrorKind kind, std::string ip = {}, long port = 0) {
    return HealthTry{false, core::HttpError{kind, "no", 0, std::move(ip), port}};
  };
  struct Case {
    const char* name;
    HealthTry answer;
    int changed_at_check;  // 0: the network never changes
    std::vector<std::string> want;  // "ask" and "wait", in order
  };
  // One request, then all sixteen waits with the tries between them skipped.
  const std::vector<std::string> ask_then_waits = [] {
    std::vector<std::string> v{"ask"};
    v.insert(v.end(), 16, "wait");
    return v;
  }();
  // Seventeen requests with sixteen waits between them, the full schedule with nothing skipped.
  const std::vector<std::string> ask_every_time = [] {
    std::vector<std::string> v{"ask"};
    for (int i = 0; i < 16; ++i) v.insert(v.end(), {"wait", "ask"});
    return v;
  }();
  const Case cases[] = {
      {"no name", miss(core::HttpErrorKind::Resolve), 0, ask_then_waits},
      {"the look-up timed out", miss(core::HttpErrorKind::Timeout), 0, ask_then_waits},
      {"refused", miss(core::HttpErrorKind::Connect, "127.0.0.2", closed), 0, ask_then_waits},
      {"the connection timed out, the address now refuses", miss(core::HttpErrorKind::Timeout, "127.0.0.2", closed), 0,
       ask_then_waits},
      {"no name, then the network changes at the third check", miss(core::HttpErrorKind::Resolve), 3, [] {
         // The change allows one more request. It finds no name either, so skipping resumes for
         // the other 13 of the 16 waits.
         std::vector<std::string> v{"ask", "wait", "wait", "wait", "ask"};
         v.insert(v.end(), 13, "wait");
         return v;
       }()},
      {"refused, the address now takes connections", miss(core::HttpErrorKind::Connect, "127.0.0.2", open_port.port()),
       0, ask_every_time},
      {"the handshake failed", miss(core::HttpErrorKind::Tls, "127.0.0.2", closed), 0, ask_every_time},
      {"an HTTP answer that is no health", HealthTry{false, std::nullopt}, 0, ask_every_time},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    int checks = 0;
    ProbeTiming t;
    t.sleep = [&](std::chrono::milliseconds d) {
      EXPECT_EQ(d, std::chrono::milliseconds(2000));
      seen.emplace_back("wait");
      // Takes the connections made by the probe's looks at the address off the listener, so that
      // they do not pile up over sixteen rounds.
      while (open_port.connection_attempted()) {
      }
    };
    t.ask = [&] {
      seen.emplace_back("ask");
      return c.answer;
    };
    t.network_changed = [&] { return ++checks == c.changed_at_check; };
    // The host only has to be a remote one; t.ask stands in for the request, so nothing is sent to
    // it.
    use_relay("https://relay.example.net");
    EXPECT_FALSE(probe_local_relay(t));
    EXPECT_EQ(seen, c.want);
  }
}

// With a sleep on the network watch, a probe that found no way to the relay sleeps through
// the tries that would fail without a request instead of waking for each: one sleep for the
// time left. Woken early, the next try comes at its own time, 2 s after the first or the last
// one, and asks only when the network did change; tries that still have an address to look
// at wake as before.
TEST_F(RelayHttpProbe, NoWayToTheRelaySleepsUntilTheNetworkChanges) {
  const int closed = drav::test::closed_loopback_port();
  using ms = std::chrono::milliseconds;
  struct Wake {
    ms after;      // into the sleep
    bool changed;  // what the network check then says
  };
  struct Case {
    const char* name;
    HealthTry answer;
    std::vector<Wake> wakes;        // one per sleep on the watch, in order; past the end: time up
    std::vector<std::string> want;  // "ask", "sleep N" (on the watch), "wait N" (to the next try)
  };
  const HealthTry no_name{false, core::HttpError{core::HttpErrorKind::Resolve, "no", 0, {}, 0}};
  // Tries fall on multiples of 2000 ms up to 32000. A change at 5500 leads to a wait of 500 and a
  // request at 6000, then 26000 remain. A wake at 1000 without a change waits until 2000, asks
  // nothing and sleeps the remaining 30000. A wake at 4000, itself a try's time, moves on to 6000.
  // After 31900 the last try comes at 32000 and no time is left to sleep.
  const Case cases[] = {
      {"nothing changes", no_name, {}, {"ask", "sleep 32000"}},
      {"the network changes 5.5 s in",
       no_name,
       {{ms(5500), true}},
       {"ask", "sleep 32000", "wait 500", "ask", "sleep 26000"}},
      {"woken by something that changed nothing",
       no_name,
       {{ms(1000), false}},
       {"ask", "sleep 32000", "wait 1000", "sleep 30000"}},
      {"woken on a try's time", no_name, {{ms(4000), true}}, {"ask", "sleep 32000", "wait 2000", "ask", "sleep 26000"}},
      {"a change just before the last try", no_name, {{ms(31900), true}}, {"ask", "sleep 32000", "wait 100", "ask"}},
      {"refused, an address to look at again",
       HealthTry{false, core::HttpError{core::HttpErrorKind::Connect, "no", 0, "127.0.0.2", closed}},
       {},
       [] {
         // A failure that carries an address calls for a look at each try, so the waits stay
         // sixteen single ones and the watch is not used.
         std::vector<std::string> v{"ask"};
         v.insert(v.end(), 16, "wait 2000");
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::ManualClock clock;
    std::vector<std::string> seen;
    std::size_t woken = 0;
    bool changed = false;
    ProbeTiming t;
    // Both sleeping callbacks move this clock by the time they claim to spend. The probe finds its
    // next try from it, so a callback that left it alone would spoil the later waits.
    t.clock = &clock;
    t.sleep = [&](ms d) {
      seen.push_back("wait " + std::to_string(d.count()));
      clock.advance(d);
    };
    t.wait_for_change = [&](platform::NetworkWatch* watch, ms d) {
      EXPECT_EQ(watch, nullptr) << "the test's network check stands in for the watch";
      seen.push_back("sleep " + std::to_string(d.count()));
      // With the scripted wakes used up, the sleep lasts its full length and returns false. True
      // means only that it ended early; whether the network changed is asked separately.
      if (woken == c.wakes.size()) {
        clock.advance(d);
        return false;
      }
      const Wake w = c.wakes[woken++];
      clock.advance(w.after);
      changed = w.changed;
      return true;
    };
    // Reading the flag also clears it, so one change allows one request and the probe then goes
    // back to sleep.
    t.network_changed = [&] { return std::exchange(changed, false); };
    t.ask = [&] {
      seen.emplace_back("ask");
      return c.answer;
    };
    use_relay("https://relay.example.net");
    EXPECT_FALSE(probe_local_relay(t));
    EXPECT_EQ(seen, c.want);
  }
}

// A stand-in drav-relay beside a copy of the test binary: a shell script that serves a
// folder holding "health" with Python's http.server.
TEST_F(RelayHttpProbe, StartsTheLocalRelayAndLeavesNoZombie) {
  const fs::path bin = home_.root() / "bin";
  const fs::path www = home_.root() / "www";
  write_file(www / "health", "ok");
  fs::create_directories(bin);
  fs::copy_file("/proc/self/exe", bin / "drav");
  const int port = drav::test::closed_loopback_port();
  // Because of exec, Python keeps the shell's process number, so relay.pid names the server that
  // SIGTERM must reach. Both files are written before it starts and are therefore complete once
  // /health answers.
  write_file(bin / "drav-relay", "#!/bin/sh\n"
                                 "echo $$ > '" + (home_.root() / "relay.pid").string() + "'\n"
                                 "env > '" + (home_.root() / "relay.env").string() + "'\n"
                                 "cd '" + www.string() + "' && exec python3 -m http.server --bind 127.0.0.1 " +
                                 std::to_string(port) + "\n");
  // A file made through ofstream has no execute permission, and without it the script could not be
  // started.
  fs::permissions(bin / "drav-relay", fs::perms(0755));
  // Set in the parent on purpose: without it, finding no such variable in the child would prove
  // nothing.
  home_.set_env("DRAV_API_KEY", "secret-key");
  use_relay("http://127.0.0.1:" + std::to_string(port));

  ProbeTiming timing;
  // The sleep is left at its default here, because a real process needs real time to start.
  timing.executable = bin / "drav";
  timing.local_retries = 100;  // a loaded machine may take longer than 3 s to start Python
  EXPECT_TRUE(probe_local_relay(timing));

  std::ifstream pid_file(home_.root() / "relay.pid");
  // Stays 0 if nothing can be read. The check below matters because kill with 0 would signal the
  // test's own process group.
  pid_t pid = 0;
  pid_file >> pid;
  ASSERT_GT(pid, 0);
  std::ifstream env_file(home_.root() / "relay.env");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string env((std::istreambuf_iterator<char>(env_file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(env.find("DRAV_API_KEY"), std::string::npos);
  // Finding the address shows that the environment was passed on and recorded, so the absence of
  // the key is not just an empty file.
  EXPECT_NE(env.find("DRAV_RELAY_URL"), std::string::npos);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const fs::path proc = "/proc/" + std::to_string(pid);
  // An ended child keeps its /proc entry as a zombie until its parent waits for it, so the entry
  // vanishing within 200 times 10 ms, about 2 s, shows that it was reaped.
  for (int i = 0; i < 200 && fs::exists(proc); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(proc)) << "the ended relay was reaped";
}

class RelayHttpProjectId : public ::testing::Test {
 protected:
  // The -C option runs git in the folder without changing the directory of the test process. The
  // output is thrown away, so a failure prints the command instead.
  static void git(const fs::path& dir, const std::string& args) {
    const std::string cmd = "git -C '" + dir.string() + "' " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Makes a repository without commits. The origin is only written to its configuration and never
  // contacted, so any address will do. A name may be used once per test, as adding origin a second
  // time fails.
  fs::path repo(const std::string& name, const std::optional<std::string>& origin) {
    const fs::path dir = tmp_.path() / name;
    fs::create_directories(dir);
    git(dir, "init -q");
    if (origin) git(dir, "remote add origin '" + *origin + "'");
    return dir;
  }
  drav::test::TempDir tmp_;
};

TEST_F(RelayHttpProjectId, OneGithubRepositoryOneIdentifier) {
  // The identifier is the first 12 hex digits of the hash of the normalised remote, so the three
  // spellings below must agree before hashing.
  const std::string expected = core::sha256_hex("github.com/owner/repo").substr(0, 12);
  EXPECT_EQ(project_id_of_folder(repo("ssh", "git@github.com:owner/repo.git")), expected);
  EXPECT_EQ(project_id_of_folder(repo("https", "https://github.com/owner/repo")), expected);
  EXPECT_EQ(project_id_of_folder(repo("http", "http://github.com/owner/repo.git")), expected);
  EXPECT_EQ(expected.size(), 12u);
  EXPECT_EQ(expected.find_first_not_of("0123456789abcdef"), std::string::npos);
  // On another host only .git is removed and the scheme stays in the hashed text, so an ssh and an
  // https remote of one repository there get different identifiers.
  EXPECT_EQ(project_id_of_folder(repo("other", "https://git.example.net/owner/repo.git")),
            core::sha256_hex("https://git.example.net/owner/repo").substr(0, 12));
}

TEST_F(RelayHttpProjectId, FallsBackToTopLevelThenPath) {
  const fs::path top = repo("plain", std::nullopt);
  fs::create_directories(top / "src" / "deep");
  // Without an origin the path of the repository's top folder is hashed, so a folder deep inside
  // gives the same identifier as the top.
  const std::string top_id = core::sha256_hex(top.string()).substr(0, 12);
  EXPECT_EQ(project_id_of_folder(top), top_id);
  EXPECT_EQ(project_id_of_folder(top / "src" / "deep"), top_id);

  // Outside a repository the folder's own path is hashed; the repository next to it plays no part.
  const fs::path loose = tmp_.path() / "not-a-repo";
  fs::create_directories(loose);
  EXPECT_EQ(project_id_of_folder(loose), core::sha256_hex(loose.string()).substr(0, 12));
  EXPECT_EQ(project_id_of_folder(loose), project_id_of_folder(loose));
}

}  // namespace
}  // namespace drav::relay
