/*
 * Covers closing a pane's agent conversation, the prompt's slash commands, the history picker and
 * attaching output to the prompt. Closing moves the session from the pane's agent to
 * retired_agents; if the conversation has an id, the recent list, the unsent texts and the app's
 * last conversation follow. A slash command leaves the agent unset, and start_requested_agent
 * creates it afterwards, so the tests call the two in that order. The history and attach tests
 * build shell blocks by hand and need no running shell.
 */
#include <gtest/gtest.h>

#include "app/tabs/agent_panes.h"

#include "app/tabs/last_conversation.h"
#include "pane/close_agent.h"
#include "pane/pane_fixture.h"
#include "pane/prompt_actions.h"
#include "support/temp_home.h"

namespace drav::pane {
namespace {

class CloseAgentConversation : public drav::test::TempHomeTest {
 protected:
  // The last conversation is cached outside the pane, so it is reset on both sides of a test;
  // otherwise one test's conversation could show up in the next.
  void SetUp() override { app::testing::reset_last_conversation_cache(); }
  void TearDown() override { app::testing::reset_last_conversation_cache(); }
  agent::AgentSession session(std::optional<std::string> id, std::string title, std::string composer) {
    auto s = agent::AgentSession::make("/", std::nullopt, 1);
    s.conversation_id = std::move(id);
    // Part of the key: unsent texts are looked up by id and flag together, as {"c1", 2}.
    s.id_flag = 2;
    s.conversation_title = std::move(title);
    s.input_text = std::move(composer);
    return s;
  }
  Pane pane_;
};

TEST_F(CloseAgentConversation, ClosingTwiceKeepsOneEntryWithNewerTitle) {
  pane_.agent = session("c1", "First title", "draft text");
  close_agent_conversation(pane_);
  EXPECT_FALSE(pane_.agent);
  ASSERT_EQ(pane_.retired_agents.size(), 1u);
  EXPECT_EQ(pane_.unsent_texts.at({"c1", 2}), "draft text");
  // The same id and flag again, so the entry in the recent list is replaced and takes the newer
  // title.
  pane_.agent = session("c1", "Newer title", "   \n");
  close_agent_conversation(pane_);
  ASSERT_EQ(pane_.recent_conversations.size(), 1u);
  EXPECT_EQ(pane_.recent_conversations[0].title, "Newer title");
  EXPECT_EQ(pane_.recent_conversations[0].flag, 2);
  EXPECT_FALSE(pane_.unsent_texts.contains({"c1", 2})) << "a blank composer removes the unsent text";
  EXPECT_EQ(pane_.last_closed_conversation, std::make_pair(std::string("c1"), std::uint8_t{2}));
  // Sessions retire one by one, while the recent list counts conversations: two closings of c1
  // leave two retired sessions and one entry.
  EXPECT_EQ(pane_.retired_agents.size(), 2u);
  EXPECT_TRUE(app::last_conversation().has_value());
}

TEST_F(CloseAgentConversation, NeverSavedConversationChangesNothing) {
  // Without an id there is no key to store "typed" under, so the text is not kept, though the
  // session still retires.
  pane_.agent = session(std::nullopt, "New conversation", "typed");
  close_agent_conversation(pane_);
  EXPECT_FALSE(pane_.agent);
  EXPECT_EQ(pane_.retired_agents.size(), 1u);
  EXPECT_TRUE(pane_.recent_conversations.empty());
  EXPECT_TRUE(pane_.unsent_texts.empty());
  EXPECT_FALSE(pane_.last_closed_conversation);
  close_agent_conversation(pane_);  // without an agent nothing happens
  EXPECT_EQ(pane_.retired_agents.size(), 1u);
}

TEST_F(CloseAgentConversation, RunningTurnIsEndedAndSaved) {
  pane_.agent = session("c2", "t", "");
  // Closing has to end the turn itself. The outcome is read from the retired session, since the
  // pane no longer has an agent.
  pane_.agent->turn_running = true;
  close_agent_conversation(pane_);
  ASSERT_EQ(pane_.retired_agents.size(), 1u);
  EXPECT_EQ(pane_.retired_agents[0].ended_with, 3);
  EXPECT_EQ(pane_.retired_agents[0].saves, 1u);
}

TEST(CloseAgentConversationMelt, RemoteLabelAndSshFields) {
  auto s = create_melted_agent_session("/work", 9, "ann@box", {"-p", "2222"});
  // The label is made from the host and ":~"; the folder "/work" does not appear in it.
  EXPECT_EQ(s.remote_label, "ann@box:~");
  EXPECT_EQ(s.ssh_host, "ann@box");
  EXPECT_EQ(s.ssh_args, (std::vector<std::string>{"-p", "2222"}));
  EXPECT_EQ(s.pane_id, 9u);
  EXPECT_FALSE(s.first_prompt);
}

class PanePromptActions : public drav::test::TempHomeTest {
 protected:
  Pane pane_;
};

TEST_F(PanePromptActions, SlashTable) {
  struct Case {
    std::string command;
    bool Pane::*flag;
  };
  const Case flags[] = {{"/prompts", &Pane::drive_request},
                        {"/explorer", &Pane::explorer_request},
                        {"/open-file", &Pane::open_file_request},
                        {"/conversations", &Pane::conversation_picker_request}};
  for (const auto& c : flags) {
    Pane p;
    // Stale picker values, so that the reset done by /conversations can be seen.
    p.picker_query = "old";
    p.picker_selected = 3;
    run_pane_slash_command(p, c.command);
    EXPECT_TRUE(p.*(c.flag)) << c.command;
    EXPECT_FALSE(p.agent) << c.command;
    EXPECT_FALSE(p.agent_start_request) << c.command;
    if (c.command == "/conversations") {
      EXPECT_EQ(p.picker_query, "");
      EXPECT_EQ(p.picker_selected, 0u);
    }
  }
  // Names match exactly: a trailing blank or capitals keep "/plan " and "/PLAN" from turning plan
  // mode on. Unknown and empty commands still start an agent, and the typed text does not become
  // its first prompt.
  for (std::string other : {"/plan ", "/PLAN", "/unknown", ""}) {
    Pane p;
    run_pane_slash_command(p, other);
    drav::app::start_requested_agent(p);  // the window's pane-intent step
    ASSERT_TRUE(p.agent) << "[" << other << "]";
    EXPECT_FALSE(p.agent->plan_mode) << "[" << other << "]";
    EXPECT_FALSE(p.agent->first_prompt);
  }
  Pane plan;
  run_pane_slash_command(plan, "/plan");
  drav::app::start_requested_agent(plan);
  ASSERT_TRUE(plan.agent);
  EXPECT_TRUE(plan.agent->plan_mode);
  Pane cli;
  run_pane_slash_command(cli, "/orchestrate-cli");
  drav::app::start_requested_agent(cli);
  ASSERT_TRUE(cli.agent);
  EXPECT_EQ(cli.agent->flavor, agent::SessionFlavor::Orchestrator);
  Pane agents;
  run_pane_slash_command(agents, "/orchestrate-agent");
  drav::app::start_requested_agent(agents);
  ASSERT_TRUE(agents.agent);
  EXPECT_EQ(agents.agent->flavor, agent::SessionFlavor::OrchestratorAgents);
}

TEST_F(PanePromptActions, HistoryPickerKeepsNewestFortyDistinct) {
  core::ManualClock clock;
  // cmd0 to cmd40 are 41 distinct commands, one more than the picker keeps. The later cmd5 moves
  // that command to the end and the blank one is skipped, so cmd0 falls out and cmd1 comes first.
  for (int i = 0; i < 41; ++i) pane_.blocks.push_back(shell::block_new(i, "cmd" + std::to_string(i), "/"));
  // Repeats and blank commands collapse into the newest run.
  pane_.blocks.push_back(shell::block_new(41, "cmd5", "/"));
  pane_.blocks.push_back(shell::block_new(42, "   ", "/"));
  // Without start times the order has to come from the blocks themselves.
  for (auto& b : pane_.blocks) b.started.reset();
  open_history_picker(pane_, clock);
  std::vector<std::string> commands;
  for (const auto& e : pane_.history.entries)
    if (e.kind == 0) commands.push_back(e.text);
  ASSERT_EQ(commands.size(), 40u);
  EXPECT_TRUE(pane_.history.open);
  EXPECT_EQ(pane_.history.tab, 0u);
  EXPECT_EQ(pane_.history.selected, drav::agent::kHistoryLastRow);
  EXPECT_EQ(commands.back(), "cmd5");
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "cmd5"), 1);
  EXPECT_EQ(std::find(commands.begin(), commands.end(), "cmd0"), commands.end());
  EXPECT_EQ(commands.front(), "cmd1");
}

