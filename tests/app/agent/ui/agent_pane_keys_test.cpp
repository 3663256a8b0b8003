// The agent pane's keys and its transcript area, driven through whole frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agent/ui/transcript/transcript_rules.h"
#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/pane_layout.h"
#include "agent/state/pane_neighbours.h"
#include "drav/platform/opener.h"
#include "drav/shell/pty_session.h"
#include "drav/ui/key_input.h"
#include "drav/ui/primary_selection.h"
#include "drav/ui/text_editor.h"
#include "support/ui_harness.h"
#include "app/agent/ui/cards/sensed_layout.h"
#include "agent/ui/cards/card_parts.h"

namespace {

using namespace drav::agent;
using drav::ui::Rect;
using Reply = drav::relay::ApprovalReply;
namespace chat = drav::agent::chat;

// Session, input and rectangle live in the fixture, so a test can change them between runs of
// frames as a user or a running agent would. SetUp takes the waiting toasts because they outlast a
// single test and would otherwise turn up in a later comparison.
struct KeysFixture : ::testing::Test {
  void SetUp() override { drav::platform::take_toasts(); }
  AgentSession s;
  AgentPaneInput in;
  bool result = true;
  // result holds the value of the last frame alone. A leave in the first of three frames would be
  // overwritten by the next two, so this flag gathers them and stays set until a test clears it.
  bool ever_left = false;
  Rect rect{{0, 0}, {900, 700}};
  void frames(drav::test::UiHarness& h, int n) {
    h.run(n, [&] {
      result = draw_agent_pane(s, rect, "/tmp", std::nullopt, true, {}, in);
      ever_left |= !result;
    });
  }
  // Clicks into the prompt box so it has the keyboard.
  void focus_prompt(drav::test::UiHarness& h) {
    // The prompt is focused through the session's own flag, and three frames give the pane time to
    // act on it before text is typed.
    s.focus_input = true;
    frames(h, 3);
  }
  // wait_approval copies the sender, so the fixture keeps one of its own. That is why an
  // unanswered approval reads as Empty and not as Disconnected.
  std::pair<drav::core::Sender<Reply>, drav::core::Receiver<Reply>> approval =
      drav::core::make_channel<Reply>(std::nullopt);
  void wait_approval(std::string kind) {
    s.items.push_back(ChatItem(chat::Approval{"rm -rf build", kind, std::nullopt, std::nullopt}));
    PendingApproval p;
    p.reply = approval.first;
    // The index is taken after the push, so it names the approval just added: with one message
    // already there, size 2 gives item 1.
    p.item = s.items.size() - 1;
    s.pending_approval = std::move(p);
  }
};

using AgentPaneKeys = KeysFixture;

// The text is typed before the approval arrives, the case where a user is in mid-sentence when the
// agent asks. Neither form of Enter may then be read as consent to the command.
TEST_F(AgentPaneKeys, EnterWithTextGoesToThePromptNotTheApproval) {
  drav::test::UiHarness h;
  s.turn_running = true;
  s.items.push_back(ChatItem::user("go"));
  focus_prompt(h);
  h.type_text("fix this");
  frames(h, 3);
  wait_approval("danger");
  frames(h, 1);
  h.chord(ImGuiKey_Enter | ImGuiMod_Shift);
  frames(h, 3);
  EXPECT_TRUE(s.pending_approval) << "Shift+Enter never approves";
  // Shift+Enter went to the editor as a line break, which also shows that the prompt box still had
  // the keyboard while the approval waited.
  EXPECT_EQ(s.input_text, "fix this\n");
  h.chord(ImGuiKey_Enter);
  frames(h, 3);
  EXPECT_TRUE(s.pending_approval) << "Enter with text typed leaves the approval waiting";
  // Empty means that the channel is open and holds nothing: no reply was sent, neither an approval
  // nor a denial.
  EXPECT_EQ(approval.second.try_recv().error(), drav::core::TryRecvError::Empty);
  EXPECT_FALSE(s.items[1].as<chat::Approval>()->decided);
}

// With a blank prompt the same keys decide: Enter sends ApproveOnce, Escape sends Deny. In both
// cases the pending approval is cleared, the item in the transcript records the decision, and the
// reply goes down the channel.
TEST_F(AgentPaneKeys, EnterOnBlankPromptApprovesEscapeDenies) {
  drav::test::UiHarness h;
  s.turn_running = true;
  wait_approval("danger");
  frames(h, 2);
  h.chord(ImGuiKey_Enter);
  frames(h, 3);
  EXPECT_FALSE(s.pending_approval);
  EXPECT_EQ(s.items[0].as<chat::Approval>()->decided, true);
  EXPECT_EQ(approval.second.try_recv().value(), Reply::ApproveOnce);
  // A new channel is made before wait_approval copies its sender, so the second reply can't be
  // mixed up with the first.
  approval = drav::core::make_channel<Reply>(std::nullopt);
  wait_approval("command");
  frames(h, 1);
  h.chord(ImGuiKey_Escape);
  frames(h, 3);
  EXPECT_FALSE(s.pending_approval);
  // The decided approval stays in the transcript at item 0, so the second one is item 1.
  EXPECT_EQ(s.items[1].as<chat::Approval>()->decided, false);
  EXPECT_EQ(approval.second.try_recv().value(), Reply::Deny);
  EXPECT_FALSE(ever_left) << "the Escape went to the approval, not to leaving";
}

// A spawn request and an approval wait at the same time. One Enter settles the spawn request and
// must leave the approval pending, or a single key press would consent to two things.
TEST_F(AgentPaneKeys, EnterActsOnTheSpawnRequestOnly) {
  drav::test::UiHarness h;
  s.turn_running = true;
  wait_approval("command");
  auto [tx, rx] = drav::core::make_channel<std::optional<std::vector<drav::relay::ProposedWorker>>>(std::nullopt);
  drav::relay::ProposedWorker w;
  w.name = "w";
  // The request gets a copy of the sender and a list of one proposed worker; accepting it should
  // send that worker back.
  s.pending_spawn = event::SpawnRequest{"t", {w}, tx};
  frames(h, 2);
  h.chord(ImGuiKey_Enter);
  frames(h, 3);
  EXPECT_FALSE(s.pending_spawn);
  const auto kept = rx.try_recv().value();
  // The reply is an optional list. These assertions stop the test before it would look into a list
  // that isn't there or is empty.
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].name, "w");
  EXPECT_TRUE(s.pending_approval);
}

