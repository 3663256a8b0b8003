/*
 * Runs real shell commands through the command tools and checks the returned text, the outcome and
 * the events a pane receives. Many tests build a LocalTurn, whose request passes through
 * turn_tool_runner while a FakePane at the other end of the event channel answers approvals; its
 * events() ends the turn, so it comes after the last run. Tests that need their own stop flag,
 * spill path or folder call run_local_command directly and hold the channel themselves. The checks
 * of workdir, heredocs and timeout_ms are also called on their own, without starting a process.
 */
#include "agent/relay_client/tools/local_tools.h"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/tools/result_cap.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/platform/process_tree.h"
#include "support/file_bytes.h"
#include "support/fake_pane.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
using drav::test::ApprovalStep;
using drav::test::FakePane;
namespace fs = std::filesystem;

// A turn whose routing table holds the command tools, with a pane that answers approvals.
struct LocalTurn {
  explicit LocalTurn(ToolCallContext ctx, std::vector<ApprovalStep> answers = {{ApprovalReply::ApproveOnce, {}, {}}}) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    pane = std::make_unique<FakePane>(std::move(rx));
    pane->script_approvals(std::move(answers));
    runner = std::make_unique<TurnToolRunner>(std::move(ctx), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
    runner->tools.clear();
    add_command_tools(runner->tools);
  }
  // The id goes into both the request and the call site. It also becomes part of the spill file's
  // name, so calls that may spill need different ids.
  ToolResult run(const nlohmann::json& args, const std::string& id = "c1", const std::string& name = "run_command") {
    ToolCallSite site;
    site.id = id;
    return turn_tool_runner(*runner, ToolRequest{id, name, args.dump(), 0}, site);
  }
  // Destroying the runner drops the sending end, which lets the pane reach the end of the channel;
  // reading earlier could miss late events. The runner is null afterwards, so run must not be
  // called again.
  std::vector<drav::test::SeenEvent> events() {
    runner.reset();
    EXPECT_TRUE(pane->wait_until_closed());
    return pane->seen();
  }
  // Declared before the runner because members are destroyed in reverse order: the sender goes
  // first, while the pane still exists.
  std::unique_ptr<FakePane> pane;
  std::unique_ptr<TurnToolRunner> runner;
};

// The ids are fixed because the spill path is built from them. With tools set, the runner also
// refuses bad heredocs and wraps command output as untrusted data, so tests that compare plain
// output leave it off.
ToolCallContext local(const fs::path& cwd, bool tools = false) {
  ToolCallContext c;
  c.cwd = cwd;
  c.conversation_id = "conv";
  c.turn_id = "t";
  c.harness.tools = tools;
  return c;
}

// Gives each matching event's text, or its title when the text is empty. So ToolStarted compares
// against a title such as Run command, and ToolOutput against a printed line.
std::vector<std::string> names_of(const std::vector<drav::test::SeenEvent>& seen, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& e : seen)
    if (e.name == name) out.push_back(e.text.empty() ? e.title : e.text);
  return out;
}

using drav::test::slurp;

class RunCommand : public drav::test::TempHomeTest {
 protected:
  fs::path dir() { return home(); }
};

