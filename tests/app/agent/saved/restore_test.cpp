/*
 * Writes conversations and checkpoints into a temporary home, reopens them with
 * restore_conversation() and checks the session that comes back. Most tests start from base(),
 * change a property and go through reopen(), which leaves no checkpoint, so the context is rebuilt
 * from the transcript with a recap. One test puts a newer checkpoint beside the file and gets the
 * stored messages instead. The last two tests call the helpers for healing, cutting and rendering
 * directly.
 */
#include "agent/saved/restore.h"

#include <gtest/gtest.h>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "app/agent/saved/store_fixture.h"

namespace drav::agent {
namespace {

using saved_fixture::kAccountA;
using saved_fixture::wire_msg;
using relay::stored::WireMsg;
namespace fs = std::filesystem;

// Compares the whole text, so a count of one also shows there is no duplicate, which a look at the
// last item alone would miss.
std::size_t count_notices(const AgentSession& s, std::string_view text) {
  return std::count_if(s.items.begin(), s.items.end(), [&](const ChatItem& i) { return i.is_notice() && i.plain_text() == text; });
}

class Restore : public saved_fixture::StoreTest {
 protected:
  // The flush comes first, while the account key is still set and the temporary home still exists;
  // the base class then clears the key.
  void TearDown() override {
    flush_checkpoints(std::chrono::seconds(5));
    StoreTest::TearDown();
  }
  fs::path file() const { return home() / "c" / "1-a.json"; }
  // Tests address these items by position: 1 is the unfinished answer, 2 the running tool, 5 the
  // open question and 6 the answered one. Inserting an item in between shifts them. The plan mode
  // notice is part of the base, so counts of that text start at one.
  SavedConversation base() const {
    SavedConversation c;
    c.title = "A";
    c.created_epoch = 123;
    c.items = {ChatItem::user("first"), ChatItem(std::in_place_index<kAssistant>, chat::Assistant{"answer", "", false}),
               ChatItem(std::in_place_index<kTool>, chat::Tool{"read", "a.txt", ToolStatus::Running, "", {}}),
               ChatItem::notice(turn_end_text(0)),
               ChatItem::notice("Plan mode ended with the previous session \xE2\x80\x94 it is not restored on resume."),
               ChatItem(std::in_place_index<kQuestion>, chat::Question{"Which?", {"x", "y"}, std::nullopt, std::nullopt}),
               ChatItem(std::in_place_index<kQuestion>, chat::Question{"Done?", {}, std::string("yes"), std::nullopt})};
    return c;
  }
  // Overwrites the same path on each call, so a test can reopen several variants in turn. The
  // result is empty when the file can't be restored.
  std::optional<AgentSession> reopen(const SavedConversation& c) {
    fs::create_directories(file().parent_path());
    write_conversation_file(file(), c);
    return restore_conversation(file(), home(), 4);
  }
};

TEST_F(Restore, NormalCloseGivesARecapAndTheRebuiltNotice) {
  auto s = reopen(base());
  ASSERT_TRUE(s);
  // The empty system message, "first" and "answer" stay separate messages; the five items after
  // the answer are folded into a single system message, the recap.
  ASSERT_EQ(s->history.size(), 4u);
  EXPECT_EQ(s->history[0].role, "system");
  EXPECT_EQ(s->history[0].content, "");
  EXPECT_EQ(s->history[1].content, "first");
  EXPECT_EQ(s->history[2].role, "assistant");
  EXPECT_EQ(s->history[2].content, "answer");
  EXPECT_EQ(s->history[3].role, "system");
  const std::string& recap = s->history[3].content;
  EXPECT_TRUE(recap.starts_with("[EARLIER IN THIS CONVERSATION"));
  EXPECT_NE(recap.find("- tool read: a.txt \xE2\x80\x94 did not finish"), std::string::npos);
  EXPECT_NE(recap.find("- the user STOPPED the turn here"), std::string::npos);
  EXPECT_NE(recap.find("- note shown to the user: Plan mode ended with the previous session"), std::string::npos);
  EXPECT_NE(recap.find("- asked the user: \"Which?\" (options: x, y) \xE2\x86\x92 unanswered \xE2\x80\x94 the conversation was closed"),
            std::string::npos)
      << recap;
  EXPECT_NE(recap.find("- asked the user: \"Done?\" \xE2\x86\x92 they answered: \"yes\""), std::string::npos);
  EXPECT_EQ(s->items.back().plain_text(), kRebuiltContextNotice);
  // The answer was stored with done false and is closed on restore, while the running tool keeps
  // its status and only the recap says it did not finish.
  EXPECT_TRUE(s->items[1].as<chat::Assistant>()->done);
  EXPECT_EQ(s->items[2].as<chat::Tool>()->status, ToolStatus::Running);
  EXPECT_EQ(s->items[5].as<chat::Question>()->abandoned, "Unanswered \xE2\x80\x94 the conversation was closed.");
  EXPECT_EQ(s->items[6].as<chat::Question>()->answer, "yes");
  EXPECT_EQ(s->conversation_file, file());
  EXPECT_EQ(s->title, "A");
  EXPECT_EQ(s->created, 123u);
}

// The first reopen adds the notice and the save stores it, so the second must drop the stored copy
// before adding its own. Signing in beforehand makes the account the owner of the restored
// session.
TEST_F(Restore, ReopeningTwiceLeavesOneNotice) {
  sign_in(kAccountA);
  auto s = reopen(base());
  ASSERT_TRUE(s);
  s->save_conversation();
  flush_checkpoints(std::chrono::seconds(5));
  auto again = restore_conversation(file(), home(), 4);
  ASSERT_TRUE(again);
  EXPECT_EQ(count_notices(*again, kRebuiltContextNotice), 1u);
  EXPECT_EQ(again->items.back().plain_text(), kRebuiltContextNotice);
}

TEST_F(Restore, NewerCheckpointGivesTheExactContext) {
  SavedConversation c = base();
  fs::create_directories(file().parent_path());
  write_conversation_file(file(), c);
  // Times are set after the writes, since writing moves them. The checkpoint is put a single tick,
  // 100 ns, later than the file, and that is enough for it to win.
  set_mtime_ticks(file(), 17'000'000'000'000'000);
  // Changed only after the conversation file was written, so the title tells which of the two was
  // read.
  c.title = "from checkpoint";
  // Of the two empty messages the leading system one is kept and the assistant one is removed:
  // four stored messages become three, and stderr reports one healed.
  const std::vector<WireMsg> msgs{wire_msg("system", ""), wire_msg("user", "first"), wire_msg("assistant", ""), wire_msg("assistant", "x")};
  std::string env;
  write_checkpoint_envelope(Checkpoint::make(c, msgs), env);
  write(fs::path(file()).replace_extension("ckpt"), env);
  set_mtime_ticks(fs::path(file()).replace_extension("ckpt"), 17'000'000'000'000'001);
  ::testing::internal::CaptureStderr();
  auto s = restore_conversation(file(), home(), 4);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "from checkpoint");
  EXPECT_EQ(s->history, (std::vector<WireMsg>{wire_msg("system", ""), wire_msg("user", "first"), wire_msg("assistant", "x")}));
  EXPECT_EQ(err, "drav: healed 1 empty wire message(s) while resuming a conversation\n");
  // With a checkpoint the open question gets a different reason than after a normal close: the
  // program stopped in the middle of a turn.
  EXPECT_EQ(s->items[5].as<chat::Question>()->abandoned, "Unanswered \xE2\x80\x94 Drav stopped before this turn finished.");
  EXPECT_EQ(count_notices(*s, kExactContextNotice), 1u);
  EXPECT_EQ(count_notices(*s, kRebuiltContextNotice), 0u);
  EXPECT_EQ(s->items.back().plain_text(), kExactContextNotice);
}

TEST_F(Restore, UnreadableFileGivesNothing) {
  write(file(), "{broken");
  EXPECT_FALSE(restore_conversation(file(), home(), 4));
  EXPECT_FALSE(restore_conversation(home() / "missing.json", home(), 4));
}

TEST_F(Restore, PlanTable) {
  // 2,999 ASCII bytes and a 2-byte letter straddling the limit: the cut keeps 2,999 bytes.
  const std::string markdown = std::string(2999, 'a') + "\xC3\xA9" + std::string(1999, 'b');
  // 2,999 + 2 + 1,999 bytes. The two-byte letter fills bytes 3,000 and 3,001, so a plain cut at
  // 3,000 would split it.
  ASSERT_EQ(markdown.size(), 5000u);
  SavedConversation c = base();
  c.plan = SavedPlan{"Plan", markdown, "p", "awaiting_approval", ""};
  auto s = reopen(c);
  ASSERT_TRUE(s);
  const WireMsg& planned = s->history.back();
  EXPECT_EQ(planned.content, "[the plan document this conversation carries, restored on reopen \xE2\x80\x94 status: Awaiting your "
                             "approval]\n# Plan\n" +
                                 std::string(2999, 'a'));
  ASSERT_TRUE(s->plan);
  // Only the message for the model is cut; the session's plan keeps the full text.
  EXPECT_EQ(s->plan->markdown, markdown);
  EXPECT_EQ(s->plan->status, 3);  // abandoned once reopened

  c.plan = SavedPlan{"Plan", "m", "p", "in_progress", "/tmp/plan.md"};
  // Reopened without a plan as a baseline: equal sizes show that the plan in progress, which has a
  // file, adds no message.
  const std::size_t without = reopen(base())->history.size();
  auto f = reopen(c);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->history.size(), without);
  EXPECT_EQ(f->plan->status, 2);
  EXPECT_EQ(f->plan->file, "/tmp/plan.md");
}

TEST_F(Restore, PlanModeEndsWithAMessageAndANotice) {
  SavedConversation c = base();
  c.plan_mode = true;
  auto s = reopen(c);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->history.back().content.starts_with("[resumed session] The earlier session was in PLAN MODE."));
  // One copy comes from base() and one is added by this reopen. Unlike the context notices, the
  // stored copy is not dropped.
  EXPECT_EQ(count_notices(*s, "Plan mode ended with the previous session \xE2\x80\x94 it is not restored on resume."), 2u);
  EXPECT_FALSE(s->plan_mode);
  EXPECT_FALSE(flag_set(s->plan_flag));
}

TEST_F(Restore, WorkersAndOrchestrationTable) {
  SavedConversation c = base();
  c.orchestrator = true;
  // The size is read before the push, so the pane ids run from 10 to 14.
  for (const char* h : {"claude", "codex", "shell", "drav", "Claude"})
    c.worker_panes.push_back(SavedWorker{std::uint64_t(c.worker_panes.size() + 10), h, h, "m", "t", "id"});
  auto s = reopen(c);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->workers.size(), 5u);
  // Names are matched with case: "Claude" gets 0, the same as "drav", not the 1 of "claude".
  const std::uint8_t want[] = {1, 2, 3, 0, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s->workers[i].harness, want[i]) << i;
    EXPECT_EQ(s->workers[i].pane_id, 10 + i);
    EXPECT_TRUE(s->workers[i].restored);
    EXPECT_FALSE(s->workers[i].previous_session);
    EXPECT_EQ(s->workers[i].state, 1);
  }
  EXPECT_TRUE(s->orchestrate_with_panes);
  EXPECT_FALSE(s->orchestrate_with_agents);

  struct Case {
    bool orchestrator;
    std::vector<const char*> harnesses;
    bool agents, panes;
  };
  // An orchestrator without workers, or with "drav" workers only, goes on with agents; one "shell"
  // among them switches it to panes. Without the orchestrator mark both stay off.
  const Case cases[] = {{true, {}, true, false}, {true, {"drav", "drav"}, true, false},
                        {true, {"drav", "shell"}, false, true}, {false, {"shell"}, false, false}};
  for (const Case& k : cases) {
    SavedConversation r = base();
    r.orchestrator = k.orchestrator;
    for (const char* h : k.harnesses) r.worker_panes.push_back(SavedWorker{1, "w", h, "m", "t", ""});
    auto o = reopen(r);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->orchestrate_with_agents, k.agents);
    EXPECT_EQ(o->orchestrate_with_panes, k.panes);
  }
}

