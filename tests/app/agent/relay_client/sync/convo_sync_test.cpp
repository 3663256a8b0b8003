#include <gtest/gtest.h>

#include <thread>

#include "app/agent/relay_client/account_fixture.h"
#include "drav/core/clock.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string items_file(std::vector<std::string> items, std::uint64_t updated_at) {
  std::string s = "{\"items\":[";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
  return s + "],\"updated_at\":" + std::to_string(updated_at) + "}";
}

class ConvoSync : public AccountTest {
 protected:
  std::uint64_t unix_now() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(clock_.system_now().time_since_epoch()).count());
  }
  std::size_t puts_of(std::string_view id) const {
    std::size_t n = 0;
    for (const auto& r : requests())
      if (r == "PUT /v1/conversations/" + std::string(id)) ++n;
    return n;
  }
  relay::sync::Saved saved(std::string_view id) { return {key_, convos() / (std::string(id) + ".json")}; }
  core::ManualClock clock_;
  relay::ConvoSyncLoop loop_{clock_};
};

TEST_F(ConvoSync, TwoSavesASecondApartGiveOneUploadTwoSecondsAfterTheLast) {
  start_relay(nlohmann::json::object());
  write_bytes(convos() / "a.json", items_file({"1"}, 10));
  const auto t0 = clock_.steady_now();
  loop_.on_command(saved("a"), t0);
  loop_.tick(t0);
  loop_.on_command(saved("a"), t0 + 1s);
  for (auto at : {t0 + 1s, t0 + 2s, t0 + 2900ms}) loop_.tick(at);
  EXPECT_EQ(puts_of("a"), 0u);
  loop_.tick(t0 + 3s);
  EXPECT_EQ(puts_of("a"), 1u);
  loop_.tick(t0 + 10s);
  EXPECT_EQ(puts_of("a"), 1u);
  EXPECT_EQ(loop_.pending_count(), 0u);
}

TEST_F(ConvoSync, ServerErrorsComeBackAMinuteLaterOtherRefusalsNever) {
  start_relay({{"faults", {{{"method", "PUT"}, {"path", "/v1/conversations/busy"}, {"status", 503}, {"body", "{}"}},
                           {{"method", "PUT"}, {"path", "/v1/conversations/nope"}, {"status", 404}, {"body", "{}"}},
                           {{"method", "PUT"}, {"path", "/v1/conversations/cut"}, {"drop", true}}}}});
  for (const char* id : {"busy", "nope", "cut"}) write_bytes(convos() / (std::string(id) + ".json"), items_file({}, 5));
  const auto t0 = clock_.steady_now();
  for (const char* id : {"busy", "nope", "cut"}) loop_.on_command(saved(id), t0);
  loop_.tick(t0 + 2s);
  EXPECT_EQ(loop_.due_of(convos() / "busy.json"), t0 + 62s);
  EXPECT_EQ(loop_.due_of(convos() / "cut.json"), t0 + 62s);
  EXPECT_EQ(loop_.due_of(convos() / "nope.json"), std::nullopt);
  loop_.tick(t0 + 61s);
  EXPECT_EQ(puts_of("busy"), 1u);
  loop_.tick(t0 + 62s);
  EXPECT_EQ(puts_of("busy"), 2u);
  EXPECT_EQ(puts_of("nope"), 1u);
  EXPECT_EQ(loop_.pending_count(), 0u);
}

TEST_F(ConvoSync, LeasesAreWaitedOutBetweenFiveAndOneHundredTwentySeconds) {
  start_relay({{"leased", {{"long", {{"holder", "phone"}, {"expires_at", unix_now() + 600}}},
                           {"short", {{"expires_at", unix_now() + 2}}},
                           {"open", nlohmann::json::object()}}}});
  const auto t0 = clock_.steady_now();
  const std::pair<const char*, int> cases[] = {{"long", 120}, {"short", 5}, {"open", 5}};
  for (auto [id, secs] : cases) {
    SCOPED_TRACE(id);
    write_bytes(convos() / (std::string(id) + ".json"), items_file({}, 5));
    loop_.on_command(saved(id), t0);
    loop_.tick(t0 + 2s);
    EXPECT_EQ(events("convo_lease_backoff").back(),
              "{\"event\":\"convo_lease_backoff\",\"seconds\":" + std::to_string(secs) + "}");
    EXPECT_EQ(loop_.due_of(convos() / (std::string(id) + ".json")), t0 + 2s + std::chrono::seconds(secs));
    loop_.on_command(relay::sync::SignedOut{}, t0 + 2s);
  }
}

