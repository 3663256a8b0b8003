/*
 * Takes an agent session through its turns and checks the transcript, the notices, the flags and
 * the recorded ending. Most tests put the session in a running turn with running() and pass events
 * straight to apply_updates() through feed(); the poll tests send them down a channel, or use a
 * real terminal or thread, and let poll() collect them. The sender must outlive the turn, because
 * a channel that closes without an ending counts as a lost worker. One fixture serves all groups
 * under different names.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <fstream>
#include <thread>

#include "agent/agent_session.h"
#include "agent/saved/conversation_file.h"
#include "agent/neighbours.h"
#include "drav/shell/pty_session.h"
#include "library/cache.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

namespace ev = event;

// Records what the poll asks of the frame loop.
class RecordingUi final : public UiContext {
 public:
  void request_repaint_after(std::chrono::milliseconds d) override { asks.push_back(d); }
  // A clone starts with its own empty list, so what is asked through it does not show up in this
  // recorder.
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<RecordingUi>(); }
  // The shortest delay is the one that decides when the next frame comes; empty when nothing was
  // asked since the list was cleared.
  std::optional<std::chrono::milliseconds> earliest() const {
    if (asks.empty()) return std::nullopt;
    return *std::min_element(asks.begin(), asks.end());
  }
  std::vector<std::chrono::milliseconds> asks;
};

class TurnRoad : public test::TempHomeTest {
 protected:
  std::filesystem::path home() const { return std::filesystem::path(getenv("HOME")); }
  AgentSession session() {
    auto s = AgentSession::make(home(), std::nullopt, 1);
    s.relay_state = 1;  // no probe thread for these sessions
    return s;
  }
  // Puts the session in the middle of a turn without starting one. Called after submit_input() it
  // replaces that turn's channel, so the test alone supplies the updates. The caller must hold on
  // to the returned sender for as long as the turn should look alive.
  EventSender running(AgentSession& s) {
    auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
    s.updates = std::move(rx);
    s.turn_running = true;
    s.turn_folder = home();
    ++s.turn_counter;
    // The explicit move is needed: a structured binding is not moved by a plain return.
    return std::move(tx);
  }
  // Applies the batch in one call, without the channel, so the order in the list is the order of
  // arrival.
  void feed(AgentSession& s, std::vector<AgentEvent> batch) { s.apply_updates(ui, batch); }
  static std::vector<std::string> notices(const AgentSession& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items)
      if (i.is_notice()) out.emplace_back(i.plain_text());
    return out;
  }
  static std::vector<std::size_t> kinds(const AgentSession& s) {
    std::vector<std::size_t> out;
    for (const auto& i : s.items) out.push_back(i.kind());
    return out;
  }
  RecordingUi ui;
};

using TurnStart = TurnRoad;
using CompactionSummary = TurnRoad;
using TurnUpdates = TurnRoad;
using Poll = TurnRoad;
using TurnEndings = TurnRoad;

TEST_F(TurnStart, KeyCountersCellsAndTheStreamingItem) {
  auto s = session();
  // The start must put a new stop flag in place, while the marks set below as leftovers of an
  // earlier turn (fast forward, last ending, one-turn model) must come out cleared.
  const auto old_stop = s.stop_flag;
  s.fast_forward_flag->store(1);
  s.last_end = TurnEnding{TurnEnding::Stopped, {}};
  s.one_turn_model = "Model One";
  s.submit_input("hello", home());
  ASSERT_TRUE(s.turn_running);
  ASSERT_TRUE(s.turn_key);
  // The key is seconds, a dash and the length of the history with the new message in it. The
  // seconds are compared with a margin of five, as the clock may move on in between.
  const auto dash = s.turn_key->find('-');
  ASSERT_NE(dash, std::string::npos);
  const auto secs = std::stoull(s.turn_key->substr(0, dash));
  EXPECT_NEAR(static_cast<double>(secs), static_cast<double>(s.created), 5.0);
  EXPECT_EQ(s.turn_key->substr(dash + 1), std::to_string(s.history.size()));
  EXPECT_EQ(s.turn_counter, 1u);
  EXPECT_NE(s.stop_flag, old_stop);
  EXPECT_FALSE(flag_set(s.stop_flag));
  EXPECT_FALSE(flag_set(s.fast_forward_flag));
  EXPECT_FALSE(s.last_end);
  EXPECT_FALSE(s.one_turn_model);
  EXPECT_TRUE(s.updates);
  EXPECT_TRUE(s.scroll_to_latest);
  ASSERT_FALSE(s.items.empty());
  // The turn opens with an empty answer at the end of the transcript, which the first text then
  // fills.
  auto* streaming = s.items.back().as<chat::Assistant>();
  ASSERT_NE(streaming, nullptr);
  EXPECT_FALSE(streaming->done);
  EXPECT_EQ(s.turn_folder, home());
}

// "/name" of a library prompt sends nothing at once: a missing input puts the text back with
// the reason, a complete one is filled on a worker and the poll sends the filled text.
TEST_F(TurnStart, ALibraryPromptIsFilledOffTheFrameThenSent) {
  (void)library::load_library_shared(home());
  auto s = session();
  // The prompt needs a value for "error" and none is given, so no worker is started and the typed
  // command returns to the box.
  s.submit_input("/fix-this-error", home());
  EXPECT_FALSE(s.turn_running);
  EXPECT_FALSE(s.prompt_load);
  EXPECT_EQ(s.input_text, "/fix-this-error");
  EXPECT_EQ(notices(s), std::vector<std::string>{"\xE2\x80\x9C/fix-this-error\xE2\x80\x9D needs a value for error "
                                                 "\xE2\x80\x94 send it as /fix-this-error <error>. Nothing was sent."});

  // Stands for the text still in the prompt box, leading spaces included; it must be gone once the
  // filled prompt is sent.
  s.input_text = "  /fix-this-error boom";
  s.submit_input("/fix-this-error boom", home());
  EXPECT_FALSE(s.turn_running);
  ASSERT_TRUE(s.prompt_load);
  EXPECT_EQ(s.prompt_load->name, "fix-this-error");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The worker's answer is only picked up by poll(), so the loop has to keep polling; the deadline
  // stops a worker that never answers from hanging the test.
  while (s.prompt_load && std::chrono::steady_clock::now() < deadline) {
    s.poll(ui);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(s.prompt_load);
  // Started by that poll; with no relay to answer it may also have ended in the same poll.
  ASSERT_EQ(s.turn_counter, 1u);
  EXPECT_TRUE(s.input_text.empty());
  ASSERT_FALSE(s.history.empty());
  const std::string sent = s.history.back().content;
  EXPECT_TRUE(sent.starts_with("I get this error:\r\n\r\nboom\r\n\r\nFind the root cause")) << sent;
  EXPECT_FALSE(s.last_library_prompt);  // taken by the send it marked
  std::vector<std::string> users;
  for (const auto& i : s.items)
    if (i.is_user()) users.emplace_back(i.plain_text());
  // The transcript shows the filled text, the same as the history, and not the typed command.
  EXPECT_EQ(users, std::vector<std::string>{sent});
}

TEST_F(TurnStart, CompactionCarriedFromThirteenMessagesOrWhenAsked) {
  struct Case {
    std::size_t history;
    std::optional<CompactionAsk> ask;
    bool carried;
    bool forced;
  };
  // Twelve messages are too few and thirteen are enough; an explicit request carries the summary
  // even with two, and marks it as forced.
  const Case cases[] = {{12, std::nullopt, false, false}, {13, std::nullopt, true, false}, {2, CompactionAsk{}, true, true}};
  for (const auto& c : cases) {
    auto s = session();
    auto got = compaction_summary_for_turn(c.ask, c.history, s);
    EXPECT_EQ(got.has_value(), c.carried) << c.history;
    if (got) {
      EXPECT_EQ(got->forced, c.forced);
    }
  }
}

TEST_F(TurnStart, JournalPathOnlyForTheOwner) {
  auto s = session();
  // With a different owner save_owner() returns nothing and also clears the file path, so the
  // session no longer points at a file that isn't its own. The second session keeps both.
  s.owner = "someone-else";
  s.conversation_file = home() / "c.json";
  EXPECT_FALSE(save_owner(s));
  EXPECT_FALSE(s.conversation_file);
  auto mine = session();
  mine.conversation_file = home() / "c.json";
  EXPECT_EQ(save_owner(mine), current_account_key_string());
  EXPECT_EQ(mine.conversation_file, home() / "c.json");
}

TEST_F(TurnStart, RecapKeepsTheNewestLinesUnderTwelveThousand) {
  struct Case {
    std::vector<std::string> lines;
    std::size_t kept;
    std::string omitted;
  };
  // With its newline a line counts 101 bytes. 118 lines make 11,918 and one more would make
  // 12,019, so the oldest 182 of the 300 are left out.
  std::vector<std::string> many(300, std::string(100, 'r'));
  // 11,000 + 1,001 = 12,001; dropping the oldest leaves 1,001.
  std::vector<std::string> edge{std::string(10999, 'a'), std::string(1000, 'b')};
  const Case cases[] = {
      {many, 118, "(182 earlier entries from this stretch omitted to keep the recap short.)\n"},
      {edge, 1, "(1 earlier entry from this stretch omitted to keep the recap short.)\n"},
      {{"one", "two"}, 2, ""},
  };
  for (const auto& c : cases) {
    // Copied first, because the function empties the list it is given.
    auto lines = c.lines;
    std::vector<relay::stored::WireMsg> history;
    earlier_conversation_header(lines, history);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].role, "system");
    const auto& text = history[0].content;
    EXPECT_TRUE(text.starts_with("[EARLIER IN THIS CONVERSATION \xE2\x80\x94 a factual record"));
    EXPECT_EQ(c.omitted.empty(), text.find("omitted to keep") == std::string::npos);
    auto body = text.substr(text.find("]\n") + 2);
    if (!c.omitted.empty()) {
      ASSERT_TRUE(body.starts_with(c.omitted)) << body.substr(0, 100);
      body = body.substr(c.omitted.size());
    }
    // The last line has no newline after it, hence the one added to the count.
    EXPECT_EQ(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1, c.kept);
  }
  std::vector<std::string> none;
  std::vector<relay::stored::WireMsg> h;
  // An empty list adds no message at all, not even the heading.
  earlier_conversation_header(none, h);
  EXPECT_TRUE(h.empty());
  EXPECT_EQ(join_lines_or_none({}), "  (none)");
  EXPECT_EQ(join_lines_or_none({"a", "b"}), "a\nb");
}

TEST_F(CompactionSummary, SectionsFromTheTranscript) {
  // Set for this test only and switched back in its last line.
  settings::update_settings([](settings::DravSettings& d) { d.harness.settled = false; });
  auto s = session();
  s.title = "Fix the build";
  // The goal comes from the title; this text shows up under the requests with its spaces and line
  // break folded to single spaces.
  s.items.push_back(ChatItem::user("  fix   the\nbuild  "));
  // Listed as a command run, though its exit code 2 does not put it among the errors; those hold
  // only the failed and the denied tool.
  s.items.push_back(ChatItem(std::in_place_index<kShell>, chat::Shell{"make", "", 2}));
  s.items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Edit", "a.cpp", ToolStatus::Failed, "", {}}));
  s.items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Run", "rm -rf", ToolStatus::Denied, "", {}}));
  s.items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Read", "b", ToolStatus::Ok, "", {}}));
  // The yes does not count here: as the fourth field is filled, the summary says the command was
  // not run. The approval still open, "ls", gets no line.
  s.items.push_back(ChatItem(std::in_place_index<kApproval>, chat::Approval{"git push", "command", true, "late"}));
  s.items.push_back(ChatItem(std::in_place_index<kApproval>, chat::Approval{"ls", "command", std::nullopt, {}}));
  s.items.push_back(ChatItem(std::in_place_index<kQuestion>, chat::Question{"Which?", {}, "the second", {}}));
  // Two identical changes give one line, while the same file with other counts gets a line of its
  // own.
  for (int i = 0; i < 2; ++i)
    s.items.push_back(ChatItem(std::in_place_index<kDiff>, chat::Diff{"a.cpp", 3, 1, {}}));
  s.items.push_back(ChatItem(std::in_place_index<kDiff>, chat::Diff{"a.cpp", 4, 1, {}}));
  std::vector<TaskEntry> tasks;
  // The heading counts all 45 tasks, but the list stops after 40: t39 is in, t40 is not.
  for (int i = 0; i < 45; ++i) tasks.push_back({static_cast<std::uint8_t>(i < 3 ? kTaskDone : kTaskPending), "t" + std::to_string(i)});
  s.items.push_back(ChatItem(std::in_place_index<kTasks>, chat::Tasks{tasks}));
  // Of the plan's 5,000 bytes 3,000 are kept, followed by a line that says it was truncated.
  s.plan = SidePanelItem{"Plan A", std::string(5000, 'p'), "", std::nullopt, false, 1};
  const auto text = build_compaction_summary(s, std::string("  speed  "));
  EXPECT_TRUE(text.starts_with("[CONVERSATION COMPACTED \xE2\x80\x94 this summary replaces earlier turns."));
  EXPECT_NE(text.find("## Goal\nFix the build\n\n"), std::string::npos);
  EXPECT_NE(text.find("## The plan you are carrying out \xE2\x80\x94 \"Plan A\" (In progress)\n" + std::string(3000, 'p') +
                      "\n[plan truncated]\n\nThis plan is already agreed."),
            std::string::npos);
  EXPECT_NE(text.find("## User requests (in order)\nfix the build\n\n"), std::string::npos);
  // The literal is split before the 1 because a hex escape takes all hex digits that follow;
  // unsplit, the 1 would become part of the escape.
  EXPECT_NE(text.find("## Files changed\na.cpp (+3 \xE2\x88\x92" "1)\na.cpp (+4 \xE2\x88\x92" "1)\n\n"), std::string::npos);
  EXPECT_NE(text.find("## Commands run\nmake\n\n"), std::string::npos);
  EXPECT_NE(text.find("## Errors / denied actions\nEdit a.cpp (FAILED)\nRun rm -rf (denied by the user)\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("## Task checklist (3/45 done)\n[x] t0\n"), std::string::npos);
  EXPECT_NE(text.find("[ ] t39\n\n"), std::string::npos);
  EXPECT_EQ(text.find("t40"), std::string::npos);
  EXPECT_NE(text.find("## Decisions & answers\nnot run (nobody answered; the turn ended first): git push\nasked: "
                      "\"Which?\" \xE2\x86\x92 answered: \"the second\"\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("Everything under Decisions & answers is already settled"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n\n## Focus\nThe user asked to focus on: speed"));
  settings::update_settings([](settings::DravSettings& d) { d.harness.settled = true; });
}

TEST_F(CompactionSummary, LongSummaryIsCutToTwelveThousandBytes) {
  // The limit holds only while this setting is off: the same session built with it on, at the end,
  // goes past 12,000 bytes.
  settings::update_settings([](settings::DravSettings& d) { d.harness.compaction = false; });
  auto s = session();
  for (int i = 0; i < 20; ++i) s.items.push_back(ChatItem::user(std::string(150, 'u') + "\xC3\xA9" + std::to_string(i)));
  s.items.push_back(ChatItem(std::in_place_index<kSummary>, chat::Summary{std::string(2500, 's')}));
  for (int i = 0; i < 20; ++i)
    s.items.push_back(ChatItem(std::in_place_index<kShell>, chat::Shell{std::string(100, 'c'), "", 0}));
  for (int i = 0; i < 40; ++i)
    s.items.push_back(ChatItem(std::in_place_index<kDiff>, chat::Diff{std::string(200, 'f') + std::to_string(i), 1, 1, {}}));
  const auto text = build_compaction_summary(s, std::nullopt);
  // The closing mark counts towards the limit, so the text before it is cut shorter to make room.
  EXPECT_LE(text.size(), 12000u);
  EXPECT_TRUE(text.ends_with("\n\n[summary truncated \xE2\x80\x94 older detail omitted]"));
  settings::update_settings([](settings::DravSettings& d) { d.harness.compaction = true; });
  EXPECT_GT(build_compaction_summary(s, std::nullopt).size(), 12000u);
}

TEST_F(TurnUpdates, TokenRatioTable) {
  struct Case {
    float ratio;
    bool taken;
  };
  const Case cases[] = {{0.6f, true},  {1.8f, true},  {1.0f, true},
                        {0.59f, false}, {1.81f, false}, {std::numeric_limits<float>::infinity(), false},
                        {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    auto s = session();
    // A start value that no case uses, so a refused ratio is seen to leave the old one in place.
    // On restore a refused ratio gives 0 instead.
    store_ratio(s.token_ratio, 1.25f);
    feed(s, {ev::TokenRatio{c.ratio}});
    EXPECT_EQ(load_ratio(s.token_ratio), c.taken ? c.ratio : 1.25f) << c.ratio;
  }
}

TEST_F(TurnUpdates, StreamingAnswerAroundToolCards) {
  auto s = session();
  auto tx = running(s);
  // The answer and the reasoning share one item, which the starting tool closes. Output, card and
  // outcome go to that running tool, and the text after it opens a second answer.
  feed(s, {ev::AnswerText{"Let me look"}, ev::ReasoningText{"hmm"}, ev::ToolStarted{"Read", "a.txt"},
           ev::ToolOutput{"line 1"}, ev::ToolCard{"card"}, ev::ToolFinished{relay::ToolOutcome::Denied},
           ev::AnswerText{"Done."}});
  ASSERT_EQ(kinds(s), (std::vector<std::size_t>{kAssistant, kTool, kAssistant}));
  const auto* first = s.items[0].as<chat::Assistant>();
  EXPECT_TRUE(first->done);
  EXPECT_EQ(first->text, "Let me look");
  EXPECT_EQ(first->thinking, "hmm");
  const auto* tool = s.items[1].as<chat::Tool>();
  EXPECT_EQ(tool->status, ToolStatus::Denied);
  EXPECT_EQ(tool->output, "line 1\n");
  EXPECT_EQ(tool->card, "card");
  EXPECT_FALSE(s.items[2].as<chat::Assistant>()->done);
  // Output with no running tool changes nothing but the mark.
  s.scroll_to_latest = false;
  feed(s, {ev::ToolOutput{"lost"}});
  EXPECT_TRUE(s.scroll_to_latest);
  EXPECT_EQ(s.items[1].as<chat::Tool>()->output, "line 1\n");
  // An empty streaming item disappears when a card arrives.
  auto t = session();
  // No text has reached this item, so the diff card replaces it; in the case above the answer
  // already had text and stayed.
  t.open_streaming_item();
  feed(t, {ev::DiffShown{{"a", 1, 0, {}}}});
  EXPECT_EQ(kinds(t), std::vector<std::size_t>{kDiff});
}

// What the turn shows before its answer begins (a failed save's warning, a notice of the
// turn) goes above the waiting answer, which keeps its place at the end: the answer streams
// into it, and the turn's end leaves no answer open, so no waiting dots stay drawn.
TEST_F(TurnUpdates, ItemsBeforeTheAnswerBeginsGoAboveTheWaitingAnswer) {
  auto s = session();
  auto tx = running(s);
  s.push_item(ChatItem::user("hello"));
  s.open_streaming_item();  // the waiting answer a turn starts with
  // The failed save is reported directly and the masked secrets come as an event; both have to
  // land above the waiting answer, in that order.
  s.report_save_failure("tmp_write", "NotFound", 10);
  feed(s, {ev::SecretsMasked{"masked"}});
  ASSERT_EQ(kinds(s), (std::vector<std::size_t>{kUser, kNotice, kNotice, kAssistant}));
  // The text goes into the item at position 3, so the list of kinds stays the same and completion
  // closes that item.
  feed(s, {ev::AnswerText{"Hello"}, ev::TurnCompleted{}});
  ASSERT_EQ(kinds(s), (std::vector<std::size_t>{kUser, kNotice, kNotice, kAssistant}));
  const auto* answer = s.items[3].as<chat::Assistant>();
  EXPECT_TRUE(answer->done);
  EXPECT_EQ(answer->text, "Hello");
  // An answer already streaming is no waiting one: what comes then goes below it.
  auto t = session();
  auto ty = running(t);
  feed(t, {ev::AnswerText{"Hel"}});
  t.notice("later");
  EXPECT_EQ(kinds(t), (std::vector<std::size_t>{kAssistant, kNotice}));
}

TEST_F(TurnUpdates, WorkersAndSpawnNotices) {
  auto s = session();
  s.workers.push_back({"dev"});
  s.workers.push_back({"dev-2"});
  s.workers.push_back({"devops"});
  feed(s, {ev::WorkerStarted{"dev", std::string(140, 'k'), {"m", 0}}, ev::WorkerStarted{"qa", std::string(141, 'q'), {}}});
  ASSERT_EQ(s.workers.size(), 5u);
  // "dev" and "dev-2" are taken, so the new worker becomes "dev-3". "devops" only shares the first
  // letters and plays no part in the count.
  EXPECT_EQ(s.workers[3].name, "dev-3");
  EXPECT_EQ(s.workers[4].name, "qa");
  EXPECT_EQ(s.items[0].as<chat::WorkerNote>()->detail, std::string(140, 'k'));
  // 140 characters pass whole; the 141st is cut and an ellipsis takes its place.
  EXPECT_EQ(s.items[1].as<chat::WorkerNote>()->detail, std::string(140, 'q') + "\xE2\x80\xA6");
  feed(s, {ev::AgentsSpawned{1}, ev::AgentsSpawned{0}, ev::AgentsSpawned{2}});
  EXPECT_EQ(notices(s), (std::vector<std::string>{"\xE2\x9C\x93 Spawned 1 agent", "\xE2\x9C\x93 Spawned 0 agents",
                                                  "\xE2\x9C\x93 Spawned 2 agents"}));
}

TEST_F(TurnUpdates, ModelNamesTasksAndNotices) {
  auto s = session();
  // With "auto-x" the served model is ignored and only the router's pick is taken. With plain
  // "auto" the served name is taken and replaces the earlier pick.
  s.model = "auto-x";
  feed(s, {ev::ModelServed{"served"}});
  EXPECT_FALSE(s.one_turn_model);
  feed(s, {ev::RouterPicked{"routed"}});
  EXPECT_EQ(s.one_turn_model, "routed");
  s.model = "auto";
  feed(s, {ev::ModelServed{"served"}});
  EXPECT_EQ(s.one_turn_model, "served");

  using relay::TodoStatus;
  feed(s, {ev::TasksChanged{{{"a", TodoStatus::Pending}, {"b", TodoStatus::InProgress}}}});
  // The second list updates the card that is there, so only one exists. Each task that becomes
  // completed gets a notice with the running count, 1/2 and then 2/2.
  feed(s, {ev::TasksChanged{{{"a", TodoStatus::Completed}, {"b", TodoStatus::Completed}}}});
  std::size_t tasks = 0;
  for (const auto& i : s.items) tasks += i.as<chat::Tasks>() != nullptr;
  EXPECT_EQ(tasks, 1u);
  // A warning sign goes before the first text; the second already begins with a symbol of its own
  // and is shown unchanged.
  feed(s, {ev::RelayNotice{"The answer was cut off"}, ev::RelayNotice{"\xE2\x8F\xB1 not sent"}});
  EXPECT_EQ(notices(s), (std::vector<std::string>{"\xE2\x9C\x93 Completed a (1/2)", "\xE2\x9C\x93 Completed b (2/2)",
                                                  "\xE2\x9A\xA0 The answer was cut off", "\xE2\x8F\xB1 not sent"}));
}

TEST_F(TurnUpdates, ApprovalsAndQuestionsWaitWithTheirReplies) {
  auto s = session();
  // The reply channels belong to the test, so it can read what the session answers.
  auto [atx, arx] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
  auto [qtx, qrx] = core::make_channel<std::string>(std::size_t{1});
  feed(s, {ev::ApprovalAsked{"rm -rf build", 5, atx, nullptr}, ev::QuestionAsked{"Which?", {"a", "b"}, qtx}});
  ASSERT_TRUE(s.pending_approval);
  EXPECT_FALSE(s.pending_approval->mirror_id);  // signed out: not mirrored
  EXPECT_EQ(s.items[s.pending_approval->item].as<chat::Approval>()->kind, "danger");
  // An approval and a question wait at the same time; this answer goes to the question, through
  // its own channel and into its item.
  s.answer_pending("b");
  EXPECT_EQ(qrx.try_recv(), std::string("b"));
  EXPECT_EQ(s.items.back().as<chat::Question>()->answer, "b");
}

// An MCP call is a connector's only when the source is one; a server of mcp.json is the user's,
// and one at an address keeps the host its request goes to.
TEST_F(TurnUpdates, McpApprovalCardTellsTheThreeKindsOfSourceApart) {
  struct Case {
    std::optional<std::string> server;
    const char* kind;
    const char* host;
  };
  // No value means a connector, an empty string a server without a host to show, and any other
  // text the host itself. Empty and absent must therefore stay distinct.
  for (const Case& c : {Case{std::nullopt, "connector", ""}, Case{std::string(), "mcp_server", ""},
                        Case{std::string("mcp.example.com"), "mcp_server", "mcp.example.com"}}) {
    auto s = session();
    auto [tx, rx] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
    ev::ApprovalAsked asked{"call echo on the MCP server 'everything'", 3, tx, nullptr};
    asked.mcp_server = c.server;
    feed(s, {std::move(asked)});
    ASSERT_TRUE(s.pending_approval);
    const auto* item = s.items[s.pending_approval->item].as<chat::Approval>();
    EXPECT_EQ(item->kind, c.kind);
    EXPECT_EQ(item->host, c.host);
  }
}

TEST_F(TurnUpdates, PdfOpensOnlyARealPdfAndIsListedEitherWay) {
  std::vector<std::filesystem::path> opened;
  // Stands in for the real viewer, so nothing is launched. It refers to a local list and is
  // therefore taken out at the end of the test.
  set_pdf_opener([&](const std::filesystem::path& p) { opened.push_back(p); });
  const auto dir = home();
  auto write = [&](const char* name, std::string_view bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  // Passes both checks: the extension in any case and the "%PDF" start. The script has only the
  // name, the text file only the bytes, and the folder and the missing file have nothing to read.
  // All five are still listed.
  const std::string real = write("report.PDF", "%PDF-1.7\n...");
  const std::string fake = write("script.pdf", "#!/bin/sh\n");
  const std::string other = write("notes.txt", "%PDF-1.7\n");
  std::filesystem::create_directory(dir / "folder.pdf");
  auto s = session();
  for (const auto& p : {real, fake, other, (dir / "folder.pdf").string(), (dir / "missing.pdf").string()})
    feed(s, {ev::PdfCreated{{p, "builtin", "# r", "R"}}});
  EXPECT_EQ(opened, std::vector<std::filesystem::path>{real});
  EXPECT_EQ(s.items.size(), 5u);
  set_pdf_opener(nullptr);
}

TEST_F(TurnEndings, TaskEndTexts) {
  struct Case {
    TurnEnding ending;
    std::string text;
  };
  // Only the first line of a failure's reason is used, cut at 120 characters and without its
  // carriage return. When that line is empty, as in the first failure, no reason is shown although
  // "boom" follows.
  const Case cases[] = {
      {{TurnEnding::Completed, {}}, "Task completed."},
      {{TurnEnding::Stopped, {}}, "Stopped before finishing."},
      {{TurnEnding::Failed, "\r\n  boom  \nmore"}, "The turn failed."},
      {{TurnEnding::Failed, "boom\r\nmore"}, "The turn failed \xE2\x80\x94 boom"},
      {{TurnEnding::Failed, std::string(130, 'x')}, "The turn failed \xE2\x80\x94 " + std::string(120, 'x')},
      {{TurnEnding::SignInNeeded, {}}, "Sign-in needed to continue."},
      {{TurnEnding::OutOfCredits, {}}, "Out of credits \xE2\x80\x94 the turn stopped."},
      {{TurnEnding::RateLimited, {}}, "Rate limited \xE2\x80\x94 the turn stopped."},
      {{TurnEnding::ContextExceeded, {}}, "The conversation outgrew the model's context."},
      {{TurnEnding::WorkerGone, {}}, "The turn ended without a result."},
      {{TurnEnding::DeadlinePassed, {}}, "The job's deadline passed."},
  };
  for (const auto& c : cases) EXPECT_EQ(task_end_text(c.ending), c.text);
}

TEST_F(TurnEndings, CappedOutputTable) {
  const std::string note = "\n\n\xE2\x9A\xA0\xEF\xB8\x8F Drav stopped showing this answer at 256 KB \xE2\x80\x94 it was longer than the transcript will hold.\n";
  struct Case {
    std::size_t before;
    std::string add;
    std::string tail;  // what the field ends with
  };
  // The limit is 256,000 bytes and a euro sign takes three. At 255,999 none of it fits, so only
  // the note is added; at 255,997 it ends exactly on the limit without a note; at 255,998 "ab"
  // fills the room and the sign is left out whole.
  const Case cases[] = {
      {255999, "\xE2\x82\xAC", note},
      {255997, "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {255998, "ab\xE2\x82\xAC", "ab" + note},
  };
  for (const auto& c : cases) {
    std::string field(c.before, 'o');
    append_capped_output(field, c.add, "answer");
    EXPECT_TRUE(field.ends_with(c.tail)) << c.before;
    if (c.tail == note) {
      // Without the note, the field has grown only by what fitted: two bytes for the five-byte
      // text, none for the lone sign.
      EXPECT_EQ(field.substr(0, field.size() - note.size()).size(), c.before + (c.add.size() > 3 ? 2 : 0));
      // Once the note is there the field is closed, so later text is dropped and the note is not
      // repeated.
      const auto size = field.size();
      append_capped_output(field, "more", "answer");
      EXPECT_EQ(field.size(), size);
    }
  }
}

TEST_F(TurnEndings, AutomaticContinuationStopsAtTwenty) {
  struct Case {
    std::uint32_t count;
    bool continues;
  };
  // The twentieth continuation is still sent and raises the count to 20. Starting from 20 the turn
  // ends as failed, and the same sentence is only offered as a suggestion.
  for (const Case& c : {Case{19, true}, Case{20, false}}) {
    auto s = session();
    s.submit_input("work", home());
    // submit_input() gives the session a message to go on from; running() then swaps in a channel
    // the test controls.
    auto tx = running(s);
    s.continuations = c.count;
    TurnStats stats;
    stats.budget_capped = true;
    stats.files_changed = 1;
    feed(s, {ev::TurnCompleted{stats}});
    if (c.continues) {
      EXPECT_TRUE(s.turn_running);
      EXPECT_EQ(s.continuations, 20u);
      EXPECT_EQ(s.history.back().content, "Keep going \xE2\x80\x94 finish the remaining work.");
      EXPECT_FALSE(s.follow_up_suggestion);
    } else {
      EXPECT_FALSE(s.turn_running);
      ASSERT_TRUE(s.last_end);
      EXPECT_EQ(*s.last_end, (TurnEnding{TurnEnding::Failed, "the tool-call budget ended the request"}));
      EXPECT_EQ(notices(s).back(), turn_end_text(7));
      EXPECT_EQ(s.follow_up_suggestion, "Keep going \xE2\x80\x94 finish the remaining work.");
    }
  }
}

TEST_F(TurnEndings, FollowUpSuggestionsAndWhatComesNext) {
  struct Case {
    bool capped;
    std::uint32_t files;
    bool panes;
    std::optional<std::string> suggestion;
  };
  // This capped turn changed no files and is not continued by itself, but it suggests going on.
  // Changed files suggest a commit, except when the session works with panes.
  const Case cases[] = {
      {true, 0, false, "Keep going \xE2\x80\x94 finish the remaining work."},
      {false, 2, false, "Commit the changes and push the branch."},
      {false, 2, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = session();
    auto tx = running(s);
    s.orchestrate_with_panes = c.panes;
    TurnStats stats;
    stats.budget_capped = c.capped;
    stats.files_changed = c.files;
    feed(s, {ev::AnswerText{"ok"}, ev::TurnCompleted{stats}});
    EXPECT_FALSE(s.turn_running);
    EXPECT_EQ(s.follow_up_suggestion, c.suggestion);
    EXPECT_EQ(s.last_end, (TurnEnding{TurnEnding::Completed, {}}));
    EXPECT_TRUE(s.items.back().as<chat::Assistant>()->done);
    EXPECT_TRUE(s.items.back().as<chat::Assistant>()->usage);
  }
  // A waiting follow-up goes before the queued message, which is kept.
  auto s = session();
  s.submit_input("first", home());
  auto tx = running(s);
  s.steering->add_follow_up("follow");
  // Both are waiting when the turn completes. Only one can start the next turn, so the queued
  // message has to stay for a later one.
  s.queued_message = "queued";
  feed(s, {ev::TurnCompleted{}});
  EXPECT_TRUE(s.turn_running);
  EXPECT_EQ(s.history.back().content, "follow");
  EXPECT_EQ(s.queued_message, "queued");
}

TEST_F(TurnEndings, EndingsTable) {
  struct Case {
    AgentEvent update;
    TurnEnding ending;
    std::string notice;
  };
  const Case cases[] = {
      {ev::TurnStopped{}, {TurnEnding::Stopped, {}}, "\xE2\x8F\xB9 Stopped."},
      {ev::SignInNeeded{"Sign in again."}, {TurnEnding::SignInNeeded, {}}, "\xF0\x9F\x94\x92 Sign in again."},
      {ev::CreditsExhausted{"No credits."}, {TurnEnding::OutOfCredits, {}}, "\xE2\x9A\xA1 No credits."},
      {ev::RateLimited{"Slow down."}, {TurnEnding::RateLimited, {}}, "\xE2\x8F\xB1 Slow down."},
      {ev::TurnFailed{"boom"}, {TurnEnding::Failed, "boom"}, "\xE2\x9C\x97 boom"},
      {ev::ContextOverflow{"too long"}, {TurnEnding::ContextExceeded, {}}, "\xE2\x9C\x97 too long"},
  };
  for (const auto& c : cases) {
    auto s = session();
    auto tx = running(s);
    // Must not be sent by these endings: the session stays idle after each of them.
    s.queued_message = "later";
    const auto saves = s.saves;
    // The text after the ending belongs to a turn that is over and is ignored, so no answer item
    // appears. One ending also saves exactly once.
    feed(s, {c.update, ev::AnswerText{"after the ending"}});
    EXPECT_FALSE(s.turn_running) << c.notice;
    EXPECT_FALSE(s.updates);
    EXPECT_EQ(s.last_end, c.ending) << c.notice;
    EXPECT_EQ(notices(s).back(), c.notice);
    EXPECT_EQ(s.saves, saves + 1);
    for (const auto& i : s.items) EXPECT_EQ(i.as<chat::Assistant>(), nullptr) << c.notice;
  }
  auto s = session();
  auto tx = running(s);
  feed(s, {ev::SignInNeeded{"x"}});
  // A needed sign-in does more than add its notice: it also opens the card and leaves a request.
  EXPECT_TRUE(s.sign_in_card);
  EXPECT_TRUE(s.sign_in_request);
}

TEST_F(TurnEndings, AnOpenAnswerIsClosedBeforeTheEndingNotice) {
  auto s = session();
  auto tx = running(s);
  // An answer that has text is kept and closed above the notice; the waiting one in the second
  // session never got text and is removed.
  feed(s, {ev::AnswerText{"part"}, ev::TurnFailed{"boom"}});
  ASSERT_EQ(kinds(s), (std::vector<std::size_t>{kAssistant, kNotice}));
  EXPECT_TRUE(s.items[0].as<chat::Assistant>()->done);
  auto t = session();
  auto ty = running(t);
  t.open_streaming_item();
  feed(t, {ev::RateLimited{"wait"}});
  EXPECT_EQ(kinds(t), std::vector<std::size_t>{kNotice});
}

TEST_F(TurnEndings, ContextOverflowRetriesOnceWithLongHistory) {
  auto s = session();
  s.submit_input("go", home());
  // Long enough to compact. The added messages come without a role, so one is set on all of them.
  s.history.resize(14);
  for (auto& m : s.history) m.role = "user";
  auto tx = running(s);
  feed(s, {ev::ContextOverflow{"too long"}});
  EXPECT_TRUE(s.turn_running);
  EXPECT_TRUE(s.context_retried);
  EXPECT_EQ(s.status_note, "Compacted older context to fit the model \xE2\x80\x94 retrying.");
  // The retry started its own turn; this puts a test channel in its place. The retried mark is
  // still set, so the second overflow ends the turn and no loop can form.
  auto tx2 = running(s);
  feed(s, {ev::ContextOverflow{"still"}});
  EXPECT_FALSE(s.turn_running);
  EXPECT_EQ(s.last_end, (TurnEnding{TurnEnding::ContextExceeded, {}}));
}

TEST_F(TurnEndings, CompactedGoesOnAndResetsWhatWasReported) {
  auto s = session();
  auto tx = running(s);
  // Fills the records first, so that their clearing can be seen. A compaction of nothing leaves
  // them and only says so; the real one clears the folder and the model, and the turn carries on
  // in both cases.
  s.gather_context_records(home());
  feed(s, {ev::Compacted{0, 0}, ev::AnswerText{"a"}});
  EXPECT_TRUE(s.context.folder);
  feed(s, {ev::Compacted{4, 900}, ev::AnswerText{"b"}});
  EXPECT_FALSE(s.context.folder);
  EXPECT_FALSE(s.context.model);
  EXPECT_TRUE(s.turn_running);
  EXPECT_EQ(notices(s), (std::vector<std::string>{"Nothing to compact yet \xE2\x80\x94 the conversation already fits its window.",
                                                  "Compacted older context to fit the model."}));
}

TEST_F(Poll, WorkerGoneOnlyWhenTheChannelClosesWithoutAnEnding) {
  settings::update_settings([](settings::DravSettings& d) { d.harness.events = true; });
  auto s = session();
  {
    // The sender dies with this block, so the poll finds one text and then a closed channel.
    auto tx = running(s);
    (void)tx.send(ev::AnswerText{"partial"});
  }
  s.poll(ui);
  EXPECT_FALSE(s.turn_running);
  EXPECT_EQ(s.last_end, (TurnEnding{TurnEnding::WorkerGone, {}}));
  EXPECT_EQ(s.last_error, "the turn thread went away without an ending");
  EXPECT_EQ(notices(s).back(), turn_end_text(8));

  auto t = session();
  {
    // The same closing, but the ending is already in the channel: it is handled first, and the
    // turn counts as completed without any notice.
    auto tx = running(t);
    (void)tx.send(ev::TurnCompleted{});
  }
  t.poll(ui);
  EXPECT_EQ(t.last_end, (TurnEnding{TurnEnding::Completed, {}}));
  EXPECT_TRUE(notices(t).empty());
}

TEST_F(Poll, FramePacing) {
  auto idle = session();
  // An idle session asks for no frame at all, so a pane at rest costs no redraws.
  ui.asks.clear();
  idle.poll(ui);
  EXPECT_EQ(ui.earliest(), std::nullopt);

  auto s = session();
  auto tx = running(s);
  // A running turn is redrawn every 60 ms, or every 100 ms when the machine is taken for ARM64.
  // The override is lifted after the loop so it can't reach the sessions below.
  for (auto [arch, ms] : {std::pair{std::optional<std::string>{}, 60}, std::pair{std::optional<std::string>{"ARM64"}, 100}}) {
    set_native_arch_for_tests(arch);
    ui.asks.clear();
    s.poll(ui);
    EXPECT_EQ(ui.earliest(), std::chrono::milliseconds(ms));
  }
  set_native_arch_for_tests(std::nullopt);

  auto p = session();
  // The sender stays in scope through the poll; were it gone, the load would end in a notice
  // instead of asking for the next look in 30 ms.
  auto [ptx, prx] = core::make_channel<library::SlashPromptResult>(std::size_t{1});
  p.prompt_load = AgentSession::PromptLoad{std::move(prx), "review", home()};
  ui.asks.clear();
  p.poll(ui);
  EXPECT_EQ(ui.earliest(), std::chrono::milliseconds(30));

  auto sh = session();
  // The stream needs a shell item without an exit code to write into, so this one is added first.
  sh.items.push_back(ChatItem(std::in_place_index<kShell>, chat::Shell{"make", "", std::nullopt}));
  auto [stx, srx] = core::make_channel<ShellChunk>(std::nullopt);
  sh.shell_stream = AgentSession::ShellStream{std::move(srx), 0};
  ui.asks.clear();
  sh.poll(ui);
  EXPECT_EQ(ui.earliest(), std::chrono::milliseconds(33));

  auto m = session();
  // Saved memories arrive on a channel of their own, outside any turn.
  auto [mtx, mrx] = core::make_channel<AgentEvent>(std::nullopt);
  m.memory_channel = std::move(mrx);
  (void)mtx.send(ev::MemoriesSaved{3});
  ui.asks.clear();
  m.poll(ui);
  EXPECT_EQ(ui.earliest(), std::chrono::milliseconds(500));
  EXPECT_EQ(m.saved_memories, 3u);
  EXPECT_TRUE(m.memories_changed);
}

TEST_F(Poll, ClosedPromptLoadBecomesANotice) {
  auto p = session();
  auto [ptx, prx] = core::make_channel<library::SlashPromptResult>(std::size_t{1});
  p.prompt_load = AgentSession::PromptLoad{std::move(prx), "review", home()};
  { auto gone = std::move(ptx); }
  // The sender was destroyed without an answer, so the load is given up. A delay of zero asks for
  // the notice to be drawn at once.
  p.poll(ui);
  EXPECT_FALSE(p.prompt_load);
  EXPECT_EQ(notices(p), std::vector<std::string>{"\xE2\x9C\x97 Drav could not read \xE2\x80\x9C/review\xE2\x80\x9D."});
  EXPECT_EQ(ui.earliest(), std::chrono::milliseconds(0));
}

// What the "/name" worker answers becomes a notice when nothing can be sent; the test's thread
// is not the window's, so a prompt that needs inputs says which.
TEST_F(Poll, PromptLoadAnswersThatSendNothing) {
  using namespace library::slash_prompt;
  // A failure's text is shown with a cross in front. Of the two inputs, "path" holds "src" and is
  // not mentioned; only "focus" is named, in the reason and in the command to send.
  const std::vector<std::pair<library::SlashPromptResult, std::string>> cases = {
      {Failed{"\xE2\x80\x9C/review\xE2\x80\x9D is no longer an enabled prompt in your Library."},
       "\xE2\x9C\x97 \xE2\x80\x9C/review\xE2\x80\x9D is no longer an enabled prompt in your Library."},
      {NeedsInputs{"review", "Review", {{"path", "", "src", false}, {"focus", "", " ", true}}},
       "\xE2\x80\x9C/review\xE2\x80\x9D needs a value for focus \xE2\x80\x94 send it as /review <focus>. Nothing was sent."},
  };
  for (const auto& [answer, want] : cases) {
    auto p = session();
    auto [ptx, prx] = core::make_channel<library::SlashPromptResult>(std::size_t{1});
    p.prompt_load = AgentSession::PromptLoad{std::move(prx), "review", home()};
    // The answer is put in before the poll, so a single poll settles the load.
    ASSERT_TRUE(ptx.try_send(answer));
    p.poll(ui);
    EXPECT_FALSE(p.prompt_load);
    EXPECT_EQ(notices(p), std::vector<std::string>{want});
    for (const auto& item : p.items) EXPECT_FALSE(item.is_user());
    EXPECT_FALSE(p.turn_running);
  }
}

TEST_F(Poll, ShellRunOfARealPty) {
  auto s = session();
  auto pty = shell::spawn_session("sh -c 'printf hi; exit 3'", home().string(), 40, 5);
  ASSERT_TRUE(pty) << pty.error().message;
  s.shell_run = AgentSession::ShellRun{"printf hi", std::make_shared<shell::PtySession>(std::move(*pty)), std::nullopt};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The run is cleared only after a poll has seen the command end. What it printed and its exit
  // code then stand in one shell item, saved once.
  while (s.shell_run && std::chrono::steady_clock::now() < deadline) {
    s.poll(ui);
    std::this_thread::yield();
  }
  ASSERT_FALSE(s.shell_run);
  ASSERT_EQ(s.items.size(), 1u);
  const auto* sh = s.items[0].as<chat::Shell>();
  ASSERT_NE(sh, nullptr);
  EXPECT_EQ(sh->exit, 3);
  // Only the start is compared, as a terminal may add to what the command prints.
  EXPECT_TRUE(sh->output.starts_with("hi")) << sh->output;
  EXPECT_EQ(s.saves, 1u);
}

TEST_F(Poll, ShellStreamRecordsACdThatSucceeded) {
  struct Case {
    const char* command;
    std::int32_t exit;
    bool cd;
  };
  // The folder change is recorded only for a "cd" that exits with 0. The failed one is not, nor is
  // "cdx", which merely starts with the same letters. A single poll takes both the output and the
  // exit code.
  for (const Case& c : {Case{"cd src", 0, true}, Case{"cd src", 1, false}, Case{"cdx", 0, false}}) {
    auto s = session();
    s.items.push_back(ChatItem(std::in_place_index<kShell>, chat::Shell{c.command, "", std::nullopt}));
    auto [tx, rx] = core::make_channel<ShellChunk>(std::nullopt);
    s.shell_stream = AgentSession::ShellStream{std::move(rx), 0};
    (void)tx.send(ShellChunk{"out", std::nullopt});
    (void)tx.send(ShellChunk{"", c.exit});
    s.poll(ui);
    EXPECT_EQ(s.items[0].as<chat::Shell>()->output, "out");
    EXPECT_EQ(s.items[0].as<chat::Shell>()->exit, c.exit);
    EXPECT_EQ(s.pending_cd.has_value(), c.cd) << c.command;
    EXPECT_FALSE(s.shell_stream);
  }
}

TEST_F(Poll, ContextFillFromHistoryRatioAndWindow) {
  // The catalogue's smallest window: 8,192 tokens.
  auto s = session();
  s.model = "nvidia/mistral-nemo-minitron-8b-8k-instruct";
  s.history.clear();
  relay::stored::WireMsg m;
  m.role = "user";
  m.content = std::string(400, 'c');
  m.tool_calls.push_back({"id-not-counted", "nm", std::string(74, 'a')});
  m.images.push_back({"image/png", "x"});
  s.history.push_back(m);
  s.tools_size = 400;
  // (400 + 2 + 74 + 24) / 4 = 125; + 100 + 1100 = 1325 tokens.
  EXPECT_FLOAT_EQ(s.context_fill(), 1325.0f / 8192.0f);
  // Seven messages make 7 × (125 + 1,100) + 100 = 8,675 tokens, more than the window of 8,192, so
  // the share is held at 1.
  for (int i = 0; i < 6; ++i) s.history.push_back(m);
  EXPECT_FLOAT_EQ(s.context_fill(), 1.0f);  // 7 * 1100 images alone pass the window
  s.history.resize(1);
  // Without the image 125 + 100 = 225 tokens remain.
  s.history[0].images.clear();
  EXPECT_FLOAT_EQ(s.context_fill(), 225.0f / 8192.0f);
  store_ratio(s.token_ratio, 1.5f);
  EXPECT_FLOAT_EQ(s.context_fill(), 338.0f / 8192.0f);  // 225 * 1.5 = 337.5 rounds away from zero
  s.model = "mistral nemo minitron 8b";                 // the label names the row too
  EXPECT_FLOAT_EQ(s.context_fill(), 338.0f / 8192.0f);
  s.model = "unknown";  // a model outside the catalogue counts with 200,000 tokens
  EXPECT_FLOAT_EQ(s.context_fill(), 338.0f / 200000.0f);
}

// A worker thread streams 100,000 updates and takes the steering texts at its steps while
// the GUI side polls and steers.
TEST_F(Poll, WorkerStreamsWhileTheGuiPollsAndSteers) {
  auto s = session();
  auto tx = running(s);
  // The thread shares the steering queue with the session, while the sender moves into the thread,
  // so the channel closes when the thread's function is destroyed.
  auto steering = s.steering;
  constexpr int kUpdates = 100000;
  std::atomic<int> taken{0};
  std::thread worker([tx = std::move(tx), steering, &taken]() mutable {
    auto flag = make_flag();
    for (int i = 0; i < kUpdates; ++i) {
      (void)tx.send(ev::AnswerText{"x"});
      // Stands for the steps of a turn: every hundredth update it may take one waiting text, 1,000
      // chances for at most 200 texts. The rest is drained before the turn completes.
      if (i % 100 == 0)
        if (steering->dispatch_follow_up(flag)) ++taken;
    }
    while (steering->dispatch_follow_up(flag)) ++taken;
    (void)tx.send(ev::TurnCompleted{});
  });
  int added = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (s.turn_running && std::chrono::steady_clock::now() < deadline) {
    // One text is added per round until there are 200. The turn may end sooner, so the final check
    // uses the number really added.
    if (added < 200) {
      s.join_running_turn("steer " + std::to_string(added));
      ++added;
    }
    s.poll(ui);
  }
  // Joined before the results are read, so the thread can no longer take a text while they are
  // being counted.
  worker.join();
  EXPECT_FALSE(s.turn_running);
  ASSERT_FALSE(s.items.empty());
  std::size_t text = 0;
  for (const auto& i : s.items)
    if (auto* a = i.as<chat::Assistant>()) text += a->text.size();
  // Each update carries one byte, so the length summed over all answers equals the number of
  // updates if none was lost or applied twice.
  EXPECT_EQ(text, static_cast<std::size_t>(kUpdates));
  // Every text added was dispatched, still waits, or was sent on when the turn ended: none
  // was lost or doubled.
  EXPECT_GE(taken.load(), 1);
  // Counts occurrences rather than messages, because several steering texts may end up joined in
  // one string.
  auto count = [](const std::string& t) {
    std::size_t n = 0;
    for (auto at = t.find("steer "); at != std::string::npos; at = t.find("steer ", at + 1)) ++n;
    return n;
  };
  std::size_t seen = count(s.steering->take_all().value_or(""));
  // Steer text still undelivered when the turn ended went back into the prompt box.
  seen += count(s.input_text);
  for (const auto& m : s.history)
    if (m.role == "user") seen += count(m.content);
  // The places a text can end up in are added together: still queued, back in the prompt box, or
  // among the user messages. A lost text would make the sum too small and a doubled one too large.
  EXPECT_EQ(seen, static_cast<std::size_t>(added));
}

}  // namespace
}  // namespace drav::agent
