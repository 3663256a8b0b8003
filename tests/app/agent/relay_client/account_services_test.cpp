// The small account services: provider key statuses, the relay's prompt suggestion and the
// short list texts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "agent/mcp/key_store.h"
#include "agent/relay_client/account/list_texts.h"
#include "agent/relay_client/account/provider_key_status.h"
#include "agent/relay_client/account/suggestion.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/platform/credential_store.h"
#include "support/fake_relay.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace relay = drav::relay;
namespace agent_mcp = drav::agent::mcp;

// Starts with no provider key in the environment and an in-memory credential store, so keys on the
// machine running the test cannot change the rows.
class ProviderKeyStatus : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    for (const auto& p : agent_mcp::PROVIDERS) temp_home_.unset_env(std::string(p.env_var));
    agent_mcp::reset_key_store_for_tests();
    agent_mcp::clear_saved_provider_keys_for_tests();
    drav::platform::set_credential_backend(drav::platform::make_memory_credential_backend());
  }
  void TearDown() override {
    drav::platform::set_credential_backend(nullptr);
    agent_mcp::reset_key_store_for_tests();
  }
  // Returns a reference into `rows`, so the vector must outlive its use.
  static const relay::ProviderKeyStatus& row(const std::vector<relay::ProviderKeyStatus>& rows, const char* id) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.provider == id; });
    EXPECT_NE(it, rows.end()) << id;
    return *it;
  }
};

TEST_F(ProviderKeyStatus, ElevenRowsWithHintsAndSources) {
  // The blanks around the key are trimmed before the hint is cut, so it ends in "1234" and not in
  // spaces.
  temp_home_.set_env("GROQ_API_KEY", "  gsk-1234  ");
  temp_home_.set_env("OPENAI_API_KEY", "   ");  // blank: the store decides
  ASSERT_EQ(agent_mcp::keystore_put("openai", "sk-wxyz"), agent_mcp::kStoredInCredentials);
  ASSERT_EQ(agent_mcp::keystore_put("xai", "abc"), agent_mcp::kStoredInCredentials);
  // Exactly four characters is the shortest key that gets a hint, and that hint then shows the
  // whole key: "abcd" after the dots. "abc" above gets an empty one.
  ASSERT_EQ(agent_mcp::keystore_put("glm", "abcd"), agent_mcp::kStoredInCredentials);
  // The environment beats the store.
  temp_home_.set_env("ANTHROPIC_API_KEY", "env-9876");
  ASSERT_EQ(agent_mcp::keystore_put("anthropic", "store-0000"), agent_mcp::kStoredInCredentials);
  auto [tx, rx] = drav::core::unbounded_channel<std::vector<relay::ProviderKeyStatus>>();
  // The job runs on the calling thread, so its one message is already in the channel when it
  // returns and try_recv needs no wait.
  relay::provider_key_status_job(std::move(tx));
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  const auto& rows = *got;
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows.front().provider, "groq");
  EXPECT_EQ(rows.back().provider, "nvidia");
  const std::string dots = "\u00b7\u00b7\u00b7\u00b7";
  EXPECT_EQ(row(rows, "groq").hint, dots + "1234");
  EXPECT_EQ(row(rows, "groq").source, agent_mcp::KeySource::Environment);
  EXPECT_EQ(row(rows, "openai").hint, dots + "wxyz");
  EXPECT_EQ(row(rows, "openai").source, agent_mcp::KeySource::CredentialStore);
  EXPECT_EQ(row(rows, "glm").hint, dots + "abcd");
  EXPECT_EQ(row(rows, "xai").hint, "");  // three characters: an empty hint, the source still told
  EXPECT_EQ(row(rows, "xai").source, agent_mcp::KeySource::CredentialStore);
  EXPECT_EQ(row(rows, "anthropic").hint, dots + "9876");
  EXPECT_EQ(row(rows, "anthropic").source, agent_mcp::KeySource::Environment);
  // A provider with no key still has a row, but its hint is nullopt. This differs from the empty
  // string of a key that is set but too short.
  EXPECT_FALSE(row(rows, "gemini").hint);
  EXPECT_EQ(row(rows, "gemini").source, agent_mcp::KeySource::NotSet);
}

