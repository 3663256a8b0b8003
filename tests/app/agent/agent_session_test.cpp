/*
 * Exercises an agent session and its steering cells from the outside: input goes in through calls
 * such as submit_input and send_or_queue, and the tests read back items, history, flags and
 * toasts. Relay probe answers are sent by the test through a held channel end, and the session
 * takes them in on poll. The last tests gather context records repeatedly and expect just what
 * differs from the gather before. Hooks, environment variables, toasts and credits are shared by
 * the process, so the tests set or drain them before relying on them.
 */
#include "agent/agent_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "agent/relay_client/account/account_cache.h"
#include "agent/context/library_index.h"
#include "agent/context/session_context.h"
#include "agent/mcp/server_list.h"
#include "agent/neighbours.h"
#include "agent/relay_client/tools/jobs.h"
#include "drav/core/json/record.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"
#include "drav/platform/opener.h"
#include "support/temp_home.h"
#include "support/x_session.h"

namespace drav::agent {
namespace {

// The sessions' relay probes, held by the test: each start leaves its sending end here.
struct HeldProbes {
  // In order of the probes' starts. A test that makes several sessions clears this between them,
  // so that index 0 is the current session's probe.
  std::vector<core::Sender<bool>> asked;
  HeldProbes() {
    // The hook captures this object, so the destructor has to take it out before the vector goes
    // away. The returned Status{} reports the start as successful, which leaves the session
    // waiting for an answer.
    set_relay_probe_for_tests([this](core::Sender<bool> tx) {
      asked.push_back(std::move(tx));
      return Status{};
    });
  }
  ~HeldProbes() { set_relay_probe_for_tests({}); }
};

class AgentSessionTest : public test::TempHomeTest {
 protected:
  // No first prompt is given, so the session comes up idle and no turn starts until the test
  // submits something.
  AgentSession session() { return AgentSession::make(home(), std::nullopt, 1); }
  std::filesystem::path home() const { return std::filesystem::path(getenv("HOME")); }
  // The texts of the notice items alone, in the order they were added. Comparing the whole vector
  // therefore also proves that no further notice appeared.
  static std::vector<std::string> notices(const AgentSession& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items)
      if (i.is_notice()) out.emplace_back(i.plain_text());
    return out;
  }
  // Compares the item's variant index with a constant such as kNotice; the comparison's bool adds
  // 0 or 1.
  static std::size_t count_kind(const AgentSession& s, std::size_t kind) {
    std::size_t n = 0;
    for (const auto& i : s.items) n += i.kind() == kind;
    return n;
  }
  // A session whose turn runs on a channel the test holds.
  static EventSender running(AgentSession& s) {
    // The caller has to keep the returned sender for as long as the turn should seem to run. Once
    // it is destroyed, the session's receiving end is disconnected.
    auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
    s.updates = std::move(rx);
    s.turn_running = true;
    return std::move(tx);
  }
  // Replaces the length of the history and marks all of it as user messages, the system message of
  // a new session included. Only the count matters to the tests that use it.
  static void history_of(AgentSession& s, std::size_t n) {
    s.history.resize(n);
    for (auto& m : s.history) m.role = "user";
  }
};

using SteeringCellTest = AgentSessionTest;
using SubmitInputTest = AgentSessionTest;
using SlashCommandsTest = AgentSessionTest;
using ContextRecordsTest = AgentSessionTest;

// Peeking leaves the joined text in place, while taking it empties the cell.
TEST(SteeringCell, FollowUpsJoinWithABlankLine) {
  SteeringCell c;
  c.add_follow_up("a");
  c.add_follow_up("b");
  EXPECT_EQ(c.peek_follow_up(), "a\n\nb");
  EXPECT_TRUE(c.has_follow_up());
  EXPECT_EQ(c.take_follow_up(), "a\n\nb");
  EXPECT_FALSE(c.has_follow_up());
}

TEST(SteeringCell, ReclaimingTable) {
  struct Case {
    std::uint64_t n;
    bool flag;
    std::vector<std::string> left;
    std::optional<std::string> waiting;
  };
  // Reclaiming moves the newest n dispatched texts back in front of what is waiting. With n = 2, y
  // and z leave the steering list and join w as "y\n\nz\n\nw", while x stays. A set flag stops the
  // move altogether, and n = 9 is more than the three there are, so all three go back.
  const Case cases[] = {
      {2, false, {"x"}, "y\n\nz\n\nw"},
      {0, false, {"x", "y", "z"}, "w"},
      {2, true, {"x", "y", "z"}, "w"},
      {9, false, {}, "x\n\ny\n\nz\n\nw"},
  };
  for (const auto& c : cases) {
    SteeringCell cell;
    // Each text is dispatched before the next is added, so the steering list ends up with three
    // separate entries. Added together they would have been joined into one.
    for (const char* t : {"x", "y", "z"}) {
      cell.add_follow_up(t);
      ASSERT_EQ(cell.dispatch_follow_up(make_flag()), t);
    }
    // Waits undispatched, to show that reclaimed texts are placed before it and not after.
    cell.add_follow_up("w");
    cell.reclaim_unacknowledged(c.n, make_flag(c.flag ? 1 : 0));
    const auto left = cell.steering();
    EXPECT_EQ(std::vector<std::string>(left.begin(), left.end()), c.left) << c.n;
    EXPECT_EQ(cell.peek_follow_up(), c.waiting) << c.n;
  }
}

TEST(SteeringCell, DispatchStopsWhileTheFlagIsSetAndTakeAllEmptiesEverything) {
  SteeringCell c;
  c.add_follow_up("one");
  // A refused dispatch must leave "one" waiting, or the next call with a clear flag would have
  // nothing to return.
  EXPECT_EQ(c.dispatch_follow_up(make_flag(1)), std::nullopt);
  EXPECT_EQ(c.dispatch_follow_up(make_flag()), "one");
  c.add_follow_up("two");
  c.add_follow_up("three");
  // The steering list holds only "one" at this point, so that is what goes. "two" and "three" are
  // still waiting follow-ups and are not touched, which is why take_all begins with "two".
  c.drop_oldest_steering();
  c.add_follow_up("four");
  EXPECT_EQ(c.take_all(), "two\n\nthree\n\nfour");
  EXPECT_EQ(c.take_all(), std::nullopt);
}

TEST(SteeringCell, FinalHistoryOfAnotherTurnIsDropped) {
  FinalHistoryCell cell;
  relay::stored::WireMsg m;
  m.role = "user";
  cell.store("100-3", {m});
  // Asking with the wrong turn id gives nothing and also uses up what was stored, so a history
  // cannot linger for a later request to find.
  EXPECT_EQ(take_final_history(cell, "99-1"), std::nullopt);
  EXPECT_EQ(take_final_history(cell, "100-3"), std::nullopt);  // the cell was emptied
  cell.store("100-3", {m});
  auto h = take_final_history(cell, "100-3");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->size(), 1u);
}