// The same key is tried twice on the same question, first with text in the prompt and then
// without, so the blank prompt is the one thing that makes Enter an answer.
TEST_F(AgentPaneKeys, QuestionTakenByEnterOnlyOnBlankPrompt) {
  drav::test::UiHarness h;
  s.turn_running = true;
  auto [tx, rx] = drav::core::make_channel<std::string>(std::nullopt);
  s.items.push_back(ChatItem(chat::Question{"Which?", {"A", "B"}, std::nullopt, std::nullopt}));
  s.question_item = 0;
  s.question_reply = tx;
  // The cursor is set active on option 1 beforehand. Options count from 0, so the answer expected
  // further down is "B".
  s.question_cursor = {true, 0, 1};
  // The text is put straight into the session; this test needs no focus in the prompt box.
  s.input_text = "typing";
  frames(h, 2);
  h.chord(ImGuiKey_Enter);
  frames(h, 3);
  EXPECT_EQ(rx.try_recv().error(), drav::core::TryRecvError::Empty);
  s.input_text.clear();
  frames(h, 1);
  h.chord(ImGuiKey_Enter);
  frames(h, 3);
  EXPECT_EQ(rx.try_recv().value(), "B");
  EXPECT_EQ(s.items[0].as<chat::Question>()->answer, "B");
}

// Several layers are open at once, and each Escape may close just the topmost. The order checked
// is model menu, select-text window, tasks popover, library run form, plan menu, and at last the
// pane itself.
TEST_F(AgentPaneKeys, EscapeChainOverFrames) {
  drav::test::UiHarness h;
  s.items.push_back(ChatItem::user("hello"));
  s.model_menu = ModelMenuState{};
  s.select_text_window = SelectTextWindow{"Select text", "some text", 2};
  // The tasks popover belongs to a shown tasks chip.
  s.items.push_back(ChatItem(std::in_place_index<kTasks>, chat::Tasks{{{kTaskPending, "one"}}}));
  // The index is that of the tasks item just pushed, here 1, behind the user message.
  s.current_tasks_item = s.items.size() - 1;
  s.tasks_popover_open = true;
  s.pending_library_run = LibraryRun{true, "deploy", {"env"}};  // its inputs form
  s.plan_panel.more_menu_open = true;
  frames(h, 2);
  // Three frames follow each press, so that the key is handled and the closed layer is gone before
  // the next check.
  auto escape = [&] {
    h.chord(ImGuiKey_Escape);
    frames(h, 3);
  };
  escape();
  EXPECT_FALSE(s.model_menu);
  EXPECT_TRUE(s.select_text_window);
  // The select-text box took the focus; Escape first lets go of it in the box, so press on.
  for (int i = 0; i < 3 && s.select_text_window; ++i) escape();
  EXPECT_FALSE(s.select_text_window);
  EXPECT_TRUE(s.tasks_popover_open);
  // The loop ends as soon as the popover is closed, so no spare Escape reaches the layer below,
  // whose state is checked next. The bound of three allows for presses that merely drop a focus,
  // and ends the test if the layer never closes.
  for (int i = 0; i < 3 && s.tasks_popover_open; ++i) escape();
  EXPECT_FALSE(s.tasks_popover_open);
  EXPECT_TRUE(s.pending_library_run);
  for (int i = 0; i < 3 && s.pending_library_run; ++i) escape();
  EXPECT_FALSE(s.pending_library_run);
  EXPECT_TRUE(s.plan_panel.more_menu_open);
  escape();
  EXPECT_FALSE(s.plan_panel.more_menu_open);
  EXPECT_FALSE(ever_left);
  // With nothing left open and no turn running, Escape reaches the pane. Presses may still be used
  // up by a focused box, so up to three are allowed.
  for (int i = 0; i < 3 && !ever_left; ++i) escape();
  EXPECT_TRUE(ever_left) << "idle: the last Escape leaves";
  // While a turn runs, the same Escape keeps the agent view and the turn goes on.
  ever_left = false;
  s.turn_running = true;
  s.shows_terminal = false;
  escape();
  escape();
  EXPECT_FALSE(ever_left);
  EXPECT_FALSE(s.shows_terminal) << "the pane stays in the agent view";
  EXPECT_TRUE(s.turn_running) << "Escape does not stop the turn";
}

