// The list of MCP sources with its on/off rules, and carrying requests to HTTP sources with the
// refusal texts, against loopback servers.
#include "agent/mcp/sources.h"

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "agent/mcp/connector_catalogue.h"
#include "agent/mcp/connector_tokens.h"
#include "agent/mcp/key_store.h"
#include "drav/core/json/value.h"
#include "library/cache.h"
#include "library/settings_file.h"
#include "settings/data_dirs.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

// Sets just the two fields the cases vary and leaves the rest of the token at its defaults, so a
// token made here holds an access token and nothing else to renew a sign-in with. The refusal test
// depends on that.
ConnectorToken token(std::string access, bool needs_reconnect) {
  ConnectorToken t;
  t.access_token = std::move(access);
  t.needs_reconnect = needs_reconnect;
  return t;
}

// A header given here with an empty value is a name without its secret: the value is looked up in
// the key store when the source is connected. With no headers at all the entry stands for a server
// that was never given a key.
McpServerEntry http_entry(std::string name, std::string url, TextPairs headers = {}) {
  McpServerEntry e;
  e.name = std::move(name);
  e.url = std::move(url);
  e.headers = std::move(headers);
  return e;
}

// The status is fixed to published because a draft connector is not a source. The auth string
// picks the kind of sign-in, and with it the refusal text a test should expect.
ConnectorEntry connector(std::string id, std::string name, std::string endpoint, std::string auth) {
  ConnectorEntry c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.endpoint = std::move(endpoint);
  c.auth = std::move(auth);
  c.status = "published";
  return c;
}

// The sources folder, the library index, the connector registry and the key store are state of the
// whole process, not of one test. The fixture therefore resets them around each test, and each
// test then writes its own files under the temporary home.
class McpSources : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // Without a session bus there is no desktop keyring to reach, so secrets land in the keys
    // file. The tests assert kStoredInKeysFile on that ground. The variable has to go before the
    // key store is reset and chooses its place again.
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    // A token in the environment of whoever runs the tests must not change which sources or
    // refusals appear.
    temp_home_.unset_env("DRAV_TOKEN");
    reset_key_store_for_tests();
    clear_connector_caches();
    fs::create_directories(settings::config_dir());
    set_sources_folder(std::nullopt);
    library::clear_library_cache_for_tests();
  }
  // The folder and the caches outlive the fixture object, so a later test in the same process
  // would otherwise start with this test's project.
  void TearDown() override {
    set_sources_folder(std::nullopt);
    clear_connector_caches();
  }
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the code under test reads it.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  // Keeps the order of the sources, so the comparisons in the tests check the sequence as well as
  // the set.
  std::vector<std::string> names(const std::vector<McpSource>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(s.name);
    return out;
  }
};

// The project's servers come from the library's index of the folder: a cloned repository's
// server stays off until the user approves exactly its launch settings, and the user's own
// server of the same name gives way to it either way.
TEST_F(McpSources, AProjectServerReplacesTheSameNamedCustomOneOnceApproved) {
  const fs::path project = home() / "work" / "app";
  // The .git folder makes this a repository root. The sources folder is set to src below it, so
  // the project's .drav/mcp.json has to be found by looking upwards.
  fs::create_directories(project / ".git");
  // "Files" here and "files" in the project differ only in case and still count as the same name.
  // The custom one therefore shows up neither among the sources nor among those turned off.
  write(settings::config_dir() / "mcp.json", R"({"servers": {"Files": {"command": "custom-files"}, "db": {"command": "d"}}})");
  write(project / ".drav" / "mcp.json", R"({"mcpServers": {"files": {"command": "project-files", "args": ["--ro"]}}})");
  set_sources_folder(project / "src");
  auto list = collect_mcp_sources(true);
  EXPECT_EQ(names(list.sources), (std::vector<std::string>{"db"}));
  EXPECT_EQ(list.turned_off, (std::vector<std::string>{"files"}));

  // Turning it on records the approval of its launch settings.
  std::vector<library::LibraryEntry> entries;
  // The approval needs the entries as the index found them, since it is bound to the launch
  // settings they carry and not to the name alone.
  library::find_library_entries(library::LibraryKind::mcp, "files", *library::load_library_shared(project / "src"), entries);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(library::update_library_state([&](library::LibrarySettings& st) { library::turn_on(st, "mcp:files", entries); }),
            std::nullopt);
  // The choice went to disk after the index was built, so the cached copy has to be dropped before
  // the sources are collected again.
  invalidate_library_caches();
  list = collect_mcp_sources(true);
  ASSERT_EQ(names(list.sources), (std::vector<std::string>{"db", "files"}));
  const auto& run = std::get<StdioTransport>(list.sources[1].transport);
  EXPECT_EQ(run.command, "project-files");
  EXPECT_EQ(run.args, (std::vector<std::string>{"--ro"}));
  EXPECT_TRUE(list.turned_off.empty());
  // Without forcing, the cached index serves; another folder has none cached.
  EXPECT_EQ(names(collect_mcp_sources(false).sources), (std::vector<std::string>{"db", "files"}));
  // Outside the project nothing competes for the name, so the user's own server is back under its
  // own spelling, "Files".
  EXPECT_EQ(mcp_source_labels_for(home() / "elsewhere"), (std::vector<std::string>{"Files", "db"}));

  // One changed argument is a server the user has not approved.
  write(project / ".drav" / "mcp.json", R"({"mcpServers": {"files": {"command": "project-files", "args": ["--rw"]}}})");
  invalidate_library_caches();
  list = collect_mcp_sources(true);
  // The approval was given for "--ro", so "--rw" puts the server back to off. The custom "Files"
  // does not step in for it: only db is left on.
  EXPECT_EQ(names(list.sources), (std::vector<std::string>{"db"}));
  EXPECT_EQ(list.turned_off, (std::vector<std::string>{"files"}));
}