TEST_F(AgentSessionTest, NewSessionRecord) {
  auto s = session();
  EXPECT_EQ(s.title, "New conversation");
  EXPECT_EQ(s.model, "auto");
  EXPECT_EQ(s.model_mode, "responsive");
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0].role, "system");
  EXPECT_TRUE(s.history[0].content.empty());
  // 2 is the state while no outcome is known. In these tests an answer makes it 1 and a failure to
  // reach the relay makes it 0.
  EXPECT_EQ(s.relay_state, 2);
  EXPECT_FALSE(s.relay_probe.has_value());
  // Hooking in after the session was made is early enough, because the probe starts on the first
  // poll and not in make.
  HeldProbes probes;
  auto& asked = probes.asked;
  FrameUiContext ui;
  s.poll(ui);
  EXPECT_TRUE(s.relay_probe.has_value());  // the first frame starts the probe
  s.poll(ui);
  ASSERT_EQ(asked.size(), 1u);  // and only the first
  EXPECT_EQ(s.relay_state, 2);
  // The answer only waits in the channel here. The state changes on the next poll, which also lets
  // go of the finished probe.
  ASSERT_TRUE(asked[0].try_send(true));
  s.poll(ui);
  EXPECT_FALSE(s.relay_probe.has_value());
  EXPECT_EQ(s.relay_state, 1);
  EXPECT_EQ(s.folder_display, "~");
  EXPECT_FALSE(s.turn_running);
  EXPECT_GT(s.created, 1700000000u);
}