// The plan panel's blocks take typed text into the plan; Escape first lets go of the block,
// then leaves the pane.
TEST_F(AgentPaneKeys, PlanBlockTakesTextAndEscapeLetsGoFirst) {
  drav::test::UiHarness h;
  s.items.push_back(ChatItem::user("plan it"));
  s.plan = SidePanelItem{"", "- [ ] a"};
  s.plan->status = 1;  // in progress: no orchestration card above the blocks
  frames(h, 3);
  // The columns are computed from the rectangle that the frames draw into and from the session's
  // split, so the click below lands where the plan is really drawn.
  const auto cols = pane_columns(rect, true, s.plan_split, false);
  ASSERT_TRUE(cols.plan);
  // The first block's text (an untitled plan): past the header (35), the area's inset (12 + 4)
  // and the to-do's gutter (27 + 24).
  h.click(cols.plan->min.x + 8 + 51 + 4, cols.plan->min.y + 35 + 12 + 4 + 12);
  // The click is queued as steps that the harness plays over frames. The count of waiting steps
  // plus two lets the press and release arrive and the block take the focus.
  frames(h, h.pending_steps() + 2);
  // The click may put the caret on either side of the letter. End moves it behind "a", which makes
  // "a!" the one possible result.
  h.chord(ImGuiKey_End);
  frames(h, 3);
  h.type_text("!");
  frames(h, 3);
  // The typed text goes into the block alone, yet the markdown keeps its to-do mark in front.
  EXPECT_EQ(s.plan->markdown, "- [ ] a!");
  // The edited flag matters later: when the plan is approved, answer_pending adds the edited
  // version to the reply if this is set.
  EXPECT_TRUE(s.plan->edited);
  h.chord(ImGuiKey_Escape);
  frames(h, 3);
  EXPECT_FALSE(ever_left) << "the first Escape lets go of the plan block";
  for (int i = 0; i < 3 && !ever_left; ++i) {
    h.chord(ImGuiKey_Escape);
    frames(h, 3);
  }
  EXPECT_TRUE(ever_left);
}