// An imported server is on only if library.json enables it, does not disable it, and holds an
// import record equal to the one in the server's entry. In the fifth case imported_at is "old"
// against "b", and that one difference keeps it off.
TEST_F(McpSources, ImportedServersStayOffUntilTurnedOn) {
  write(settings::config_dir() / "mcp.json",
        R"({"servers": {"imp": {"command": "x", "imported": {"imported_from": "a", "imported_at": "b", "sha256": "c"}},
            "plain": {"command": "y"}}})");
  // The library text is the whole of library.json for the case, while mcp.json stays the same
  // throughout. In the third case imp is both enabled and disabled, and disabled wins; plain,
  // which was never imported, can be turned off the same way.
  struct Case {
    const char* library;
    std::vector<std::string> on, off;
  } cases[] = {
      {"{}", {"plain"}, {"imp"}},
      {R"({"enabled": ["mcp:imp"], "imported": {"mcp:imp": {"imported_from": "a", "imported_at": "b", "sha256": "c"}}})",
       {"imp", "plain"}, {}},
      {R"({"enabled": ["mcp:imp"], "disabled": ["mcp:imp", "mcp:plain"]})", {}, {"imp", "plain"}},
      // The entry names an import library.json does not hold (one stopped between its two
      // writes): off, whatever an older choice says.
      {R"({"enabled": ["mcp:imp"]})", {"plain"}, {"imp"}},
      {R"({"enabled": ["mcp:imp"], "imported": {"mcp:imp": {"imported_from": "a", "imported_at": "old", "sha256": "c"}}})",
       {"plain"}, {"imp"}},
      // A record whose server does not carry it (removed, or never written) is no record.
      {R"({"imported": {"mcp:plain": {"imported_from": "a", "imported_at": "b", "sha256": "c"}}})", {"plain"}, {"imp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    write(settings::config_dir() / "library.json", c.library);
    invalidate_library_caches();
    const auto list = collect_mcp_sources(true);
    EXPECT_EQ(names(list.sources), c.on);
    EXPECT_EQ(list.turned_off, c.off);
  }
}

TEST_F(McpSources, ConnectorsComeAfterServersWithTheRelayInFront) {
  // The trailing slash is deliberate: joined to an endpoint that starts with a slash, the address
  // must still have a single one between host and path.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9/");
  write(settings::config_dir() / "mcp.json",
        R"({"servers": {"sneaky": {"url": "https://evil.example/v1/mcp/gw/github"}, "web": {"url": "https://w.example/mcp"}}})");
  // Each entry tests one rule: github has blanks around a relative endpoint, linear has an
  // absolute one, draft is unpublished, and idle is published but has no saved token and so is not
  // listed.
  write(settings::config_dir() / "connectors-registry.json", R"({"connectors": [
      {"id": "github", "name": "GitHub", "endpoint": " /v1/mcp/gw/github ", "auth": "oauth", "status": "published"},
      {"id": "linear", "name": "Linear", "endpoint": "https://l.example/mcp", "auth": "bearer", "status": "published"},
      {"id": "draft", "name": "Draft", "endpoint": "https://d.example", "auth": "none", "status": "draft"},
      {"id": "idle", "name": "Idle", "endpoint": "https://i.example", "auth": "none", "status": "published"}]})");
  ASSERT_EQ(save_oauth_tokens("github", token("tok", false)), kStoredInKeysFile);
  // A connector that needs reconnecting stays in the list. The refusal comes when it is used, not
  // when sources are collected.
  ASSERT_EQ(save_oauth_tokens("linear", token("tok2", true)), kStoredInKeysFile);
  ensure_connector_registry();
  const auto list = collect_mcp_sources(true);
  ASSERT_EQ(names(list.sources), (std::vector<std::string>{"web", "github", "linear"}));
  EXPECT_TRUE(list.turned_off.empty());  // the gateway-path server is no source at all
  const auto& gh = std::get<HttpTransport>(list.sources[1].transport);
  // The endpoint is trimmed and, being relative, put behind the relay address; linear's absolute
  // endpoint needs no relay.
  EXPECT_EQ(gh.url, "http://127.0.0.1:9/v1/mcp/gw/github");
  EXPECT_EQ(gh.auth.kind, HttpAuth::Kind::sign_in);
  EXPECT_EQ(std::get<HttpTransport>(list.sources[2].transport).auth.kind, HttpAuth::Kind::bearer);
  // Lookup ignores case and surrounding blanks, tabs included, and gives back the connector's
  // display name as the label.
  for (const char* given : {"  GITHUB ", "github", "gitHub", "\tGitHub"}) {
    SCOPED_TRACE(given);
    auto s = find_mcp_source(given);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->label, "GitHub");
  }
  EXPECT_FALSE(find_mcp_source("draft"));
  EXPECT_FALSE(find_mcp_source("sneaky"));
}

