// Requests that agents queue, answered by the window's frame against real panes: bash in a
// pty for terminal panes, a raw-tty peer for interactive programs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/tabs/agent_panes.h"
#include "app/window/frame_loop.h"
#include "app/services/pane_requests.h"
#include "agent/neighbours.h"
#include "agent/session/turn_spawn.h"
#include "app/window/pane_walks.h"
#include "app/tabs/tab_ops.h"
#include "drav/shell/grid.h"
#include "drav/shell/pty_session.h"
#include "drav/shell/terminal.h"
#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/held_turns.h"
#include "support/hex_text.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using agent::PaneRequest;
using K = agent::PaneRequestKind;

// An upper limit for the polling loops, which leave as soon as their condition holds.
constexpr auto kDeadline = std::chrono::seconds(30);

using drav::test::slurp;

std::string hex(std::string_view s) { return test::hex_text(s); }

// The answer sender is left out here; queue() adds it.
PaneRequest request(K kind, std::uint64_t target = 0, std::string text = {}, std::string model = {}) {
  PaneRequest r;
  r.kind = kind;
  r.target = target;
  r.text = std::move(text);
  r.model = std::move(model);
  return r;
}

// The window is replaced by calls to frame(): a test puts requests into an agent's queue, runs a
// frame and looks at the answers and panes. Pane 0 in the first tab is the orchestrator
// throughout.
class PaneRequests : public test::TempHomeTest {
 protected:
  PaneRequests() {
    // Workers' turns stay running, as against a relay that has not answered yet.
    test::hold_agent_turns(open_turns);
    // The folder is set before the orchestrator starts. Panes opened for it later are expected in
    // the same folder.
    app.tabs.front().root.leaf()->cwd = home();
    start_orchestrator_in_pane(lead(), std::nullopt);
  }
  // Undoes the hold from the constructor. A destructor's body runs before its members are
  // destroyed, so open_turns still exists at this point.
  ~PaneRequests() override {
    test::release_agent_turns();
  }

  // The event senders of the held turns. A test can post through them to play the part of the
  // model's answer.
  std::vector<agent::EventSender> open_turns;

  Pane& lead() { return *find_pane(app.tabs.front().root, 0); }
  // Gives null once no tab holds the id, which the substitution test relies on.
  Pane* pane(std::uint64_t id) { return test::pane_in(app, id); }

  void frame() { test::headless_frame(app, input); }

  // Returns the receiving end, as the waiting tool would hold it. Dropping that receiver stands
  // for a tool that gave up. The channel has room for the one answer a request gets.
  core::Receiver<std::string> queue(PaneRequest r, std::uint64_t from = 0) {
    // As a tool's orchestration request arrives: with the sender its answer goes back on.
    auto [tx, rx] = core::make_channel<std::string>(std::size_t{1});
    r.answer = std::move(tx);
    pane(from)->agent->pane_requests.push_back(std::move(r));
    return std::move(rx);
  }

  // Queues the request, runs one frame and takes its one answer.
  std::string ask(PaneRequest r, std::uint64_t from = 0) {
    // The request must be queued before the frame, since the answer is expected from that very
    // frame. The second try_recv() in this function proves that exactly one was sent.
    auto rx = queue(std::move(r), from);
    frame();
    auto got = rx.try_recv();
    EXPECT_TRUE(got.has_value()) << "no answer in the frame";
    EXPECT_FALSE(rx.try_recv().has_value()) << "a second answer";
    return got.value_or("");
  }

  // Asks again each frame until the answer passes the check.
  std::string ask_until(const std::function<PaneRequest()>& make, const std::function<bool(const std::string&)>& ok) {
    // A request is used up by the frame that answers it, so each round builds a new one through
    // make().
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    std::string got;
    while (std::chrono::steady_clock::now() < until) {
      got = ask(make());
      if (ok(got)) return got;
      std::this_thread::yield();
    }
    ADD_FAILURE() << "last answer: " << got;
    return got;
  }