// The option keys of a waiting question: a digit or Up/Down highlights, Enter answers.
TEST(AgentPaneQuestionKeys, OptionKeysThenEnterAnswer) {
  // A key event and the text it produces are separate inputs. Both are sent, so a digit that chose
  // an option but also typed itself into the prompt would be noticed.
  struct Key {
    int key;
    const char* typed;  // what the key types, if anything
  };
  struct Case {
    std::vector<Key> keys;
    std::string answer;
  };
  // No option is highlighted at first. Down from there takes the first, "main", and Up the last,
  // "release". Digits count from 1, so 2 is "dev". Movement wraps around: 3 and then Down goes
  // from "release" to "main".
  const std::vector<Case> cases = {
      {{{ImGuiKey_2, "2"}}, "dev"},
      {{{ImGuiKey_Keypad3, "3"}}, "release"},
      {{{ImGuiKey_DownArrow, ""}}, "main"},
      {{{ImGuiKey_DownArrow, ""}, {ImGuiKey_DownArrow, ""}}, "dev"},
      {{{ImGuiKey_UpArrow, ""}}, "release"},
      {{{ImGuiKey_3, "3"}, {ImGuiKey_DownArrow, ""}}, "main"},
      {{{ImGuiKey_2, "2"}, {ImGuiKey_UpArrow, ""}}, "main"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Harness and session are new for each case, so a highlight left by one case can't shift the
    // start of the next.
    drav::test::UiHarness h;
    AgentSession s;
    s.turn_running = true;
    auto [tx, rx] = drav::core::make_channel<std::string>(std::nullopt);
    s.items.push_back(ChatItem(chat::Question{"Which branch?", {"main", "dev", "release"}, std::nullopt, std::nullopt}));
    s.question_item = 0;
    s.question_reply = tx;
    // The prompt gets the focus on purpose: option keys must work although a text box has the
    // keyboard.
    s.focus_input = true;
    auto frames = [&](int n) {
      h.run(n, [&] { (void)draw_agent_pane(s, {{0, 0}, {900, 700}}, "/tmp", std::nullopt, true, {}, {}); });
    };
    frames(3);
    for (const Key& k : c.keys) {
      h.typed_key(k.key, k.typed);
      frames(2);
    }
    EXPECT_EQ(rx.try_recv().error(), drav::core::TryRecvError::Empty) << "case " << i << ": no answer before Enter";
    // The prompt has to stay empty, and not just for looks: with text in it the next Enter would
    // no longer answer the question.
    EXPECT_EQ(s.input_text, "") << "case " << i << ": the key reached the prompt box";
    h.chord(ImGuiKey_Enter);
    frames(3);
    // value_or turns a missing answer into a plain mismatch with "none" that names the case.
    EXPECT_EQ(rx.try_recv().value_or("none"), c.answer) << "case " << i;
  }
}

// One click on an option of the waiting question selects it in the pane, and "Next" answers.
TEST(AgentPaneQuestionKeys, OneClickSelectsAndNextAnswers) {
  drav::test::UiHarness h;
  drav::agent::card_tests::SensedLayout l;
  AgentSession s;
  s.turn_running = true;
  auto [tx, rx] = drav::core::make_channel<std::string>(std::nullopt);
  s.items.push_back(ChatItem::user("go"));
  s.items.push_back(ChatItem(chat::Question{"Which branch?", {"main", "dev", "release"}, std::nullopt, std::nullopt}));
  s.question_item = 1;
  s.question_reply = tx;
  s.focus_input = true;
  auto draw = [&] {
    // The recorded layout starts afresh before each drawing, so click_item looks up positions from
    // the frame last drawn and not from an older one.
    l.new_frame();
    (void)draw_agent_pane(s, {{0, 0}, {900, 700}}, "/tmp", std::nullopt, true, {}, {});
  };
  h.run(4, draw);
  // The card's id is built from the session key and the item's index. The question is item 1
  // because a user message stands before it; if the items move, this number must move too.
  const std::uint32_t card = drav::agent::card_parts::item_id("ask_card", s.session_key, 1);
  // Option 1 counts from 0 and is therefore "dev", the answer expected from Next at the end.
  drav::agent::card_tests::click_item(h, l, drav::agent::card_parts::sub_id(card, "opt", std::size_t{1}), draw);
  EXPECT_TRUE(s.question_cursor.active);
  EXPECT_EQ(s.question_cursor.option, 1u);
  h.run(3, draw);
  EXPECT_EQ(rx.try_recv().error(), drav::core::TryRecvError::Empty) << "a click only selects";
  drav::agent::card_tests::click_item(h, l, drav::agent::card_parts::sub_id(card, "next"), draw);
  EXPECT_EQ(rx.try_recv().value_or("none"), "dev");
}

// The counterpart of the option keys: one letter in the prompt is enough to make the digit
// ordinary text. The question's highlight must stay off, or the next Enter would seem to have
// something to answer.
TEST_F(AgentPaneKeys, DigitsGoToThePromptWhenItHoldsText) {
  drav::test::UiHarness h;
  s.turn_running = true;
  auto [tx, rx] = drav::core::make_channel<std::string>(std::nullopt);
  s.items.push_back(ChatItem(chat::Question{"Which?", {"A", "B"}, std::nullopt, std::nullopt}));
  s.question_item = 0;
  s.question_reply = tx;
  focus_prompt(h);
  h.type_text("x");
  frames(h, 2);
  h.typed_key(ImGuiKey_2, "2");
  frames(h, 2);
  EXPECT_EQ(s.input_text, "x2");
  EXPECT_FALSE(s.question_cursor.active);
}

TEST_F(AgentPaneKeys, CopyWithSelectionCopiesAndTheTurnRunsOn) {
  drav::test::UiHarness h;
  s.turn_running = true;
  s.items.push_back(ChatItem::user("go"));
  focus_prompt(h);
  h.type_text("abc");
  frames(h, 2);
  h.chord(ImGuiKey_A | ImGuiMod_Ctrl);
  frames(h, 2);
  h.chord(ImGuiKey_C | ImGuiMod_Ctrl);
  // The copy reaches the pane as a flag in its input, next to the key chord sent to the text box.
  // The flag is cleared again after the frames, or each further frame would count as another copy.
  in.copy_event = true;
  frames(h, 2);
  in.copy_event = false;
  EXPECT_TRUE(s.turn_running) << "a copy with text selected does not stop the turn";
  EXPECT_EQ(h.clipboard(), "abc");
  // Without a selection the copy key stops the turn.
  h.chord(ImGuiKey_End);
  frames(h, 2);
  in.copy_event = true;
  // One frame is enough here, as the flag is read when the pane is drawn.
  frames(h, 1);
  in.copy_event = false;
  EXPECT_FALSE(s.turn_running);
  // Reason 0 is the one for a turn that was stopped, so the transcript must end with that text.
  EXPECT_EQ(s.items.back().plain_text(), turn_end_text(0));
}

TEST_F(AgentPaneKeys, CopyWithEmbeddedTerminalSendsInterrupt) {
  // The shell catches the interrupt and prints a word before it exits. The word proves that the
  // signal really reached the child process, not merely that the pane tried to send something.
  auto pty = drav::shell::spawn_session(
      "exec /bin/sh -c 'trap \"echo GOT_INT; exit 0\" INT; while :; do sleep 0.1; done'", "/tmp", 80, 24);
  ASSERT_TRUE(pty);
  s.cli_session = std::make_shared<drav::shell::PtySession>(std::move(*pty));
  // The shell needs time to set its trap. An interrupt that came earlier would end it by the
  // default action, without the word.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  s.turn_running = true;
  drav::test::UiHarness h;
  frames(h, 1);
  in.copy_event = true;
  frames(h, 1);
  in.copy_event = false;
  std::string seen;
  // Waits up to 100 × 50 ms, five seconds, but stops as soon as the word is seen.
  for (int i = 0; i < 100 && seen.find("GOT_INT") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Output can arrive in several pieces with the word cut between them, so the pieces are joined
    // and the search runs over the whole text.
    while (auto e = s.cli_session->events.try_recv())
      if (auto* out = std::get_if<drav::shell::PtyOutput>(&*e)) seen += out->text;
  }
  EXPECT_NE(seen.find("GOT_INT"), std::string::npos) << seen;
  EXPECT_TRUE(s.turn_running) << "the turn still runs";
}

// ---- transcript area ----

TEST(TranscriptArea, Grouping) {
  auto tool = [](std::string title, ToolStatus st) {
    chat::Tool t;
    t.title = std::move(title);
    t.status = st;
    return ChatItem(std::move(t));
  };
  // A finished answer that holds nothing but white space, as can stand between two tool calls.
  auto blank_done = [] { return ChatItem(chat::Assistant{" ", "\n", true}); };
  using G = std::vector<TranscriptGroup>;
  struct Case {
    std::vector<ChatItem> items;
    G want;
  };
  // Groups are half-open ranges of items. A blank answer between tools is swallowed, giving {0,
  // 4}, while one with words splits the run. A finished "Using skill" stands alone, but a running
  // one stays in its group. A blank answer with no tool after it isn't swallowed.
  const std::vector<Case> cases = {
      {{tool("read", ToolStatus::Ok), tool("grep", ToolStatus::Ok), blank_done(), tool("edit", ToolStatus::Ok)},
       G{{0, 4}}},
      {{tool("read", ToolStatus::Ok), tool("grep", ToolStatus::Ok), ChatItem(chat::Assistant{"words", "", true}),
        tool("edit", ToolStatus::Ok)},
       G{{0, 2}, {2, 3}, {3, 4}}},
      {{tool("read", ToolStatus::Ok), tool("Using skill", ToolStatus::Ok), tool("edit", ToolStatus::Ok)},
       G{{0, 1}, {1, 2}, {2, 3}}},
      {{tool("read", ToolStatus::Ok), tool("Using skill", ToolStatus::Running), tool("edit", ToolStatus::Ok)},
       G{{0, 3}}},
      {{tool("read", ToolStatus::Ok), blank_done()}, G{{0, 1}, {1, 2}}},
      {{ChatItem::user("a"), ChatItem::notice("b")}, G{{0, 1}, {1, 2}}},
      {{}, G{}},
  };
  // The vector is shared by the cases, so group_transcript must clear what it finds. The last case
  // shows it: no items have to give no groups, although two were left from the case before.
  std::vector<TranscriptGroup> got;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    group_transcript(cases[i].items, got);
    EXPECT_EQ(got, cases[i].want) << "case " << i;
  }
}

