// Connector tokens and sign-in against npm's oauth2-mock-server (PKCE checked, refreshes
// granted) with a loopback MCP server that publishes its metadata and refuses revoked tokens.
#include "agent/mcp/oauth.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "agent/mcp/connector_tokens.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/sources.h"
#include "drav/core/json/value.h"
#include "drav/platform/command.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"
#include "settings/data_dirs.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using NJ = nlohmann::json;

// oauth_mock.mjs on a free loopback port; its process group ends with the test.
class OAuthMock {
 public:
  // Starts the mock and blocks until its first line of output ends, reading a byte at a time up to
  // the newline. "listening " is ten characters long, so "listening 4100" gives port 4100. If the
  // spawn fails or the line differs, the port stays 0, which the fixture's SetUp checks.
  OAuthMock() {
    platform::Command cmd("node");
    // A process group of its own lets the destructor end the mock together with anything it
    // started, without touching the test process.
    cmd.arg(std::string(DRAV_SOURCE_DIR) + "/tests/peers/oauth_mock.mjs").own_process_group();
    cmd.current_dir(fs::path(DRAV_SOURCE_DIR) / "tests/peers");
    cmd.set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::null());
    auto c = cmd.spawn();
    if (!c) return;
    child_ = std::move(*c);
    std::string line;
    char ch;
    while (platform::read_some(child_.stdout_pipe.get(), &ch, 1).value_or(0) == 1 && ch != '\n') line += ch;
    if (line.starts_with("listening ")) port_ = std::stoi(line.substr(10));
  }
  // The pid check skips a mock that never started. The wait after the kill reaps the child, so no
  // zombie stays behind.
  ~OAuthMock() {
    if (child_.pid() > 0) {
      (void)platform::kill_group(child_.pid());
      (void)child_.wait();
    }
  }
  int port() const { return port_; }
  std::string issuer() const { return "http://localhost:" + std::to_string(port_); }  // as the mock names itself

 private:
  platform::Child child_;
  int port_ = 0;
};

// The connector's MCP server: metadata by path or only through the 401 probe, and a list of
// tokens it no longer takes.
struct ResourceServer {
  test::LoopbackServer server;
  // Held by the /mcp handler while it reads the revoked set, and by a test while it adds to that
  // set with the server running.
  std::mutex mu;
  std::set<std::string> revoked;
  bool refuse_all = false;
  // When false, the path route answers 404, so discovery can only succeed through the address in
  // the 401 header.
  bool path_metadata = true;
  std::string issuer;
  // Counted on server threads and read by the tests to show whether a request was sent at all,
  // hence atomic.
  std::atomic<int> mcp_hits{0}, metadata_hits{0};
  // The handlers capture this, so the object has to stay where it was built. They ask for
  // server.url while answering a request, when the server has already started.
  ResourceServer() {
    server.routes().Get(R"(/\.well-known/oauth-protected-resource/mcp)", [this](const httplib::Request&, httplib::Response& res) {
      ++metadata_hits;
      if (!path_metadata) {
        res.status = 404;
        return;
      }
      // The 7 ahead of the issuer is deliberate: discovery has to pass over an entry that is not
      // text and use the next one.
      res.set_content(NJ{{"resource", server.url("/mcp")}, {"authorization_servers", {7, issuer}}}.dump(), "application/json");
    });
    server.routes().Get("/meta/prm", [this](const httplib::Request&, httplib::Response& res) {
      ++metadata_hits;
      res.set_content(NJ{{"authorization_servers", {issuer}}}.dump(), "application/json");
    });
    server.routes().Post("/mcp", [this](const httplib::Request& req, httplib::Response& res) {
      ++mcp_hits;
      const std::string auth = req.get_header_value("Authorization");
      bool ok;
      {
        std::lock_guard lock(mu);
        // "Bearer " is seven characters, and the prefix check runs first, so substr(7) never
        // starts past the end of the header.
        ok = auth.starts_with("Bearer ") && !refuse_all && !revoked.contains(auth.substr(7));
      }
      if (!ok) {
        res.status = 401;
        // This header is the only place where a client learns of /meta/prm, which makes the probe
        // route work when the path route is off.
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\", resource_metadata=\"" + server.url("/meta/prm") + "\"");
        return;
      }
      auto v = NJ::parse(req.body);
      // A message without an id is a notification and expects no answer, so 202 goes back with no
      // body.
      if (!v.contains("id")) {
        res.status = 202;
        return;
      }
      res.set_content(NJ{{"jsonrpc", "2.0"}, {"id", v["id"]}, {"result", {{"tools", NJ::array()}}}}.dump(), "application/json");
    });
    server.start();
  }
};

