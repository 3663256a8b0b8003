/*
 * Checks what the walks over a tab's panes report and how worker panes are supervised. The
 * PaneWalks tests build an App in a temporary home, set pane fields by hand and read back text,
 * ids, hit tests, activity and notification rows. The supervision tests need no App: they pass
 * hand-made workers and snapshots in, then look at both the result and the workers, which the
 * calls change in place. In the notification tests a NotificationCenter outlives the single looks,
 * so the order of collecting rows, updating the centre and changing the session decides what is
 * raised.
 */
#include "app/window/pane_walks.h"

#include <gtest/gtest.h>

#include "app/tabs/tab_ops.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

class PaneWalks : public drav::test::TempHomeTest {};

TEST_F(PaneWalks, DescribeOpenPanes) {
  App app = App::make();
  // The folder is the temporary home itself, which is why the line shows it as "~".
  first_leaf(app.tabs[0].root).cwd = home();
  std::string text;
  describe_open_panes(app.tabs[0], 0, text);
  EXPECT_EQ(text, "- id 0 | tab 0 | terminal | ~\n");
  // The split makes pane 1 and moves the focus to it, so looking up the focused pane gives the new
  // one.
  split_focused_pane(app, false);
  Pane* second = find_pane(app.tabs[0].root, app.tabs[0].focused);
  second->cwd = home() / "src";
  // Holding an interactive program changes the pane's word from "terminal" to "interactive"; the
  // program's name does not appear in the line.
  second->interactive.emplace("htop");
  text.clear();
  // The tab number is printed as passed: tabs[0] is described here as tab 3.
  describe_open_panes(app.tabs[0], 3, text);
  EXPECT_EQ(text, "- id 0 | tab 3 | terminal | ~\n- id 1 | tab 3 | interactive | ~/src\n");
  EXPECT_EQ(collect_pane_ids(app.tabs[0]), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(focused_pane_folder(app.tabs[0]), home() / "src");
}

// A worker is replaced when its harness is a command line tool, it was Working, its pane now reads
// Finished or Ended, and either the status is 127 or the output has a shell's wording for a
// missing program. Status 127 is enough with empty output, and the wording is enough with status 1
// or none. The last four rows each break one of the first conditions while keeping both signs of a
// missing program.
TEST(PaneWalksSupervision, ShortRepliesAreNotMissingPrograms) {
  struct Case {
    const char* name;
    WorkerHarness harness;
    PaneActivity last;
    // Empty when the pane no longer exists, which is a different case from a pane that ended.
    std::optional<PaneActivity> now;
    const char* output;
    std::optional<int> status;
    bool replaced;
  };
  using A = PaneActivity;
  using H = WorkerHarness;
  const Case cases[] = {
      {"finished with a short reply", H::ClaudeCli, A::Working, A::Finished, "Done.", 0, false},
      {"short reply, status unknown", H::CodexCli, A::Working, A::Finished, "ok", std::nullopt, false},
      {"exit status 127", H::ClaudeCli, A::Working, A::Ended, "", 127, true},
      {"shell says not found", H::CodexCli, A::Working, A::Finished, "bash: codex: command not found", 127, true},
      {"no such file", H::ClaudeCli, A::Working, A::Finished, "  /bin/sh: claude: No such file or directory ", std::nullopt, true},
      {"windows wording", H::ClaudeCli, A::Working, A::Finished, "'claude' is not recognized as an internal or external command", 1, true},
      {"drav agent", H::DravAgent, A::Working, A::Finished, "command not found", 127, false},
      {"was not working", H::ClaudeCli, A::Finished, A::Finished, "command not found", 127, false},
      {"still working", H::ClaudeCli, A::Working, A::Working, "command not found", 127, false},
      {"pane gone", H::ClaudeCli, A::Working, std::nullopt, "command not found", 127, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_command_not_found_output(c.harness, c.last, c.now, c.output, c.status), c.replaced) << c.name;
}

TEST(PaneWalksSupervision, AFinishedCliWorkerIsNotReplacedAndGetsItsNote) {
  std::vector<OrchestratedWorker> workers(1);
  workers[0].name = "w1";
  // Pane 7 is the key that ties this worker to its entries in the snapshot's maps.
  workers[0].pane = 7;
  workers[0].harness = WorkerHarness::ClaudeCli;
  workers[0].task = "claude -p 'fix the tests'";  // the task is the last, quoted argument
  PaneSnapshot snap;
  snap.activity[7] = PaneActivity::Finished;
  snap.outputs[7] = "Done.";
  snap.exit_statuses[7] = 0;
  snap.reply_lines[7] = "Done.";
  snap.usage[7] = 1234;
  snap.conversations[7] = "/c/7.json";
  SupervisionResult r = check_worker_panes(1, workers, snap);
  EXPECT_TRUE(r.replacements.empty());
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].note.kind, WorkerNoteKind::Complete);
  EXPECT_EQ(r.notes[0].note.text, "Done.");
  // The check also writes to the worker: its last status, usage and conversation now come from the
  // snapshot.
  EXPECT_EQ(workers[0].last_status, PaneActivity::Finished);
  EXPECT_EQ(workers[0].usage_total, 1234u);
  EXPECT_EQ(workers[0].convo, "/c/7.json");
  // The same worker failing to start is replaced with its task and folder.
  workers[0].last_status = PaneActivity::Working;
  // The output is still "Done." and the activity still Finished, so the status alone turns the
  // result into a failed start. The worker had to be set back to Working first, because the check
  // above left it Finished and a worker that was not working is not replaced.
  snap.exit_statuses[7] = 127;
  snap.folders[7] = "/work/x";
  r = check_worker_panes(1, workers, snap);
  ASSERT_EQ(r.replacements.size(), 1u);
  // The replacement gets the bare task, without the command and the quotes around it.
  EXPECT_EQ(r.replacements[0].task, "fix the tests");
  EXPECT_EQ(r.replacements[0].folder, "/work/x");
  EXPECT_EQ(r.replacements[0].failed_pane, 7u);
  // The failed start is not recorded as a finish, so the next check still compares against
  // Working.
  EXPECT_EQ(workers[0].last_status, PaneActivity::Working);
  // A pane that vanished counts as needing attention and failed.
  snap.activity.clear();
  workers[0].harness = WorkerHarness::DravAgent;
  r = check_worker_panes(1, workers, snap);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].note.kind, WorkerNoteKind::Failed);
  EXPECT_EQ(r.notes[0].note.text, "its pane was closed/died before finishing");
}