// Each test starts its own relay and asks it once or more through `ask`, which returns the job's
// single reply.
class RelayPromptSuggestion : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_TOKEN", "tok");
    relay::testing::reset_relay_http();
  }
  void TearDown() override { relay::testing::reset_relay_http(); }
  // Adds the method and path to the given answer, so cases state only status, body and delay. The
  // caller must keep the returned pointer for as long as it asks, since the relay ends with it.
  std::unique_ptr<drav::test::FakeRelay> relay_answering(json answer) {
    answer["method"] = "POST";
    answer["path"] = "/v1/suggest";
    drav::test::FakeRelayOptions o;
    o.scenario_json = json{{"http", json::array({answer})}}.dump();
    auto r = std::make_unique<drav::test::FakeRelay>(o);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(r->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    relay::testing::reset_relay_http();
    return r;
  }
  // Blocks until the relay answers or `limit` passes, since the job runs on this thread. A reply
  // is expected in either case; a failed request is told by its empty suggestion.
  static relay::SuggestionReply ask(const std::string& partial,
                                    std::chrono::milliseconds limit = relay::kSuggestTimeout) {
    auto [tx, rx] = drav::core::unbounded_channel<relay::SuggestionReply>();
    relay::fetch_suggestion_job(std::move(tx), partial, "/home/ada/src", {"git status", "ls"}, limit);
    auto got = rx.try_recv();
    EXPECT_TRUE(got);
    return got ? std::move(*got) : relay::SuggestionReply{};
  }
};

TEST_F(RelayPromptSuggestion, OnlyAStringSuggestionIsAProposal) {
  // An empty string counts as a proposal and comes back as "", while a number, a 204 or a 500
  // gives nullopt. The 500 carries a valid suggestion, so the status alone rules it out.
  const std::pair<json, std::optional<std::string>> cases[] = {
      {{{"status", 200}, {"body", R"({"suggestion":"git status"})"}}, "git status"},
      {{{"status", 200}, {"body", R"({"suggestion":""})"}}, ""},
      {{{"status", 200}, {"body", R"({"suggestion":42})"}}, std::nullopt},
      {{{"status", 204}, {"body", ""}}, std::nullopt},
      {{{"status", 500}, {"body", R"({"suggestion":"x"})"}}, std::nullopt},
  };
  for (const auto& [answer, want] : cases) {
    auto r = relay_answering(answer);
    const auto reply = ask("git st");
    // The partial comes back in failed replies too.
    EXPECT_EQ(reply.partial, "git st");
    EXPECT_EQ(reply.suggestion, want) << answer.dump();
  }
}

TEST_F(RelayPromptSuggestion, SendsThePartialTheFolderAndTheRecentEntries) {
  auto r = relay_answering({{"status", 200}, {"body", R"({"suggestion":"x"})"}});
  (void)ask("gi");
  // Stays null if no body entry is logged, so the comparison below then fails.
  json body;
  bool authorized = false;
  for (const auto& line : r->log_lines()) {
    auto j = json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    if (j.value("event", "") == "body") body = json::parse(j["body"].get<std::string>(), nullptr, false);
    // Gathered over all entries, because the header and the body are logged in different ones.
    authorized |= line.find("Bearer tok") != std::string::npos;
  }
  // {"git status", "ls"} becomes an array here: a JSON brace list turns into an object only when
  // its elements are themselves pairs that start with a string.
  EXPECT_EQ(body, (json{{"partial", "gi"}, {"cwd", "/home/ada/src"}, {"recent", {"git status", "ls"}}}));
  EXPECT_TRUE(authorized);
}