// A published connector that has a client id but no authorize or token address, so a sign-in with
// it has to discover both first. Tests fill in or blank single fields to steer it elsewhere.
ConnectorEntry entry_for(const ResourceServer& r) {
  ConnectorEntry e;
  e.id = "cal";
  e.name = "Calendar";
  e.endpoint = r.server.url("/mcp");
  e.auth = "oauth";
  e.oauth.client_id = "drav-test";
  e.status = "published";
  return e;
}

class ConnectorSignIn : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    temp_home_.set_env("DRAV_DISABLE_EXTERNAL_OPEN", "1");
    reset_key_store_for_tests();
    clear_connector_caches();
    // A fatal failure in SetUp keeps the test body from running, so a missing mock shows up as
    // this one message and not as a string of failed sign-ins.
    ASSERT_GT(mock.port(), 0) << "scripts/install-deps installs oauth2-mock-server in tests/peers";
    resource.issuer = mock.issuer();
  }
  void TearDown() override { clear_connector_caches(); }
  // Writes the registry file with this single connector. It has to be in place before
  // ensure_connector_registry is called, or the later lookup of the source would not find it.
  void write_registry(const ConnectorEntry& e) {
    fs::create_directories(settings::config_dir());
    std::ofstream(settings::config_dir() / "connectors-registry.json", std::ios::trunc)
        << NJ{{"connectors", {{{"id", e.id}, {"name", e.name}, {"endpoint", e.endpoint}, {"auth", e.auth},
                                 {"oauth", {{"client_id", e.oauth.client_id}}}, {"status", "published"}}}}}.dump();
  }
  // The mock and the resource server are members, so each test gets a fresh pair, and both are
  // running before SetUp reads the port and hands the issuer over.
  OAuthMock mock;
  ResourceServer resource;
};

TEST_F(ConnectorSignIn, EndpointsAreFoundByPathMetadataAndByTheProbe) {
  // The second round turns the path route off, so the same two endpoints must now be found by way
  // of the 401 answer.
  for (bool by_path : {true, false}) {
    SCOPED_TRACE(by_path ? "path metadata" : "401 probe");
    resource.path_metadata = by_path;
    auto e = discover_oauth_endpoints(entry_for(resource));
    ASSERT_TRUE(e.has_value()) << e.error().message;
    EXPECT_EQ(e->authorization_endpoint, mock.issuer() + "/authorize");
    EXPECT_EQ(e->token_endpoint, mock.issuer() + "/token");
  }
  ConnectorEntry direct = entry_for(resource);
  direct.oauth.authorize_url = "https://auth.example/authorize";
  direct.oauth.token_url = "https://auth.example/token";
  // With both addresses given in the entry, discovery has nothing to look up, so the metadata
  // count must not move.
  const int before = resource.metadata_hits;
  EXPECT_EQ(discover_oauth_endpoints(direct)->token_endpoint, "https://auth.example/token");
  EXPECT_EQ(resource.metadata_hits, before);
  // The empty quoted value is passed over and the search goes on. The parameter name matches in
  // any case, spaces around "=" are allowed, and an unquoted value ends at the comma.
  EXPECT_EQ(resource_metadata_of("Bearer resource_metadata = \"\", Resource_Metadata=https://m/x, z"),
            std::optional<std::string>("https://m/x"));
}

