/*
 * Runs real shell commands as background jobs and checks them at two levels. The JobRegistry tests
 * call the job functions directly; the JobTools tests send named tool calls through a turn runner,
 * with a fake pane answering approvals and recording events. Both levels share one registry that
 * outlives a single turn or test, so jobs are looked up by id and expected lists never assume that
 * no other job exists. Tests that start a long-running command kill it before they end.
 */
#include "agent/relay_client/tools/jobs.h"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/convo/chat_item.h"
#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"
#include "support/fake_pane.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed start
// gives 0, which is no job's id since ids begin at 1, so the caller goes on and fails its own
// checks.
std::uint64_t start(const std::string& cmd, const fs::path& dir, const std::string& owner = "conv") {
  auto id = start_background_job(owner, cmd, dir);
  EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().message);
  return id.value_or(0);
}

// A finished job stays in the registry, so callers can wait here first and then ask job_await
// about the same id again.
AwaitResult wait_end(std::uint64_t id) {
  auto r = job_await(id, 30'000, std::nullopt);
  EXPECT_TRUE(r.has_value());
  EXPECT_TRUE(r && r->exited);
  return r.value_or(AwaitResult{});
}

// A killed process keeps its entry as a zombie, state Z, until its parent collects it, so that
// state counts as gone.
bool alive(pid_t pid) {
  auto info = platform::read_process_info(pid);
  return info && info->state != 'Z';
}

// Whether the process is gone within ten seconds.
bool ends_soon(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (alive(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  return !alive(pid);
}

class JobRegistry : public drav::test::TempHomeTest {};

TEST_F(JobRegistry, IdsCountUpWhicheverWayAJobStarts) {
  const auto a = start("true", home());
  const auto b = start("true", home());
  auto spawned = platform::spawn_merged_output(platform::shell_command_in_dir("true", home()));
  ASSERT_TRUE(spawned.has_value());
  auto [tx, rx] = core::make_channel<std::string>(std::nullopt);
  // Dropping the sender before the adoption means no output can arrive through rx; only the
  // numbering matters here.
  tx = {};
  const auto c = adopt_foreground_into_job("conv", "true", home(), std::chrono::steady_clock::now(),
                                           std::move(spawned->first), std::move(rx), "", 0);
  EXPECT_GE(a, 1u);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
}

TEST_F(JobRegistry, AwaitReportsExitEvenWhenThePatternMatched) {
  const auto id = start("echo ready; exit 4", home());
  // Wait for the end so both conditions hold at once.
  wait_end(id);
  auto r = job_await(id, 0, std::string("ready"));
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->exited);
  EXPECT_EQ(r->exit_code, 4);
  EXPECT_TRUE(r->matched);
  EXPECT_EQ(r->output, "ready\n");
}

TEST_F(JobRegistry, EmptyPatternMatchesAtOnceAndZeroTimeoutChecksOnce) {
  const auto id = start("sleep 30", home());
  const auto t0 = std::chrono::steady_clock::now();
  // An empty pattern matches even though sleep prints nothing. Were it treated as no pattern, this
  // call would use up its 30 seconds and break the ten-second bound below.
  auto m = job_await(id, 30'000, std::string());
  ASSERT_TRUE(m.has_value());
  EXPECT_FALSE(m->exited);
  EXPECT_TRUE(m->matched);
  auto once = job_await(id, 0, std::string("never"));
  ASSERT_TRUE(once.has_value());
  EXPECT_FALSE(once->exited);
  EXPECT_FALSE(once->matched);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  ASSERT_TRUE(job_kill(id).has_value());
  wait_end(id);
}

TEST_F(JobRegistry, OutputStopsAtTheCapWithTheLineThatCrossesIt) {
  // 3,000 lines of 99 characters plus "\n": the cap is passed inside line 2,622.
  const auto id = start("i=0; while [ $i -lt 3000 ]; do printf '%099d\\n' $i; i=$((i+1)); done", home());
  const auto r = wait_end(id);
  // Rounds the cap up to whole lines, because the line that crosses it is kept in full. With 2,622
  // lines of 100 bytes the output is 262,200 bytes, and as counting starts at 0 the last line
  // holds 2621 after 95 zeros.
  const std::size_t lines = (kJobOutputCap + 99) / 100;
  EXPECT_EQ(r.output.size(), lines * 100);
  EXPECT_TRUE(r.output.ends_with(std::string(95, '0') + "2621\n")) << r.output.substr(r.output.size() - 110);
}

TEST_F(JobRegistry, OutputWithoutLineBreaksKeepsOnlyTheCap) {
  // A progress bar that never ends its line: what is kept stays at the cap, not the megabyte.
  const auto id = start("head -c 1000000 /dev/zero | tr '\\0' x", home());
  // The result is one byte longer than the cap: the unfinished line is cut to the cap and then
  // still gets a line break.
  const auto r = wait_end(id);
  EXPECT_EQ(r.output, std::string(kJobOutputCap, 'x') + "\n");
}

TEST_F(JobRegistry, CarriageReturnBeforeTheLineBreakIsRemoved) {
  const auto id = start("printf 'a\\r\\nb\\r\\n'", home());
  EXPECT_EQ(wait_end(id).output, "a\nb\n");
}

TEST_F(JobRegistry, AdoptionKeepsTheTailCutAfterALineBreak) {
  // 100,000 bytes in 1,000 lines of 100.
  std::string whole;
  for (int i = 0; i < 1000; ++i) {
    std::string line = std::to_string(i);
    line.resize(99, '.');
    whole += line + "\n";
  }
  // Line breaks sit at offsets 99, 199 and so on, so the first one at or after 34,464 is at 34,499
  // and the cut is 34,500. That keeps 65,500 bytes, all of them whole lines.
  const std::string out = adopted_job_output(whole, 0);
  // The cut point is 100,000 - 65,536 = 34,464 bytes in, then after the next line break.
  const std::size_t cut = whole.find('\n', 34'464) + 1;
  EXPECT_EQ(out, "\xE2\x80\xA6[" + std::to_string(cut) +
                     " earlier bytes are in the run_command result that moved this command to the background]"
                     "\xE2\x80\xA6\n" + whole.substr(cut));
  // The same cut when only the last part is at hand.
  const std::size_t dropped = 30'000;
  // Here 70,000 bytes are passed with 30,000 already dropped. 70,000 - 65,536 = 4,464 bytes into
  // this part is again 34,464 in the whole, so the cut and the number in the notice must not
  // change.
  EXPECT_EQ(adopted_job_output(std::string_view(whole).substr(dropped), dropped), out);
  EXPECT_EQ(adopted_job_output("short\n", 0), "short\n");
}

TEST_F(JobRegistry, FinishedJobsAreReportedOnceAndNamedInTheNotice) {
  const auto id = start("exit 7", home());
  wait_end(id);
  auto first = list_background_jobs();
  // Searched by id because jobs of other tests in the same process may be in the list as well.
  auto mine = std::find_if(first.begin(), first.end(), [&](const FinishedJob& j) { return j.id == id; });
  ASSERT_NE(mine, first.end());
  EXPECT_EQ(mine->exit_code, 7);
  EXPECT_EQ(mine->command, "exit 7");
  // The first call used up the report, so a second one must leave the job out. The notice below
  // still names it, so the two do not share that state.
  for (const auto& j : list_background_jobs()) EXPECT_NE(j.id, id);
  const auto notice = dead_job_notice();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->starts_with(" NOTE: a background job you started is no longer running \xE2\x80\x94 "));
  EXPECT_NE(notice->find("job " + std::to_string(id) + " (exit 7): exit 7"), std::string::npos);
  EXPECT_TRUE(notice->ends_with(". If that was the server for this address, restart it with "
                                "run_command(run_in_background) and await_command; do not conclude the code is broken."));
}

TEST_F(JobRegistry, PreviewLinksOnlyForTheOwnersRunningJob) {
  const auto id = start("sleep 30", home(), "owner-a");
  const std::string out = "listening on http://127.0.0.1:8080/\n";
  // The link must come back without the line break that follows it in the output. The other calls
  // vary one condition each: a different owner, an empty owner, and a job that has ended.
  auto got = job_preview_links(id, "owner-a", out);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->link, "http://127.0.0.1:8080/");
  EXPECT_FALSE(got->finished->load());
  EXPECT_FALSE(job_preview_links(id, "owner-b", out));
  EXPECT_FALSE(job_preview_links(id, "", out));
  ASSERT_TRUE(job_kill(id).has_value());
  wait_end(id);
  EXPECT_FALSE(job_preview_links(id, "owner-a", out));
}

TEST_F(JobRegistry, KillTrackedChildrenLeavesNoJobProcess) {
  const auto id = start("sleep 300 & echo $!; wait", home());
  // Waiting for the line break, not just for some digits, makes sure the whole process id has been
  // printed before it is parsed.
  auto r = job_await(id, 20'000, std::string("\n"));
  ASSERT_TRUE(r && r->matched);
  const pid_t grandchild = std::stoi(r->output);
  ASSERT_TRUE(alive(grandchild));
  kill_tracked_children();
  wait_end(id);
  EXPECT_TRUE(ends_soon(grandchild));
  bool listed = false;
  for (const auto& j : list_jobs()) listed = listed || j.id == id;
  EXPECT_TRUE(listed);
}

// A job carries its owner's mark, so ending what carries it (the window's exit) ends the job and
// what it left outside its session.
TEST_F(JobRegistry, EndingTheOwnersMarkLeavesNoJobProcess) {
  // setsid moves the inner shell into a session of its own, out of reach of anything that ends
  // only the job's session. It prints its own process id and then uses exec, so the sleep runs
  // under that same id and can be checked later.
  const auto id = start("(setsid sh -c 'echo $$; exec sleep 300' &); sleep 300", home());
  auto r = job_await(id, 20'000, std::string("\n"));
  ASSERT_TRUE(r && r->matched);
  const pid_t detached = std::stoi(r->output);
  ASSERT_TRUE(alive(detached));
  platform::end_marked_processes(platform::owner_mark());
  wait_end(id);
  EXPECT_TRUE(ends_soon(detached));
}

// The job tools through the dispatcher, with a pane answering approvals.
struct JobsTurn {
  explicit JobsTurn(const fs::path& cwd, ApprovalReply answer = ApprovalReply::ApproveOnce) {
    // The two ends of one channel are split here: the pane reads the events, the runner sends
    // them. That is why the runner's lifetime decides when the pane sees the end.
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    pane = std::make_unique<drav::test::FakePane>(std::move(rx));
    pane->script_approvals({{answer, {}, {}}});
    ToolCallContext c;
    c.cwd = cwd;
    c.conversation_id = "conv";
    c.turn_id = "t";
    c.harness.tools = false;  // the results unwrapped
    runner = std::make_unique<TurnToolRunner>(std::move(c), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
    // Leaves just the command tools in the table, whatever the constructor put there.
    runner->tools.clear();
    add_command_tools(runner->tools);
  }
  ToolResult run(const std::string& name, const nlohmann::json& args) {
    ToolCallSite site;
    site.id = "c1";
    return turn_tool_runner(*runner, ToolRequest{"c1", name, args.dump(), 0}, site);
  }
  std::vector<drav::test::SeenEvent> events() {
    // Destroying the runner lets go of its sending end, so the pane can reach the end of the
    // channel and its record is complete. Without this the wait would have nothing to end it. The
    // runner is null afterwards, so run must not be called again.
    runner.reset();
    EXPECT_TRUE(pane->wait_until_closed());
    return pane->seen();
  }
  std::unique_ptr<drav::test::FakePane> pane;
  std::unique_ptr<TurnToolRunner> runner;
};

std::uint64_t started_id(const std::string& text) {
  EXPECT_TRUE(text.starts_with("job_id=")) << text;
  // Skips the seven characters of "job_id=" and stops at the first non-digit: "job_id=12 started
  // in" gives 12.
  return std::stoull(text.substr(7));
}

class JobTools : public drav::test::TempHomeTest {};

TEST_F(JobTools, BackgroundStartAwaitAndList) {
  JobsTurn t(home());
  // cat keeps the job running after "up" and repeats its input, so the later write shows up in the
  // output.
  const auto r = t.run("run_command", {{"command", "echo up; cat"}, {"run_in_background", true}});
  const auto id = started_id(r.content);
  const std::string n = std::to_string(id);
  EXPECT_EQ(r.content, "job_id=" + n + " started in " + home().string() + "\nIt is running now. Use await_command(job_id=" +
                           n + ", pattern=\"<readiness line>\") to wait for it, process_list to see it, process_kill to stop it.");
  // The reply names the budget that was passed in, not the time spent, which is what lets the text
  // be compared exactly.
  const auto a = t.run("await_command", {{"job_id", id}, {"pattern", "up"}, {"timeout_ms", 20000}});
  EXPECT_EQ(a.content, "job " + n + " is running; matched pattern after 20000ms budget\nup\n");
  const auto list = t.run("process_list", nlohmann::json::object());
  // Checked in two pieces because the running time printed between them varies.
  EXPECT_NE(list.content.find("job " + n + "  running  "), std::string::npos) << list.content;
  EXPECT_NE(list.content.find("s  " + home().string() + "  echo up; cat"), std::string::npos);

  const auto w = t.run("write_stdin", {{"job_id", id}, {"data", "hello\n"}});
  EXPECT_EQ(w.content, "wrote 6 bytes to job " + n);
  // Each await returns the output from the start, so "up" appears again before "hello".
  const auto echoed = t.run("await_command", {{"job_id", id}, {"pattern", "hello"}, {"timeout_ms", 20000}});
  EXPECT_EQ(echoed.content, "job " + n + " is running; matched pattern after 20000ms budget\nup\nhello\n");

  EXPECT_EQ(t.run("process_kill", {{"job_id", id}}).content, "job " + n + " stopped");
  const auto end = t.run("await_command", {{"job_id", id}});
  EXPECT_TRUE(end.content.starts_with("job " + n + " exited, exit_code=")) << end.content;
  // A finished job ends nothing and still answers the same.
  EXPECT_EQ(t.run("process_kill", {{"job_id", id}}).content, "job " + n + " stopped");
  const auto seen = t.events();
  // Two entries are expected, for the start and for the write: awaiting, listing and killing ask
  // for no approval.
  std::vector<std::string> asked;
  for (const auto& e : seen)
    if (e.name == "ApprovalAsked") asked.push_back(std::to_string(e.kind) + ":" + e.detail);
  EXPECT_EQ(asked, (std::vector<std::string>{"1:echo up; cat", "0:write to job " + n + ": hello\n"}));
}

std::atomic<int> g_end_wakes{0};

TEST_F(JobTools, TheStartCardFollowsTheJobToItsEndAndTheEndWakesTheWindow) {
  g_end_wakes = 0;
  set_job_end_wake([] { ++g_end_wakes; });
  JobsTurn t(home());
  // read blocks until a line arrives on stdin, so the job cannot end before the checks that it is
  // still running.
  const auto id = started_id(
      t.run("run_command", {{"command", "read line; exit 3"}, {"run_in_background", true}}).content);
  // This ends the turn while the job still runs, so the watch kept from the card has to work
  // without the runner.
  const auto seen = t.events();
  std::optional<agent::chat::JobWatch> watch;
  std::vector<std::string> cards;
  for (const auto& e : seen) {
    if (e.name == "ToolStarted") cards.push_back(e.title + ": " + e.detail);
    if (e.name == "ToolFinished") watch = e.job;
  }
  EXPECT_EQ(cards, (std::vector<std::string>{"Start background job: read line; exit 3"}));
  ASSERT_TRUE(watch && watch->finished && watch->exit_code);
  EXPECT_FALSE(watch->finished->load());
  EXPECT_EQ(g_end_wakes.load(), 0);
  EXPECT_EQ(job_write_stdin(id, "\n"), std::nullopt);
  // Nothing waits between this call and the checks, so the flag, the exit code and the wake must
  // all be in place by the time job_await reports the exit.
  wait_end(id);
  EXPECT_TRUE(watch->finished->load());
  EXPECT_EQ(watch->exit_code->load(), 3);
  EXPECT_EQ(g_end_wakes.load(), 1);
  // Removes the callback so that jobs of later tests do not call it.
  set_job_end_wake(nullptr);
  // A job that could not start leaves its card without one.
  EXPECT_FALSE(job_end_watch(999'999));
}

TEST_F(JobTools, StillRunningHeaderAndUnknownJobs) {
  JobsTurn t(home());
  const auto id = started_id(t.run("run_command", {{"command", "sleep 30"}, {"run_in_background", true}}).content);
  const std::string n = std::to_string(id);
  EXPECT_EQ(t.run("await_command", {{"job_id", id}, {"pattern", "x"}, {"timeout_ms", 0}}).content,
            "job " + n + " is STILL RUNNING (no match within 0ms) \xE2\x80\x94 this is not a failure; await again or move on\n");
  // The id is sent as a string here. It is not converted but read as 0, which matches no job.
  EXPECT_EQ(t.run("await_command", {{"job_id", n}}).content, "<no job 0>");
  EXPECT_EQ(t.run("process_kill", {{"job_id", 999999}}).content, "<no job 999999>");
  t.run("process_kill", {{"job_id", id}});
}

TEST_F(JobTools, WriteStdinIsDeniedAndDangerousInputAsksAsDestructive) {
  JobsTurn t(home(), ApprovalReply::Deny);
  // A second, approving turn starts the job, since t denies what it is asked. The job outlives
  // that temporary turn. It runs cat, so even input that got through would be printed back and not
  // executed.
  const auto id = started_id(
      JobsTurn(home()).run("run_command", {{"command", "cat"}, {"run_in_background", true}}).content);
  const std::string n = std::to_string(id);
  const auto denied = t.run("write_stdin", {{"job_id", id}, {"data", "rm -rf /\n"}});
  EXPECT_EQ(denied.content, "<the user denied this command>");
  EXPECT_EQ(denied.outcome, ToolOutcome::Denied);
  const auto seen = t.events();
  ASSERT_FALSE(seen.empty());
  bool destructive = false;
  for (const auto& e : seen) destructive = destructive || (e.name == "ApprovalAsked" && e.kind == 5);
  EXPECT_TRUE(destructive);
  ASSERT_TRUE(job_kill(id).has_value());
}

TEST_F(JobTools, WriteStdinToAnAdoptedJobIsClosed) {
  auto spawned = platform::spawn_merged_output(platform::shell_command_in_dir("sleep 30", home()));
  ASSERT_TRUE(spawned.has_value());
  auto [tx, rx] = core::make_channel<std::string>(std::nullopt);
  // tx stays in scope, unlike in the id test, so the output channel is still open when the write
  // is refused.
  const auto id = adopt_foreground_into_job("conv", "sleep 30", home(), std::chrono::steady_clock::now(),
                                            std::move(spawned->first), std::move(rx), "", 0);
  JobsTurn t(home());
  EXPECT_EQ(t.run("write_stdin", {{"job_id", id}, {"data", "x"}}).content,
            "<job " + std::to_string(id) + " stdin is closed>");
  ASSERT_TRUE(job_kill(id).has_value());
}

}  // namespace