TEST_F(RelayPromptSuggestion, ASlowRelayGivesNoProposal) {
  // An answer after the time limit, shortened here so the case takes no 6 s.
  EXPECT_EQ(relay::kSuggestTimeout, std::chrono::milliseconds(6000));
  // The delay is past the shortened limit and also past the 6,000 ms default, so the answer is
  // late by either one.
  auto r = relay_answering({{"status", 200}, {"body", R"({"suggestion":"late"})"}, {"delay_ms", 6500}});
  const auto reply = ask("slow", std::chrono::milliseconds(1500));
  EXPECT_EQ(reply.partial, "slow");
  EXPECT_FALSE(reply.suggestion);
}

TEST_F(RelayPromptSuggestion, AClosedPortGivesNoProposal) {
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
  // SetUp has already reset the client, but the URL was changed after that, so it is reset again.
  relay::testing::reset_relay_http();
  EXPECT_FALSE(ask("x").suggestion);
}

TEST(ShortListTexts, Durations) {
  // In seconds, and large enough that even the oldest case, two weeks back, is still above zero.
  // Zero and negative times are a separate case that gives an empty text.
  const std::int64_t now = 10'000'000;
  // Pairs sit on each side of a unit change, and counts are rounded down: 119 s is 1 min, 86,399 s
  // is 23 hrs, and 1,209,599 s is 13 days while one second more makes 2 weeks. A time in the
  // future reads as "just now".
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, ""},
      {-5, ""},
      {now - 59, "just now"},
      {now - 60, "1 min ago"},
      {now - 119, "1 min ago"},
      {now - 120, "2 mins ago"},
      {now - 3600, "1 hr ago"},
      {now - 86'399, "23 hrs ago"},
      {now - 172'800, "2 days ago"},
      {now - 1'209'599, "13 days ago"},
      {now - 1'209'600, "2 weeks ago"},
      {now + 3600, "just now"},
  };
  for (auto [at, want] : cases) EXPECT_EQ(relay::compact_duration_text(at, now), want) << at;
}