// The relay state follows what the relay last did: a request that got an answer makes it
// connected, one that found no way to the relay offline; the probe's answer counts unless a
// request's outcome came after the probe started, and then only its success does.
TEST_F(AgentSessionTest, RelayStateFollowsWhatTheRelayLastDid) {
  HeldProbes probes;
  auto& asked = probes.asked;
  enum Step { Answered, Unreachable, ProbeTrue, ProbeFalse };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> states;  // after each step's frame
  };
  // In the second case the turn's answer came after the probe had started, so the probe's later
  // false is ignored and the state stays 1. In the fourth the probe's later true still counts and
  // lifts 0 to 1.
  const Case cases[] = {
      {"probe failed, then a turn streamed", {ProbeFalse, Answered}, {0, 1}},
      {"a turn streamed while the probe waited on /health", {Answered, ProbeFalse}, {1, 1}},
      {"connected, then a turn could not connect", {ProbeTrue, Unreachable}, {1, 0}},
      {"unreachable while the probe ran, then the probe reached it", {Unreachable, ProbeTrue}, {0, 1}},
      {"offline and back", {ProbeFalse, Answered, Unreachable, Answered}, {0, 1, 0, 1}},
  };
  FrameUiContext ui;
  for (const Case& c : cases) {
    auto s = session();
    // Without this, asked[0] below would still be the previous case's probe and the size check
    // would fail.
    asked.clear();
    s.poll(ui);
    ASSERT_EQ(asked.size(), 1u) << c.name;
    EXPECT_EQ(s.relay_state, 2) << c.name;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      switch (c.steps[i]) {
        // These two calls name no session: they record what the relay did for the process, and the
        // session finds it on its next poll.
        case Answered: relay::note_relay_answered(200); break;
        case Unreachable: relay::note_relay_unreachable(); break;
        case ProbeTrue: ASSERT_TRUE(asked[0].try_send(true)) << c.name; break;
        case ProbeFalse: ASSERT_TRUE(asked[0].try_send(false)) << c.name; break;
      }
      s.poll(ui);
      EXPECT_EQ(s.relay_state, c.states[i]) << c.name << ", step " << i;
    }
  }
  // A session made later does not take an outcome from before it as its own.
  relay::note_relay_unreachable();
  auto later = session();
  // The new probe is started but left unanswered, so 2 means that neither the probe nor the
  // earlier outcome has set the state.
  later.poll(ui);
  EXPECT_EQ(later.relay_state, 2);
}

// A prompt of spaces alone counts as none and starts no turn. A real one starts the turn at once,
// and its item keeps the surrounding spaces as typed.
TEST_F(AgentSessionTest, FirstPromptsTable) {
  auto blank = AgentSession::make(home(), std::string("   "), 1);
  EXPECT_TRUE(blank.items.empty());
  EXPECT_FALSE(blank.turn_running);
  auto hi = AgentSession::make(home(), std::string(" hi "), 1);
  ASSERT_FALSE(hi.items.empty());
  EXPECT_EQ(hi.items[0].plain_text(), " hi ");
  EXPECT_TRUE(hi.turn_running);
}

// A model name that is no longer accepted falls back to "auto" without an error, while an accepted
// one is used with its spaces trimmed.
TEST_F(AgentSessionTest, RetiredModelPinGivesAuto) {
  settings::update_settings([](settings::DravSettings& d) { d.default_model_base = "m-old"; });
  EXPECT_EQ(session().model, "auto");
  settings::update_settings([](settings::DravSettings& d) { d.default_model_base = " o3 "; });
  EXPECT_EQ(session().model, "o3");
  // Leaves the setting at "auto", so that neither pin outlives this test.
  settings::update_settings([](settings::DravSettings& d) { d.default_model_base = "auto"; });
}