  // Frames run until the condition holds.
  bool frames_until(const std::function<bool()>& ok) {
    // The frame runs before the check, so a condition that depends on frame work gets at least one
    // chance. False means the time ran out, and the caller has to assert on it.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      frame();
      if (ok()) return true;
      std::this_thread::yield();
    }
    return false;
  }

  // A visible terminal pane beside the orchestrator.
  std::uint64_t terminal_pane() {
    // The split moves the focus to the new pane, which is how it is found on the next line.
    // Clearing its agent makes it a plain terminal. The focus stays there, so a test that needs it
    // elsewhere must move it back.
    split_focused_pane(app, false);
    Pane& p = *pane(app.active().focused);
    p.agent.reset();
    p.cwd = home();
    return p.id;
  }

  // A pane with an interactive program started straight on a pty of the given size.
  std::uint64_t interactive_pane(const std::string& command, std::uint16_t cols, std::uint16_t rows) {
    const std::uint64_t id = terminal_pane();
    Pane& p = *pane(id);
    p.interactive.emplace("python3");
    // Starting the program directly, not through a typed command, lets the test choose the screen
    // size.
    auto s = shell::spawn_session(command, home().string(), cols, rows);
    EXPECT_TRUE(s);
    p.interactive->session = std::move(*s);
    return id;
  }

  // The pane must have an interactive session. The lock is held for the whole read, so the text
  // shows one state of the grid.
  std::string screen(std::uint64_t id) {
    auto& term = pane(id)->interactive->session.terminal;
    std::lock_guard g(term->lock);
    return shell::screen_text(term->terminal.grid);
  }

  std::size_t hidden_tabs() const {
    return std::count_if(app.tabs.begin(), app.tabs.end(), [](const Tab& t) { return t.hidden; });
  }

  // Members are destroyed in reverse order, so the app and its panes go before the senders in
  // open_turns.
  App app = App::make();
  FrameInput input;
};

