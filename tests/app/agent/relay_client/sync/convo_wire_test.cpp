#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/agent/relay_client/account_fixture.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;
using relay::PushOutcome;

std::string convo_text(std::vector<std::string> items, std::uint64_t updated_at, std::string extra = {}) {
  std::string s = "{\"items\":[";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
  s += "],\"title\":\"T\",\"updated_at\":" + std::to_string(updated_at) + extra + "}";
  return s;
}

// A conversation file of exactly `size` bytes.
std::string sized_convo(std::size_t size) {
  const std::string head = "{\"items\":[],\"pad\":\"", tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

std::string run_check_put(const fs::path& log, const fs::path& files) {
  const std::string cmd = "/usr/bin/python3 " + (fs::path(DRAV_SOURCE_DIR) / "tests/relay/check_put.py").string() + " " +
                          log.string() + " --files '" + files.string() + "'";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

class ConvoWire : public AccountTest {};

TEST_F(ConvoWire, UploadCapAndPackingCheckedByAnIndependentDecoder) {
  start_relay(nlohmann::json::object());
  write_bytes(convos() / "big.json", sized_convo(8'000'000));
  write_bytes(convos() / "over.json", sized_convo(8'000'001));
  write_bytes(convos() / "small.json", convo_text({"{\"role\":\"user\",\"text\":\"caf\xC3\xA9\"}"}, 77));
  EXPECT_EQ(relay::push_outcome_text(relay::push_conversation(key_, convos() / "big.json")), "Stored");
  EXPECT_EQ(relay::push_outcome_text(relay::push_conversation(key_, convos() / "over.json")),
            "Skipped(larger than the relay's cap)");
  EXPECT_EQ(relay::push_outcome_text(relay::push_conversation(key_, convos() / "small.json")), "Stored");
  EXPECT_EQ(run_check_put(relay_->log_path(), convos()), "ok 2\n");
  auto stored = relay_events("stored");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["raw_len"], 8'000'000);
}

TEST_F(ConvoWire, SkipReasonsInTheirOrder) {
  start_relay(nlohmann::json::object());
  const fs::path elsewhere = home_.root() / "elsewhere";
  write_bytes(convos() / "theirs.json", R"({"owner_uid":"someone-else","items":[]})");
  write_bytes(convos() / "mine.json", "{\"owner_uid\":\"" + key_ + "\",\"items\":[]}");
  write_bytes(convos() / "bare.json", R"({"items":[]})");
  write_bytes(elsewhere / "bare.json", R"({"items":[]})");
  write_bytes(convos() / "broken.json", R"({"items":[)");
  write_bytes(convos() / "trailing.json", R"({"items":[]} x)");
  write_bytes(convos() / "deleted.json", R"({"items":[]})");
  write_bytes(convos() / "deleted.tombstones",
              relay::write_book(relay::Book{{relay::Pending{"deleted", "anyone", 1}}, {}}));
  struct Case {
    fs::path path;
    std::string want;
  };
  const Case cases[] = {
      {convos() / "theirs.json", "Skipped(owned by a different account)"},
      {convos() / "mine.json", "Stored"},
      {convos() / "bare.json", "Stored"},
      {elsewhere / "bare.json", "Skipped(owned by a different account)"},
      {convos() / "broken.json", "Skipped(the file on disk is not valid JSON)"},
      {convos() / "trailing.json", "Skipped(the file on disk is not valid JSON)"},
      {convos() / "deleted.json", "Skipped(the user deleted this conversation)"},
      {convos() / "missing.json", "Skipped(the file is gone)"},
      {convos() / ".json", "Skipped(no conversation id in the filename)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(relay::push_outcome_text(relay::push_conversation(key_, c.path)), c.want);
  }
  EXPECT_EQ(requests(), (std::vector<std::string>{"PUT /v1/conversations/mine", "PUT /v1/conversations/bare"}));
}

TEST_F(ConvoWire, UploadAnswersBecomeOutcomes) {
  auto put = [](std::string id, int status, std::string body) {
    return nlohmann::json{{"method", "PUT"}, {"path", "/v1/conversations/" + id}, {"status", status}, {"body", body}};
  };
  start_relay({{"faults",
                {put("nf", 200, R"({"stored":false})"), put("empty", 200, "{}"), put("text", 200, "not json"),
                 put("lease", 409, R"({"reason":"leased"})"), put("lease2", 409, R"({"reason":"leased","holder":"phone","expires_at":99})"),
                 put("other", 409, R"({"reason":"busy"})"), put("err", 500, R"({"error":"down"})"),
                 put("both", 500, R"({"error":"down","message":"later"})"),
                 {{"method", "PUT"}, {"path", "/v1/conversations/gone"}, {"drop", true}}}}});
  const std::pair<const char*, const char*> cases[] = {
      {"nf", "NotStored"},         {"empty", "Stored"},          {"text", "Stored"},
      {"lease", "Leased(another device)"}, {"lease2", "Leased(phone)"}, {"other", "Rejected(409, )"},
      {"err", "Rejected(500, down)"}, {"both", "Rejected(500, later)"}, {"gone", "Unreachable"}};
  for (auto [id, want] : cases) {
    SCOPED_TRACE(id);
    write_bytes(convos() / (std::string(id) + ".json"), R"({"items":[]})");
    EXPECT_EQ(relay::push_outcome_text(relay::push_conversation(key_, convos() / (std::string(id) + ".json"))), want);
  }
}

TEST_F(ConvoWire, TheSwitchTakesOnlyOneAndTrue) {
  const std::pair<const char*, bool> cases[] = {{"1", false}, {"true", false}, {"TRUE", true}, {"0", true},
                                                {" 1", true}, {"", true}};
  for (auto [value, on] : cases) {
    SCOPED_TRACE(value);
    home_.set_env("DRAV_DISABLE_CONVO_SYNC", value);
    EXPECT_EQ(relay::convo_sync_on(), on);
  }
  home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  EXPECT_EQ(relay::push_outcome_text(relay::push_conversation_now(convos() / "a.json")), "SyncOff");
  home_.unset_env("DRAV_DISABLE_CONVO_SYNC");
  sign_out();
  EXPECT_EQ(relay::push_outcome_text(relay::push_conversation_now(convos() / "a.json")), "SignedOut");
}

TEST_F(ConvoWire, IdsArePercentEncodedAndUnsafeListedIdsAreLeftOut) {
  start_relay({{"list_extra", {{{"id", "../evil"}, {"updated_at", 5}}, {{"id", "a/b"}, {"updated_at", 5}},
                               {{"id", ".hidden"}}, {{"id", 7}}, {{"id", "fine"}, {"updated_at", -3}}}}});
  write_bytes(convos() / "caf\xC3\xA9 1.json", R"({"items":[]})");
  EXPECT_EQ(relay::push_outcome_text(relay::push_conversation(key_, convos() / "caf\xC3\xA9 1.json")), "Stored");
  auto seen = relay_events("account");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["raw_path"], "/v1/conversations/caf%C3%A9%201");
  auto list = relay::list_remote_conversations();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);  // the stored one and "fine"
  EXPECT_EQ((*list)[1].id, "fine");
  EXPECT_EQ((*list)[1].updated_at, 0u);
  EXPECT_FALSE(relay::store_pulled_conversation("../evil", "{}"));
  EXPECT_FALSE(relay::store_pulled_conversation("a/b", "{}"));
  EXPECT_FALSE(fs::exists(convos().parent_path() / "evil.json"));
}

