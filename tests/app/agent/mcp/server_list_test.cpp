// mcp.json: reading entries, adding and removing servers, the cache and its invalidation.
#include "agent/mcp/server_list.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/mcp/key_store.h"
#include "agent/mcp/messages.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;

// Checks how mcp.json is read, written and cached, and how JSON-RPC answers become results or
// failures. Tests write the file directly, then go through the parser, the add and remove calls or
// the cached loader, and compare the file's text byte for byte where its format matters. Secrets
// take a separate path: the file holds only their names, while the values sit in the key store
// under a prefix made from the server's name. The loaded list is cached across calls, so a test
// that rewrites the file by hand has to drop the cache before it can see the change.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class McpServerList : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // Without a session bus address secrets go to the keys file, which is where the removal test
    // expects its two to be stored.
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    reset_key_store_for_tests();
    forget_mcp_server_list();
    // An ofstream does not create directories, so without this the writes of the tests would fail
    // silently.
    fs::create_directories(settings::config_dir());
  }
  void TearDown() override { forget_mcp_server_list(); }
  void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::trunc) << text; }
};

TEST_F(McpServerList, EntriesReadAsTheFileFormatSays) {
  // When both maps name the same server, one entry comes out. Names are trimmed and blank ones
  // dropped, an entry with neither a usable url nor a command is left out, and text that is not
  // JSON gives an empty list. Byte order puts "B" before "ab", as capitals sort ahead of small
  // letters.
  struct Case {
    const char* name;
    std::string doc;
    std::vector<std::string> names;
  } cases[] = {
      {"servers wins", R"({"mcpServers": {"a": {"command": "old"}}, "servers": {"a": {"command": "new"}}})", {"a"}},
      {"blank name", R"({"servers": {"  ": {"command": "x"}, " b ": {"command": "y"}}})", {"b"}},
      {"blank url, no command", R"({"servers": {"u": {"url": "  "}}})", {}},
      {"not JSON", R"({"servers": )", {}},
      {"sorted by bytes", R"({"servers": {"b": {"command": "x"}, "B": {"command": "x"}, "ab": {"command": "x"}}})",
       {"B", "ab", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const auto& e : parse_mcp_servers_map(c.doc)) got.push_back(e.name);
    EXPECT_EQ(got, c.names);
  }
  // The name alone cannot show which map won, so this looks at the command: it comes from
  // "servers", with its spaces trimmed.
  auto one = parse_mcp_servers_map(R"({"mcpServers": {"a": {"command": "old"}}, "servers": {"a": {"command": " new "}}})");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].command, "new");

  // Values of the wrong type are dropped one by one without losing the entry: the 1 in args and
  // the number under N vanish, and the text "true" does not count as a boolean. The type is
  // trimmed and lowercased, and an import record with only one of its three fields is ignored as a
  // whole.
  auto e = parse_mcp_server_entry("s", R"({"url": "", "serverUrl": "https://x", "args": ["a", 1, "b"],
      "env": {"K": "v", "N": 2}, "type": " HTTP ", "env_from_keystore": "true", "command": "c",
      "imported": {"imported_from": "f"}})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->url, std::nullopt);  // a blank "url" does not fall back to "serverUrl"
  EXPECT_EQ(e->args, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(e->env, (TextPairs{{"K", "v"}}));
  EXPECT_EQ(e->type, std::optional<std::string>("http"));
  EXPECT_FALSE(e->env_from_keystore);
  EXPECT_EQ(e->imported, std::nullopt);
  // A url that is not text is passed over in favour of serverUrl, unlike the blank text above,
  // which counts as given.
  auto numeric_url = parse_mcp_server_entry("s", R"({"url": 5, "serverUrl": " https://y "})");
  ASSERT_TRUE(numeric_url);
  EXPECT_EQ(numeric_url->url, std::optional<std::string>("https://y"));
}

TEST_F(McpServerList, AddingWritesNamesOnlyAndStoresTheSecrets) {
  const fs::path file = global_mcp_file();
  McpServerEntry e;
  e.name = "github";
  e.command = "npx";
  e.args = {"-y", "gh"};
  e.env = {{"GITHUB_TOKEN", "secret"}, {"PLAIN", ""}};
  // The secrets come in their own argument. The value "secret" inside the entry must not reach the
  // file, and the value stored is "ghp_1". An empty result means success.
  ASSERT_EQ(add_mcp_server(file, "servers", e, {{"GITHUB_TOKEN", "ghp_1"}, {"PLAIN", ""}}, std::nullopt), std::nullopt);
  // The whole text is compared: keys in sorted order, two spaces of indent, no newline at the end,
  // and each env value blanked.
  EXPECT_EQ(read_text(file),
            "{\n  \"servers\": {\n    \"github\": {\n      \"args\": [\n        \"-y\",\n        \"gh\"\n      ],\n"
            "      \"command\": \"npx\",\n      \"env\": {\n        \"GITHUB_TOKEN\": \"\",\n        \"PLAIN\": \"\"\n"
            "      },\n      \"env_from_keystore\": true\n    }\n  }\n}");
  EXPECT_EQ(server_secret_lookup("custom:github:", "GITHUB_TOKEN"), std::optional<std::string>("ghp_1"));
  // PLAIN had an empty value, so nothing was stored for it and only one id exists under the
  // prefix.
  EXPECT_EQ(saved_provider_key_ids("custom:github:"), std::vector<std::string>{"custom:github:GITHUB_TOKEN"});

  // An imported HTTP server under the other key leaves "servers" as it was.
  McpServerEntry h;
  h.name = "remote";
  h.url = "https://mcp.example.com/mcp";
  h.headers = {{"Authorization", "Bearer x"}};
  ASSERT_EQ(add_mcp_server(file, "mcpServers", h, {}, Provenance{"team", "2026-01-01", "ab"}), std::nullopt);
  const auto doc = nlohmann::json::parse(read_text(file));
  // The header's value is blanked like an env value, and env_from_keystore is set although no
  // secrets were passed in this call.
  EXPECT_EQ(doc["mcpServers"]["remote"],
            (nlohmann::json{{"url", "https://mcp.example.com/mcp"},
                            {"headers", {{"Authorization", ""}}},
                            {"env_from_keystore", true},
                            {"imported", {{"imported_from", "team"}, {"imported_at", "2026-01-01"}, {"sha256", "ab"}}}}));
  EXPECT_TRUE(doc["servers"].contains("github"));

  write(file, "{not json");
  EXPECT_EQ(add_mcp_server(file, "servers", e, {}, std::nullopt),
            std::optional<std::string>("Drav could not read your server list. Open the file and check it."));
  // The refusal must leave the user's broken file untouched, so that it can still be repaired by
  // hand.
  EXPECT_EQ(read_text(file), "{not json");
  // This is valid JSON, but "servers" is a list where a map is needed, so adding is refused in the
  // same way.
  write(file, R"({"servers": []})");
  EXPECT_EQ(add_mcp_server(file, "servers", e, {}, std::nullopt),
            std::optional<std::string>("Drav could not read your server list. Open the file and check it."));
}

TEST_F(McpServerList, RemovingTakesTheServerAndItsSecrets) {
  const fs::path file = global_mcp_file();
  EXPECT_EQ(remove_mcp_server("none"), std::nullopt);  // a missing file: nothing to remove
  EXPECT_FALSE(fs::exists(file));
  write(file, R"({"mcpServers": {"gh": {"command": "x", "env": {"T": ""}}, "keep": {"command": "y"}}})");
  ASSERT_EQ(keystore_put_scoped("custom:gh:T", "t1"), kStoredInKeysFile);
  // OTHER is not named in the entry's env. It has to go as well, which shows that secrets are
  // removed by the server's prefix and not by the names in the file.
  ASSERT_EQ(keystore_put_scoped("custom:gh:OTHER", "t2"), kStoredInKeysFile);
  // This load fills the cache. The count of one after the removal therefore also shows that
  // removing refreshes the list without a call to forget it.
  ASSERT_EQ(load_mcp_servers()->servers.size(), 2u);
  ASSERT_EQ(remove_mcp_server("gh"), std::nullopt);
  EXPECT_EQ(read_text(file), "{\n  \"mcpServers\": {\n    \"keep\": {\n      \"command\": \"y\"\n    }\n  }\n}");
  EXPECT_TRUE(saved_provider_key_ids("custom:gh:").empty());
  ASSERT_EQ(load_mcp_servers()->servers.size(), 1u);

  // Valid JSON whose top level is not an object counts as unreadable too.
  write(file, "[1]");
  EXPECT_EQ(remove_mcp_server("keep"), std::optional<std::string>("Drav could not read your server list."));
  fs::remove(file);
  fs::create_directory(file);  // there, but not readable as a file
  EXPECT_EQ(remove_mcp_server("keep"), std::optional<std::string>("Drav could not read your server list."));
}

// The list the Connectors page shows: one that is there but does not read carries the notice
// that names the file, a missing or readable one none.
TEST_F(McpServerList, AListThatDoesNotReadCarriesItsNotice) {
  const fs::path file = global_mcp_file();
  const std::string notice = "Drav could not read your server list (" + file.string() + "). Open the file and check it.";
  // A missing file is the normal state before any server is added, so it gives no notice.
  EXPECT_EQ(load_mcp_servers()->notice, std::nullopt);
  struct Case {
    const char* text;
    bool told;
  };
  // One list that reads, then three that do not: cut off in the middle, an array at the top, and a
  // number where the server map belongs.
  for (const Case& c : {Case{R"({"servers": {"a": {"command": "x"}}})", false}, Case{R"({"servers": {"a": {"comm)", true},
                        Case{"[]", true}, Case{R"({"servers": 3})", true}}) {
    write(file, c.text);
    // Without this the loader would answer from the cache and never look at the text just written.
    forget_mcp_server_list();
    EXPECT_EQ(load_mcp_servers()->notice, c.told ? std::optional<std::string>(notice) : std::nullopt) << c.text;
  }
  fs::remove(file);
  fs::create_directory(file);
  forget_mcp_server_list();
  EXPECT_EQ(load_mcp_servers()->notice, std::optional<std::string>(notice));
}

TEST_F(McpServerList, TheCacheHoldsUntilInvalidated) {
  write(global_mcp_file(), R"({"servers": {"a": {"command": "x"}}})");
  // The list handed out combines two files: the servers from mcp.json and the choices from
  // library.json. Both are changed below, so one invalidation has to cover both.
  write(settings::config_dir() / "library.json", R"({"disabled": ["mcp:a"], "enabled": ["mcp:b"],
      "imported": {"mcp:b": {"imported_from": "f", "imported_at": "t", "sha256": "s"}}, "pins": ["p"]})");
  auto first = load_mcp_servers();
  EXPECT_EQ(first->servers.size(), 1u);
  EXPECT_EQ(first->choices.disabled, std::set<std::string>{"mcp:a"});
  EXPECT_EQ(first->choices.imported.at("mcp:b"), (Provenance{"f", "t", "s"}));
  write(global_mcp_file(), R"({"servers": {"a": {"command": "x"}, "b": {"command": "y"}}})");
  write(settings::config_dir() / "library.json", "{}");
  // Both files have changed by now, yet the loader still gives back what it gave before.
  EXPECT_EQ(load_mcp_servers(), first);
  invalidate_library_caches();
  auto second = load_mcp_servers();
  EXPECT_EQ(second->servers.size(), 2u);
  EXPECT_TRUE(second->choices.disabled.empty());
  EXPECT_EQ(first->servers.size(), 1u);  // a reader's handle stays whole
}