// The requests are queued together and answered in a single frame. Pane ids are handed out in
// queue order, and the listing, which comes later, already contains the four panes made in that
// same frame.
TEST_F(PaneRequests, OpenSpawnAndListInCollectionOrder) {
  auto open_empty = queue(request(K::OpenPane, 0, ""));
  auto open_echo = queue(request(K::OpenPane, 0, "echo hi"));
  auto spawn_a = queue(request(K::SpawnAgent, 0, "write the docs", "auto"));
  auto spawn_b = queue(request(K::SpawnAgent, 0, "fix the tests", "claude-sonnet-4-6"));
  auto list = queue(request(K::ListPanes));
  { auto gone = queue(request(K::ListPanes)); }  // the tool stopped waiting: its answer is dropped
  frame();

  EXPECT_EQ(open_empty.try_recv().value_or(""), "Opened background pane id 1.");
  EXPECT_EQ(open_echo.try_recv().value_or(""), "Opened background pane id 2 running `echo hi`.");
  EXPECT_EQ(spawn_a.try_recv().value_or(""),
            "Spawned background worker agent (pane id 3, model auto). Poll it with read_agent(3).");
  EXPECT_EQ(spawn_b.try_recv().value_or(""),
            "Spawned background worker agent (pane id 4, model claude-sonnet-4-6). Poll it with read_agent(4).");
  // The request whose receiver was dropped has left the queue too; it does not wait for a
  // listener.
  EXPECT_TRUE(lead().agent->pane_requests.empty());

  // Every new pane sits alone in a hidden tab; the window stays on the orchestrator's tab.
  EXPECT_EQ(hidden_tabs(), 4u);
  EXPECT_EQ(app.active_tab, 0u);
  for (std::uint64_t id = 1; id <= 4; ++id) EXPECT_EQ(pane(id)->cwd, home()) << id;
  ASSERT_TRUE(pane(4)->agent);
  EXPECT_EQ(pane(4)->agent->model, "claude-sonnet-4-6");
  ASSERT_FALSE(pane(4)->agent->transcript.empty());
  EXPECT_EQ(pane(4)->agent->transcript.front().text, "fix the tests");
  // The turn is still running because the fixture holds it open.
  EXPECT_TRUE(pane(4)->agent->turn_running);

  const std::string listed = list.try_recv().value_or("");
  // The home folder is shortened to "~", so the listing does not depend on the temporary path.
  EXPECT_TRUE(listed.starts_with("Open panes:\n- id 0 | tab 0 | drav-agent | ~\n")) << listed;
  EXPECT_NE(listed.find("- id 2 | tab 2 | running | ~\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("- id 4 | tab 4 | drav-agent | ~\n"), std::string::npos) << listed;

  // The command ran in bash in the hidden pane; read pane and read agent show its block.
  ask_until([] { return request(K::ReadPane, 2); }, [](const std::string& a) { return a == "$ echo hi\nhi"; });
  // Read agent on a pane without an agent falls back to the terminal's text.
  EXPECT_EQ(ask(request(K::ReadAgent, 2)), "$ echo hi\nhi");
}

TEST_F(PaneRequests, SendToATerminalPaneRunsTheTextInBash) {
  const std::uint64_t id = terminal_pane();
  // 42 in the file shows that bash evaluated the arithmetic; text merely copied would keep the
  // $((6 * 7)).
  EXPECT_EQ(ask(request(K::SendToPane, id, "echo $((6 * 7)) > answer.txt")),
            "ran `echo $((6 * 7)) > answer.txt` in pane " + std::to_string(id));
  // The file can be complete before the command counts as finished. Waiting for the session to go
  // as well keeps the next send from being refused.
  ASSERT_TRUE(frames_until([&] { return slurp(home() / "answer.txt") == "42\n" && !pane(id)->session; }));

  // While a command still runs, nothing is typed over it and the answer says so.
  ask(request(K::SendToPane, id, "sleep 30"));
  EXPECT_EQ(ask(request(K::SendToPane, id, "touch late.txt")),
            "NOT delivered \u2014 pane " + std::to_string(id) + " is still running `sleep 30`. Poll read_pane(" +
                std::to_string(id) + ") until it finishes, then resend.");
  // One more frame shows that the refused command was dropped, not kept for later.
  frame();
  EXPECT_FALSE(fs::exists(home() / "late.txt"));
}

TEST_F(PaneRequests, SendToAnInteractiveProgramIsOnePasteAndACarriageReturn) {
  const std::string script = std::string(DRAV_SOURCE_DIR) + "/tests/app/services/tty_hexdump.py";
  for (bool bracketed : {true, false}) {
    const fs::path dump = home() / (bracketed ? "on.hex" : "off.hex");
    const std::uint64_t id = interactive_pane(
        "exec /usr/bin/python3 '" + script + "' '" + dump.string() + "' " + (bracketed ? "on" : "off"), 80, 24);
    // The peer has to be ready first, since the way text is sent depends on whether it has
    // switched bracketed paste on.
    ASSERT_TRUE(frames_until([&] { return screen(id).find("READY") != std::string::npos; }));
    // The text contains the sequence that ends a bracketed paste. Sent unchanged, it would close
    // the paste early and the rest would count as typed keys.
    EXPECT_EQ(ask(request(K::SendToPane, id, "ls\x1b[201~rm -rf x")),
              "sent to pane " + std::to_string(id) + " (interactive agent)");
    // Only the escape byte is removed; the characters after it arrive as ordinary text.
    const std::string body = "ls[201~rm -rf x";
    // With bracketed paste the body stands between the start and end marks. In both modes the
    // carriage return comes last and outside the paste, so it submits the text.
    const std::string want = hex(bracketed ? "\x1b[200~" + body + "\x1b[201~\r" : body + "\r");
    // Waiting for at least the expected length lets surplus bytes already received show up as a
    // mismatch below.
    EXPECT_TRUE(frames_until([&] { return slurp(dump).size() >= want.size(); }));
    EXPECT_EQ(slurp(dump), want) << (bracketed ? "bracketed" : "bare");
  }
}

TEST_F(PaneRequests, ALongScreenKeepsItsLastFourThousandCharacters) {
  // Forty rows whose text, joined by line breaks, is exactly 5,000 characters.
  std::vector<std::string> rows;
  // 39 rows of 124 and one of 125 make 4,961 characters, and the 39 line breaks between them bring
  // it to 5,000.
  for (int i = 0; i < 40; ++i) rows.push_back(std::string(i == 39 ? 125 : 124, char('a' + i % 26)));
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? "\n" : "") + rows[i];
  ASSERT_EQ(text.size(), 5000u);
  // Rows are written as 'a'*124 and so on, with no line break after the last, which would scroll
  // the first row away. The sleep keeps the program alive while its screen is read.
  std::string program = "import sys, time\nsys.stdout.write('\\n'.join([";
  for (std::size_t i = 0; i < rows.size(); ++i)
    program += (i ? "," : "") + std::string("'") + rows[i][0] + "'*" + std::to_string(rows[i].size());
  program += "]))\nsys.stdout.flush()\ntime.sleep(120)\n";
  std::ofstream(home() / "screen.py") << program;
  // 130 columns hold the longest row without wrapping, and 40 lines hold them all.
  const std::uint64_t id = interactive_pane("exec /usr/bin/python3 screen.py", 130, 40);

  // 5,000 less 4,000 leaves 1,000 to cut. Each early row takes 125 with its line break, so exactly
  // eight rows go and the kept text starts with the row of "i". The note is added on top of the
  // 4,000.
  const std::string want = "\u2026[earlier output omitted]\n" + text.substr(1000);
  EXPECT_EQ(ask_until([&] { return request(K::ReadPane, id); }, [&](const std::string& a) { return a == want; }),
            want);
}

TEST_F(PaneRequests, MissingTargetsAndWorkersOfAnEarlierRun) {
  struct Case {
    K kind;
    const char* want;
  } missing[] = {
      {K::SendToPane, "Pane 99 not found."},
      {K::ReadPane, "Pane 99 not found."},
      {K::MessageAgent, "Worker pane 99 not found."},
      {K::ReadAgent, "Worker pane 99 not found."},
  };
  // Requests about panes and requests about workers name the missing target differently.
  for (const Case& c : missing) EXPECT_EQ(ask(request(c.kind, 99, "ls")), c.want);

  // Pane 0 itself is live, but the records say "lint" ran there in an earlier run.
  agent::OrchestrationWorker earlier;
  earlier.name = "lint";
  earlier.pane_id = 0;
  earlier.previous_session = true;
  lead().agent->workers.push_back(earlier);
  const std::string detached = "status: DETACHED\n\"lint\" ran in a PREVIOUS session and is not running";
  const std::string refused = "NOT delivered \u2014 \"lint\" ran in a PREVIOUS session and is not running. Nothing";
  // The record wins over the live pane: ids start afresh in a new run, so pane 0 now is not the
  // pane "lint" used.
  EXPECT_TRUE(ask(request(K::ReadAgent, 0)).starts_with(detached));
  EXPECT_TRUE(ask(request(K::ReadPane, 0)).starts_with(detached));
  EXPECT_TRUE(ask(request(K::MessageAgent, 0, "go on")).starts_with(refused));
  EXPECT_TRUE(ask(request(K::SendToPane, 0, "touch sent.txt")).starts_with(refused));
  // Another frame gives a wrongly delivered message time to show in the transcript or as a file.
  frame();
  EXPECT_TRUE(lead().agent->transcript.empty());
  EXPECT_FALSE(fs::exists(home() / "sent.txt"));
}

TEST_F(PaneRequests, MessagesToAWorkerReachedThroughFiveSubstitutions) {
  const std::string spawned = ask(request(K::SpawnAgent, 0, "sort the imports", "auto"));
  ASSERT_EQ(spawned, "Spawned background worker agent (pane id 1, model auto). Poll it with read_agent(1).");
  // 20 → 21 → 22 → 23 → 24 → 1 reaches the worker in five steps; from 19 the fifth step ends
  // at 24, which no tab holds.
  app.worker_substitutions = {{19, 20}, {20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 1}};
  // The chain is followed for five steps and no further, so the answer names pane 24 although one
  // more step would reach a live worker.
  EXPECT_EQ(ask(request(K::ReadAgent, 19)), "Worker pane 24 not found.");
  // This goes in front of each answer that came through a substitution, refusals included, so the
  // orchestrator learns that the worker was exchanged.
  const std::string prefix =
      "(WORKER SUBSTITUTED: the original CLI harness failed to start, and a drav-agent replacement now carries the "
      "same task \u2014 this is the replacement's state. Report this substitution in the worker's roll-up entry.) ";
  const std::string running =
      "NOT delivered \u2014 pane 1's worker is still RUNNING. Poll read_agent(1) until it reports IDLE, then resend "
      "this message.";

  EXPECT_EQ(ask(request(K::ReadAgent, 20)), prefix + "status: RUNNING\n<no response yet>");
  EXPECT_EQ(ask(request(K::MessageAgent, 20, "also sort tests")), prefix + running);
  // Send to pane on an agent's pane follows the same rules as message agent.
  EXPECT_EQ(ask(request(K::SendToPane, 20, "also sort tests")), prefix + running);
  EXPECT_EQ(pane(1)->agent->transcript.size(), 1u);  // a refused message is not queued

  agent::AgentSession& worker = *pane(1)->agent;
  // The turn is ended by hand and given a reply, since the held turn would not finish by itself.
  worker.turn_running = false;
  worker.push_item(agent::ChatItem(std::in_place_index<agent::kAssistant>, agent::chat::Assistant{"Imports sorted.", "", true}));
  EXPECT_EQ(ask(request(K::ReadPane, 20)), prefix + "status: IDLE (done)\nImports sorted.");
  // White space alone counts as an empty message and starts no turn.
  EXPECT_EQ(ask(request(K::MessageAgent, 20, " \t\n")),
            prefix + "NOT delivered \u2014 the message for pane 1 was empty.");
  EXPECT_EQ(ask(request(K::MessageAgent, 20, "now the tests")), prefix + "Sent to worker in pane 1.");
  EXPECT_EQ(worker.transcript.back().text, "now the tests");
  // Delivering to an idle worker starts its next turn at once.
  EXPECT_TRUE(worker.turn_running);

  // Unreplaced: a terminal pane is no worker to message, and a worker is read directly.
  const std::uint64_t term = terminal_pane();
  EXPECT_EQ(ask(request(K::MessageAgent, term, "hi")), "Pane " + std::to_string(term) + " is not a Drav-agent worker.");
  // Asked for by its own id, the worker answers without the prefix. The earlier reply is still
  // shown while the new turn has produced none.
  EXPECT_EQ(ask(request(K::ReadAgent, 1)), "status: RUNNING\nImports sorted.");
}

TEST_F(PaneRequests, AWorkerWhoseHarnessIsMissingIsReplaced) {
  // A claude worker whose program is not installed: bash answers "command not found".
  Pane failed = pane::new_pane(app.take_pane_id());
  // Builds by hand what a spawned command-line worker looks like: a pane alone in a hidden tab,
  // with a record on the orchestrator.
  failed.cwd = home();
  app.tabs.push_back(make_tab(std::move(failed)));
  app.tabs.back().hidden = true;
  // The pane has been moved into its tab, so its id is derived from the counter: the last one
  // taken is one below the next.
  const std::uint64_t failed_id = app.next_pane_id - 1;
  agent::OrchestrationWorker w;
  w.name = "fix-bug";
  w.model = "opus";
  // The task is the full command line. The replacement must receive only the quoted prompt, "fix
  // the login bug".
  w.task = "drav-missing-harness -p 'fix the login bug'";
  w.pane_id = failed_id;
  w.harness = 1;
  w.tokens = 12;
  lead().agent->workers.push_back(w);
  // Running the task in the pane's bash is what produces the failure that later frames detect.
  ask(request(K::SendToPane, failed_id, w.task));

  ASSERT_TRUE(frames_until([&] { return app.worker_substitutions.contains(failed_id); }));
  const std::uint64_t fresh = app.worker_substitutions.at(failed_id);
  // The failed pane is removed, not left beside its replacement, which is why one hidden tab
  // remains below.
  EXPECT_EQ(pane(failed_id), nullptr);
  ASSERT_NE(pane(fresh), nullptr);
  ASSERT_TRUE(pane(fresh)->agent);
  EXPECT_EQ(pane(fresh)->cwd, home());
  EXPECT_EQ(pane(fresh)->agent->model, "auto");
  // The task reaches the new worker's transcript with its first turn, which a loaded machine
  // can start a few frames later.
  ASSERT_TRUE(frames_until([&] { return pane(fresh) && !pane(fresh)->agent->transcript.empty(); }));
  EXPECT_EQ(pane(fresh)->agent->transcript.front().text, "fix the login bug");
  EXPECT_EQ(hidden_tabs(), 1u);

  // The orchestrator's record is rewritten in place: the model and harness are those of the
  // replacement, and the tokens counted for the failed worker start again at zero.
  const agent::OrchestrationWorker& record = lead().agent->workers.front();
  EXPECT_EQ(record.model, "auto");
  EXPECT_EQ(record.harness, 0);
  EXPECT_EQ(record.tokens, 0u);
  const agent::TranscriptEntry& notice = lead().agent->transcript.back();
  EXPECT_TRUE(notice.notice);
  EXPECT_EQ(notice.label, "fix-bug");
  EXPECT_EQ(notice.text, kHarnessSubstitutedNotice);

  // The old id keeps working through the substitution, so an orchestrator that still polls it
  // reaches the new worker.
  EXPECT_TRUE(ask(request(K::ReadAgent, failed_id)).starts_with("(WORKER SUBSTITUTED:"));
  frame();
  EXPECT_EQ(app.worker_substitutions.size(), 1u);  // reported once
}

TEST_F(PaneRequests, RestoredWorkersWithoutTheirPanesAreFromAnEarlierRun) {
  const std::string spawned = ask(request(K::SpawnAgent, 0, "index the repo", "auto"));
  ASSERT_TRUE(spawned.starts_with("Spawned background worker agent (pane id 1,"));
  // The conversation id ties the live pane to the restored record below.
  pane(1)->agent->conversation_id = "conv-live";
  auto restored = [](std::string name, std::uint64_t pane_id, std::string conversation) {
    agent::OrchestrationWorker w;
    w.name = std::move(name);
    w.pane_id = pane_id;
    w.conversation = std::move(conversation);
    w.restored = true;
    return w;
  };
  // The first record matches a live pane with the same conversation; the second names a pane that
  // no tab holds.
  lead().agent->workers = {restored("indexer", 1, "conv-live"), restored("old", 77, "conv-old")};
  // The second frame would expose a notice that is posted again each time.
  frame();
  frame();
  const auto& ws = lead().agent->workers;
  // A worker found alive loses its restored mark and goes on as a normal one.
  EXPECT_FALSE(ws[0].restored || ws[0].previous_session);
  EXPECT_TRUE(ws[1].previous_session);
  EXPECT_EQ(ws[1].state, 1);
  const auto notices = std::count_if(lead().agent->transcript.begin(), lead().agent->transcript.end(),
                                     [](const agent::TranscriptEntry& e) { return e.notice; });
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(lead().agent->transcript.back().text, kPreviousSessionWorkersNotice);
  EXPECT_TRUE(ask(request(K::ReadAgent, 77)).starts_with("status: DETACHED\n\"old\""));
}

// The orchestrator hears a worker finish with its last reply on one line, and is shown the
// PDF the worker made, once each.
TEST_F(PaneRequests, AFinishedWorkerReportsItsReplyAndItsPdfToTheOrchestrator) {
  const std::string spawned = ask(request(K::SpawnAgent, 0, "index the repo", "auto"));
  ASSERT_TRUE(spawned.starts_with("Spawned background worker agent (pane id 1,")) << spawned;
  agent::OrchestrationWorker w;
  w.name = "indexer";
  w.pane_id = 1;
  lead().agent->workers = {w};
  // Collects the notes anew at each call, as copies, so the lists can be compared before and after
  // the frames.
  auto notes = [&] {
    std::vector<agent::chat::WorkerNote> out;
    for (const auto& i : lead().agent->items)
      if (const auto* n = i.as<agent::chat::WorkerNote>()) out.push_back(*n);
    return out;
  };
  // This frame sees the worker while its turn runs, so the finish below is a change of state and
  // not the starting point.
  frame();
  EXPECT_TRUE(notes().empty());  // still working, as when it started
  EXPECT_EQ(lead().agent->workers.front().state, 0);

  ASSERT_FALSE(open_turns.empty());
  // The last held turn is the worker's. Its reply has double spaces and a blank line, which the
  // note must reduce to single spaces.
  agent::post_event(open_turns.back(), agent::event::AnswerText{"Indexed  142 files.\n\nAll   done."});
  agent::post_event(open_turns.back(), agent::event::TurnCompleted{});
  pane(1)->agent->push_item(
      agent::ChatItem(std::in_place_index<agent::kPdf>, agent::chat::Pdf{"/w/out/report.pdf", "typeset", {}, "Report"}));
  // One frame could do the reporting; the others would reveal a note or a PDF reported twice.
  frame();
  frame();
  frame();
  using Kind = agent::WorkerNoteKind;
  // The reply is noted before the PDF, and the PDF note gives the file name without its folder.
  EXPECT_EQ(notes(), (std::vector<agent::chat::WorkerNote>{{"indexer", Kind::Complete, "Indexed 142 files. All done."},
                                                          {"indexer", Kind::Complete, "Created PDF: report.pdf"}}));
  EXPECT_EQ(lead().agent->workers.front().state, 1);
  std::vector<std::string> pdfs;
  for (const auto& i : lead().agent->items)
    if (const auto* pdf = i.as<agent::chat::Pdf>()) pdfs.push_back(pdf->path + " " + pdf->title);
  // The PDF also appears as an item of its own in the orchestrator's transcript, with full path
  // and title.
  EXPECT_EQ(pdfs, std::vector<std::string>{"/w/out/report.pdf Report"});
}

TEST_F(PaneRequests, ConversationOpenRequestsGoToATabOrASplit) {
  const fs::path dir = settings::account_conversations_dir();
  // The file name without its ending is the id that the open request uses.
  std::ofstream(dir / "plan.json") << R"({"title":"Plan the release","created_epoch":1,"items":[]})";
  std::ofstream(dir / "notes.json") << R"({"title":"Notes","created_epoch":1,"items":[]})";
  const std::uint64_t term = terminal_pane();
  const std::size_t tabs = app.tabs.size();
  app.active().focused = 0;  // the orchestrator is busy with its own conversation

  // The last field chooses the place: false opens a new tab, true splits the pane that asked.
  pane(term)->open_conversation_request = pane::OpenConversationRequest{"plan", 0, false};
  frame();
  // The request is cleared once served; otherwise the next frame would open the conversation
  // again.
  EXPECT_FALSE(pane(term)->open_conversation_request);
  ASSERT_EQ(app.tabs.size(), tabs + 1);
  const Pane* opened = find_pane(app.active().root, app.active().focused);
  ASSERT_TRUE(opened && opened->agent && opened->agent->conversation_file);
  EXPECT_EQ(*opened->agent->conversation_file, dir / "plan.json");
  EXPECT_EQ(app.window_notice.text(), "Opened \u201cPlan the release\u201d in a new tab");

  // The split opens beside the pane that asked, not beside the focused one.
  app.active_tab = 0;
  // The new tab took the focus, so both tab and pane are set back. The asking pane is then in view
  // but not focused.
  app.active().focused = 0;
  pane(term)->open_conversation_request = pane::OpenConversationRequest{"notes", 0, true};
  frame();
  EXPECT_EQ(app.tabs.size(), tabs + 1);
  EXPECT_EQ(pane_count(app.tabs[0].root), 3u);
  // The focus moves to the new pane, which is how the test finds it.
  const Pane* beside = find_pane(app.tabs[0].root, app.tabs[0].focused);
  ASSERT_TRUE(beside && beside->agent && beside->agent->conversation_file);
  EXPECT_EQ(*beside->agent->conversation_file, dir / "notes.json");
  // The tree should now be the orchestrator on one side and, on the other, a split whose first
  // leaf is the asking terminal. A split beside the focused pane would have a different shape.
  const PaneSplit* top = app.tabs[0].root.split();
  ASSERT_TRUE(top && top->second->split());
  EXPECT_EQ(first_leaf(*top->second).id, term);
}

}  // namespace
}  // namespace drav::app