// Text that streams in frame after frame keeps a view that stood at the end following it,
// however much one frame adds and whatever the viewport does; only a scroll by the user, seen
// where the area begins, stops it, and the end reached again starts it again.
TEST(TranscriptArea, GrowingContentKeepsAViewAtTheEndStuck) {
  TranscriptFollow f;
  // 900 of content in a viewport of 500 has its end at offset 400, so this first pass marks the
  // view as standing at the end.
  EXPECT_FALSE(follow_after_pass(f, true, 900.0f, 500.0f, 400.0f));
  // Each frame begins at the end of what the last one drew and adds to it: a line, a whole
  // code block, a card of a screen and more.
  struct Step {
    float added;
    float viewport;
  };
  float content = 900.0f, viewport = 500.0f;
  for (const Step st : {Step{20, 500}, Step{20, 500}, Step{300, 500}, Step{73, 500}, Step{1200, 500},
                        Step{48, 516}, Step{160, 484}, Step{20, 500}}) {
    // The area clamps to its new end when the viewport changed size since.
    const float offset = std::max(content - st.viewport, 0.0f);
    // Offset and largest offset are equal here, which tells the follower that the user hasn't
    // moved away from the end since the last frame.
    follow_at_start(f, offset, offset);
    EXPECT_TRUE(f.stuck_at_end) << st.added;
    content += st.added;
    viewport = st.viewport;
    // The offset is still the one from before the growth. In the 1200 step it is 813 while the new
    // end is 2013; measured by distance alone, the view would look scrolled up and the pill would
    // flash.
    EXPECT_FALSE(follow_after_pass(f, true, content, viewport, offset)) << "no pill after " << st.added;
    EXPECT_TRUE(f.stuck_at_end) << st.added;
  }
  // A wheel notch up: the area begins short of the last end. No longer following, the pill shows.
  const float end = content - viewport;
  // After the loop content is 2741 and the end 2241, so the view begins at 2176. Being short of
  // the end at the start of a frame is what counts as a scroll by the user.
  follow_at_start(f, end - 65.0f, end);
  EXPECT_FALSE(f.stuck_at_end);
  EXPECT_TRUE(follow_after_pass(f, true, content + 20.0f, viewport, end - 65.0f));
  EXPECT_TRUE(follow_after_pass(f, true, content + 40.0f, viewport, end - 65.0f)) << "not stuck again by growth";
  EXPECT_FALSE(f.stuck_at_end);
  // Scrolled back to the end: following again.
  follow_at_start(f, content + 40.0f - viewport, content + 40.0f - viewport);
  EXPECT_TRUE(f.stuck_at_end);
  // The content has grown 360 past the offset, yet no pill appears, since the frame began at the
  // end.
  EXPECT_FALSE(follow_after_pass(f, true, content + 400.0f, viewport, content + 40.0f - viewport));
  // The renderer's word ends it too.
  EXPECT_TRUE(follow_after_pass(f, false, content + 420.0f, viewport, content + 40.0f - viewport));
  EXPECT_FALSE(f.stuck_at_end);
}