TEST_F(AgentSessionTest, StatusLineTable) {
  auto s = session();
  EXPECT_EQ(s.status_line(false), "status: IDLE (done)\n<no response yet>");
  EXPECT_EQ(s.status_line(true), "status: IDLE (done)\n<no response yet>");
  // An answer of white space alone counts as no response yet, even though it is marked done.
  s.items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{"  \n", "", true}));
  EXPECT_EQ(s.status_line(false), "status: IDLE (done)\n<no response yet>");
  // 1000 a's and then 4000 b's make 5000 characters. The status line keeps the last 4000, so only
  // the b's are left.
  std::string answer(1000, 'a');
  answer += std::string(4000, 'b');
  s.items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{answer, "", true}));
  // The newest answer is searched for backwards past other kinds of item, so a notice after it
  // does not hide it.
  s.items.push_back(ChatItem::notice("later notice"));
  EXPECT_EQ(s.status_line(false), "status: IDLE (done)\n" + std::string(4000, 'b'));
  s.turn_running = true;
  EXPECT_TRUE(s.status_line(false).starts_with("status: RUNNING\n"));
  EXPECT_TRUE(s.status_line(true).starts_with("status: RUNNING\n"));
  s.turn_running = false;
  // With no turn running, the last ending decides the heading: none gives IDLE, and a rate limit
  // gives FAILED with its reason in brackets.
  s.last_end = TurnEnding{TurnEnding::RateLimited, {}};
  EXPECT_TRUE(s.status_line(false).starts_with("status: FAILED (Rate limited \xE2\x80\x94 the turn stopped.)\n"));
  // Characters, not bytes: 4000 two-byte characters are kept whole.
  std::string wide;
  for (int i = 0; i < 4001; ++i) wide += "\xC3\xA9";
  s.items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{wide, "", true}));
  // 4001 characters of two bytes are cut to 4000, which is 8000 bytes after the heading. A cut by
  // bytes would have kept half as many characters.
  EXPECT_EQ(s.status_line(false).size(), std::string("status: FAILED (Rate limited \xE2\x80\x94 the turn stopped.)\n").size() + 8000);
}

// Only pages on this computer are taken as a preview. A refused address changes nothing, so the
// page and label already there survive it.
TEST_F(AgentSessionTest, PreviewPageTable) {
  auto s = session();
  s.set_preview_page("https://example.com/", "Ex", false, nullptr);
  EXPECT_FALSE(s.preview.url);
  EXPECT_FALSE(s.preview.label);
  s.set_preview_page("http://localhost:3000/app", "App", false, nullptr);
  EXPECT_EQ(s.preview.url, "http://localhost:3000/app");
  EXPECT_TRUE(s.preview.open);
  EXPECT_EQ(s.preview.label, "App");
  EXPECT_TRUE(s.preview.label_changed);
  // A refresh of the same host keeps the open page.
  s.set_preview_page("http://localhost:3000/other", std::nullopt, true, nullptr);
  EXPECT_EQ(s.preview.url, "http://localhost:3000/app");
  // Another host drops the kept page first; a refresh-only page is not opened.
  s.set_preview_page("http://127.0.0.1:8080/", "", true, nullptr);
  // The host differs from the kept localhost page, so the address is replaced even though this is
  // only a refresh.
  EXPECT_EQ(s.preview.url, "http://127.0.0.1:8080/");
  EXPECT_FALSE(s.preview.open);
  // The empty label passed with the new page does not overwrite the earlier one.
  EXPECT_EQ(s.preview.label, "App");
  // One refusal for each reason: a scheme that is not HTTP, a host elsewhere on the network,
  // another scheme on the right host, and a host name that merely begins with "localhost".
  for (const char* refused : {"file:///etc/passwd", "http://10.0.0.1/", "ftp://localhost/", "http://localhost.evil.com/"}) {
    s.set_preview_page(refused, std::nullopt, false, nullptr);
    EXPECT_EQ(s.preview.url, "http://127.0.0.1:8080/") << refused;
  }
}

// An explicit conversation_id wins, then the stem of the conversation file, then a name built from
// the creation time and the title.
TEST_F(AgentSessionTest, ConversationIdFromFileStemElseTitleSlug) {
  auto s = session();
  s.created = 1700000000;
  s.title = "Fix: the  build!!";
  // The colon and the exclamation marks are dropped and each space becomes a hyphen, so the two
  // spaces before "build" give two hyphens.
  EXPECT_EQ(s.current_conversation_id(), "1700000000-Fix-the--build");
  s.conversation_file = "/x/1699999999-old.json";
  EXPECT_EQ(s.current_conversation_id(), "1699999999-old");
  s.conversation_id = "fixed";
  EXPECT_EQ(s.current_conversation_id(), "fixed");
  s.title = "!!!";
  // conversation_file_stem builds the name afresh and ignores both the fixed id and the existing
  // file. A title with nothing usable leaves the time and a bare hyphen.
  EXPECT_EQ(conversation_file_stem(s), "1700000000-");
  s.title = std::string(40, 'a');
  // The title part is cut at 32 characters; the time and hyphen before it do not count.
  EXPECT_EQ(conversation_file_stem(s), "1700000000-" + std::string(32, 'a'));
}