TEST_F(ConvoWire, FetchGivesTheFileOrNothing) {
  start_relay({{"conversations", {{"ok", {{"updated_at", 3}, {"body", R"({"items":[1]})"}}},
                                  {"text", {{"updated_at", 3}, {"body", "plain words"}}}}},
               {"faults", {{{"method", "GET"}, {"path", "/v1/conversations/pad"}, {"status", 200},
                            {"body", R"({"body_gz_b64":"H4sIAAAAAAACA6tWyixJzS1Wsoo21DGKrQUAghoN4A8AAAA"})"}},
                           {{"method", "GET"}, {"path", "/v1/conversations/padded"}, {"status", 200},
                            {"body", R"({"body_gz_b64":" H4sIAAAAAAACA6tWyixJzS1Wsoo21DGKrQUAghoN4A8AAAA=\n"})"}}}}});
  EXPECT_EQ(relay::fetch_conversation_body("ok"), std::optional<std::string>(R"({"items":[1]})"));
  EXPECT_EQ(relay::fetch_conversation_body("text"), std::nullopt);
  EXPECT_EQ(relay::fetch_conversation_body("missing"), std::nullopt);
  EXPECT_EQ(relay::fetch_conversation_body("pad"), std::nullopt);  // padding left out
  EXPECT_EQ(relay::fetch_conversation_body("padded"), std::optional<std::string>(R"({"items":[1,2]})"));
  EXPECT_FALSE(relay::pull_conversation("text"));
  EXPECT_FALSE(fs::exists(convos() / "text.json"));
  EXPECT_TRUE(relay::pull_conversation("ok"));
  EXPECT_EQ(read_bytes(convos() / "ok.json"), R"({"items":[1]})");
}

std::uint64_t peak_resident_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string l; std::getline(in, l);)
    if (l.starts_with("VmHWM:")) return std::stoull(l.substr(6));
  return 0;
}