TEST(PaneWalksSupervision, RestoredWorkersGiveOneNoticeAndSixStaleStay) {
  std::vector<OrchestratedWorker> workers(9);
  for (std::size_t i = 0; i < workers.size(); ++i) {
    workers[i].name = "w" + std::to_string(i);
    workers[i].pane = 100 + i;
    workers[i].restore_pending = true;
  }
  // No pane is live, so all nine restored workers turn stale and the call returns true for the
  // notice. The cap then drops nine minus six, w0 to w2, which leaves w3 at the front.
  EXPECT_TRUE(flag_stale_workers(workers, {}, {}));
  ASSERT_EQ(workers.size(), kMaxStaleWorkers);
  EXPECT_EQ(workers.front().name, "w3");  // the oldest went first
  for (const auto& w : workers) {
    EXPECT_TRUE(w.stale);
    EXPECT_EQ(w.last_status, PaneActivity::Finished);
  }
  EXPECT_FALSE(flag_stale_workers(workers, {}, {}));  // nothing left to mark: no second notice
  // A restored worker whose background pane still shows its conversation stays live.
  std::vector<OrchestratedWorker> live(2);
  live[0].pane = 1;
  live[0].convo = "/c/a.json";
  live[0].restore_pending = true;
  live[1].pane = 2;
  // Pane 1 is listed as live and shows the conversation its worker remembers, so that worker is
  // kept. The other worker is removed, yet the result is false: dropping a worker does not by
  // itself call for a notice.
  EXPECT_FALSE(flag_stale_workers(live, {{1, "/c/a.json"}}, {1}));
  ASSERT_EQ(live.size(), 1u);  // pane 2 is not live: dropped
  EXPECT_FALSE(live[0].stale);
}

TEST(PaneWalksSupervision, OutcomeTexts) {
  using A = PaneActivity;
  // The first argument is the earlier activity and the second the present one. Going to Working
  // reads as Resumed after a wait for attention, but as Working after a finish.
  EXPECT_EQ(worker_outcome_text(A::NeedsAttention, A::Working, false, "", "").kind, WorkerNoteKind::Resumed);
  EXPECT_EQ(worker_outcome_text(A::Finished, A::Working, false, "", "").kind, WorkerNoteKind::Working);
  EXPECT_EQ(worker_outcome_text(A::Working, A::Finished, false, "", "").text, "Task completed");
  EXPECT_EQ(worker_outcome_text(A::Working, A::NeedsAttention, false, "", "").text, "waiting for approval/attention");
  EXPECT_EQ(worker_outcome_text(A::Working, A::Ended, false, "", "").text, "its turn ended without an answer");
  // The last argument, when it has text, takes the place of the fixed sentence for a turn that
  // ended without an answer.
  EXPECT_EQ(worker_outcome_text(A::Working, A::Ended, false, "", "limit reached").text, "limit reached");
}