TEST_F(SubmitInputTest, TitleOfTheFirstPrompt) {
  struct Case {
    std::string text;
    std::string title;
  };
  // Titles are trimmed and then limited to 48 characters. 60 x's become 48 plus an ellipsis, while
  // exactly 48 y's stay whole with no ellipsis.
  const Case cases[] = {
      {std::string(60, 'x'), std::string(48, 'x') + "\xE2\x80\xA6"},
      {"  short one  ", "short one"},
      {std::string(48, 'y'), std::string(48, 'y')},
  };
  for (const auto& c : cases) {
    auto s = session();
    s.submit_input(c.text, home());
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.conversation_title, c.title);
    EXPECT_TRUE(s.turn_running);
  }
}

TEST_F(SubmitInputTest, SendOrQueueWhileATurnRuns) {
  // Drains toasts left by earlier code in the process, since the checks below compare the complete
  // list.
  platform::take_toasts();
  auto s = session();
  // The sender looks unused but has to stay alive, as it holds the turn's channel open.
  auto tx = running(s);
  s.send_or_queue("first", true, home(), false);
  s.send_or_queue("second", true, home(), false);
  // There is one slot for a queued message: the second text replaces the first, and the toast
  // tells the user so.
  EXPECT_EQ(s.queued_message, "second");
  EXPECT_EQ(platform::take_toasts(), std::vector<std::string>{"Replaced the queued message"});
  // Joining goes to the steering cell; with attachments the text comes back to the box.
  s.send_or_queue("steer me", true, home(), true);
  EXPECT_EQ(s.steering->peek_follow_up(), "steer me");
  s.attachments.push_back({"a.png", "image/png", {1, 2}});
  s.send_or_queue("with file", true, home(), true);
  // Steering text cannot carry a file, so the text goes back to the input box and the user is told
  // to wait, instead of the attachment being lost.
  EXPECT_EQ(s.input_text, "with file");
  EXPECT_EQ(platform::take_toasts(),
            std::vector<std::string>{"Drav is still working \xE2\x80\x94 send the attachment when it finishes"});
  // submit_input alone drops what comes while a turn runs.
  const auto n = s.items.size();
  s.submit_input("dropped", home());
  EXPECT_EQ(s.items.size(), n);
}

TEST_F(SubmitInputTest, JoiningAfterTheTurnEndedReturnsTheText) {
  platform::take_toasts();
  auto s = session();
  // No turn is running, so there is nothing to join. The words return to the box with the focus,
  // and are not queued for a turn that may not come.
  s.join_running_turn("late words");
  EXPECT_EQ(s.input_text, "late words");
  EXPECT_FALSE(s.queued_message);
  EXPECT_TRUE(s.focus_input);
  EXPECT_EQ(platform::take_toasts(),
            std::vector<std::string>{"Your queued message wasn't sent \xE2\x80\x94 it's back in the box"});
  s.steering->add_follow_up("steered");
  s.queued_message = "queued";
  // Closing changes only the wording of the toast here; the texts are put back in the box as
  // before.
  s.closing = true;
  s.return_queued_to_input();
  // What the box still held stays, under the returned text.
  EXPECT_EQ(s.input_text, "steered\nqueued\nlate words");
  EXPECT_EQ(platform::take_toasts(), std::vector<std::string>{"Your queued message wasn't sent \xE2\x80\x94 the pane "
                                                              "closed before the turn finished"});
}

TEST_F(SubmitInputTest, AnImageAloneStartsATurnWithAnEmptyText) {
  auto s = session();
  s.attachments.push_back({"shot.png", "image/png", {0x89, 'P', 'N', 'G'}});
  s.attachments.push_back({"notes.txt", "text/plain", {'h', 'i'}});
  // The text is blank, yet the attachments are enough to start a turn. Without them nothing would
  // be sent.
  s.submit_input("   ", home());
  ASSERT_TRUE(s.turn_running);
  ASSERT_GE(s.items.size(), 3u);
  EXPECT_TRUE(s.items[0].is_user());
  ASSERT_NE(s.items[1].as<chat::Images>(), nullptr);
  // The four image bytes as Base64, padded to eight characters.
  EXPECT_EQ(s.items[1].as<chat::Images>()->thumbs.at(0).data_b64, "iVBORw==");
  EXPECT_EQ(s.items[2].plain_text(), "\xF0\x9F\x93\x84 Attached notes.txt");
  // Attachments are split by type: the image goes into the message's images, and the text file
  // goes into its files and gets a notice of its own.
  const auto& user = s.history.back();
  EXPECT_EQ(user.role, "user");
  EXPECT_EQ(user.images.size(), 1u);
  ASSERT_EQ(user.files.size(), 1u);
  EXPECT_EQ(user.files[0].data_b64, "aGk=");
  EXPECT_TRUE(s.attachments.empty());
  // Sent attachments are moved aside and not discarded, which also empties the box for the next
  // message.
  EXPECT_EQ(s.sent_attachments.size(), 2u);
}

