/*
 * Drives fetch_connector_registry against scripted relay answers and checks its result together
 * with the state it leaves behind. That state is the cache file, the remembered ETag, the refresh
 * mark, the published catalogue and the stored sign-ins. A good answer replaces the cache and can
 * evict sign-ins for connectors that were withdrawn, while a failed one must leave cache and
 * sign-ins alone. Answers are used up in order, so the sequence of fetches in a test has to match
 * the list given to serve.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "agent/mcp/key_store.h"
#include "app/settings_view/mod.h"
#include "connectors_fixture.h"
#include "drav/core/file_read.h"
#include "settings/hooks.h"

namespace drav::connectors {
namespace {

using testing_support::entry_of;
using testing_support::registry_of;

class ConnectorRegistry : public testing_support::ConnectorHome {
 protected:
  // A file holding the body; the fake relay sends its bytes.
  std::string body_file(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of its statement, so the bytes are on disk before the
    // relay is given the path. Binary mode keeps newlines exact, which the byte-for-byte cache
    // checks need.
    const auto p = home() / ("body-" + name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // One answer of the /v1/connectors entry.
  std::string answer(int status, const std::string& file = "", const std::string& headers = "{}",
                     bool if_none_match = false) {
    // Builds JSON text by hand, so headers must already be a valid object. For example,
    // answer(304) gives {"status":304,"headers":{}}, with no body_file because the path is empty.
    std::string a = R"({"status":)" + std::to_string(status) + R"(,"headers":)" + headers;
    if (!file.empty()) a += R"(,"body_file":")" + file + "\"";
    if (if_none_match) a += R"(,"if_none_match":true)";
    return a + "}";
  }
  test::FakeRelay& serve(const std::vector<std::string>& answers) {
    std::string list;
    for (const auto& a : answers) list += (list.empty() ? "" : ",") + a;
    return start_relay(R"([{"method":"GET","path":"/v1/connectors","answers":[)" + list + "]}]");
  }
  // The placeholder tells an unreadable cache from an empty one, so a failed comparison shows
  // which it was.
  std::string cache_text() const {
    auto t = core::read_whole_file(registry_file());
    return t ? *t : std::string("<missing>");
  }
};

TEST_F(ConnectorRegistry, StatusTable) {
  const std::pair<int, std::string> cases[] = {
      {401, "Sign in to use connectors."},
      {404, "This relay does not offer connectors yet."},
      {501, "This relay does not offer connectors yet."},
      {502, "Drav could not reach the relay."},
      {503, "Drav could not reach the relay."},
      {504, "Drav could not reach the relay."},
      {418, "The relay refused (418)."},
      {500, "The relay refused (500)."},
      {302, "The relay refused (302)."},
  };
  std::vector<std::string> answers;
  // Every refusal carries a valid list as its body, so the error can come from the status alone.
  const std::string body = body_file("ok", registry_of({entry_of("one", "One")}));
  for (const auto& [status, _] : cases) answers.push_back(answer(status, body));
  auto& relay = serve(answers);
  for (const auto& [status, text] : cases) {
    auto r = fetch_connector_registry();
    ASSERT_FALSE(r) << status;
    EXPECT_EQ(r.error().message, text) << status;
  }
  // A refused status must leave no trace: a remembered ETag or refresh mark would make later
  // fetches act as if a list had arrived.
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
  EXPECT_FALSE(last_registry_refresh());
  EXPECT_FALSE(remembered_registry_etag());
  const auto requests = requests_to("/v1/connectors");
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(header_of(requests[0], "authorization"), std::optional<std::string>("Bearer tok"));
  EXPECT_EQ(requests[0]["method"], "GET");
  (void)relay;
}

TEST_F(ConnectorRegistry, NoRelayAtAll) {
  auto& relay = serve({answer(200)});
  // The port is copied first because the reference dangles once relay_ is reset. Using a port that
  // was just released gives an address where a connection should be refused.
  const auto port = relay.port();
  relay_.reset();  // nothing listens there now
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(port));
  // The address changed, so the HTTP state is reset, as start_relay does after setting its own
  // address.
  relay::testing::reset_relay_http();
  auto r = fetch_connector_registry();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Drav could not reach the relay.");
}

TEST_F(ConnectorRegistry, SizeLimitAndShapeChecks) {
  const std::string head = registry_of({entry_of("one", "One")});
  // Trailing spaces are legal JSON, so this text fills the limit exactly and is still a valid
  // list. One more space makes it too large without harming its shape, so the size check alone
  // must refuse it.
  const std::string exact = head + std::string(kMaxRegistryBytes - head.size(), ' ');
  const std::string over = exact + " ";
  // Starts like a real list after some blanks, so looking at the opening characters is not enough
  // to accept it.
  const std::string not_json = std::string(R"(  {"connectors": oops)");
  // The accepted body must stay last. The failing cases check that no cache file exists, and a
  // success before them would leave one.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {over, "The relay's answer was too large to be a connector list."},
      {R"([{"connectors":[]}])", "The relay's answer was not a connector list."},
      {R"({"list":[]})", "The relay's answer was not a connector list."},
      {R"({'connectors':[]})", "The relay's answer was not a connector list."},
      {not_json, "The relay's answer was not a connector list."},
      {R"({"connectors":{"id":"one"}})", "The relay's answer was not a connector list."},
      {"", "The relay's answer was not a connector list."},
      {exact, std::nullopt},
  };
  std::vector<std::string> answers;
  for (std::size_t i = 0; i < std::size(cases); ++i) answers.push_back(answer(200, body_file(std::to_string(i), cases[i].first)));
  serve(answers);
  for (const auto& [body, want] : cases) {
    auto r = fetch_connector_registry();
    if (want) {
      ASSERT_FALSE(r) << body.size();
      EXPECT_EQ(r.error().message, *want) << body.substr(0, 40);
      EXPECT_FALSE(std::filesystem::exists(registry_file())) << body.substr(0, 40);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_TRUE(r->fetched);
      EXPECT_EQ(r->published, 1u);
      EXPECT_EQ(cache_text(), exact);
    }
  }
}

TEST_F(ConnectorRegistry, CacheEtagAndNotModified) {
  // The beta entry is cached but not counted as published, hence 1 of 2. The final newline would
  // be lost if the cache were written from parsed records.
  const std::string body = registry_of({entry_of("one", "One"), entry_of("two", "Two", "beta")}) + "\n";
  const std::string file = body_file("reg", body);
  // The header name is spelled in two cases, and both must be recognised. With if_none_match set,
  // the relay answers the second request as not modified when the tag matches.
  serve({answer(200, file, R"({"ETag":"\"v1\""})"), answer(200, file, R"({"etag":"\"v1\""})", true)});
  auto first = fetch_connector_registry();
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(first->fetched);
  EXPECT_EQ(first->published, 1u);
  EXPECT_TRUE(first->evicted.empty());
  EXPECT_EQ(cache_text(), body);  // byte for byte, never rewritten from the records
  EXPECT_EQ(remembered_registry_etag(), std::optional<std::string>("\"v1\""));
  ASSERT_TRUE(last_registry_refresh());
  // The catalogue is rebuilt from the new file.
  ASSERT_TRUE(connector_catalogue());
  ASSERT_EQ(connector_catalogue()->size(), 1u);

  const auto mtime = std::filesystem::last_write_time(registry_file());
  // Without a pause, a rewritten file could carry the same timestamp and the check below would
  // miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto second = fetch_connector_registry();
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_FALSE(second->fetched);
  // No new list arrived, so the count comes from the cached one.
  EXPECT_EQ(second->published, 1u);
  EXPECT_EQ(std::filesystem::last_write_time(registry_file()), mtime);
  const auto requests = requests_to("/v1/connectors");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(header_of(requests[0], "if-none-match"), std::nullopt);
  EXPECT_EQ(header_of(requests[1], "if-none-match"), std::optional<std::string>("\"v1\""));
  EXPECT_EQ(remembered_registry_etag(), std::optional<std::string>("\"v1\""));
}

TEST_F(ConnectorRegistry, AnAccountChangeSendsTheNextFetchWithoutTheOldEtag) {
  const std::string file = body_file("reg", registry_of({entry_of("one", "One")}) + "\n");
  serve({answer(200, file, R"({"etag":"\"v1\""})"), answer(200, file, R"({"etag":"\"v2\""})")});
  ASSERT_TRUE(fetch_connector_registry());
  ASSERT_EQ(remembered_registry_etag(), std::optional<std::string>("\"v1\""));
  ASSERT_TRUE(last_registry_refresh());
  // Another process signed in as someone else; the settings window notices and resets.
  app::SettingsView view = app::new_settings_view();
  // Both values must go: an old tag could bring a not-modified answer and keep the previous
  // account's list in use.
  app::refresh_account_data(view);
  EXPECT_FALSE(remembered_registry_etag());
  EXPECT_FALSE(last_registry_refresh());
  ASSERT_TRUE(fetch_connector_registry());
  const auto requests = requests_to("/v1/connectors");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(header_of(requests[1], "if-none-match"), std::nullopt);
}

TEST_F(ConnectorRegistry, AnEtagWithAControlByteIsNotRemembered) {
  // Quotes, spaces and tabs may appear in a tag; the DEL byte and bytes above ASCII may not. The
  // tag is sent back as a request header, so its bytes matter.
  EXPECT_TRUE(etag_is_usable("\"a b\"\t"));
  EXPECT_FALSE(etag_is_usable("a\x7f"));
  EXPECT_FALSE(etag_is_usable("caf\xC3\xA9"));
  const std::string file = body_file("reg", registry_of({entry_of("one", "One")}));
  // The JSON escape puts a real DEL byte in the header. The list is still accepted and just the
  // tag is dropped, so the next request is unconditional.
  serve({answer(200, file, R"({"etag":"v\u007f1"})"), answer(200, file)});
  ASSERT_TRUE(fetch_connector_registry());
  EXPECT_FALSE(remembered_registry_etag());
  ASSERT_TRUE(fetch_connector_registry());
  const auto requests = requests_to("/v1/connectors");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(header_of(requests[1], "if-none-match"), std::nullopt);
}

TEST_F(ConnectorRegistry, ANotModifiedWithoutACacheEvictsNothing) {
  const std::string file = body_file("reg", registry_of({entry_of("one", "One")}));
  serve({answer(200, file, R"({"etag":"v1"})"), answer(304, "", R"({"etag":"v1"})")});
  ASSERT_TRUE(fetch_connector_registry());
  ASSERT_TRUE(save_connector_api_key("one", "key"));
  // With the file gone, the remembered v1 must not be sent, as there is nothing for a 304 to refer
  // to. The relay answers 304 regardless, and that has to be an error: read as an empty list, it
  // would evict the sign-in saved above.
  std::filesystem::remove(registry_file());
  auto r = fetch_connector_registry();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "The relay's answer was not a connector list.");
  EXPECT_TRUE(load_connector_token("one"));
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
  const auto requests = requests_to("/v1/connectors");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(header_of(requests[1], "if-none-match"), std::nullopt);
}

TEST_F(ConnectorRegistry, WithdrawnSignInsAreRemovedOnce) {
  // Covers the ways an entry can end: idle and dup vanish from the next list, while gone stays in
  // it with another status. The repeated dup id shows which of two names is reported.
  const std::string before = body_file(
      "before", registry_of({entry_of("keep", "Keep"), entry_of("gone", "Gone Tool"), entry_of("idle", "Idle"),
                             entry_of("dup", "First"), entry_of("dup", "Second")}));
  const std::string after =
      body_file("after", registry_of({entry_of("keep", "Keep"), entry_of("gone", "Gone Tool", "retired")}));
  serve({answer(200, before), answer(200, after), answer(200, after)});
  ASSERT_TRUE(fetch_connector_registry());
  ASSERT_TRUE(save_connector_api_key("keep", "k"));
  ASSERT_TRUE(save_connector_api_key("gone", "k"));
  ASSERT_TRUE(save_connector_api_key("dup", "k"));
  // Written straight to the key store because no registry lists this id. With no name to look up,
  // the eviction reports the id itself.
  ASSERT_TRUE(agent::mcp::keys_file_insert("connector:old-tool", R"({"access_token":"x"})"));
  ASSERT_TRUE(agent::mcp::keys_file_insert("connector:connector:twice", R"({"access_token":"x"})"));
  // A bare prefix leaves an empty id, which must not show up among the evicted names.
  ASSERT_TRUE(agent::mcp::keys_file_insert("connector:", R"({"access_token":"x"})"));

  auto r = fetch_connector_registry();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->published, 1u);
  // In id order: dup (the later name), gone, old-tool; idle had no sign-in; "connector:connector:twice"
  // strips to twice, whose secret under that name does not exist.
  EXPECT_EQ(r->evicted, (std::vector<std::string>{"Second", "Gone Tool", "old-tool"}));
  EXPECT_TRUE(load_connector_token("keep"));
  EXPECT_FALSE(load_connector_token("gone"));
  EXPECT_FALSE(agent::mcp::keys_file_has("connector:old-tool"));
  ASSERT_TRUE(connector_catalogue());
  ASSERT_EQ(connector_catalogue()->size(), 1u);
  EXPECT_EQ((*connector_catalogue())[0].sign_in, ConnectorSignIn::signed_in);

  // The same list again evicts nothing, so the user is not told twice about one withdrawal.
  auto again = fetch_connector_registry();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->evicted.empty());
}

TEST_F(ConnectorRegistry, AnEmptyListIsARealWithdrawal) {
  const std::string before = body_file("before", registry_of({entry_of("one", "One")}));
  // A well-formed list with no entries counts as an answer, unlike the malformed bodies above, so
  // it does evict.
  const std::string empty = body_file("empty", R"({"connectors":[]})");
  serve({answer(200, before), answer(200, empty)});
  ASSERT_TRUE(fetch_connector_registry());
  ASSERT_TRUE(save_connector_api_key("one", "k"));
  auto r = fetch_connector_registry();
  ASSERT_TRUE(r);
  // The new list has no entry to take a name from, so "One" comes from the list cached before.
  EXPECT_EQ(r->evicted, std::vector<std::string>{"One"});
  EXPECT_EQ(r->published, 0u);
}

TEST_F(ConnectorRegistry, SlowPiecesArriveWholeAndACutBodyChangesNothing) {
  const std::string body = registry_of({entry_of("one", "One")});
  const std::string file = body_file("reg", body);
  // The body is 91 bytes, so pieces of 20 make five, the last holding 11. The second answer breaks
  // off after 10 bytes, with a 200 status already sent.
  start_relay(R"([{"method":"GET","path":"/v1/connectors","answers":[
      {"status":200,"body_file":")" + file + R"(","chunk_bytes":20,"chunk_delay_ms":30},
      {"status":200,"body_file":")" + file + R"(","reset_after":10}]}])");
  ASSERT_TRUE(fetch_connector_registry());
  EXPECT_EQ(cache_text(), body);
  const auto mtime = std::filesystem::last_write_time(registry_file());
  auto cut = fetch_connector_registry();
  ASSERT_FALSE(cut);
  // A cut body counts as a connection failure, not a bad list, and the earlier cache keeps both
  // its text and its timestamp.
  EXPECT_EQ(cut.error().message, "Drav could not reach the relay.");
  EXPECT_EQ(cache_text(), body);
  EXPECT_EQ(std::filesystem::last_write_time(registry_file()), mtime);
}

TEST_F(ConnectorRegistry, AFolderWhereTheCacheGoesFailsTheSave) {
  const std::string file = body_file("reg", registry_of({entry_of("one", "One")}));
  serve({answer(200, file, R"({"etag":"v1"})")});
  // Creating a child makes the cache path a folder that is not empty, so a file cannot take its
  // place.
  std::filesystem::create_directories(registry_file() / "inside");
  auto r = fetch_connector_registry();
  ASSERT_FALSE(r);
  // Just the fixed start and end are compared; the reason between the brackets is left open.
  EXPECT_TRUE(r.error().message.starts_with("Drav could not save the connector list (")) << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with(").")) << r.error().message;
  // Remembering the tag of a list that was not saved could earn a 304 later with no file behind
  // it.
  EXPECT_FALSE(remembered_registry_etag());
  EXPECT_TRUE(last_registry_refresh());  // the refresh itself ended
}

TEST_F(ConnectorRegistry, AccountResetMakesTheNextFetchUnconditional) {
  // Both values are set directly, so the hooks can be checked without a relay or a fetch.
  remember_registry_etag("v1");
  mark_registry_refreshed();
  settings::run_account_reset_hooks();
  EXPECT_FALSE(remembered_registry_etag());
  EXPECT_FALSE(last_registry_refresh());
}

}  // namespace
}  // namespace drav::connectors