TEST_F(RunCommand, ExitCodeAndLinesReachResultAndPane) {
  LocalTurn t(local(dir()));
  const auto r = t.run({{"command", "printf 'a\\nb\\n'; exit 3"}});
  EXPECT_EQ(r.content, "exit_code=3\na\nb\n");
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
  const auto seen = t.events();
  EXPECT_EQ(names_of(seen, "ToolStarted"), std::vector<std::string>{"Run command"});
  EXPECT_EQ(names_of(seen, "ToolOutput"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RunCommand, SilentSuccessIsTheCodeLineAlone) {
  LocalTurn t(local(dir()));
  const auto r = t.run({{"command", "true"}});
  EXPECT_EQ(r.content, "exit_code=0\n");
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
}

TEST_F(RunCommand, SessionSecretsNeverReachTheCommandOrAJob) {
  temp_home_.set_env("DRAV_TOKEN", "tok");
  temp_home_.set_env("DRAV_API_KEY", "key");
  // DRAV_OTHER shares the prefix but must survive: the two secrets are taken out, not everything
  // that starts with DRAV_.
  temp_home_.set_env("DRAV_OTHER", "kept");
  LocalTurn t(local(dir()));
  EXPECT_EQ(t.run({{"command", "env | grep -E '^DRAV_(TOKEN|API_KEY|OTHER)=' | sort"}}).content, "exit_code=0\nDRAV_OTHER=kept\n");
  const auto started = t.run({{"command", "env | grep -E '^DRAV_(TOKEN|API_KEY|OTHER)=' | sort"}, {"run_in_background", true}}, "c2");
  const auto id = std::stoull(started.content.substr(std::string("job_id=").size()));
  auto res = job_await(id, 20'000, std::nullopt);
  ASSERT_TRUE(res && res->exited);
  EXPECT_EQ(res->output, "DRAV_OTHER=kept\n");
}

TEST_F(RunCommand, AShellThatCannotStartNamesIt) {
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  // The shell itself exists; the missing working folder makes the spawn fail. The failure comes
  // back as text with exit code -1.
  const auto out = run_local_command("true", dir() / "gone", std::nullopt, agent::make_flag(), RunDeadline{}, tx, {});
  EXPECT_TRUE(out.text.starts_with("<failed to spawn /bin/sh: ")) << out.text;
  EXPECT_TRUE(out.text.ends_with(">"));
  EXPECT_EQ(out.exit_code, -1);
}

TEST_F(RunCommand, CarriageReturnsStayAndInvalidBytesAreReplaced) {
  LocalTurn t(local(dir()));
  // Octal 377 is the byte 0xFF, which never occurs in valid UTF-8, so it becomes EF BF BD, the
  // replacement character. The carriage return must pass through unchanged.
  const auto r = t.run({{"command", "printf 'x\\r\\ny\\377\\n'"}});
  EXPECT_EQ(r.content, "exit_code=0\nx\r\ny\xEF\xBF\xBD\n");
}

TEST_F(RunCommand, DenialStartsNothing) {
  LocalTurn t(local(dir()), {{ApprovalReply::Deny, {}, {}}});
  const auto r = t.run({{"command", "touch made"}});
  EXPECT_EQ(r.content, "<the user denied this command>");
  EXPECT_EQ(r.outcome, ToolOutcome::Denied);
  EXPECT_FALSE(fs::exists(dir() / "made"));
  EXPECT_EQ(t.runner->state.tally->commands_run, 0u);
}

TEST_F(RunCommand, DangerGateApprovalIsNotAskedAgain) {
  // rm -rf outside the project asks in the gate; the tool must not ask a second time.
  fs::create_directories(dir() / "proj");
  // A sibling of proj and so outside the turn's folder, which is what brings the danger gate in.
  fs::create_directories(dir() / "other");
  LocalTurn t(local(dir() / "proj"));
  const auto r = t.run({{"command", "rm -rf " + (dir() / "other").string()}});
  EXPECT_EQ(r.content, "exit_code=0\n");
  EXPECT_FALSE(fs::exists(dir() / "other"));
  const auto seen = t.events();
  EXPECT_EQ(names_of(seen, "ApprovalAsked").size(), 1u);
}

TEST_F(RunCommand, RunsInTheGivenWorkdirAndNotesItInTheApproval) {
  fs::create_directories(dir() / "sub");
  LocalTurn t(local(dir()));
  const auto r = t.run({{"command", "pwd"}, {"workdir", "sub"}});
  EXPECT_EQ(r.content, "exit_code=0\n" + (dir() / "sub").string() + "\n");
  const auto seen = t.events();
  for (const auto& e : seen)
    if (e.name == "ApprovalAsked") {
      EXPECT_EQ(e.detail, "pwd\n# runs in " + (dir() / "sub").string());
    }
}

TEST_F(RunCommand, TimeoutEndsTheRunWithTheSecondsOfTheLimit) {
  LocalTurn t(local(dir()));
  // The note gives whole seconds, so 1500 ms reads as 1s. Output printed before the limit stays,
  // followed by an empty line and the note, and the exit code is -1 because the shell did not
  // finish by itself.
  const auto r = t.run({{"command", "echo start; sleep 30"}, {"timeout_ms", 1500}});
  EXPECT_EQ(r.content, "exit_code=-1\nstart\n\n<command timed out after 1s>\n");
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
}

TEST_F(RunCommand, ExactlyTheThresholdIsWholeAndOneMoreSpills) {
  // The limit is 16000 characters including the final line break, so the 16000 cases print 15999
  // glyphs. With the two-byte glyph that makes 31999 bytes, and the text must still come back
  // whole.
  struct Case {
    int chars;
    bool cut;
    std::string glyph;  // the threshold counts characters, not bytes
  };
  for (const Case& c : {Case{16000, false, "a"}, Case{16001, true, "a"}, Case{16000, false, "\xC3\xA9"},
                        Case{16001, true, "\xC3\xA9"}}) {
    // One line of c-1 characters plus its line break.
    LocalTurn t(local(dir()));
    // All cases share one conversation and turn, so the id keeps the two spilling ones,
    // call16001-1 and call16001-2, in separate files.
    const std::string id = "call" + std::to_string(c.chars) + "-" + std::to_string(c.glyph.size());
    const auto r = t.run({{"command", "awk 'BEGIN { for (i = 1; i < " + std::to_string(c.chars) + "; i++) printf \"" +
                                          c.glyph + "\"; print \"\" }'"}},
                         id);
    auto repeat = [&](int n) {
      std::string out;
      for (int i = 0; i < n; ++i) out += c.glyph;
      return out;
    };
    const std::string whole = repeat(c.chars - 1);
    if (!c.cut) {
      EXPECT_EQ(r.content, "exit_code=0\n" + whole + "\n") << c.glyph;
      continue;
    }
    const fs::path spill = evicted_dir_for_session("conv") / ("t-" + id + ".txt");
    EXPECT_EQ(slurp(spill), whole + "\n");
    // The result keeps 8000 characters from each end. Of the 16001 here, the tail is 7999 glyphs
    // plus the line break, so exactly one glyph is missing from the middle, and the spill file
    // still has it.
    const std::string expected = "exit_code=0\n" + repeat(8000) + "\n\xE2\x80\xA6[middle truncated]\xE2\x80\xA6\n" +
                                 repeat(7999) + "\n" + spill_note_for(spill.string());
    EXPECT_EQ(r.content, expected) << c.glyph;
  }
}

TEST_F(RunCommand, LargeOutputLeavesACompleteSpillFile) {
  const fs::path spill = dir() / "spill.txt";
  RunOptions o;
  o.spill_file = spill;
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  // Takes events away while the command runs, so they do not pile up. The loop ends when recv
  // yields nothing.
  std::thread drain([rx = std::move(rx)]() mutable {
    while (rx.recv()) {
    }
  });
  const auto out = run_local_command("seq 1 2000000", dir(), std::nullopt, agent::make_flag(), RunDeadline{}, tx, o);
  // Must come before the join: dropping this sender closes the channel, and until then the drain
  // thread keeps waiting in recv.
  tx = {};
  drain.join();
  EXPECT_EQ(out.exit_code, 0);
  ASSERT_EQ(out.spill_path, spill);
  std::string expected;
  for (int i = 1; i <= 2000000; ++i) expected += std::to_string(i) + "\n";
  const std::string got = slurp(spill);
  // Sizes first, for a readable message. The contents, 14888896 bytes, are compared with a plain
  // == because EXPECT_EQ would print both strings on a mismatch.
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(out.text.ends_with("1999999\n2000000\n"));
  EXPECT_TRUE(out.text.starts_with("1\n2\n3\n"));
}

TEST_F(RunCommand, TwoHundredMegabytesSpillWhole) {
  const fs::path spill = dir() / "big.txt";
  RunOptions o;
  o.spill_file = spill;
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  std::thread drain([rx = std::move(rx)]() mutable {
    while (rx.recv()) {
    }
  });
  // fold puts a break between pieces of 100 characters but none at the end: 200000000 bytes make
  // 2000000 lines with 1999999 breaks. The run adds the last one, which gives the 202000000 bytes
  // checked below.
  const std::string pipeline = "head -c 200000000 /dev/zero | tr '\\0' a | fold -w 100";
  const auto out = run_local_command(pipeline, dir(), std::nullopt, agent::make_flag(), RunDeadline{}, tx, o);
  tx = {};
  drain.join();
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(fs::file_size(spill), 202'000'000u);
  // cksum over the file and over the pipeline itself; fold ends without a line break, and the
  // kept output ends every line with one.
  auto sum = [&](const std::string& line) {
    auto r = platform::Command("/bin/sh").arg("-c").arg(line).current_dir(dir()).output();
    return r ? r->stdout_text : std::string("<failed>");
  };
  EXPECT_EQ(sum("cksum < big.txt"), sum("(" + pipeline + "; echo) | cksum"));
}

TEST_F(RunCommand, LiveViewShowsAScreenfulPerPollAndCountsTheRest) {
  // The lines are all written before the first poll sees them.
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  // cat emits the whole file at once, so a poll finds more than it shows. Nobody reads the channel
  // during the run; the events wait there for the loop below.
  const auto out = run_local_command("seq 1 1000 > f; sleep 0.3; cat f", dir(), std::nullopt, agent::make_flag(),
                                     RunDeadline{}, tx, {});
  tx = {};
  std::size_t shown = 0, noted = 0;
  while (auto e = rx.try_recv()) {
    if (auto* o = std::get_if<agent::event::ToolOutput>(&*e)) {
      // A text that begins with an ellipsis and a bracket is a note about skipped lines. seq
      // prints digits, so the two cannot be confused.
      if (o->text.starts_with("\xE2\x80\xA6[")) ++noted;
      else ++shown;
    }
  }
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_LT(shown, 1000u);
  EXPECT_GE(noted, 1u);
}

TEST_F(RunCommand, StopEndsTheWholeTreeIncludingNewSessions) {
  auto stop = agent::make_flag();
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  const fs::path pids = dir() / "pids";
  // Waits for the word ready, which the script writes after both process ids, so the stop cannot
  // come too early. After 20 s the flag is set regardless, or the run would last as long as the
  // sleeps.
  std::thread setter([&] {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (slurp(pids).find("ready") != std::string::npos) break;
      std::this_thread::sleep_for(10ms);
    }
    stop->store(1);
  });
  // setsid gives the second sleep a session of its own, out of reach of a signal to the shell's
  // process group. The final wait keeps the shell alive until the stop arrives.
  const std::string cmd = "sleep 300 & echo $! > pids; setsid sleep 300 & echo $! >> pids; echo ready >> pids; wait";
  const auto started = std::chrono::steady_clock::now();
  const auto out = run_local_command(cmd, dir(), std::nullopt, stop, RunDeadline{}, tx, {});
  setter.join();
  EXPECT_EQ(out.exit_code, -1);
  EXPECT_TRUE(out.text.ends_with("\n<stopped>\n")) << out.text;
  std::vector<pid_t> known;
  std::istringstream in(slurp(pids));
  for (std::string line; std::getline(in, line);)
    if (line != "ready") known.push_back(std::stoi(line));
  ASSERT_EQ(known.size(), 2u);
  const auto deadline = started + 20s;
  std::vector<pid_t> left;
  // Killed processes may take a moment to disappear, so the ids are polled. State Z counts as
  // ended: the process has exited and waits to be reaped. The body runs once even if the deadline
  // has passed.
  do {
    left.clear();
    for (pid_t p : known)
      if (auto info = platform::read_process_info(p); info && info->state != 'Z') left.push_back(p);
    if (left.empty()) break;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(left.empty());
}

TEST_F(RunCommand, HandOverMovesTheRunIntoAJobWithTheExactHeader) {
  std::atomic<std::int64_t> skew_ms{0};
  // The run's clock becomes real time plus the skew, so two minutes can pass without waiting for
  // them.
  set_run_clock([&] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(skew_ms.load()); });
  LocalTurn t(local(dir(), /*tools=*/true));
  std::thread jump([&] {
    std::this_thread::sleep_for(300ms);
    // After 0.3 s of real time the clock leaps 121 s, past the 120 s limit, while the command is
    // still in its two-second sleep and has yet to print its second line.
    skew_ms = 121'000;
  });
  auto r = t.run({{"command", "echo first; sleep 2; echo later"}});
  jump.join();
  const std::string open = "<untrusted-data source=\"run_command\">\n", close = "\n</untrusted-data>";
  ASSERT_TRUE(r.content.starts_with(open) && r.content.ends_with(close)) << r.content;
  r.content = r.content.substr(open.size(), r.content.size() - open.size() - close.size());
  // The installed lambda refers to the local skew_ms, so it has to go before the test returns.
  set_run_clock({});
  const std::string prefix = "<still running after 120s, so Drav moved it to the background instead of stopping it: it is now job_id=";
  ASSERT_TRUE(r.content.starts_with(prefix)) << r.content;
  const std::uint64_t id = std::stoull(r.content.substr(prefix.size()));
  const std::string n = std::to_string(id);
  EXPECT_EQ(r.content, prefix + n + " (this call gave no timeout_ms). Use await_command(job_id=" + n +
                           ", pattern=\"<a line it prints when done>\") to wait for it, process_list to see it, "
                           "process_kill to stop it. Its output so far:>\nfirst\n");
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  // The job keeps the child and its later lines.
  auto res = job_await(id, 20'000, std::string("later"));
  ASSERT_TRUE(res.has_value());
  EXPECT_TRUE(res->output.starts_with("first\n"));
  EXPECT_NE(res->output.find("later\n"), std::string::npos);
}

TEST_F(RunCommand, LocalPreviewLinkIsPostedOnSuccess) {
  LocalTurn t(local(dir()));
  const auto r = t.run({{"command", "echo 'ready on http://localhost:5173/'; echo 'see https://example.com'"}});
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  EXPECT_EQ(names_of(t.events(), "PreviewPage"), std::vector<std::string>{"http://localhost:5173/"});
}

TEST_F(RunCommand, FailedRunPostsNoPreview) {
  LocalTurn t(local(dir()));
  t.run({{"command", "echo http://localhost:3000/; exit 1"}});
  EXPECT_TRUE(names_of(t.events(), "PreviewPage").empty());
}

TEST_F(RunCommand, ReadOnlyCommandsRunUnaskedUnlessAFileShadowsTheProgram) {
  auto ctx = local(dir());
  ctx.readonly_unasked = true;
  {
    // The script denies whatever it is asked, so an Ok here means that no question was put.
    LocalTurn t(ctx, {{ApprovalReply::Deny, {}, {}}});
    EXPECT_EQ(t.run({{"command", "ls"}}).outcome, ToolOutcome::Ok);
    EXPECT_TRUE(names_of(t.events(), "ApprovalAsked").empty());
  }
  {
    // Not read-only: asked, and the denial holds.
    LocalTurn t(ctx, {{ApprovalReply::Deny, {}, {}}});
    EXPECT_EQ(t.run({{"command", "touch x"}}).content, "<the user denied this command>");
  }
  // A file of that name in the working folder is enough to bring the question back, even without
  // execute permission. It is created after the first ls, which had to run unasked.
  std::ofstream(dir() / "ls") << "#!/bin/sh\n";
  LocalTurn t(ctx, {{ApprovalReply::Deny, {}, {}}});
  EXPECT_EQ(t.run({{"command", "ls"}}).content, "<the user denied this command>");
  EXPECT_EQ(names_of(t.events(), "ApprovalAsked").size(), 1u);
}

class Workdir : public drav::test::TempHomeTest {};

TEST_F(Workdir, RefusalsNameTheFolder) {
  const fs::path cwd = home();
  std::ofstream(cwd / "file.txt") << "x";
  struct Case {
    nlohmann::ordered_json workdir;
    std::string refusal;
  };
  // 42 is refused for its type. The padded name is trimmed before it is resolved and quoted. The
  // tilde stays an ordinary folder name under cwd, and the text says so. A path that exists but is
  // a file gets its own wording.
  const Case cases[] = {
      {42, "<run_command was not run: workdir must be a folder path as a string, not 42. Pass the folder the command "
           "should run in, or leave workdir out.>"},
      {"  nope ", "<run_command was not run: workdir \"nope\" does not exist (resolved to " + (cwd / "nope").string() +
                      "). Create it first or use a folder that exists.>"},
      {"~/nope", "<run_command was not run: workdir \"~/nope\" does not exist (resolved to " + (cwd / "~/nope").string() +
                     ") (`~` is not expanded \xE2\x80\x94 pass the full path). Create it first or use a folder that exists.>"},
      {"file.txt", "<run_command was not run: workdir \"file.txt\" is not a folder (resolved to " +
                       (cwd / "file.txt").string() + ", which is a file). Pass the folder the command should run in.>"},
  };
  for (const auto& c : cases) {
    ToolArgs args = {{"workdir", c.workdir}};
    const auto got = check_run_workdir(args, cwd, std::nullopt);
    EXPECT_EQ(got.refusal.value_or("<none>"), c.refusal);
  }
}

TEST_F(Workdir, AbsentNullAndBlankMeanTheTurnFolder) {
  const fs::path cwd = home();
  // A missing key, null and blanks leave both fields unset: no error, and the caller stays in the
  // turn's folder.
  for (const ToolArgs& args : {ToolArgs::object(), ToolArgs{{"workdir", nullptr}}, ToolArgs{{"workdir", "   "}}}) {
    const auto got = check_run_workdir(args, cwd, std::nullopt);
    EXPECT_FALSE(got.refusal);
    EXPECT_FALSE(got.workdir);
  }
  const auto abs = check_run_workdir(ToolArgs{{"workdir", cwd.string()}}, "/nonexistent", std::nullopt);
  EXPECT_EQ(abs.workdir, cwd);
}

TEST_F(Workdir, DispatcherRefusesABadFolderBeforeAsking) {
  LocalTurn t(local(home()));
  // The folder is checked ahead of the approval, so nobody is asked about a command that could not
  // start. The pane still gets a ToolStarted whose title gives the reason.
  const auto r = t.run({{"command", "true"}, {"workdir", "missing"}});
  EXPECT_TRUE(r.content.starts_with("<run_command was not run: workdir \"missing\" does not exist")) << r.content;
  EXPECT_EQ(r.outcome, ToolOutcome::Denied);
  const auto seen = t.events();
  EXPECT_TRUE(names_of(seen, "ApprovalAsked").empty());
  EXPECT_EQ(names_of(seen, "ToolStarted"), std::vector<std::string>{"Not run \xE2\x80\x94 no such folder"});
}

TEST(Heredoc, TrailingTextOnTheTerminatorIsRefused) {
  // A shell ends a heredoc at a line holding the delimiter alone. The redirect after the last EOF
  // makes that line part of notes.txt.
  const std::string cmd = "cat > notes.txt <<EOF\nline one\nEOF > build.log 2>&1\n";
  EXPECT_EQ(check_heredoc_terminators(cmd).value_or("<none>"),
            "<the heredoc opened with <<EOF never closes: the line EOF > build.log 2>&1 begins with the delimiter but "
            "has trailing text, so EOF and everything after it is written into the file instead of ending the "
            "heredoc. Put the redirect on the `cat`/command line (e.g. `cat >> file 2>&1 <<'EOF'`) and end the "
            "heredoc with EOF alone.>");
}

TEST(Heredoc, AcceptedForms) {
  // The check refuses a line that starts with the whole delimiter and goes on with other text,
  // unless a proper closing line follows.
  const char* ok[] = {
      "cat > f <<EOF\nbody\nEOF > x\n  EOF\n",  // closed by a later plain line
      "cat > f <<'EOF'\nbody\n",               // never closed, nothing begins with EOF
      "cat <<<EOF more",                       // here-string
      "cat > f <<EOF\nEOFX trailing\n",        // the delimiter runs on into a word
      "cat > f <<EOF\nEOF   \n",               // trailing blanks only
      "echo a << b",
  };
  for (const char* c : ok) EXPECT_FALSE(check_heredoc_terminators(c)) << c;
}

TEST(Heredoc, ExcerptIsCutToSixtyCharacters) {
  const std::string tail(100, 'z');
  const auto r = check_heredoc_terminators("cat <<END\nEND ; " + tail + "\n");
  ASSERT_TRUE(r);
  // The text before the z's takes 6 characters, so the excerpt holds 54 of the 100.
  const std::string line = ("END ; " + tail).substr(0, 60);
  EXPECT_NE(r->find("the line " + line + " begins"), std::string::npos);
}

TEST(Heredoc, HarnessToolsFlagRefusesBeforeRunning) {
  drav::test::TempHome home;
  LocalTurn t(local(home.root(), true));
  const auto r = t.run({{"command", "cat > out.txt <<EOF\nx\nEOF >> log\n"}});
  EXPECT_TRUE(r.content.starts_with("<the heredoc opened with <<EOF never closes")) << r.content;
  EXPECT_EQ(r.outcome, ToolOutcome::Denied);
  EXPECT_FALSE(fs::exists(home.root() / "out.txt"));
}

TEST(NumericArgs, TimeoutReadsLeniently) {
  struct Case {
    nlohmann::ordered_json value;
    std::optional<std::uint64_t> want;
  };
  // Text and numbers follow different rules. Text may carry a plus sign and surrounding blanks,
  // but a minus, stray letters or a value beyond 64 bits gives nothing. Numbers are cut toward
  // zero and clamped: 2.9 gives 2, -3 gives 0, and 1e30 gives the largest 64-bit value.
  const Case cases[] = {
      {10, 10},          {"+2500", 2500},   {" 2500 ", 2500},   {"-5", std::nullopt}, {"+", std::nullopt},
      {"", std::nullopt}, {"12a", std::nullopt}, {-3, 0},        {2.9, 2},             {-2.5, 0},
      {1e30, std::numeric_limits<std::uint64_t>::max()},          {"99999999999999999999", std::nullopt},
      {true, std::nullopt}, {nullptr, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_timeout_ms(ToolArgs{{"timeout_ms", c.value}}), c.want) << c.value.dump();
  EXPECT_EQ(read_timeout_ms(ToolArgs::object()), std::nullopt);
}

TEST(NumericArgs, ShortTimeoutBecomesOneSecond) {
  drav::test::TempHome home;
  LocalTurn t(local(home.root()));
  // 10 ms is raised to one second. With no output, the result is the code line, an empty line and
  // the note.
  const auto r = t.run({{"command", "sleep 30"}, {"timeout_ms", 10}});
  EXPECT_EQ(r.content, "exit_code=-1\n\n<command timed out after 1s>\n");
}

}  // namespace