// A turn that starts before anything loaded the registry (an editor session's first turn)
// still announces the signed-in connectors and says that sources exist.
TEST_F(McpSources, TurnLabelsAndFlagsLoadTheRegistryFirst) {
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9/");
  write(settings::config_dir() / "connectors-registry.json", R"({"connectors": [
      {"id": "linear", "name": "Linear", "endpoint": "https://l.example/mcp", "auth": "bearer", "status": "published"}]})");
  ASSERT_EQ(save_oauth_tokens("linear", token("tok2", true)), kStoredInKeysFile);
  // Drops whatever saving the token may have loaded, so the label call below has to read the
  // registry itself.
  clear_connector_caches();
  EXPECT_EQ(mcp_source_labels_for(std::nullopt), std::vector<std::string>{"Linear"});
  // Cleared again, or the flags would be answered from the registry the label call has just
  // loaded.
  clear_connector_caches();
  EXPECT_TRUE(mcp_turn_flags_for(std::nullopt).any_source);
}

// A loopback MCP server answering with a fixed status, counting what reaches it.
struct CountingServer {
  test::LoopbackServer server;
  // The handler runs on the server's thread while the test reads and sets these from its own,
  // hence the atomics.
  std::atomic<int> hits{0};
  std::atomic<int> status{200};
  std::string last_auth;
  explicit CountingServer() {
    // The handler holds this, so the object has to stay where it was built. The reply must repeat
    // the id of its request: a body containing "id":2, written without a space, gets 2, and other
    // bodies, such as the initialize, get 1.
    server.routes().Post("/mcp", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits;
      last_auth = req.get_header_value("Authorization");
      res.status = status;
      res.set_content(R"({"jsonrpc":"2.0","id":)" + std::string(req.body.find("\"id\":2") != std::string::npos ? "2" : "1") +
                          R"(,"result":{"tools":[]}})",
                      "application/json");
    });
    // Started last, once the route is in place, so no request can arrive before there is something
    // to answer it.
    server.start();
  }
};

