// What the agent session hands a turn from its settings and its pane's rule edits.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "agent/agent_session.h"
#include "agent/relay_client/journal/session_journal.h"
#include "agent/relay_client/turn/turn_start.h"
#include "agent/session/turn_spawn.h"
#include "drav/core/json/value.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

// Replaces the turn spawner, so start_turn() runs no turn: the request it would send lands in
// sent, and the session gets the receiving end of a channel that stays silent.
class TurnRequestWiring : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // The lambda holds this fixture's address, so TearDown must take it out again before the
    // fixture goes away.
    set_turn_spawner_for_tests([this](relay::TurnRequest r) {
      sent = std::move(r);
      auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
      // Keeping the sender leaves the channel open, as it would be during a turn that has not
      // reported anything yet.
      senders.push_back(std::move(tx));
      return std::move(rx);
    });
  }
  void TearDown() override {
    set_turn_spawner_for_tests({});
    TempHomeTest::TearDown();
  }
  AgentSession session() {
    auto s = AgentSession::make(home(), std::nullopt, 1);
    s.relay_state = 1;  // no relay probe thread
    return s;
  }
  std::optional<relay::TurnRequest> sent;
  std::vector<EventSender> senders;
};

TEST_F(TurnRequestWiring, ReadOnlyValueIsTheRuleSwitchAndTheSetting) {
  struct Case {
    bool rule, ask, unasked;
  };
  // The four combinations: commands go unasked only when the rule is on and the setting that asks
  // is off.
  for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "rule " << c.rule << " ask " << c.ask);
    // Changes one field in a copy of the current settings, so the others keep their values. The
    // commit precedes the session and its turn.
    settings::DravSettings st = *settings::settings_snapshot();
    st.ask_readonly_commands = c.ask;
    settings::commit_settings(st);
    AgentSession s = session();
    s.readonly_rule = c.rule;
    // Without the reset, a start that sends nothing would be judged by the request of the previous
    // round.
    sent.reset();
    s.start_turn(home());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->readonly_unasked, c.unasked);
  }
}

TEST_F(TurnRequestWiring, RuleEditsTravelInTheNextTurnStartOnce) {
  AgentSession s = session();
  SettledGesture keep;
  keep.key = "cfg";
  keep.text = "Never edit config.toml";
  // A gesture with a key but no text drops the rule; the text stays empty all the way into the
  // frame.
  SettledGesture drop;
  drop.key = "old";
  s.pending_settled = {keep, drop};
  // Taken around the start, so the time in the frame can be checked as a range.
  const std::uint64_t before = relay::unix_millis_now();
  s.start_turn(home());
  const std::uint64_t after = relay::unix_millis_now();
  ASSERT_TRUE(sent);
  // Taken whole: the note that reads the pending list has nothing left to show.
  EXPECT_TRUE(s.pending_settled.empty());

  std::string text;
  ASSERT_TRUE(relay::ClientFrame::serialize(relay::build_turn_start(*sent, relay::TurnContext{}), text));
  auto frame = json::parse_value(text);
  ASSERT_TRUE(frame) << text;
  const json::Value& list = (*frame)["settled_gestures"];
  ASSERT_TRUE(list.is_array()) << text;
  ASSERT_EQ(list.size(), 2u) << text;
  // The first entry's time is used for both expected entries, so the gestures of one start must
  // share a single time.
  const std::uint64_t at = list[0]["at"].get<std::uint64_t>();
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
  // The settled event's own JSON form: a decision the user made, confirmed; no text drops it.
  const json::Value want = json::parse_value(
      R"([{"settled":"decision","key":"cfg","text":"Never edit config.toml","source":"user_message","at":)" +
      std::to_string(at) + R"(,"state":"confirmed"},{"settled":"decision","key":"old","text":"","source":"user_message","at":)" +
      std::to_string(at) + R"(,"state":"confirmed"}])").value();
  EXPECT_EQ(list, want) << list.dump();

  // The next turn carries none of them again.
  s.turn_running = false;
  // The stub never ends a turn, so the running flag is cleared by hand first, and the old request
  // is dropped so that the one checked below is new.
  sent.reset();
  s.start_turn(home());
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->settled_gestures.empty());
}

// What the agent records in a turn reaches the session as a proposal; the pane's gestures on
// it settle or drop it for the conversation when the next turn starts.
TEST_F(TurnRequestWiring, ProposalsFromTheTurnAwaitTheUsersGesture) {
  AgentSession s = session();
  s.start_turn(home());
  ASSERT_EQ(senders.size(), 1u);
  const auto proposal = [](std::string key, std::string text) {
    return AgentEvent(event::SessionEventUpdate{relay::se::Settled{relay::SettledEvent(relay::settled::Decision{
        std::move(key), std::move(text), relay::DecisionSource::ModelRecorded, 1, relay::DecisionState::Proposed})}});
  };
  // apply_updates() needs a UI to ask for repaints; this one ignores them.
  struct NoUi final : UiContext {
    void request_repaint_after(std::chrono::milliseconds) override {}
    std::shared_ptr<UiContext> clone() const override { return std::make_shared<NoUi>(); }
  } ui;
  std::vector<AgentEvent> batch;
  batch.push_back(proposal("log", "Keep the changelog"));
  batch.push_back(proposal("docs", "Docs stay short"));
  batch.push_back(proposal("log", "Keep the changelog in sync"));
  s.apply_updates(ui, batch);
  // The second "log" proposal replaces the text in place and keeps the position before "docs", so
  // three events leave two rules. The true marks a rule still waiting for the user.
  EXPECT_EQ(s.rules, (std::vector<ConversationRule>{{"log", "Keep the changelog in sync", true},
                                                     {"docs", "Docs stay short", true}}));

  // Keeping repeats the key with its text; dropping leaves the text empty.
  SettledGesture keep;
  keep.key = "log";
  keep.text = "Keep the changelog in sync";
  SettledGesture drop;
  drop.key = "docs";
  s.pending_settled = {keep, drop};
  s.turn_running = false;
  s.start_turn(home());
  // Starting the turn applies the gestures: "log" is no longer waiting and "docs" is gone, yet
  // both still travel in the request.
  EXPECT_EQ(s.rules, (std::vector<ConversationRule>{{"log", "Keep the changelog in sync", false}}));
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->settled_gestures.size(), 2u);
}

}  // namespace
}  // namespace drav::agent