// While the conversation is handed off, sending only adds a notice and starts no turn, so the two
// sides do not both continue it.
TEST_F(SubmitInputTest, CloudHandOffBlocksTheSend) {
  auto s = session();
  s.handoff = CloudHandoff{"job-1"};
  s.submit_input("hello", home());
  EXPECT_FALSE(s.turn_running);
  EXPECT_EQ(notices(s), std::vector<std::string>{"Drav in the cloud has this conversation \xE2\x80\x94 send this from "
                                                 "your phone, or take it back on this computer first."});
}

TEST_F(SlashCommandsTest, CompactAtTwelveAndThirteenMessages) {
  struct Case {
    std::size_t history;
    std::string text;
    std::string notice;
    std::optional<CompactionAsk> ask;
  };
  // 12 messages are too few and 13 are enough. The command itself compacts nothing: it leaves a
  // CompactionAsk for the next message, with the words after the command trimmed into it.
  const Case cases[] = {
      {12, "/compact", "Nothing to compact yet \xE2\x80\x94 the conversation is still short.", std::nullopt},
      {13, "/compact", "Older context will be compacted when you send your next message.", CompactionAsk{}},
      {13, "/compact   the parser  ", "Older context will be compacted when you send your next message.",
       CompactionAsk{"the parser"}},
  };
  for (const auto& c : cases) {
    auto s = session();
    history_of(s, c.history);
    s.submit_input(c.text, home());
    EXPECT_FALSE(s.turn_running) << c.text;
    EXPECT_EQ(notices(s), std::vector<std::string>{c.notice});
    EXPECT_EQ(s.compaction, c.ask) << c.text;
  }
  // Any other character after "/compact" is an ordinary message.
  auto s = session();
  s.submit_input("/compactly", home());
  EXPECT_TRUE(s.turn_running);
}

TEST_F(SlashCommandsTest, PlanCommands) {
  auto s = session();
  s.submit_input("/plan", home());
  EXPECT_FALSE(s.turn_running);
  // The command alone turns the mode on and adds one notice. No request goes to the agent.
  EXPECT_TRUE(flag_set(s.plan_flag));
  EXPECT_EQ(count_kind(s, kNotice), 1u);
  // With plan mode already on, the request goes alone; the rest is not a command.
  s.submit_input("/plan /login", home());
  EXPECT_TRUE(s.turn_running);
  EXPECT_FALSE(s.sign_in_request);
  EXPECT_EQ(count_kind(s, kNotice), 1u);
  // The remainder is sent as plain text. If it were read as a command again, it would set
  // sign_in_request and start no turn.
  EXPECT_EQ(s.history.back().content, "/login");
}

TEST_F(SlashCommandsTest, AccountCommands) {
  struct Case {
    const char* text;
    bool sign_in;
    bool sign_out;
    std::vector<std::string> notices;
  };
  // Signing in and out only set a request flag on the session for others to act on. Spaces around
  // a command are ignored.
  const Case cases[] = {
      {"/login", true, false, {}},
      {"  /signin ", true, false, {}},
      {"/logout", false, true, {"\xF0\x9F\x94\x93 Signed out \xE2\x80\x94 token removed, history hidden."}},
      {"/whoami", false, false, {"\xF0\x9F\x91\xA4 Not signed in. Use /signin to enter your access token."}},
  };
  // A fresh session for each command keeps the flags and notices of one from showing up in the
  // next.
  for (const auto& c : cases) {
    auto s = session();
    s.submit_input(c.text, home());
    EXPECT_FALSE(s.turn_running) << c.text;
    EXPECT_EQ(s.sign_in_request, c.sign_in) << c.text;
    EXPECT_EQ(s.sign_out_request, c.sign_out) << c.text;
    EXPECT_EQ(notices(s), c.notices) << c.text;
  }
}