TEST(TranscriptArea, NewDecisionPinsTheViewUnlessTheUserJustScrolledUp) {
  struct Case {
    double scrolled_up_at;
    double now;
    bool pinned;
  };
  // The time since the scroll decides: 2 and 3.5 seconds ago still hold the view back, 5 seconds
  // ago no longer does. The huge negative time stands for a user who never scrolled up.
  const Case cases[] = {{-1e9, 10.0, true}, {8.0, 10.0, false}, {5.0, 10.0, true}, {6.5, 10.0, false}};
  for (const Case& c : cases) {
    TranscriptFollow f;
    f.scrolled_up_at = c.scrolled_up_at;
    EXPECT_EQ(reveal_decision(f, std::size_t{7}, c.now), c.pinned) << c.scrolled_up_at;
    EXPECT_EQ(f.pinned, c.pinned) << c.scrolled_up_at;
    // The same decision in later frames pins nothing more.
    f.pinned = false;
    // Ten seconds later the grace time is over in each case, and still nothing is pinned. A
    // decision held back once therefore counts as seen and doesn't pull the view down later.
    EXPECT_FALSE(reveal_decision(f, std::size_t{7}, c.now + 10));
    EXPECT_FALSE(f.pinned);
  }
  TranscriptFollow f;
  EXPECT_FALSE(reveal_decision(f, std::nullopt, 10.0));
  EXPECT_TRUE(reveal_decision(f, std::size_t{3}, 10.0));
  EXPECT_TRUE(reveal_decision(f, std::size_t{9}, 11.0)) << "the next decision is revealed too";
}

TEST(TranscriptArea, ScrollUpIsNotedOnlyWhenTheContentDidNotShrink) {
  TranscriptFollow f;
  f.last_offset = 400.0f;
  f.last_max_offset = 400.0f;
  // The offset falls from 400 to 380 while its maximum falls from 400 to 300: the content got
  // shorter, which moves the view without any scrolling.
  note_user_scroll(f, 380.0f, 300.0f, 5.0);
  EXPECT_LT(f.scrolled_up_at, 0.0) << "a shrinking content clamps the offset; not the user";
  note_user_scroll(f, 420.0f, 500.0f, 6.0);
  EXPECT_LT(f.scrolled_up_at, 0.0);
  // Judged against the 400 and 400 set at the top: the offset drops to 300 with the maximum
  // unchanged, so this can only be the user, and the time is noted.
  note_user_scroll(f, 300.0f, 400.0f, 7.0);
  EXPECT_EQ(f.scrolled_up_at, 7.0);
}

TEST(TranscriptArea, JumpPillThreshold) {
  TranscriptFollow f;
  // Scrolled to the top, 8 points over: no pill; 8.5 over: the pill.
  f = {};
  // The distance to the end is content less viewport less offset, here 508 − 500 − 0 = 8. The
  // state is reset before each check because a pass leaves its result in it.
  EXPECT_FALSE(follow_after_pass(f, false, 508.0f, 500.0f, 0.0f));
  f = {};
  EXPECT_TRUE(follow_after_pass(f, false, 508.5f, 500.0f, 0.0f));
  f = {};
  EXPECT_FALSE(follow_after_pass(f, true, 900.0f, 500.0f, 400.0f));
  EXPECT_TRUE(f.stuck_at_end);
  EXPECT_TRUE(f.at_end);
}

TEST(TranscriptArea, DragStopsFourPointsBelowTheTop) {
  TranscriptFollow f;
  // The area spans y 100 to 500. The pointer is later held at 560, below it, which scrolls the
  // transcript on.
  const Rect area{{0, 100}, {400, 500}};
  f.last_offset = 0;
  f.last_max_offset = 10000;
  DragFacts d;
  d.pressed = true;
  d.button_down = true;
  d.selection_in_progress = true;
  d.press_pos = drav::ui::Vec2{50, 300};
  EXPECT_TRUE(track_selection_drag(f, d, area, false));
  EXPECT_EQ(f.drag_mode, 0);
  d.pressed = false;
  std::size_t notices = 0;
  // 200 steps of a sixtieth are over three seconds, enough to reach the limit and stay there. The
  // sum of the notices shows that the hint comes once and isn't repeated while the pointer stays.
  for (int i = 0; i < 200; ++i) {
    AutoscrollStep st = selection_autoscroll(f, 560.0f, area, 1.0f / 60.0f);
    notices += st.notice;
  }
  // The press point (y 300) may climb to 4 points below the top: offset 300 − 104.
  EXPECT_NEAR(f.last_offset, 196.0f, 0.01f);
  EXPECT_EQ(notices, 1u);
  // A press in the composer, below the area, does not limit.
  TranscriptFollow g;
  g.last_max_offset = 10000;
  d.pressed = true;
  d.press_pos = drav::ui::Vec2{50, 650};
  track_selection_drag(g, d, area, false);
  EXPECT_EQ(g.drag_mode, 2);
  for (int i = 0; i < 60; ++i) selection_autoscroll(g, 560.0f, area, 1.0f / 60.0f);
  // One second without the limit already carries the offset past the 196 where the first drag had
  // to stop.
  EXPECT_GT(g.last_offset, 196.0f);
}