TEST_F(ConvoSync, SigningOutDropsPendingUploadsUnsent) {
  start_relay(nlohmann::json::object());
  write_bytes(convos() / "a.json", items_file({}, 5));
  write_bytes(convos() / "b.json", items_file({}, 5));
  const auto t0 = clock_.steady_now();
  loop_.on_command(saved("a"), t0);
  loop_.on_command(saved("b"), t0);
  loop_.on_command(relay::sync::SignedOut{}, t0 + 1s);
  loop_.tick(t0 + 5s);
  EXPECT_TRUE(requests().empty());
  // An upload whose account is no longer the signed-in one is dropped when it comes due.
  loop_.on_command(saved("a"), t0 + 5s);
  sign_in("grace@example.com");
  loop_.tick(t0 + 8s);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(loop_.pending_count(), 0u);
}

TEST_F(ConvoSync, ANotStoredUploadRefreshesAndKeepsTheLocalCopyAside) {
  start_relay({{"not_stored", {"c"}},
               {"conversations", {{"c", {{"updated_at", 50}, {"body", items_file({"9"}, 50)}}}}}});
  write_bytes(convos() / "c.superseded", "old 0");
  write_bytes(convos() / "c.superseded.1", "old 1");
  write_bytes(convos() / "c.json", items_file({"1", "2"}, 40));
  const auto t0 = clock_.steady_now();
  loop_.on_command(saved("c"), t0);
  loop_.tick(t0 + 2s);
  EXPECT_EQ(read_bytes(convos() / "c.superseded.2"), items_file({"1", "2"}, 40));
  EXPECT_EQ(read_bytes(convos() / "c.json"), items_file({"9"}, 50));
  EXPECT_EQ(read_bytes(convos() / "c.superseded"), "old 0");
  EXPECT_EQ(read_bytes(convos() / "c.superseded.1"), "old 1");
  EXPECT_EQ(events("convo_refreshed"), std::vector<std::string>{"{\"event\":\"convo_refreshed\",\"bytes\":" +
                                                                std::to_string(items_file({"9"}, 50).size()) +
                                                                ",\"superseded\":true}"});
  EXPECT_TRUE(relay::take_refreshed_conversation("c"));
  EXPECT_FALSE(relay::take_refreshed_conversation("c"));
}

TEST_F(ConvoSync, ARelayCopyThatExtendsTheLocalOneReplacesItWithNothingAside) {
  start_relay({{"not_stored", {"c"}},
               {"conversations", {{"c", {{"updated_at", 50}, {"body", items_file({"1", "2", "3"}, 50)}}}}}});
  write_bytes(convos() / "c.json", items_file({"1", "2"}, 40));
  loop_.on_command(saved("c"), clock_.steady_now());
  loop_.tick(clock_.steady_now() + 2s);
  EXPECT_FALSE(fs::exists(convos() / "c.superseded"));
  EXPECT_EQ(events("convo_refreshed").size(), 1u);
  EXPECT_TRUE(events("convo_refreshed")[0].ends_with("\"superseded\":false}"));
}

TEST_F(ConvoSync, TheRefreshedListHoldsSixtyFourIds) {
  for (int i = 0; i < 65; ++i) relay::add_refreshed_conversation("id-" + std::to_string(i));
  relay::add_refreshed_conversation("id-64");
  EXPECT_TRUE(relay::any_refreshed_conversation());
  EXPECT_FALSE(relay::take_refreshed_conversation("id-0"));
  EXPECT_TRUE(relay::take_refreshed_conversation("id-1"));
  EXPECT_TRUE(relay::take_refreshed_conversation("id-64"));
  EXPECT_FALSE(relay::take_refreshed_conversation("id-64"));
}