TEST(SlashCommands, AccountNoticeTexts) {
  // The last three fields are what is left, the daily limit and what was used, as the text for
  // "limited" shows: 12 of 50 left, 38 used. The admin role wins over its numbers, and -1 left
  // means unlimited.
  AccountRecord admin{true, "admin", "a@x.io", 3, 10, 7};
  AccountRecord unlimited{true, "user", "u@x.io", -1, 0, 4};
  AccountRecord limited{true, "user", "l@x.io", 12, 50, 38};
  AccountRecord open{false};
  EXPECT_EQ(account_notice_text(true, admin), "\xF0\x9F\x91\xA4 Signed in as a@x.io \xE2\x80\x94 admin (unlimited).");
  EXPECT_EQ(account_notice_text(true, unlimited), "\xF0\x9F\x91\xA4 Signed in as u@x.io \xE2\x80\x94 unlimited.");
  EXPECT_EQ(account_notice_text(true, limited),
            "\xF0\x9F\x91\xA4 Signed in as l@x.io \xE2\x80\x94 12 of 50 requests left today (38 used).");
  EXPECT_EQ(account_notice_text(true, open), "\xF0\x9F\x91\xA4 Signed in (this relay doesn't require auth).");
  EXPECT_EQ(account_notice_text(true, std::nullopt),
            "\xF0\x9F\x91\xA4 Couldn't reach the relay to check your account.");
}