TEST(McpMessages, AnswersGiveTheirOutcome) {
  using Json = json::Value;
  struct Case {
    const char* name;
    Json answer;
    // An empty optional means a failure is expected. A Json() in it is a null result that still
    // counts as success, as in the last case, where the answer has neither error nor result. An
    // error of null counts as no error.
    std::optional<Json> result;
    std::string failure;
  } cases[] = {
      {"message", Json::parse(R"({"id":2,"error":{"code":-32601,"message":"Method not found"}})"), std::nullopt,
       "<mcp: Method not found>"},
      {"no message", Json::parse(R"({"id":2,"error":{"code":1}})"), std::nullopt, "<mcp: server returned an error>"},
      {"number", Json::parse(R"({"id":2,"error":5})"), std::nullopt, "<mcp: server returned an error>"},
      {"string", Json::parse(R"({"id":2,"error":"bad"})"), std::nullopt, "<mcp: server returned an error>"},
      {"null error", Json::parse(R"({"id":2,"error":null,"result":{"a":1}})"), Json::parse(R"({"a":1})"), ""},
      {"neither", Json::parse(R"({"id":2})"), Json(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = answer_outcome(c.answer);
    if (c.result) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->get(), *c.result);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.failure);
    }
  }
  const Json long_error = {{"id", 2}, {"error", {{"message", std::string(500, 'e')}}}};
  // The limit applies to the server's own text, not to the wrapping: 120 letters remain between
  // "<mcp: " and ">". Without a limit all 500 stay.
  EXPECT_EQ(answer_outcome(long_error, 120).error().message, "<mcp: " + std::string(120, 'e') + ">");
  EXPECT_EQ(answer_outcome(long_error).error().message, "<mcp: " + std::string(500, 'e') + ">");
  const Json init = Json::parse(initialize_request(kStdioProtocol));
  EXPECT_EQ(init["params"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(init["params"]["clientInfo"]["name"], "drav");
  EXPECT_EQ(init["id"], 1);
  // A notification carries no id, so the comparison is with the whole object.
  EXPECT_EQ(Json::parse(initialized_notification()), (Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}));
}

}  // namespace
}  // namespace drav::agent::mcp