TEST_F(ConnectorSignIn, AutopilotSignsInStoresAndRefreshesOnce) {
  // With this set the sign-in goes through without an opener being passed in and without anyone at
  // a browser.
  temp_home_.set_env("DRAV_TEST_OAUTH_AUTOPILOT", "1");
  const ConnectorEntry e = entry_for(resource);
  write_registry(e);
  std::atomic<bool> cancel{false};
  auto stored = oauth_sign_in(e, cancel);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;  // the mock refuses a verifier that does not match
  EXPECT_EQ(*stored, kStoredInKeysFile);
  // The record is filed under "connector:" and the entry's id, not its name.
  const std::string record = read_keys_file().at("connector:cal");
  const NJ r = NJ::parse(record);
  // The order of the fields in the stored text is part of the check, so the raw string is
  // searched; parsing it would lose the order.
  EXPECT_TRUE(record.starts_with("{\"access_token\":\"")) << record;
  EXPECT_LT(record.find("\"expires_at\":"), record.find("\"needs_reconnect\":false"));
  EXPECT_LT(record.find("\"needs_reconnect\":false"), record.find("\"refresh_token\":"));
  // The record holds a point in time in Unix seconds, not the lifetime the server sent. A bare
  // lifetime such as 3600 would fail here.
  EXPECT_GT(r["expires_at"].get<std::uint64_t>(), 1700000000u);
  const std::string first = r["access_token"];

  // The first token is revoked: one refresh, the same request again, and it answers. (The mock's
  // tokens carry their second of issue, so a refresh in the same second would repeat the token.)
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  {
    // The resource server is already running, and its handler reads the revoked set on another
    // thread.
    std::lock_guard lock(resource.mu);
    resource.revoked.insert(first);
  }
  ensure_connector_registry();
  // The source answers to "calendar", the connector's name in small letters, although its id is
  // "cal".
  auto source = find_mcp_source("calendar");
  ASSERT_TRUE(source);
  auto ok = connect_mcp_source(*source, "tools/list", Json::object());
  ASSERT_TRUE(ok.has_value()) << ok.error().message << " hits " << resource.mcp_hits;
  const auto refreshed = load_connector_token("cal");
  ASSERT_TRUE(refreshed);
  EXPECT_NE(refreshed->access_token, first);
  EXPECT_FALSE(refreshed->needs_reconnect);

  // Every token refused: refreshed once, refused again, marked; the next call sends nothing.
  resource.refuse_all = true;
  const std::string needs = "<mcp: needs reconnect \xE2\x80\x94 Calendar needs to be connected again (Settings \xE2\x96\xB8 "
                            "Connectors)>";
  EXPECT_EQ(connect_mcp_source(*source, "tools/list", Json::object()).error().message, needs);
  EXPECT_TRUE(load_connector_token("cal")->needs_reconnect);
  // The count is taken after the refused call. If it is still the same after the next one, the
  // answer came from the stored mark without a request.
  const int hits = resource.mcp_hits;
  EXPECT_EQ(connect_mcp_source(*source, "tools/list", Json::object()).error().message, needs);
  EXPECT_EQ(resource.mcp_hits, hits);
}

// The browser's side of a sign-in driven by hand: the opener gets the address and a thread plays
// the browser.
struct Browser {
  std::mutex mu;
  std::vector<std::string> opened;
  // Status and body of each answer in the order received, with -1 for a request that got no
  // answer.
  std::vector<std::pair<int, std::string>> pages;
  std::thread thread;
  // Destroying a thread that is still joinable ends the program, so this covers a test that leaves
  // early on a failed assertion.
  ~Browser() {
    if (thread.joinable()) thread.join();
  }
  // Returns the value still percent-encoded, or empty text if the name is missing. In
  // "x?a=1&state=abc&z=2" the match is at 5, the value starts at 5 + 5 + 2 = 12 and ends at the
  // "&" at 15, giving "abc". For the last parameter the end is npos and substr stops at the end of
  // the text. The leading "&" means that the first parameter, after "?", is not found.
  static std::string param(const std::string& url, const std::string& name) {
    const auto at = url.find("&" + name + "=");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 2;
    return url.substr(start, url.find('&', start) - start);
  }
  void get(const std::string& base, const std::string& path) {
    httplib::Client c(base);
    auto r = c.Get(path);
    // The lock is taken only after the request has finished, so it is never held while waiting on
    // the network.
    std::lock_guard lock(mu);
    pages.emplace_back(r ? r->status : -1, r ? r->body : std::string());
  }
};