TEST_F(ConvoSync, AFullPassPullsNewerPushesNewerAndLeavesDeletedAlone) {
  start_relay({{"conversations",
                {{"remote-only", {{"updated_at", 10}, {"body", items_file({"1"}, 10)}}},
                 {"newer-remote", {{"updated_at", 90}, {"body", items_file({"1", "2"}, 90)}}},
                 {"newer-local", {{"updated_at", 10}, {"body", items_file({}, 10)}}},
                 {"same", {{"updated_at", 30}, {"body", items_file({}, 30)}}},
                 {"gone", {{"updated_at", 99}, {"body", items_file({}, 99)}}}}},
               {"list_extra", {{{"id", "../evil"}, {"updated_at", 5}}, {{"id", "a/b"}, {"updated_at", 5}}}}});
  write_bytes(convos() / "newer-remote.json", items_file({"1"}, 20));
  write_bytes(convos() / "newer-local.json", items_file({"1"}, 70));
  write_bytes(convos() / "same.json", items_file({"\"x\""}, 30));
  write_bytes(convos() / "local-only.json", items_file({}, 5));
  write_bytes(convos() / "theirs.json", R"({"owner_uid":"other","items":[],"updated_at":5})");
  write_bytes(convos() / "gone.json", items_file({}, 1));
  write_bytes(convos() / "deleted.tombstones",
              relay::write_book(relay::Book{{}, {relay::Settled{relay::tombstone_key("gone"), 1}}}));
  const auto t0 = clock_.steady_now();
  loop_.on_command(relay::sync::Resync{}, t0);
  loop_.tick(t0);
  EXPECT_EQ(read_bytes(convos() / "remote-only.json"), items_file({"1"}, 10));
  EXPECT_EQ(read_bytes(convos() / "newer-remote.json"), items_file({"1", "2"}, 90));
  EXPECT_EQ(read_bytes(convos() / "same.json"), items_file({"\"x\""}, 30));
  EXPECT_EQ(read_bytes(convos() / "gone.json"), items_file({}, 1));
  EXPECT_FALSE(fs::exists(convos().parent_path() / "evil.json"));
  EXPECT_FALSE(fs::exists(convos() / "a"));
  std::vector<std::string> puts;
  for (const auto& r : requests())
    if (r.starts_with("PUT ")) puts.push_back(r);
  std::sort(puts.begin(), puts.end());
  EXPECT_EQ(puts, (std::vector<std::string>{"PUT /v1/conversations/local-only", "PUT /v1/conversations/newer-local"}));
  for (const auto& r : requests()) EXPECT_EQ(r.find("gone"), std::string::npos) << r;
}

TEST_F(ConvoSync, AFailedListEndsThePassWithoutPullsOrPushes) {
  start_relay({{"faults", {{{"method", "GET"}, {"path", "/v1/conversations"}, {"status", 200}, {"body", "no"}}}}});
  write_bytes(convos() / "local-only.json", items_file({}, 5));
  loop_.on_command(relay::sync::Resync{}, clock_.steady_now());
  loop_.tick(clock_.steady_now());
  EXPECT_EQ(requests(), std::vector<std::string>{"GET /v1/conversations"});
}

TEST_F(ConvoSync, AnUnansweredDeletionRunsAgainAMinuteLater) {
  start_relay({{"delete", {{"d", 503}}}});
  write_bytes(convos() / "deleted.tombstones", relay::write_book(relay::Book{{relay::Pending{"d", key_, 1}}, {}}));
  const auto t0 = clock_.steady_now();
  loop_.on_command(relay::sync::Resync{}, t0);
  EXPECT_EQ(loop_.deletion_pass_due(), t0 + 60s);
  loop_.tick(t0 + 59s);
  loop_.tick(t0 + 60s);
  std::size_t deletes = 0;
  for (const auto& r : requests()) deletes += r == "DELETE /v1/conversations/d";
  EXPECT_EQ(deletes, 2u);
  loop_.on_command(relay::sync::SignedOut{}, t0 + 61s);
  EXPECT_EQ(loop_.deletion_pass_due(), std::nullopt);
}

// The product's own road: the saved-conversation call reaches the worker thread, which
// uploads about two seconds later.
TEST_F(ConvoSync, ASaveReachesTheRelayThroughTheWorkerThread) {
  start_relay(nlohmann::json::object());
  write_bytes(convos() / "live.json", items_file({"1"}, 12));
  const auto started = std::chrono::steady_clock::now();
  relay::notify_conversation_saved(convos() / "live.json");
  while (puts_of("live") == 0 && std::chrono::steady_clock::now() - started < 8s) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(puts_of("live"), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
}

// With nothing left to upload the worker sleeps until the next command: a save made after it
// has gone quiet still reaches the relay about two seconds later.
TEST_F(ConvoSync, AQuietWorkerStillTakesTheNextSave) {
  start_relay(nlohmann::json::object());
  write_bytes(convos() / "live.json", items_file({"1"}, 12));
  relay::notify_conversation_saved(convos() / "live.json");
  const auto first = std::chrono::steady_clock::now();
  while (puts_of("live") == 0 && std::chrono::steady_clock::now() - first < 30s) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(puts_of("live"), 1u);
  std::this_thread::sleep_for(1500ms);
  write_bytes(convos() / "live.json", items_file({"1", "2"}, 13));
  const auto started = std::chrono::steady_clock::now();
  relay::notify_conversation_saved(convos() / "live.json");
  while (puts_of("live") == 1 && std::chrono::steady_clock::now() - started < 30s) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(puts_of("live"), 2u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
}

}  // namespace
}  // namespace drav::test