TEST_F(ConvoWire, AGzipBombGivesNothing) {
  start_relay({{"bomb", {{"bomb", std::uint64_t{1} << 30}}}});
  EXPECT_EQ(relay::fetch_conversation_body("bomb"), std::nullopt);
  EXPECT_LT(peak_resident_kib(), 200u * 1024);
  EXPECT_EQ(relay::gunzip_bytes(*relay::gzip_bytes(std::string(1000, 'a')), 999), std::nullopt);
  EXPECT_EQ(relay::gunzip_bytes(*relay::gzip_bytes(std::string(1000, 'a')), 1000), std::string(1000, 'a'));
  auto gz = *relay::gzip_bytes("hello world");
  EXPECT_EQ(relay::gunzip_bytes(gz.substr(0, gz.size() - 3)), std::nullopt);
}

TEST_F(ConvoWire, RemoteExtendsLocalComparesItemsAsTheyWereWritten) {
  struct Case {
    const char* name;
    std::string local, remote;
    bool want;
  };
  const Case cases[] = {
      {"equal", R"({"items":[1,{"a":"x"}]})", R"({"items":[1,{"a":"x"}],"title":"new"})", true},
      {"more", R"({"items":[1]})", R"({"items":[1,2]})", true},
      {"fewer", R"({"items":[1,2]})", R"({"items":[1]})", false},
      {"changed", R"({"items":[{"a":"x"}]})", R"({"items":[{"a":"y"}]})", false},
      {"integer and float", R"({"items":[1]})", R"({"items":[1.0]})", false},
      {"signed and unsigned", R"({"items":[0]})", R"({"items":[-0]})", false},
      {"members in another order", R"({"items":[{"a":1,"b":2}]})", R"({"items":[{"b":2,"a":1}]})", true},
      {"no items", R"({"items":{}})", R"({"items":[]})", false},
      {"not json", R"({"items":[)", R"({"items":[]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(relay::remote_extends_local(c.local, c.remote), c.want);
  }
}

TEST_F(ConvoWire, SupersededCopiesTakeTheNextFreeName) {
  write_bytes(convos() / "c.superseded", "0");
  write_bytes(convos() / "c.superseded.1", "1");
  write_bytes(convos() / "c.json", "mine");
  EXPECT_EQ(relay::superseded_copy_path(convos() / "c.json"), convos() / "c.superseded.2");
  EXPECT_EQ(read_bytes(convos() / "c.superseded.2"), "mine");
  EXPECT_EQ(read_bytes(convos() / "c.superseded"), "0");
  EXPECT_FALSE(fs::exists(convos() / "c.json"));
}

TEST_F(ConvoWire, APullOverALocalFileWithItemsTheRelayLacksKeepsThem) {
  start_relay({{"conversations", {{"c", {{"updated_at", 900}, {"body", convo_text({"1"}, 900)}}},
                                  {"d", {{"updated_at", 900}, {"body", convo_text({"1", "2"}, 900)}}}}}});
  write_bytes(convos() / "c.json", convo_text({"1", "\"only here\""}, 100));
  write_bytes(convos() / "d.json", convo_text({"1"}, 100));
  EXPECT_TRUE(relay::pull_conversation("c"));
  EXPECT_TRUE(relay::pull_conversation("d"));
  EXPECT_EQ(read_bytes(convos() / "c.superseded"), convo_text({"1", "\"only here\""}, 100));
  EXPECT_EQ(read_bytes(convos() / "c.json"), convo_text({"1"}, 900));
  EXPECT_FALSE(fs::exists(convos() / "d.superseded"));
  EXPECT_TRUE(relay::take_refreshed_conversation("c"));
  EXPECT_TRUE(relay::take_refreshed_conversation("d"));
  // With every superseded name taken, the local file stays and nothing is stored.
  write_bytes(convos() / "c.superseded.1", "x");
  for (int n = 2; n < 100; ++n) write_bytes(convos() / ("c.superseded." + std::to_string(n)), "x");
  write_bytes(convos() / "c.json", convo_text({"2"}, 100));
  EXPECT_FALSE(relay::pull_conversation("c"));
  EXPECT_EQ(read_bytes(convos() / "c.json"), convo_text({"2"}, 100));
}

TEST_F(ConvoWire, ChangeTimeFallsBackToTheFileTime) {
  write_bytes(convos() / "t.json", "{}");
  const auto ft = fs::last_write_time(convos() / "t.json");
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::file_clock::to_sys(ft).time_since_epoch())
                        .count();
  EXPECT_EQ(relay::conversation_updated_at(convos() / "t.json", 55), 55u);
  EXPECT_EQ(relay::conversation_updated_at(convos() / "t.json", 0), static_cast<std::uint64_t>(secs));
  EXPECT_EQ(relay::conversation_updated_at(convos() / "t.json", std::nullopt), static_cast<std::uint64_t>(secs));
  EXPECT_EQ(relay::conversation_updated_at(convos() / "none.json", std::nullopt), 0u);
}

}  // namespace
}  // namespace drav::test