TEST(ShortListTexts, Excerpts) {
  // 80 characters over several lines come back on one line, whole.
  std::string eighty;
  // Eight groups of nine letters with seven line breaks between them make 79 characters. Eight z's
  // bring that to 87, and the cut to 80 keeps one of them.
  for (int i = 0; i < 8; ++i) eighty += (i ? "\n" : "") + std::string(9, char('a' + i));
  eighty += std::string(8, 'z');
  eighty = eighty.substr(0, 80);
  ASSERT_EQ(eighty.size(), 80u);
  std::string flat = eighty;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_EQ(relay::one_line_excerpt(eighty, 80), flat);
  // 81 characters: the first 80, trailing blanks removed, and "…".
  const std::string x78(78, 'x'), x79(79, 'x');
  // Exactly 80 characters is still within the limit, so no mark is added.
  EXPECT_EQ(relay::one_line_excerpt(x78 + " y", 80), x78 + " y");
  // The mark comes on top of the limit: 80 characters are kept and "…" makes 81.
  EXPECT_EQ(relay::one_line_excerpt(x78 + " yz", 80), x78 + " y\u2026");
  // The run of blanks collapses to one space before counting, so this is the same 81 characters as
  // the line above.
  EXPECT_EQ(relay::one_line_excerpt(x78 + "  \t\n yz", 80), x78 + " y\u2026");
  // The cut falls on the space: it goes before the mark.
  EXPECT_EQ(relay::one_line_excerpt(x79 + " yz", 80), x79 + "\u2026");
  // The cut falls just before the space, so all 80 x's stay and nothing has to be trimmed.
  EXPECT_EQ(relay::one_line_excerpt(std::string(80, 'x') + " y", 80), std::string(80, 'x') + "\u2026");
  // The no-break space and the ideographic space count as blanks too, and a text of blanks alone
  // gives an empty result without the mark.
  EXPECT_EQ(relay::one_line_excerpt(" \n\t\u00a0\u3000 ", 80), "");
  // The limit counts characters, not bytes: each é takes two bytes in UTF-8, and two whole ones
  // are kept.
  EXPECT_EQ(relay::one_line_excerpt("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9\u2026");
  EXPECT_EQ(relay::one_line_excerpt("  a \u2003 b  ", 80), "a b");
}

TEST(ShortListTexts, DirectoryOrderAndVerificationLines) {
  std::vector<drav::json::Value> entries;
  // "Zeta" has the type "Dir", which is not the exact word "dir", so it is sorted among the files.
  for (const char* e : {R"({"name":"README.md","type":"file"})", R"({"name":"src","type":"dir"})",
                        R"({"name":"a.txt","type":"file"})", R"({"name":"docs","type":"dir"})",
                        R"({"name":"Zeta","type":"Dir"})"})
    entries.push_back(*drav::json::parse_value(e));
  std::stable_sort(entries.begin(), entries.end(), relay::directory_entry_before);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e["name"].get<std::string>());
  // Names are compared without regard to case: in plain byte order "README.md" would come before
  // "a.txt".
  EXPECT_EQ(names, (std::vector<std::string>{"docs", "src", "a.txt", "README.md", "Zeta"}));
  // The card's sort makes each key once and must give the comparator's order, for non-ASCII
  // names (short and long, so a lowered copy both fits inline and does not) and equal names too.
  std::vector<drav::json::Value> mixed;
  for (const char* e : {R"({"name":"Été","type":"file"})", R"({"name":"eta","type":"file"})",
                        R"({"name":"ÉTÉ long enough to leave the inline buffer","type":"file"})",
                        R"({"name":"b","type":"dir"})", R"({"name":"B","type":"dir"})", R"({"type":"file"})",
                        R"({"name":"été","type":"file"})", R"({"name":"Zed","type":"file"})"})
    mixed.push_back(*drav::json::parse_value(e));
  // Pointers are taken only once `mixed` is full, because a push_back that reallocates would leave
  // them dangling.
  std::vector<const drav::json::Value*> by_keys;
  for (const auto& e : mixed) by_keys.push_back(&e);
  relay::sort_directory_entries(by_keys);
  std::vector<const drav::json::Value*> by_comparator;
  for (const auto& e : mixed) by_comparator.push_back(&e);
  std::stable_sort(by_comparator.begin(), by_comparator.end(),
                   [](const drav::json::Value* a, const drav::json::Value* b) { return relay::directory_entry_before(*a, *b); });
  // Compares addresses, not contents, so entries with equal names must also keep the same order in
  // both lists.
  EXPECT_EQ(by_keys, by_comparator);
  // Folders first in their given order ("b" and "B" are equal), then "" (no name), "eta", "Zed",
  // and the accented names after every ASCII one.
  EXPECT_EQ(by_keys[0], &mixed[3]);
  EXPECT_EQ(by_keys[1], &mixed[4]);
  EXPECT_EQ(by_keys[2], &mixed[5]);
  EXPECT_EQ(by_keys[3], &mixed[1]);
  EXPECT_EQ(by_keys[4], &mixed[7]);
  EXPECT_EQ(by_keys[5], &mixed[0]);
  // "Été" and "été" are equal once lowered, so they keep their given order, index 0 before index
  // 6.
  EXPECT_EQ(by_keys[6], &mixed[6]);
  // Shows that accented letters are lowered too. If only ASCII were, the capital É inside "ÉTÉ"
  // would sort before the small é of "Été" and put this entry ahead of it.
  EXPECT_EQ(by_keys[7], &mixed[2]);
  EXPECT_EQ(relay::domain_verification_line(*drav::json::parse_value(R"({"type":"TXT","domain":"d","value":"v"})")),
            "TXT d \u2192 v");
  // Missing fields are left blank but their separators stay, hence the two spaces before the
  // arrow.
  EXPECT_EQ(relay::domain_verification_line(*drav::json::parse_value(R"({"value":"v"})")), "  \u2192 v");
  // A value that is not an object is treated as one with all three fields missing.
  EXPECT_EQ(relay::domain_verification_line(*drav::json::parse_value("[]")), "  \u2192 ");
}

}  // namespace