// The task starts after the quote that follows -p, or after --full-auto when there is no -p, and
// runs to the end of the command less one closing quote. So -p wins in either order, and in the
// fifth row the later flag stays inside the task. The shell's '\'' becomes a plain quote, a
// missing closing quote is tolerated, and a command without a marker comes back whole.
TEST(WorkerTask, TheQuotedTaskOfAWorkerCommand) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"claude -p 'tidy the docs'", "tidy the docs"},
      {"claude -p 'it'\\''s done'", "it's done"},
      {"codex --full-auto 'write docs'", "write docs"},
      {"x --full-auto 'second' -p 'first'", "first"},
      {"x -p 'first' --full-auto 'second'", "first' --full-auto 'second"},
      {"gemini 'no marker'", "gemini 'no marker'"},
      {"claude -p 'cut shor", "cut shor"},
      {"claude -p ''", ""},
  };
  for (const auto& [command, task] : cases) EXPECT_EQ(task_from_worker_command(command), task) << command;
}

TEST_F(PaneWalks, ADropAtADividerReachesOnePane) {
  App app = App::make();
  split_focused_pane(app, false);
  Tab& tab = app.tabs[0];
  // Rectangles are given as left, top, right, bottom. The panes leave a gap from x 400 to 404, and
  // the second ends at 800, so x 805 is 5 points outside and still hits while 810 is 10 points
  // outside and misses.
  find_pane(tab.root, 0)->rect = {0, 0, 400, 600};
  find_pane(tab.root, 1)->rect = {404, 0, 800, 600};
  struct Case {
    float x, y;
    std::optional<std::uint64_t> pane;
  };
  const Case cases[] = {
      {402, 300, 0},            // in the gap, 2 points from each: the first nearest wins
      {403, 300, 1},            // nearer the second
      {400, 300, 0},            // on the edge of both grown rectangles: only the one holding it
      {100, 100, 0},
      {700, 100, 1},
      {810, 100, std::nullopt},  // beyond 6 points
      {805, 100, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(pane_at_point(tab, c.x, c.y), c.pane) << c.x;
  // Both panes are within reach of x 402, yet the text must land in one prompt; the tie goes to
  // pane 0, as in the table.
  EXPECT_TRUE(send_text_to_pane_at(app, 402, 300, "/tmp/file.txt"));
  EXPECT_EQ(find_pane(tab.root, 0)->prompt_text, "/tmp/file.txt");
  EXPECT_EQ(find_pane(tab.root, 1)->prompt_text, "");
}

TEST_F(PaneWalks, ActivityOfPanes) {
  App app = App::make();
  Pane& p = first_leaf(app.tabs[0].root);
  EXPECT_EQ(pane_activity(p), PaneActivity::Finished);
  p.interactive.emplace("vim");
  EXPECT_EQ(pane_activity(p), PaneActivity::Working);
}

// Each agent pane's row carries what its notification says: the waiting approval's summary,
// or how its last turn ended once it is idle again.
TEST_F(PaneWalks, NotificationRowsCarryTheWaitAndTheEnding) {
  App app = App::make();
  Pane& p = first_leaf(app.tabs[0].root);
  p.agent = agent::AgentSession::make(home(), std::nullopt, p.id);
  agent::AgentSession& a = *p.agent;
  NotificationCenter centre;
  // Each call collects into a new vector, so a row from an earlier state cannot linger; the centre
  // is shared, since its busy set affects which idle panes get a row.
  const auto rows = [&] {
    std::vector<PaneNotificationRow> out;
    collect_pane_notification_rows(app.tabs[0], 0, out, &centre);
    return out;
  };
  EXPECT_TRUE(rows().empty());  // idle and never busy
  a.turn_running = true;
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].marker, 1);
  EXPECT_FALSE(r[0].approval_summary || r[0].task_end);
  a.pending_approval = agent::PendingApproval{};
  r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].marker, 2);
  // The approval was left at its defaults, so this is the text used when it has no summary of its
  // own.
  EXPECT_EQ(r[0].approval_summary, "Needs your approval");
  a.pending_approval.reset();
  // The centre has not been updated in this test yet, so the pane is entered as busy by hand; an
  // idle pane that was never busy gave no row above.
  centre.busy.insert(p.id);
  a.turn_running = false;
  a.last_end = agent::TurnEnding{agent::TurnEnding::Failed, "It broke.\nmore"};
  r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].marker, 0);
  // The row takes just the first line of the failure's text, so "more" is left out.
  EXPECT_EQ(r[0].task_end, "The turn failed \u2014 It broke.");
  update_pane_notifications(centre, r, 0, NotifyClock::now());
  ASSERT_EQ(centre.notifications.size(), 1u);
  EXPECT_EQ(centre.notifications.back().body, "The turn failed \u2014 It broke.");
  // A failed turn shares the kind of a completed one; the body tells them apart.
  EXPECT_EQ(centre.notifications.back().kind, NotificationKind::TaskCompleted);
  // Handed off, the cloud run's state stands for the pane's: working, then asking.
  a.handoff_state = 0;
  r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].marker, 1);
  a.handoff_state = 1;
  // No turn is running in the session here, so both markers come from the handoff state.
  EXPECT_EQ(rows().at(0).marker, 2);
}