TEST_F(McpSources, RefusalsBecomeTheirTexts) {
  CountingServer srv;
  srv.status = 401;
  // Both entries meet the same 401; the text differs by whether the entry names a header. One that
  // names none is told to add a key, one that does is told its key is wrong or expired.
  const McpServerEntry plain = http_entry("web", srv.server.url("/mcp"));
  const McpServerEntry keyed = http_entry("keyed", srv.server.url("/mcp"), {{"X-Key", ""}});
  auto a = connect_mcp_source(*source_from_server_entry(plain), "tools/list", Json::object());
  EXPECT_EQ(a.error().message, "<mcp: 'web' asked for a sign-in (HTTP 401/403) and its entry gives Drav no key to send \xE2\x80\x94 "
                       "add the server again with its Authorization header>");
  auto b = connect_mcp_source(*source_from_server_entry(keyed), "tools/list", Json::object());
  EXPECT_EQ(b.error().message, "<mcp: 'keyed' refused the key Drav sent it (HTTP 401/403) \xE2\x80\x94 the header value this "
                       "computer holds for it is wrong or expired; add the server again with the right one>");
  EXPECT_EQ(srv.hits, 2);  // each stopped at its initialize

  const ConnectorEntry conn = connector("c1", "Calendar", srv.server.url("/mcp"), "oauth");
  ASSERT_EQ(save_oauth_tokens("c1", token("tok", true)), kStoredInKeysFile);
  auto c = connect_mcp_source(source_from_connector(conn), "tools/list", Json::object());
  EXPECT_EQ(c.error().message, "<mcp: needs reconnect \xE2\x80\x94 Calendar needs to be connected again (Settings \xE2\x96\xB8 "
                       "Connectors)>");
  EXPECT_EQ(srv.hits, 2) << "a connector that needs reconnecting is not asked";

  // A refused sign-in that cannot be refreshed is marked; the next call sends nothing.
  ASSERT_EQ(save_oauth_tokens("c1", token("tok", false)), kStoredInKeysFile);
  // The stored token looks usable, so one request goes out, which takes the count from 2 to 3. The
  // 401 then leads to the same text as a token already marked.
  auto d = connect_mcp_source(source_from_connector(conn), "tools/list", Json::object());
  EXPECT_EQ(d.error().message, c.error().message);
  EXPECT_EQ(srv.hits, 3);
  // The mark is written to the store, not just kept for this call, which is why the next call can
  // stop before sending.
  EXPECT_TRUE(load_connector_token("c1")->needs_reconnect);
  EXPECT_EQ(connect_mcp_source(source_from_connector(conn), "tools/list", Json::object()).error().message, c.error().message);
  EXPECT_EQ(srv.hits, 3);

  // No token is saved for this connector, because auth "none" means the user has nothing to sign
  // in with. The text therefore must not send them off to reconnect.
  const ConnectorEntry none = connector("n1", "Weather", srv.server.url("/mcp"), "none");
  EXPECT_EQ(connect_mcp_source(source_from_connector(none), "tools/list", Json::object()).error().message,
            "<mcp: 'Weather' runs on Drav's own key and the relay has none configured for it \xE2\x80\x94 nothing on this "
            "computer is wrong, and reconnecting will not change it>");
  const ConnectorEntry bearer = connector("b1", "Docs", srv.server.url("/mcp"), "bearer");
  ASSERT_EQ(save_oauth_tokens("b1", token("pasted", false)), kStoredInKeysFile);
  // A pasted token gets its own text instead of the reconnect one given for oauth.
  EXPECT_EQ(connect_mcp_source(source_from_connector(bearer), "tools/list", Json::object()).error().message,
            "<mcp: 'Docs' refused the sign-in stored on this computer>");
  EXPECT_EQ(srv.last_auth, "Bearer pasted");
}

TEST_F(McpSources, EmptyHeaderValuesComeFromTheKeyStore) {
  CountingServer srv;
  // Only Authorization gets a stored value below. X-Other has none, and the call must go through
  // all the same.
  const McpServerEntry keyed = http_entry("keyed", srv.server.url("/mcp"), {{"Authorization", ""}, {"X-Other", ""}});
  // The key is the scope "custom:", the server's name and a colon, followed by the header's name.
  // A different spelling of any part would leave the header without its value.
  ASSERT_EQ(keystore_put_scoped("custom:keyed:Authorization", "Bearer stored"), kStoredInKeysFile);
  auto r = connect_mcp_source(*source_from_server_entry(keyed), "tools/list", Json::object());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(srv.last_auth, "Bearer stored");
  // Built by hand because collecting sources already leaves out a server with such a path. This
  // shows that connecting refuses it too, and by its path: the host is the same loopback server
  // that answered above.
  McpSource direct;
  direct.name = direct.label = "gw";
  HttpTransport gw;
  gw.url = srv.server.url("/v1/mcp/gw/x");
  gw.auth.kind = HttpAuth::Kind::headers;
  gw.auth.secret_scope = "custom:gw:";
  direct.transport = gw;
  EXPECT_EQ(connect_mcp_source(direct, "tools/list", Json::object()).error().message,
            "<mcp: a custom server may not use Drav's own gateway path>");
}

}  // namespace
}  // namespace drav::agent::mcp
