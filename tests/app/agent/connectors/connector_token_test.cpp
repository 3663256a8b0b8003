/*
 * Checks how a connector's sign-in record is read, saved, deleted and shown in the connector list.
 * Most tests use the fixture's temporary home, where records live in keys.json under "connector:"
 * plus the id. The last one runs a helper program in a real Secret Service session and reads the
 * record back from there.
 */
#include <gtest/gtest.h>

#include "agent/mcp/key_store.h"
#include "connectors_fixture.h"
#include "support/test_dirs.h"

namespace drav::connectors {
namespace {

using testing_support::ConnectorHome;
using testing_support::entry_of;

// The trailing underscore gives the fixture tests their own suite, since GoogleTest does not allow
// TEST and TEST_F to share one suite name.
class ConnectorToken_ : public ConnectorHome {};

TEST(ConnectorToken, StoredTextRules) {
  // The access token must be text that is not blank, and it keeps its spaces; without one the
  // record is rejected. Faults in other fields just clear that field: a blank or numeric refresh
  // token and an expiry of -1 or 1.5 become empty, and "yes" is not the boolean true. A usable
  // refresh token is trimmed, so " r " reads as "r".
  const struct {
    std::string text;
    std::optional<ConnectorToken> want;
  } cases[] = {
      {R"({"access_token":" t ","refresh_token":" r ","expires_at":12,"needs_reconnect":true})",
       ConnectorToken{" t ", "r", 12, true}},
      {R"({"access_token":"t","refresh_token":"  ","expires_at":-1,"needs_reconnect":"yes"})",
       ConnectorToken{"t", std::nullopt, std::nullopt, false}},
      {R"({"access_token":"t","refresh_token":5,"expires_at":1.5})", ConnectorToken{"t", std::nullopt, std::nullopt, false}},
      {R"({"access_token":"   "})", std::nullopt},
      {R"({"access_token":7})", std::nullopt},
      {R"({"refresh_token":"r"})", std::nullopt},
      {"not json", std::nullopt},
      {R"(["t"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_connector_token(c.text), c.want) << c.text;
}

TEST_F(ConnectorToken_, PastedKeysOfEveryLength) {
  const std::string max(kMaxPastedKeyBytes, 'k');
  // The limit applies after trimming: this text is three bytes over it, two spaces and a newline,
  // and still saves.
  ASSERT_TRUE(save_connector_api_key("exa", "  " + max + "\n"));
  auto stored = load_connector_token("exa");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->access_token, max);
  EXPECT_FALSE(stored->refresh_token);
  EXPECT_FALSE(stored->needs_reconnect);
  // The stored text is the record's JSON object, in keys.json under the scoped name.
  auto raw = agent::mcp::keys_file_has("connector:exa");
  ASSERT_TRUE(raw);
  // keys_file_has hands back the stored text, not just whether it exists, so the record can be
  // parsed here.
  auto doc = json::parse_value(*raw);
  ASSERT_TRUE(doc && doc->is_object());
  EXPECT_EQ((*doc)["access_token"], max);
  // A missing refresh token is written as an explicit null.
  EXPECT_TRUE((*doc)["refresh_token"].is_null());
  EXPECT_EQ((*doc)["needs_reconnect"], false);

  auto too_long = save_connector_api_key("big", std::string(kMaxPastedKeyBytes + 1, 'k'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, "that key is too long");
  auto blank = save_connector_api_key("blank", "    \t ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "paste the API key first");
  EXPECT_FALSE(load_connector_token("big"));
  EXPECT_FALSE(load_connector_token("blank"));
}

TEST_F(ConnectorToken_, DeleteTellsOtherProcessesOnlyWhenSomethingWent) {
  ASSERT_TRUE(save_connector_api_key("exa", "key"));
  const auto gen = agent::mcp::keys_generation_path();
  // Removed first, so that if the file exists later, a delete must have made it.
  std::filesystem::remove(gen);
  delete_connector_token("nothing-here");
  EXPECT_FALSE(std::filesystem::exists(gen));
  delete_connector_token("exa");
  EXPECT_TRUE(std::filesystem::exists(gen));
  EXPECT_FALSE(load_connector_token("exa"));
}

TEST_F(ConnectorToken_, ListHoldsPublishedEntriesWithTheirSignIns) {
  ASSERT_TRUE(agent::mcp::keys_file_insert("connector:one", R"({"access_token":"a"})"));
  ASSERT_TRUE(agent::mcp::keys_file_insert("connector:two", R"({"access_token":"a","needs_reconnect":true})"));
  ASSERT_TRUE(agent::mcp::keys_file_insert("connector:beta", R"({"access_token":"a"})"));
  // The status must be exactly "published": the capitalised form and beta are left out, even
  // though beta has a token. The rest keep the registry's order.
  const auto entries = parse_connector_registry(testing_support::registry_of(
      {entry_of("one", "One"), entry_of("beta", "Beta", "beta"), entry_of("two", "Two"), entry_of("three", "Three"),
       entry_of("four", "Four", "Published")}));
  ASSERT_EQ(entries.size(), 5u);  // every entry is read into the cache list
  const auto list = build_connector_list(entries);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].entry.id, "one");
  EXPECT_EQ(list[0].sign_in, ConnectorSignIn::signed_in);
  EXPECT_EQ(list[1].entry.id, "two");
  EXPECT_EQ(list[1].sign_in, ConnectorSignIn::needs_reconnect);
  EXPECT_EQ(list[2].entry.id, "three");
  EXPECT_EQ(list[2].sign_in, ConnectorSignIn::none);
}

}  // namespace
}  // namespace drav::connectors

namespace drav::connectors {
namespace {

// A pasted key in a real Secret Service: stored there, not in keys.json, and read back by
// secret-tool as the sign-in record's text.
TEST(ConnectorTokenKeyring, APastedKeyLivesInTheDesktopStore) {
  // Uses a plain TempHome, because the ConnectorHome fixture unsets the session bus address and so
  // forces keys.json.
  test::TempHome home;
  const std::string cli = std::string(DRAV_BINARY_DIR) + "/tests/tools/key-store-cli";
  // Yields three lines: the save's "ok", the raw record, and the key as the program reads it. The
  // echo ends the record's line. Double quotes are used inside because the whole script is wrapped
  // in single quotes below.
  const std::string script = cli + " connector-key exa \" sk-ring \"; secret-tool lookup name connector:exa; echo; " + cli +
                             " connector exa";
  const std::string cmd = "cd '" + home.root().string() + "' && '" + std::string(DRAV_SOURCE_DIR) +
                          "/tests/support/keyring_session.sh' bash -c '" + script + "' 2>/dev/null";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  // Appends exactly the bytes read, since fread adds no terminator, and stops at a zero count.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  const auto nl = out.find('\n');
  ASSERT_NE(nl, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, nl), "ok") << out;
  const auto second = out.find('\n', nl + 1);
  ASSERT_NE(second, std::string::npos) << out;
  auto stored = read_connector_token(out.substr(nl + 1, second - nl - 1));
  ASSERT_TRUE(stored) << out;
  EXPECT_EQ(stored->access_token, "sk-ring");
  EXPECT_EQ(out.substr(second + 1), "sk-ring\n") << out;
  // No keys.json shows that the key went to the desktop store and was not also written to the
  // file.
  EXPECT_FALSE(std::filesystem::exists(home.app_data() / "drav" / "config" / "keys.json"));
}

}  // namespace
}  // namespace drav::connectors