// The folder's surroundings as the services report them: the shell, an instruction file, two
// MCP servers, a low balance and a job that ended.
class ContextRecordsServicesTest : public ContextRecordsTest {
 protected:
  // The environment, the instruction file and the server list are in place before
  // session_context_worker runs at the end, because the context it caches is taken from them.
  void SetUp() override {
    ContextRecordsTest::SetUp();
    // These records are about the services around a turn; an empty library keeps the skills
    // index, which arrives whenever the library's first scan ends, out of them.
    saved_scanner_ = library::set_library_scanner_for_tests(
        [](const std::optional<std::filesystem::path>&) { return library::LibraryIndex{}; });
    library::clear_library_cache_for_tests();
    if (const char* sh = std::getenv("SHELL")) saved_shell_ = sh;
    setenv("SHELL", "/bin/zsh-for-test", 1);
    std::ofstream(home() / "DRAV.md") << "\n  Use tabs.  \n";
    std::filesystem::create_directories(settings::config_dir());
    write_mcp({"zeta", "alpha"});
    // Saved keys of the user's own would hold back the credit records, so the test begins with
    // none.
    set_provider_keys_saved(0);
    // The two balances are added together: 30 and 5 are reported as 35.
    store_account_credits(30, 5);
    relay::list_background_jobs();  // earlier tests' jobs are not this test's
    // The job is waited for until it has exited, so that its end is sure to be there for the first
    // gather.
    auto id = relay::start_background_job("test", "exit 3", home());
    ASSERT_TRUE(id) << id.error().message;
    job_ = *id;
    auto done = relay::job_await(job_, 10'000, std::nullopt);
    ASSERT_TRUE(done && done->exited);
    // Drops whatever an earlier test left in the cache, then fills it for this home by a direct
    // call on the test's own thread.
    clear_session_context_cache();
    session_context_worker(home());
  }
  // Undoes the process-wide changes before the base class tears down the home they refer to.
  void TearDown() override {
    library::set_library_scanner_for_tests(std::move(saved_scanner_));
    library::clear_library_cache_for_tests();
    if (saved_shell_) setenv("SHELL", saved_shell_->c_str(), 1);
    else unsetenv("SHELL");
    store_account_credits(std::nullopt, std::nullopt);
    set_provider_keys_saved(255);
    clear_session_context_cache();
    ContextRecordsTest::TearDown();
  }
  // Server names are written in the given order, which is deliberately not sorted, to show that
  // the report sorts them.
  static void write_mcp(const std::vector<std::string>& names) {
    std::string text = "{\"mcpServers\": {";
    for (std::size_t i = 0; i < names.size(); ++i)
      text += (i ? ", \"" : "\"") + names[i] + "\": {\"command\": \"true\"}";
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // caches are told to look again.
    std::ofstream(settings::config_dir() / "mcp.json") << text << "}}";
    // The loaded list is kept until a changed file is noticed, as the turn's file check does.
    mcp::invalidate_library_caches();
  }
  // Empty when SHELL was not set at all, in which case tear-down unsets it.
  std::optional<std::string> saved_shell_;
  library::LibraryScanner saved_scanner_;
  std::uint64_t job_ = 0;
};

TEST_F(ContextRecordsServicesTest, OnlyWhatChangedIsReported) {
  namespace r = relay::reminder;
  auto s = session();
  // Clears the pending records first, so each call gives only what this gather added. The records
  // are compared as JSON, which checks their order and contents together.
  auto gather = [&] {
    s.pending_records.clear();
    s.gather_context_records(home());
    return json::to_json(s.pending_records);
  };
  auto expect = [](std::vector<relay::Reminder> v) { return json::to_json(v); };
  // The date command ends its output with a newline; the first ten characters are the date alone.
  const std::string today = test::command_output("date +%F").substr(0, 10);
  const std::string instructions = "## " + (home() / "DRAV.md").string() + "\nUse tabs.";
  // The first gather has nothing to compare with, so it reports the whole starting state. Later
  // ones report differences.
  const auto first = gather();
  EXPECT_EQ(first, expect({r::CwdChanged{home().string()}, r::SessionContextNote{today, "/bin/zsh-for-test", "", ""},
                           r::ProjectInstructions{instructions}, r::ModelSwitched{"auto"}, r::AutonomousOff{},
                           r::McpServers{{"alpha", "zeta"}}, r::CreditsLow{35},
                           r::BackgroundJobsStopped{{"- job " + std::to_string(job_) + " exited with code 3: exit 3"}}}));
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0].role, "system");
  // The job was reported once; nothing else changed.
  EXPECT_EQ(gather(), "[]");
  // Nothing gathered: the empty system message is not put back.
  EXPECT_TRUE(s.history.empty());
  s.autonomous = true;
  s.plan_flag->store(1);
  // A context text of blanks counts as no place, so no Place record is expected below.
  s.context_text = "  ";
  s.orchestrate_with_panes = true;
  store_account_credits(40, 5);  // still low: the state did not change
  EXPECT_EQ(gather(), expect({r::AutonomousOn{}, r::PlanMode{true}, r::OrchestrationLead{"cli-panes"}}));
  s.context_text = "the docs page";
  // Leading through panes was already reported, and also turning on agents adds no second
  // orchestration record.
  s.orchestrate_with_agents = true;
  // 0 and -3 leave nothing, which moves the state from low to exhausted. Only such a move is
  // reported, not each new balance.
  store_account_credits(0, -3);
  write_mcp({"zeta", "beta", "alpha"});
  EXPECT_EQ(gather(), expect({r::Place{"the docs page"}, r::McpServers{{"alpha", "beta", "zeta"}}, r::CreditsExhausted{}}));
  // Turning plan mode off is a record of its own here, because it had been reported as on.
  s.plan_flag->store(0);
  s.model = "m-9";
  store_account_credits(500, 0);  // enough: noted, no record
  // The shell is part of the same note as the date, so a new shell repeats the whole note.
  setenv("SHELL", "/bin/fish-for-test", 1);
  EXPECT_EQ(gather(), expect({r::SessionContextNote{today, "/bin/fish-for-test", "", ""}, r::ModelSwitched{"m-9"},
                              r::PlanMode{false}}));
  // Low again after enough is a change; the user's own keys stop the credit records.
  store_account_credits(2, 0);
  EXPECT_EQ(gather(), expect({r::CreditsLow{2}}));
  set_provider_keys_saved(1);
  store_account_credits(0, 0);
  EXPECT_EQ(gather(), "[]");
  // A review root keeps the project context out; a remote machine keeps the folder out too.
  std::ofstream(home() / "DRAV.md") << "Use spaces.";
  clear_session_context_cache();
  session_context_worker(home());
  s.review_root = home() / "review";
  EXPECT_EQ(gather(), "[]");
  s.ssh_host = "box";
  // A different folder would normally give a CwdChanged record; with ssh_host set it gives none.
  auto other = home() / "sub";
  s.pending_records.clear();
  s.gather_context_records(other);
  EXPECT_TRUE(s.pending_records.empty());
}

// A session that has never been in plan mode must not tell the agent that the mode is off.
TEST_F(ContextRecordsTest, PlanModeIsReportedOnlyOnceItWasOn) {
  auto s = session();
  s.gather_context_records(home());
  for (const auto& rec : s.pending_records) EXPECT_FALSE(std::holds_alternative<relay::reminder::PlanMode>(rec));
}

}  // namespace
}  // namespace drav::agent