TEST_F(Restore, TokenRatioTable) {
  struct Case {
    float ratio;
    std::uint32_t epoch;
    float want;
  };
  // Both bounds, 0.6 and 1.8, are accepted, but only with epoch 3. A refused ratio reads back as
  // 0, as 1.2 does with epoch 2.
  const Case cases[] = {{1.8f, 3, 1.8f}, {1.81f, 3, 0.0f}, {1.2f, 2, 0.0f}, {0.6f, 3, 0.6f}, {2.5f, 3, 0.0f}};
  for (const Case& k : cases) {
    SavedConversation c = base();
    c.token_ratio = k.ratio;
    c.token_ratio_epoch = k.epoch;
    auto s = reopen(c);
    ASSERT_TRUE(s);
    EXPECT_EQ(load_ratio(s->token_ratio), k.want) << k.ratio << " epoch " << k.epoch;
  }
}

TEST_F(Restore, OwnerComesFromTheFileOrTheAccountNow) {
  auto nobody = reopen(base());
  EXPECT_EQ(nobody->owner, "");
  sign_in(kAccountA);
  EXPECT_EQ(reopen(base())->owner, kAccountA);
  SavedConversation c = base();
  // Account A is still signed in here, so the owner in the file goes before the current account.
  c.owner_uid = "fedcba9876543210";
  EXPECT_EQ(reopen(c)->owner, "fedcba9876543210");
}