TEST_F(ConnectorSignIn, OnlyDravsOwnCallbackEndsTheWait) {
  Browser browser;
  SignInOptions options;
  // The sign-in calls this with the finished authorization address. Returning nothing reports that
  // the browser was opened.
  options.open = [&](const std::string& url) -> std::optional<std::string> {
    {
      std::lock_guard lock(browser.mu);
      browser.opened.push_back(url);
    }
    const std::string redirect = Browser::param(url, "redirect_uri");
    const auto port_at = redirect.find("127.0.0.1%3A") + 12;
    const std::string base = "http://127.0.0.1:" + redirect.substr(port_at, redirect.find("%2F", port_at) - port_at);
    // The visits run on their own thread because the opener has to return before the sign-in can
    // go on to wait for a callback. The base and url are captured by value, as they end with the
    // opener; the browser outlives the thread.
    browser.thread = std::thread([&browser, base, url] {
      browser.get(base, "/favicon.ico");
      // The path is right but the state is foreign. The wait must survive this, or the real round
      // trip after it would find nobody listening.
      browser.get(base, "/callback?code=stolen&state=not-ours");
      // The real authorization round trip, redirect followed back to the listener.
      httplib::Client c(url.substr(0, url.find('/', 8)));
      c.set_follow_location(true);
      auto r = c.Get(url.substr(url.find('/', 8)));
      std::lock_guard lock(browser.mu);
      browser.pages.emplace_back(r ? r->status : -1, r ? r->body : std::string());
    });
    return std::nullopt;
  };
  std::atomic<bool> cancel{false};
  auto stored = oauth_sign_in(entry_for(resource), cancel, options);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  // The sign-in may return before the thread has noted its last page, so the pages are read only
  // after the join.
  browser.thread.join();
  ASSERT_EQ(browser.opened.size(), 1u);
  const std::string& url = browser.opened[0];
  EXPECT_TRUE(url.starts_with(mock.issuer() + "/authorize?response_type=code&client_id=drav-test&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
      << url;
  // A SHA-256 digest of 32 bytes takes 43 characters in base64url without padding, as 256 bits at
  // 6 bits each round up to 43.
  EXPECT_EQ(Browser::param(url, "code_challenge").size(), 43u);
  EXPECT_EQ(Browser::param(url, "state").size(), 22u);
  EXPECT_NE(url.find("&code_challenge_method=S256&"), std::string::npos);
  EXPECT_TRUE(url.ends_with("&scope=openid")) << url;
  ASSERT_EQ(browser.pages.size(), 3u);
  // An unknown path gets 404 and a foreign state 400, neither ending the sign-in; only the third
  // visit gets the success page.
  EXPECT_EQ(browser.pages[0].first, 404);
  EXPECT_EQ(browser.pages[1].first, 400);
  EXPECT_NE(browser.pages[1].second.find("<p>that sign-in did not come from Drav \xE2\x80\x94 it was ignored</p>"), std::string::npos);
  EXPECT_EQ(browser.pages[2].first, 200);
  EXPECT_NE(browser.pages[2].second.find("Connected \xE2\x80\x94 you can close this tab."), std::string::npos);
}

// The browser hears "Connected" only once the tokens are stored: a failing exchange gets the
// failure page instead.
TEST_F(ConnectorSignIn, AFailedExchangeIsNotConnected) {
  test::LoopbackServer token;
  token.routes().Post("/token", [](const httplib::Request&, httplib::Response& res) {
    res.status = 400;
    res.set_content(R"({"error": "invalid_grant"})", "application/json");
  });
  token.start();
  ConnectorEntry e = entry_for(resource);
  // The authorization still goes through the mock and yields a real code, so the failure can only
  // come from the token step.
  e.oauth.authorize_url = mock.issuer() + "/authorize";
  e.oauth.token_url = token.url("/token");
  Browser browser;
  SignInOptions options;
  options.open = [&](const std::string& url) -> std::optional<std::string> {
    browser.thread = std::thread([&browser, url] {
      httplib::Client c(url.substr(0, url.find('/', 8)));
      // The redirect leads from the mock to the sign-in's listener, so the page kept is the
      // listener's final answer and not the mock's redirect.
      c.set_follow_location(true);
      auto r = c.Get(url.substr(url.find('/', 8)));
      std::lock_guard lock(browser.mu);
      browser.pages.emplace_back(r ? r->status : -1, r ? r->body : std::string());
    });
    return std::nullopt;
  };
  std::atomic<bool> cancel{false};
  EXPECT_EQ(oauth_sign_in(e, cancel, options).error().message, "the sign-in server refused: invalid_grant");
  browser.thread.join();
  ASSERT_EQ(browser.pages.size(), 1u);
  EXPECT_EQ(browser.pages[0].first, 400);
  EXPECT_NE(browser.pages[0].second.find("<p>the sign-in server refused: invalid_grant</p>"), std::string::npos);
  // A refused exchange must leave no token record behind.
  EXPECT_FALSE(load_connector_token("cal"));
}

TEST_F(ConnectorSignIn, RefusalsEndTheSignIn) {
  std::vector<std::string> opened;
  SignInOptions recording;
  recording.open = [&](const std::string& url) -> std::optional<std::string> {
    opened.push_back(url);
    return std::nullopt;
  };
  std::atomic<bool> cancel{false};
  // Plain http is refused for a remote host, while the mock's http address on localhost passes in
  // the other tests.
  for (const char* bad : {"file:///etc/passwd", "calc:", "http://auth.example/authorize"}) {
    SCOPED_TRACE(bad);
    ConnectorEntry e = entry_for(resource);
    e.oauth.authorize_url = bad;
    e.oauth.token_url = "https://auth.example/token";
    EXPECT_EQ(oauth_sign_in(e, cancel, recording).error().message, "the sign-in server's authorization URL is not https");
  }
  // The address is checked before the opener is called, so none of the three ever reaches a
  // browser.
  EXPECT_TRUE(opened.empty());
  ConnectorEntry blank = entry_for(resource);
  blank.oauth.client_id = "  ";
  const int before = resource.metadata_hits;
  EXPECT_EQ(oauth_sign_in(blank, cancel, recording).error().message, "Calendar is not ready to connect yet \xE2\x80\x94 it has no sign-in id");
  // A blank client id is caught before discovery, so no metadata request goes out.
  EXPECT_EQ(resource.metadata_hits, before);

  // Cancelled while waiting: over within the poll.
  std::atomic<bool> stop{false};
  std::chrono::steady_clock::time_point set_at;
  std::thread canceller([&] {
    // The delay gives the sign-in time to get through discovery and into its wait, which is the
    // phase being measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The time is noted before the flag is raised, so the measured span covers the whole reaction
    // and set_at is written before the sign-in can see the flag.
    set_at = std::chrono::steady_clock::now();
    stop = true;
  });
  // The recording opener visits no page, so no callback arrives and the flag is what ends this
  // wait.
  auto cancelled = oauth_sign_in(entry_for(resource), stop, recording);
  const auto took = std::chrono::steady_clock::now() - set_at;
  canceller.join();
  EXPECT_EQ(cancelled.error().message, "cancelled");
  EXPECT_LE(took, std::chrono::milliseconds(200));

  // A declined sign-in, with markup in the error shown as text.
  Browser browser;
  SignInOptions declining;
  declining.open = [&](const std::string& url) -> std::optional<std::string> {
    const std::string redirect = Browser::param(url, "redirect_uri");
    const auto port_at = redirect.find("127.0.0.1%3A") + 12;
    const std::string base = "http://127.0.0.1:" + redirect.substr(port_at, redirect.find("%2F", port_at) - port_at);
    const std::string state = Browser::param(url, "state");
    browser.thread = std::thread([&browser, base, state] {
      // The state is the real one, so this callback is accepted as the answer. The error decodes
      // to "<b>bad</b>".
      browser.get(base, "/callback?state=" + state + "&error=%3Cb%3Ebad%3C%2Fb%3E");
    });
    return std::nullopt;
  };
  // The message to the caller keeps the markup as plain text; the escaping happens only where the
  // page is built.
  EXPECT_EQ(oauth_sign_in(entry_for(resource), cancel, declining).error().message, "the sign-in was refused (<b>bad</b>)");
  browser.thread.join();
  ASSERT_EQ(browser.pages.size(), 1u);
  EXPECT_EQ(browser.pages[0].first, 400);
  EXPECT_NE(browser.pages[0].second.find("<p>the sign-in was refused (&lt;b&gt;bad&lt;/b&gt;)</p>"), std::string::npos);
}

TEST(ConnectorTokens, TokenAnswersAndRecords) {
  struct Case {
    const char* name;
    const char* answer;
    // The lifetime is added to the time passed in: 1700000000 + 3600 = 1700003600. A lifetime of
    // zero or one sent as text gives 0, no expiry time, and does not fail the answer.
    std::optional<std::uint64_t> expires_at;  // nothing: a failure
    std::optional<std::string> refresh;
  } cases[] = {
      {"lifetime", R"({"access_token": " t ", "expires_in": 3600, "refresh_token": " r "})", 1700003600u, "r"},
      {"lifetime as text", R"({"access_token": "t", "expires_in": "3600"})", 0u, std::nullopt},
      {"zero lifetime", R"({"access_token": "t", "expires_in": 0, "refresh_token": "  "})", 0u, std::nullopt},
      {"blank token", R"({"access_token": "   "})", std::nullopt, std::nullopt},
      {"no token", R"({"token": "t"})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = parse_token_response(Json::parse(c.answer), 1700000000u);
    if (!c.expires_at) {
      EXPECT_EQ(t.error().message, "the sign-in server returned no access token");
      continue;
    }
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->access_token, "t");
    EXPECT_EQ(t->expires_at, *c.expires_at);
    EXPECT_EQ(t->refresh_token, c.refresh);
  }
  ConnectorToken plain;
  plain.access_token = "k";
  EXPECT_EQ(connector_token_text(plain), R"({"access_token":"k","expires_at":0,"needs_reconnect":false,"refresh_token":null})");
  // Reading a stored record is lenient about all but the token: a negative expiry becomes 0, a
  // needs_reconnect that is not a boolean becomes false, and a blank refresh token counts as none.
  // Without a usable access token there is no record.
  struct Read {
    const char* text;
    bool some;
  } reads[] = {{R"({"access_token":" k ","expires_at":-1,"needs_reconnect":"yes","refresh_token":" "})", true},
               {R"({"access_token":"  "})", false}, {"not json", false}};
  for (const auto& r : reads) {
    auto t = parse_connector_token(r.text);
    EXPECT_EQ(t.has_value(), r.some) << r.text;
    if (t) {
      EXPECT_EQ(t->access_token, "k");
      EXPECT_EQ(t->expires_at, 0u);
      EXPECT_FALSE(t->needs_reconnect);
      EXPECT_EQ(t->refresh_token, std::nullopt);
    }
  }
}

TEST(ConnectorTokens, TokenEndpointRefusals) {
  // Each route stands for one way a token endpoint can fail. JSON with an error, at the top or
  // inside "detail", is quoted in the message; a body that is not JSON leaves only the status to
  // report.
  test::LoopbackServer server;
  server.routes().Post("/grant", [](const httplib::Request&, httplib::Response& res) {
    res.status = 400;
    res.set_content(R"({"error": "invalid_grant"})", "application/json");
  });
  server.routes().Post("/html", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("<html>oops</html>", "text/html");
  });
  server.routes().Post("/detail", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"detail": {"error": "bad client"}})", "application/json");
  });
  std::string refresh_body;
  server.routes().Post("/refresh", [&](const httplib::Request& req, httplib::Response& res) {
    refresh_body = req.body;
    res.set_content(R"({"access_token": "new"})", "application/json");
  });
  server.start();
  EXPECT_EQ(oauth_token_request(server.url("/grant"), {}).error().message, "the sign-in server refused: invalid_grant");
  EXPECT_EQ(oauth_token_request(server.url("/html"), {}).error().message, "the sign-in server answered HTTP 500");
  EXPECT_EQ(oauth_token_request(server.url("/detail"), {}).error().message, "the sign-in server refused: bad client");
  // This address is refused for its scheme, while plain http to the loopback server passes in the
  // calls above.
  EXPECT_EQ(oauth_token_request("http://auth.example/token", {}).error().message, "the sign-in server's token URL is not https");
  ConnectorToken current;
  current.access_token = "old";
  current.refresh_token = "keep-me";
  auto fresh = oauth_refresh_tokens(server.url("/refresh"), "cid", current, "https://r.example/mcp");
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->access_token, "new");
  // The answer held no refresh token, so the old one is carried over. Without that the connector
  // could be refreshed only once.
  EXPECT_EQ(fresh->refresh_token, std::optional<std::string>("keep-me"));
  // The body is compared exactly, which fixes the order of the fields and the percent-encoding of
  // the resource address.
  EXPECT_EQ(refresh_body, "grant_type=refresh_token&refresh_token=keep-me&client_id=cid&resource=https%3A%2F%2Fr.example%2Fmcp");
  // With no refresh token there is nothing to send, and the call fails with a message of its own.
  current.refresh_token.reset();
  EXPECT_EQ(oauth_refresh_tokens(server.url("/refresh"), "cid", current, "r").error().message,
            "this connector's sign-in cannot be refreshed");
}

}  // namespace
}  // namespace drav::agent::mcp