TEST(TranscriptArea, NoticeAfterSixTenths) {
  TranscriptFollow f;
  const Rect area{{0, 100}, {400, 500}};
  f.last_max_offset = 10000;
  // The press point is already at 100 + 4, so there is nothing left to scroll and each step is
  // pure waiting time.
  f.anchor_y = 104;  // already at the limit
  f.anchor_offset = 0;
  f.drag_mode = 0;
  int frames_to_notice = 0;
  for (int i = 1; i <= 100; ++i)
    if (selection_autoscroll(f, 560.0f, area, 0.05f).notice) {
      // Counting starts at 1, so i is the number of steps made. Without a notice the result stays
      // 0 and fails the check.
      frames_to_notice = i;
      break;
    }
  EXPECT_EQ(frames_to_notice, 12);  // 12 × 0.05 s = 0.6 s
}

TEST(TranscriptArea, SelectingHoldsTheView) {
  TranscriptFollow f;
  DragFacts d;
  d.button_down = true;
  d.selection_in_progress = true;
  // No new press is reported; a button held down with a selection in progress is enough to hold
  // the view.
  EXPECT_TRUE(track_selection_drag(f, d, Rect{{0, 0}, {10, 10}}, true)) << "no following while selecting";
  d = {};
  EXPECT_FALSE(track_selection_drag(f, d, Rect{{0, 0}, {10, 10}}, true)) << "released: follows again";
}

TEST(TranscriptArea, HeightCacheKey) {
  HeightCache c;
  // The result tells whether the cached heights could be kept. The first call has nothing to keep,
  // the second finds the same count and width.
  EXPECT_FALSE(refresh_height_cache(c, 3, 800.0f));
  EXPECT_TRUE(refresh_height_cache(c, 3, 800.0f));
  EXPECT_FALSE(refresh_height_cache(c, 3, 800.25f)) << "a quarter point below 1280 rebuilds";
  // A rebuild leaves one zero per item, so no height measured at the old width survives.
  EXPECT_EQ(c.heights, (std::vector<float>{0, 0, 0}));
  EXPECT_FALSE(refresh_height_cache(c, 3, 1500.0f));
  EXPECT_TRUE(refresh_height_cache(c, 3, 1700.25f)) << "above 1280 the width does not matter";
  // The width is unchanged; the item count alone makes the cache stale.
  EXPECT_FALSE(refresh_height_cache(c, 4, 1700.25f));
}

TEST(SelectTextWindow, FeedbackTexts) {
  // The two bytes are one accented letter: the text counts characters, not bytes, and uses the
  // singular for one.
  EXPECT_EQ(copy_selection_feedback("\xC3\xA9"), "Copied 1 character");
  EXPECT_EQ(copy_selection_feedback("abc"), "Copied 3 characters");
  EXPECT_EQ(copy_selection_feedback(""),
            "Nothing is selected yet \xE2\x80\x94 drag across the text, or press Ctrl+A for all of it");
}

// What is selected in the window is offered to other programs as the X PRIMARY selection,
// once and only while no drag is going on.
TEST(SelectTextWindow, ASettledSelectionIsOfferedAsPrimary) {
  drav::test::UiHarness h;
  AgentSession s;
  s.items.push_back(ChatItem::user("hello"));
  s.select_text_window = SelectTextWindow{"Select text", "h\xC3\xA9llo world", 2};
  AgentPaneInput in;
  auto frames = [&](int n) { h.run(n, [&] { draw_agent_pane(s, Rect{{0, 0}, {900, 700}}, "/tmp", std::nullopt, true, {}, in); }); };
  // Takes away a selection that an earlier test may have offered, so the next check sees this
  // window's alone.
  drav::ui::take_offered_primary_selection();
  frames(3);
  EXPECT_FALSE(drav::ui::take_offered_primary_selection()) << "nothing is selected yet";
  // The last five characters, "world", selected from the keyboard.
  drav::ui::store_text_edit_state(select_text_box_id(s.session_key), drav::ui::TextEditState{6, 11});
  frames(2);
  // The stored range 6 to 11 counts characters. The accented letter has two bytes, so the same
  // numbers taken as bytes would give " worl" instead.
  EXPECT_EQ(drav::ui::take_offered_primary_selection(), "world");
  frames(2);
  EXPECT_FALSE(drav::ui::take_offered_primary_selection()) << "offered once, not every frame";
  h.chord(ImGuiKey_A | ImGuiMod_Ctrl);
  frames(2);
  // A changed selection is offered again, though the earlier one had already been taken.
  EXPECT_EQ(drav::ui::take_offered_primary_selection(), "h\xC3\xA9llo world");
}