TEST_F(PanePromptActions, HistoryTimesOfRunningBlocks) {
  core::ManualClock clock;
  auto start = clock.steady_now();
  pane_.blocks.push_back(shell::block_new(0, "make", "/", start));
  clock.advance(std::chrono::seconds(90));
  auto got = recent_pane_commands(pane_, clock);
  ASSERT_EQ(got.size(), 1u);
  // A block holds a steady time, but the history wants seconds since the epoch. The block's age is
  // taken from the system time, so a start 90 seconds ago gives now - 90.
  auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
  EXPECT_EQ(got[0].second, static_cast<std::uint64_t>(now - 90));
}

TEST_F(PanePromptActions, AttachLastFinishedOutput) {
  pane_.prompt_text = "explain";
  auto done = shell::block_new(0, "ls", "/");
  // The colour sequences are removed on attaching, leaving "file.txt\n" after the command line.
  shell::block_append_output(done, "\x1b[34mfile.txt\x1b[0m\n");
  shell::block_finish(done, 0);
  pane_.blocks.push_back(done);
  // Newer than ls but not finished, so it is passed over.
  pane_.blocks.push_back(shell::block_new(1, "sleep 9", "/"));
  attach_last_output_as_context(pane_);
  EXPECT_EQ(pane_.prompt_text, "explain ls\nfile.txt\n");
  EXPECT_TRUE(pane_.focus_prompt_request);
  EXPECT_TRUE(pane_.prompt_attached);
  ASSERT_TRUE(pane_.toast);
  EXPECT_EQ(pane_.toast->text, "Attached last command output as context");
  // A prompt ending in a line feed still gets the blank.
  Pane p;
  p.prompt_text = "a\n";
  p.blocks.push_back(done);
  attach_last_output_as_context(p);
  EXPECT_EQ(p.prompt_text, "a\n ls\nfile.txt\n");
  // With no finished block, neither the prompt nor the toast changes.
  Pane running_only;
  running_only.blocks.push_back(shell::block_new(0, "x", "/"));
  attach_last_output_as_context(running_only);
  EXPECT_EQ(running_only.prompt_text, "");
  EXPECT_FALSE(running_only.toast);
}

}  // namespace
}  // namespace drav::pane