// A turn the person stops after an earlier one completed: its row says it stopped, not that the
// task completed.
TEST_F(PaneWalks, AStoppedTurnsRowSaysSo) {
  App app = App::make();
  Pane& p = first_leaf(app.tabs[0].root);
  p.agent = agent::AgentSession::make(home(), std::nullopt, p.id);
  agent::AgentSession& a = *p.agent;
  // This older ending is what the row would wrongly repeat if stopping did not replace it.
  a.last_end = agent::TurnEnding{agent::TurnEnding::Completed, {}};
  NotificationCenter centre;
  std::vector<PaneNotificationRow> rows;
  a.turn_running = true;
  collect_pane_notification_rows(app.tabs[0], 0, rows, &centre);
  // This update while the turn runs lets the centre learn that the pane is busy, before the stop
  // makes it idle.
  update_pane_notifications(centre, rows, 0, NotifyClock::now());
  a.end_turn_stopped();
  rows.clear();
  collect_pane_notification_rows(app.tabs[0], 0, rows, &centre);
  update_pane_notifications(centre, rows, 0, NotifyClock::now());
  ASSERT_EQ(centre.notifications.size(), 1u);
  EXPECT_EQ(centre.notifications.back().kind, NotificationKind::TaskCompleted);
  EXPECT_EQ(centre.notifications.back().body, "Stopped before finishing.");
  EXPECT_FALSE(a.turn_running);
}

// A turn that fails before the window looks at its pane again (the relay's answer came within
// one slow frame, and one poll took the start and the ending): its row still raises the notice,
// once.
TEST_F(PaneWalks, ATurnThatEndsBetweenTwoLooksStillNotifies) {
  App app = App::make();
  Pane& p = first_leaf(app.tabs[0].root);
  p.agent = agent::AgentSession::make(home(), std::nullopt, p.id);
  agent::AgentSession& a = *p.agent;
  a.relay_state = 1;  // no probe thread
  NotificationCenter centre;
  const auto step = [&] {
    std::vector<PaneNotificationRow> rows;
    collect_pane_notification_rows(app.tabs[0], 0, rows, &centre);
    update_pane_notifications(centre, rows, 0, NotifyClock::now());
    // Marked last, after the rows have been collected and used; marking earlier would hide the
    // ending from this same look.
    mark_turn_ends_seen(app.tabs[0]);
  };
  // A look at the idle pane before the turn, so the centre starts with nothing known as busy.
  step();
  EXPECT_TRUE(centre.notifications.empty());
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  a.updates = std::move(rx);
  a.turn_running = true;
  a.turn_folder = home();
  ++a.turn_counter;
  (void)tx.send(agent::event::AnswerText{"Working"});
  (void)tx.send(agent::event::TurnFailed{"It broke."});
  // One poll takes both events, so no look ever finds the turn running and the notice must come
  // from the unseen ending.
  a.poll();
  ASSERT_FALSE(a.turn_running);
  step();
  ASSERT_EQ(centre.notifications.size(), 1u);
  EXPECT_EQ(centre.notifications.back().body, "The turn failed \u2014 It broke.");
  EXPECT_EQ(centre.notifications.back().kind, NotificationKind::TaskCompleted);
  EXPECT_EQ(centre.notifications.back().pane, p.id);
  // Later looks at the idle pane raise nothing more.
  step();
  step();
  EXPECT_EQ(centre.notifications.size(), 1u);
}

}  // namespace
}  // namespace drav::app
