/*
 * Reads and toggles the recommended connectors against a published team snapshot, with the share
 * and remove hooks replaced by recorders. A toggle works out its new list from the published
 * snapshot and reports it through a hook. The recorders never publish anything, so a test has to
 * call mirror to set the state the next toggle starts from. Teardown clears both the hooks and the
 * snapshot, since both are set through free functions and outlive the fixture.
 */
#include <gtest/gtest.h>

#include "agent/connectors/recommended_connectors.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/json/value.h"

namespace drav::connectors {
namespace {

struct Call {
  std::string what, id, kind, name, body;
  bool operator==(const Call&) const = default;
};

class RecommendedConnectors_ : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamItemHooks h;
    h.share = [this](std::string id, std::string kind, std::string name, json::FreeValue body) {
      calls.push_back({"share", id, kind, name, json::write_value_text(body.get())});
    };
    h.remove = [this](std::string id, std::string name) { calls.push_back({"remove", id, "", name, ""}); };
    // The recorders capture this fixture, which is why TearDown replaces them before the fixture
    // is destroyed.
    set_team_item_hooks(h);
  }
  void TearDown() override {
    set_team_item_hooks({});
    relay::publish_team_shared_items(nullptr);
  }
  // Replaces the whole published snapshot, so items of an earlier call are gone. Bodies must be
  // valid JSON, as the parse result is dereferenced directly.
  void mirror(std::vector<std::pair<std::string, std::string>> items) {
    relay::TeamSharedSnapshot snapshot;
    for (auto& [kind, body] : items) {
      relay::Item item;
      item.id = "i" + kind;
      item.kind = kind;
      item.name = "x";
      item.body = json::FreeValue(*json::parse_value(body));
      snapshot.mirror.items.push_back(std::move(item));
    }
    relay::publish_team_shared_items(std::make_shared<const relay::TeamSharedSnapshot>(std::move(snapshot)));
  }
  std::vector<Call> calls;
  const std::string item_id = team_shared_item_id("connector_list", "Recommended connectors", "recommended");
};

TEST_F(RecommendedConnectors_, ReadingSkipsWhatIsNotAnId) {
  // The first item has the right shape but another kind, so it is passed over. The padded github
  // adds no second entry, the blank, missing and numeric ids and the bare string give nothing, and
  // the later connector_list item is not merged in.
  mirror({{"rules", R"({"connectors":[{"id":"rules-only"}]})"},
          {"connector_list", R"({"connectors":[{"id":"github"},{"id":"  github "},{"id":"   "},{"name":"x"},{"id":5},"slack",
            {"id":"linear","extra":1}],"other":1})"},
          {"connector_list", R"({"connectors":[{"id":"second-item"}]})"}});
  EXPECT_EQ(read_recommended_connectors(), (std::vector<std::string>{"github", "linear"}));
  mirror({{"connector_list", R"({"connectors":{"id":"github"}})"}});
  EXPECT_TRUE(read_recommended_connectors().empty());
  mirror({{"connector_list", R"(["github"])"}});
  EXPECT_TRUE(read_recommended_connectors().empty());
  relay::publish_team_shared_items(nullptr);
  EXPECT_TRUE(read_recommended_connectors().empty());
}

TEST_F(RecommendedConnectors_, TogglingAppendsRemovesAndWithdrawsTheLast) {
  mirror({{"connector_list", R"({"connectors":[{"id":"github"},{"id":"linear"}]})"}});
  // Both toggles start from github and linear. The first appends slack; the second drops github
  // and leaves linear alone, without slack, because nothing was published in between.
  recommended_connectors_section("slack");
  recommended_connectors_section("github");
  mirror({{"connector_list", R"({"connectors":[{"id":"github"}]})"}});
  // Taking out the only entry withdraws the item through remove; an empty list is not shared.
  recommended_connectors_section("github");
  relay::publish_team_shared_items(nullptr);
  recommended_connectors_section("exa");
  EXPECT_EQ(calls, (std::vector<Call>{
                       {"share", item_id, "connector_list", "Recommended connectors",
                        R"({"connectors":[{"id":"github"},{"id":"linear"},{"id":"slack"}]})"},
                       {"share", item_id, "connector_list", "Recommended connectors", R"({"connectors":[{"id":"linear"}]})"},
                       {"remove", item_id, "", "Recommended connectors", ""},
                       {"share", item_id, "connector_list", "Recommended connectors", R"({"connectors":[{"id":"exa"}]})"},
                   }));
}

TEST(RecommendedConnectors, TheItemIdDependsOnItsInputsOnly) {
  EXPECT_EQ(team_shared_item_id("connector_list", "Recommended connectors", "recommended"),
            team_shared_item_id("connector_list", "Recommended connectors", "recommended"));
  EXPECT_NE(team_shared_item_id("connector_list", "Recommended connectors", "recommended"),
            team_shared_item_id("connector_list", "Recommended connectors", "other"));
}

}  // namespace
}  // namespace drav::connectors