TEST(SelectTextWindow, CopyInTheBoxToastsElsewhereNot) {
  drav::platform::take_toasts();
  drav::test::UiHarness h;
  AgentSession s;
  s.items.push_back(ChatItem::user("hello"));
  s.select_text_window = SelectTextWindow{"Select text", "hello world", 2};
  AgentPaneInput in;
  auto frames = [&](int n) { h.run(n, [&] { draw_agent_pane(s, Rect{{0, 0}, {900, 700}}, "/tmp", std::nullopt, true, {}, in); }); };
  // The window asks for the focus over its first frames; the copy below depends on the box having
  // it.
  frames(3);
  EXPECT_EQ(drav::ui::focused_widget_id(), select_text_box_id(s.session_key));
  h.chord(ImGuiKey_A | ImGuiMod_Ctrl);
  frames(2);
  in.copy_event = true;
  frames(1);
  in.copy_event = false;
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Copied 11 characters"});
  // A second request replaces the window and starts it fresh.
  s.select_text_window = SelectTextWindow{"Other", "xyz", 2};
  // The box id depends on the session key, so the new window finds the state of the old one.
  // Cursor and anchor must meet, or the old selection of 11 characters would lie over a text of
  // three.
  frames(3);
  EXPECT_EQ(drav::ui::load_text_edit_state(select_text_box_id(s.session_key)).cursor,
            drav::ui::load_text_edit_state(select_text_box_id(s.session_key)).anchor);
  // Focus elsewhere: no toast from the window.
  s.focus_input = true;
  frames(3);
  in.copy_event = true;
  frames(1);
  in.copy_event = false;
  EXPECT_TRUE(drav::platform::take_toasts().empty());
  // Two panes, two windows with their own ids.
  AgentSession other;
  EXPECT_NE(select_text_box_id(other.session_key), select_text_box_id(s.session_key));
}

}  // namespace

namespace {

TEST(TranscriptArea, SettledEditsAndDocumentRequests) {
  using drav::agent::TranscriptRequests;
  drav::platform::take_toasts();
  AgentSession s;
  TranscriptRequests r;
  r.settled_edit = TranscriptRequests::SettledEdit{"tabs", std::string("use tabs")};
  apply_settled_edit(s, r);
  r.settled_edit = TranscriptRequests::SettledEdit{"tabs", std::nullopt};
  apply_settled_edit(s, r);
  // Both edits are queued in order. An edit without text, as for a removed rule, is stored as an
  // empty string, and each call adds its own notice.
  ASSERT_EQ(s.pending_settled.size(), 2u);
  EXPECT_EQ(s.pending_settled[0].text, "use tabs");
  EXPECT_EQ(s.pending_settled[1].text, "");
  ASSERT_EQ(s.items.size(), 2u);
  EXPECT_EQ(s.items[1].plain_text(), "Settled rules updated \xE2\x80\x94 the change takes effect on your next message.");

  // An empty panel takes the document, a blank title reads "Document".
  r.open_document = TranscriptRequests::Document{"  ", "# Notes", "notes.md"};
  apply_transcript_requests(s, r);
  ASSERT_TRUE(s.plan);
  EXPECT_EQ(s.plan->title, "Document");
  // Status 2 is that of a finished item, so the document doesn't wait for a decision like a plan
  // with status 0.
  EXPECT_EQ(s.plan->status, 2);
  // A held finished item refuses with its title; a plan awaiting a decision with the other text.
  r.open_document = TranscriptRequests::Document{"Other", "x", ""};
  // The panel still holds the first document, so this request is refused with a toast that names
  // it by its title.
  apply_transcript_requests(s, r);
  s.plan = SidePanelItem{"Plan", "1.", "p", std::nullopt, false, 0};
  s.plan_panel.hidden = true;
  // The stored hash says which plan was hidden. It matches the current one, so the plan starts out
  // of sight and the refusal has something to bring back.
  s.plan_panel.hidden_plan_hash = plan_identity_hash(*s.plan);
  r.open_document = TranscriptRequests::Document{"Other", "x", ""};
  apply_transcript_requests(s, r);
  EXPECT_FALSE(s.plan_panel.hidden) << "the hidden plan shows again";
  EXPECT_EQ(drav::platform::take_toasts(),
            (std::vector<std::string>{
                "The panel is holding \xE2\x80\x9C" "Document\xE2\x80\x9D \xE2\x80\x94 remove it with \xE2\x8B\xAE \xE2\x96\xB8 "
                "Remove plan there first, then View opens this document",
                "Decide on the plan on the right first \xE2\x80\x94 then the document can open there"}));
  // Two select-text requests: the second replaces the first.
  r.select_text = SelectTextRequest{"One", "a"};
  apply_transcript_requests(s, r);
  r.select_text = SelectTextRequest{"Two", "b"};
  apply_transcript_requests(s, r);
  EXPECT_EQ(s.select_text_window->title, "Two");
  // The countdown is set anew for the second window, so that its box asks for the focus as the
  // first one did.
  EXPECT_EQ(s.select_text_window->focus_countdown, 2);
}

}  // namespace