TEST_F(Restore, HealingTable) {
  struct Case {
    std::vector<WireMsg> in;
    std::size_t removed;
  };
  WireMsg with_call = wire_msg("assistant", "");
  with_call.tool_calls.push_back({});
  // An empty system message survives only in first place: the third case loses both messages
  // because its system message comes second. Tool messages and messages with a tool call stay even
  // when empty. The examined count includes the removed ones.
  const Case cases[] = {
      {{wire_msg("system", ""), wire_msg("user", "a")}, 0},
      {{wire_msg("system", ""), wire_msg("assistant", ""), wire_msg("user", "a")}, 1},
      {{wire_msg("user", ""), wire_msg("system", "")}, 2},
      {{wire_msg("system", ""), wire_msg("tool", ""), with_call}, 0},
  };
  for (const Case& c : cases) {
    auto h = c.in;
    std::size_t examined = 0;
    EXPECT_EQ(heal_wire_messages(h, examined), c.removed);
    EXPECT_EQ(examined, c.in.size());
    EXPECT_EQ(h.size(), c.in.size() - c.removed);
  }
}

TEST_F(Restore, SmallHelpers) {
  EXPECT_EQ(cut_at_char_boundary("abc", 10), 3u);
  // Limit 2 falls inside the two-byte letter, so the cut moves back to 1.
  EXPECT_EQ(cut_at_char_boundary("a\xC3\xA9", 2), 1u);
  EXPECT_EQ(cut_at_char_boundary("a\xC3\xA9", 3), 3u);
  EXPECT_EQ(render_task_lines({TaskEntry{kTaskPending, "a"}, TaskEntry{kTaskInProgress, "b  c"}, TaskEntry{kTaskDone, "d"}}),
            (std::vector<std::string>{"      [ ] a", "      [~] b c", "      [x] d"}));
  std::vector<ChatItem> items{ChatItem::notice(kExactContextNotice), ChatItem::user("u"), ChatItem::notice(kWorkersNotice),
                              ChatItem::notice(kRebuiltContextNotice), ChatItem::notice("other")};
  drop_restore_notices(items);
  EXPECT_EQ(items, (std::vector<ChatItem>{ChatItem::user("u"), ChatItem::notice("other")}));
  // The 400 limits the kept text, not the result: 401 bytes become 403, as the ellipsis takes
  // three.
  EXPECT_EQ(tail_clip(std::string(401, 'x')), "\xE2\x80\xA6" + std::string(400, 'x'));
}

}  // namespace
}  // namespace drav::agent
