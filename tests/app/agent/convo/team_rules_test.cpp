/*
 * Checks how a published snapshot of a team's shared items becomes the rules text, and how a
 * session turns that text into context records. The first fixture publishes snapshots and reads
 * back a pair of team name and text; the second runs a session's context gathering and picks the
 * team-rules records out of what is pending. Both work on one published snapshot that outlives a
 * test, so their teardown publishes null to stop rules reaching the next test.
 */
#include "agent/convo/team_rules.h"

#include <gtest/gtest.h>

#include "agent/agent_session.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/utf8.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

using relay::Item;

Item rules(std::string name, json::Value body, std::string kind = "rules") {
  Item item;
  // The id is built while name still holds its text; after the move into item.name below there
  // would be nothing dependable to build it from.
  item.id = "id-" + name;
  item.kind = std::move(kind);
  item.name = std::move(name);
  item.body = json::FreeValue(std::move(body));
  return item;
}

std::shared_ptr<const relay::TeamSharedSnapshot> snapshot(std::string team, std::vector<Item> items) {
  auto s = std::make_shared<relay::TeamSharedSnapshot>();
  s->mirror.team_name = std::move(team);
  s->mirror.items = std::move(items);
  return s;
}
json::Value markdown(std::string text) { return json::Value{{"markdown", std::move(text)}}; }

class TeamRulesText : public ::testing::Test {
 protected:
  void TearDown() override { relay::publish_team_shared_items(nullptr); }
  static void publish(std::string team, std::vector<Item> items) {
    relay::publish_team_shared_items(snapshot(std::move(team), std::move(items)));
  }
};

const std::string kNote = "\n\n[The team's rules are longer than 8192 characters; the rest was cut here.]";

TEST_F(TeamRulesText, NoMirrorGivesTwoEmptyTexts) {
  EXPECT_EQ(team_rules_text(), (std::pair<std::string, std::string>{}));
}

TEST_F(TeamRulesText, ItemsInMirrorOrderTable) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::string want;
  };
  // An item adds a heading only if its kind is exactly "rules" and its body holds a markdown
  // string that is not blank after trimming. U+3000 and U+00A0 are trimmed too. In the fourth row
  // A to E fail that test in different ways and F alone is left.
  const std::vector<Case> cases = {
      {"no rules items", {rules("P", json::Value{{"model", "o3"}}, "agent_profile")}, ""},
      {"two rules, trimmed",
       {rules("Style", markdown("  Use tabs.\n")), rules("Review", markdown("\u3000Two approvals. "))},
       "## Style\n\nUse tabs.\n\n## Review\n\nTwo approvals."},
      {"capital R and the singular are other kinds",
       {rules("A", markdown("x"), "Rules"), rules("B", markdown("y"), "rule"), rules("C", markdown("z"))},
       "## C\n\nz"},
      {"no markdown, a number, blank: no heading either",
       {rules("A", json::Value{{"text", "x"}}), rules("B", json::Value{{"markdown", 5}}),
        rules("C", markdown(" \n\t\u00a0")), rules("D", json::Value("markdown")), rules("E", json::Value()),
        rules("F", markdown("kept"))},
       "## F\n\nkept"},
      {"names kept as stored", {rules("  Spaced name ", markdown("body"))}, "##   Spaced name \n\nbody"},
  };
  for (const auto& c : cases) {
    publish("Acme", c.items);
    EXPECT_EQ(team_rules_text(), (std::pair<std::string, std::string>{"Acme", c.want})) << c.name;
  }
}

TEST_F(TeamRulesText, CutAt8192Characters) {
  // "## R\n\n" is 6 characters.
  publish("", {rules("R", markdown(std::string(8192 - 6, 'a')))});
  auto [team, text] = team_rules_text();
  EXPECT_EQ(team, "");
  EXPECT_EQ(core::char_count(text), 8192u);
  EXPECT_FALSE(text.ends_with(kNote));

  // 8193 characters of two bytes each (the heading's six are ASCII).
  std::string body;
  // The loop adds 8187 two-byte characters after the six of the heading, one over the limit. A cut
  // that counted bytes would stop much earlier and could split a character.
  for (int i = 0; i < 8193 - 6; ++i) body += "é";
  publish("T", {rules("R", markdown(body))});
  text = team_rules_text().second;
  ASSERT_TRUE(text.ends_with(kNote));
  const std::string kept = text.substr(0, text.size() - kNote.size());
  EXPECT_EQ(core::char_count(kept), 8192u);
  EXPECT_TRUE(core::is_valid_utf8(kept));
  EXPECT_TRUE(kept.ends_with("é"));
  // The cut keeps 8192 characters and the note comes on top of them: 6 + 2 * 8186 = 16378 bytes
  // before it.
  EXPECT_EQ(kept.size(), 6u + 2u * (8192u - 6u));
}

TEST_F(TeamRulesText, ASnapshotTakenStaysWhileANewOneIsPublished) {
  publish("One", {rules("R", markdown("first"))});
  auto held = relay::team_shared_items();
  publish("Two", {});
  EXPECT_EQ(held->mirror.team_name, "One");
  EXPECT_EQ(team_rules_text().first, "Two");
}

// The turn's context carries the rules when they changed, and an empty record once when they
// were dropped.
class TeamRulesTurn : public drav::test::TempHomeTest {
 protected:
  void TearDown() override {
    relay::publish_team_shared_items(nullptr);
    drav::test::TempHomeTest::TearDown();
  }
  std::vector<relay::reminder::TeamRules> gather(AgentSession& s) {
    // Emptied first so that the result shows what this one call added, which lets a test tell a
    // resend from a leftover.
    s.pending_records.clear();
    s.gather_context_records(std::getenv("HOME"));
    std::vector<relay::reminder::TeamRules> out;
    for (const auto& r : s.pending_records)
      if (auto* t = std::get_if<relay::reminder::TeamRules>(&r)) out.push_back(*t);
    return out;
  }
};

TEST_F(TeamRulesTurn, SentWhenChangedAndClearedOnce) {
  using R = relay::reminder::TeamRules;
  auto s = AgentSession::make(std::getenv("HOME"), std::nullopt, 1);
  EXPECT_TRUE(gather(s).empty());
  relay::publish_team_shared_items(
      snapshot("  ", {rules("Style", markdown("Use tabs."))}));
  // A blank team name is replaced by "your team" in the record, and a padded one is trimmed, as
  // the Acme step shows.
  EXPECT_EQ(gather(s), (std::vector<R>{{"your team", "## Style\n\nUse tabs."}}));
  EXPECT_TRUE(gather(s).empty());
  relay::publish_team_shared_items(
      snapshot(" Acme ", {rules("Style", markdown("Use tabs."))}));
  // The rules text is the same as before; the changed name alone is enough for a new record.
  EXPECT_EQ(gather(s), (std::vector<R>{{"Acme", "## Style\n\nUse tabs."}}));
  relay::publish_team_shared_items(snapshot("Acme", {}));
  EXPECT_EQ(gather(s), (std::vector<R>{{"Acme", ""}}));
  EXPECT_TRUE(gather(s).empty());
}

}  // namespace
}  // namespace drav::agent
