/*
 * Checks the commands built for child processes, both by inspecting their settings and by running
 * them and comparing what the child prints. Most runs go through run_stdout or through spawn()
 * with one of the pipe readers, followed by wait(). Several tests change state of the whole
 * process, such as environment variables, signal handling or descriptor 0, and put it back because
 * later tests and children would inherit it.
 */
#include "drav/platform/child_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/proc_fixtures.h"

namespace drav::platform {
namespace {

using drav::testing::open_fd_count;
using drav::testing::ScopedEnv;
using drav::testing::TempDir;
using drav::testing::write_file;

// A failed start is recorded as a test failure with its message and gives an empty string, so the
// caller's comparison still runs.
std::string run_stdout(Command cmd) {
  auto out = cmd.output();
  EXPECT_TRUE(out) << (out ? "" : out.error().message);
  return out ? out->stdout_text : std::string();
}

TEST(ChildCommandConstructors, ShapeOfEachCommand) {
  TempDir d;
  const auto tmp = std::filesystem::temp_directory_path();
  struct Case {
    const char* name;
    Command cmd;
    std::string program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
    bool group;
    Stdio::Kind streams;
    bool git_hardened;
  };
  // The order of these rows matters: the checks after the loop pick two of them by index.
  std::vector<Case> cases;
  cases.push_back({"scrubbed", scrubbed_command("tool"), "tool", {}, std::nullopt, false, Stdio::Kind::Inherit, false});
  cases.push_back({"shell", shell_command("a \"b\" & c ^d"), "/bin/sh", {"-c", "a \"b\" & c ^d"}, std::nullopt, false,
                   Stdio::Kind::Inherit, false});
  cases.push_back({"shell_in_dir", shell_command_in_dir("x", d.path()), "/bin/sh", {"-c", "x"}, d.path(), true,
                   Stdio::Kind::Inherit, true});
  cases.push_back({"git", git_command(d.path()), "git", {}, d.path(), false, Stdio::Kind::Inherit, true});
  cases.push_back({"git_hooks", git_command_with_hooks(d.path()), "git", {}, d.path(), false, Stdio::Kind::Inherit, true});
  cases.push_back({"git_group", git_command_in_group(d.path()), "git", {}, d.path(), true, Stdio::Kind::Inherit, true});
  cases.push_back({"isolated", isolated_tool_command("checker"), "checker", {}, tmp, true, Stdio::Kind::Pipe, false});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cmd.program(), c.program);
    EXPECT_EQ(c.cmd.arguments(), c.args);
    EXPECT_EQ(c.cmd.working_dir(), c.cwd);
    EXPECT_EQ(c.cmd.own_group(), c.group);
    EXPECT_TRUE(c.cmd.scrubs_secrets());
    EXPECT_EQ(c.cmd.stdin_kind(), c.streams);
    EXPECT_EQ(c.cmd.stdout_kind(), c.streams);
    EXPECT_EQ(c.cmd.stderr_kind(), c.streams);
    // Git reads this variable as the number of settings passed in the environment. The
    // shell_in_dir row has it too, so a git started by such a line also gets them.
    EXPECT_EQ(c.cmd.env_value("GIT_CONFIG_COUNT").has_value(), c.git_hardened);
  }
  // Row 3 is git and row 4 is git_hooks, which carries one setting fewer.
  EXPECT_EQ(cases[3].cmd.env_value("GIT_CONFIG_COUNT"), "6");
  EXPECT_EQ(cases[4].cmd.env_value("GIT_CONFIG_COUNT"), "5");
}

TEST(ChildCommandShell, LineReachesTheInterpreterByteForByte) {
  // The format '%s|' is reused for each of the five words that follow, so five pieces come out.
  // The "%%" is a word and not part of the format, so both signs are printed, and the single
  // quotes keep $HOME from being expanded.
  std::string line = "printf '%s|' \"a&b\" 'c^d' \"q\\\"t\" '$HOME' \"%%\"; echo";
  EXPECT_EQ(run_stdout(shell_command(line)), "a&b|c^d|q\"t|$HOME|%%|\n");
  TempDir d;
  EXPECT_EQ(run_stdout(shell_command_in_dir("pwd", d.path())), d.path().string() + "\n");
}

// The one quoting of a shell word: /bin/sh itself reads each quoted text back as one word,
// byte for byte, with nothing in it expanded or run.
TEST(ChildCommandShell, QuotedWordsReachTheShellAsOneLiteralWord) {
  struct Case {
    std::string text;
    std::string single;  // shell_single_quote
    std::string word;    // shell_word
  };
  // A quote inside single quotes has to close them, add \' and open them again, so it's becomes
  // 'it'\''s'. shell_word leaves plain words bare, but the empty text needs its quotes or it would
  // vanish from the line.
  const Case cases[] = {
      {"", "''", "''"},
      {"plain", "'plain'", "plain"},
      {"/work/a-b_c.txt", "'/work/a-b_c.txt'", "/work/a-b_c.txt"},
      {"A-z_0.9%+,:=@/x", "'A-z_0.9%+,:=@/x'", "A-z_0.9%+,:=@/x"},
      {"it's", "'it'\\''s'", "'it'\\''s'"},
      {"''", "''\\'''\\'''", "''\\'''\\'''"},
      {"a b", "'a b'", "'a b'"},
      {"$HOME `id` $(touch x) *.txt ~/x", "'$HOME `id` $(touch x) *.txt ~/x'", "'$HOME `id` $(touch x) *.txt ~/x'"},
      {"back\\slash", "'back\\slash'", "'back\\slash'"},
      {"x;rm -rf ~", "'x;rm -rf ~'", "'x;rm -rf ~'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'", "'caf\xc3\xa9'"},
      {"line\nfeed", "'line\nfeed'", "'line\nfeed'"},
  };
  // The working folder of each run below, so a `touch x` that ran by mistake would leave a file
  // here.
  TempDir d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shell_single_quote(c.text), c.single);
    EXPECT_EQ(shell_word(c.text), c.word);
    for (const std::string& q : {shell_single_quote(c.text), shell_word(c.text)}) {
      // `set --` turns the quoted text into the shell's own arguments. $# then shows how many
      // words it became and $1 shows its bytes, so "a b" must print 1|a b.
      const std::string line = "set -- " + q + "; printf '%s|%s' \"$#\" \"$1\"";
      EXPECT_EQ(run_stdout(shell_command_in_dir(line, d.path())), "1|" + c.text);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));  // nothing in a word ran
}

TEST(ChildCommandScrub, SecretsNeverReachAChildInAnyCase) {
  ScopedEnv a("DRAV_TOKEN", "x"), b("drav_token", "y"), c("Drav_Api_Key", "z"), e("DRAV_API_KEY", "w");
  TempDir d;
  // With no match grep -c prints 0 but exits with 1, which `|| true` turns into success. The -i
  // finds the names in any mix of cases.
  const std::string probe = "env | grep -ci 'drav_\\(token\\|api_key\\)=' || true";
  struct Case {
    const char* name;
    Command cmd;
  };
  std::vector<Case> cases;
  cases.push_back({"scrubbed", std::move(scrubbed_command("/bin/sh").arg("-c").arg(probe))});
  cases.push_back({"shell", shell_command(probe)});
  cases.push_back({"shell_in_dir", shell_command_in_dir(probe, d.path())});
  cases.push_back({"program", std::move(command_for_program("sh").arg("-c").arg(probe))});
  cases.push_back({"isolated", std::move(isolated_tool_command("/bin/sh").arg("-c").arg(probe))});
  // An alias that begins with ! is run by git as a shell line, so this probes what a child of git
  // sees.
  cases.push_back({"git", std::move(git_command(d.path()).args({"-c", "alias.e=!" + probe, "e"}))});
  // Setting the names again on the command doesn't bring them back, so the removal must also cover
  // variables added with env().
  cases.push_back({"put_back", std::move(shell_command(probe).env("DRAV_TOKEN", "again").env("drav_api_key", "v"))});
  for (auto& c : cases) EXPECT_EQ(run_stdout(std::move(c.cmd)), "0\n") << c.name;
}

TEST(ChildCommandIsolated, NoStartupFilesAndTheTemporaryFolder) {
  // Shells can read a startup file named by these variables, so the child must not see them.
  ScopedEnv a("BASH_ENV", "/tmp/evil"), b("ENV", "/tmp/evil2");
  auto cmd = isolated_tool_command("/bin/sh");
  // Without a colon, ${BASH_ENV-unset} prints "unset" only if the variable is absent; an empty
  // value would print as nothing.
  cmd.args({"-c", "echo \"${BASH_ENV-unset} ${ENV-unset}\"; pwd"});
  auto child = cmd.spawn();
  ASSERT_TRUE(child);
  // This command has pipes on all its streams; closing the write end gives the child an end of
  // input.
  child->stdin_pipe.reset();
  std::string out = read_pipe_bounded(std::move(child->stdout_pipe));
  EXPECT_EQ(out, "unset unset\n" + std::filesystem::temp_directory_path().string() + "\n");
  // A child that has already exited passes too, so the check doesn't depend on how fast it runs.
  EXPECT_EQ(::getpgid(child->pid()) == child->pid() || child->try_wait().has_value(), true);
  ASSERT_TRUE(child->wait());
}

TEST(ChildCommandStart, ChildGetsCleanSignalsOwnGroupAndNoDravDescriptors) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  ASSERT_GE(leaked, 3);
  struct sigaction old {};
  struct sigaction ign {};
  // Ignored signals and the blocked mask both survive exec, so the child would inherit this
  // SIGPIPE and the SIGUSR1 below unless the start resets them.
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ign, &old);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);

  TempDir d;
  // $$ is the shell, whose descriptors and group are looked at first. The last exec turns the
  // shell into grep, so /proc/self is still the process that was started.
  auto cmd = shell_command_in_dir(
      "if [ -e /proc/$$/fd/" + std::to_string(leaked) +
          " ]; then echo leaked; else echo clean; fi; ps -o pgid= -p $$; exec grep -E '^Sig(Ign|Blk)' /proc/self/status",
      d.path());
  auto out = cmd.output();
  ::sigaction(SIGPIPE, &old, nullptr);
  // Handler and mask are restored before the ASSERT below, which would leave the test early.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::close(leaked);
  ASSERT_TRUE(out);
  // The lines come in the order the child prints them, and the kernel lists SigBlk ahead of
  // SigIgn.
  std::istringstream lines(out->stdout_text);
  std::string fds, ign_line, blk_line, pgid;
  std::getline(lines, fds);
  std::getline(lines, pgid);
  std::getline(lines, blk_line);
  std::getline(lines, ign_line);
  EXPECT_EQ(fds, "clean");
  EXPECT_EQ(blk_line, "SigBlk:\t0000000000000000");
  // The C library keeps its two internal real-time signals ignored; every standard one is reset.
  ASSERT_TRUE(ign_line.starts_with("SigIgn:\t"));
  // "SigIgn:\t" is 8 characters long, so the hex mask starts at index 8. Bit n-1 stands for signal
  // n, and 0x7fffffff covers signals 1 to 31.
  EXPECT_EQ(std::stoull(ign_line.substr(8), nullptr, 16) & 0x7fffffffULL, 0u) << ign_line;
  EXPECT_NE(std::stoi(pgid), ::getpgrp());
}

TEST(ChildCommandStart, MissingProgramOrFolderIsAStartErrorWithoutLeaks) {
  TempDir d;
  // Taken before the three failing starts; an equal count at the end shows that none of them left
  // a pipe end open.
  std::size_t before = open_fd_count();
  auto missing_program = scrubbed_command("drav-no-such-program-xyz").output();
  ASSERT_FALSE(missing_program);
  EXPECT_EQ(missing_program.error().kind, IoKind::NotFound);
  auto missing_folder = shell_command_in_dir("true", d / "gone").output();
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().kind, IoKind::NotFound);
  auto merged = spawn_merged_output(scrubbed_command("/nonexistent/tool"));
  EXPECT_FALSE(merged);
  EXPECT_EQ(open_fd_count(), before);
}

TEST(ChildCommandStart, StreamsAreWiredWhenDravStartedWithoutStandardInput) {
  // With descriptor 0 closed, the next one opened would get that number and could collide with the
  // child's streams when they are wired. The saved copy puts standard input back before any ASSERT
  // can end the test.
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  auto p = make_pipe();
  auto out = shell_command("echo ok; echo err >&2").output();
  ::dup2(saved, 0);
  ::close(saved);
  ASSERT_TRUE(p);
  EXPECT_GT(p->first.get(), 2);
  EXPECT_GT(p->second.get(), 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_text, "ok\n");
  EXPECT_EQ(out->stderr_text, "err\n");
}

TEST(ChildCommandMerged, BothStreamsInterleavedThenEndOfFile) {
  std::size_t before = open_fd_count();
  {
    // Both streams share one pipe, so the text arrives in the order it was written. The inner
    // scope releases child and reader before the descriptors are counted again.
    auto started = spawn_merged_output(shell_command("echo a; echo b >&2; echo c"));
    ASSERT_TRUE(started);
    auto& [child, reader] = *started;
    EXPECT_EQ(read_pipe_then_drain(std::move(reader)), "a\nb\nc\n");
    auto st = child.wait();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->success());
  }
  EXPECT_EQ(open_fd_count(), before);
}

TEST(ChildCommandPipes, BoundedReadDrainAndLineWriter) {
  // The bounded read stops at 16,384 bytes, so 20,000 are cut and 100 come back whole. The
  // draining read keeps at most 4,194,304 bytes but goes on reading to the end, which lets head
  // write all 5,000,000. The exit code is checked only there, since a writer cut short may fail.
  struct Case {
    const char* line;
    bool drain;
    std::size_t want;
  } cases[] = {
      {"head -c 20000 /dev/zero", false, 16'384},
      {"head -c 100 /dev/zero", false, 100},
      {"head -c 5000000 /dev/zero", true, 4'194'304},
      {"head -c 7 /dev/zero", true, 7},
  };
  for (const auto& c : cases) {
    auto cmd = shell_command(c.line);
    cmd.set_stdout(Stdio::piped());
    auto child = cmd.spawn();
    ASSERT_TRUE(child);
    std::string got = c.drain ? read_pipe_then_drain(std::move(child->stdout_pipe))
                              : read_pipe_bounded(std::move(child->stdout_pipe));
    EXPECT_EQ(got.size(), c.want) << c.line;
    auto st = child->wait();
    ASSERT_TRUE(st);
    if (c.drain) {
      EXPECT_EQ(st->code(), 0) << c.line;  // drained: the writer never blocked
    }
  }
  // With no pipe at all both readers return empty text.
  EXPECT_EQ(read_pipe_bounded(std::nullopt), "");
  EXPECT_EQ(read_pipe_then_drain(std::nullopt), "");
}

TEST(ChildCommandPipes, LineWriterStopsWhenTheReaderExitsWithoutSigpipe) {
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, &old);  // a raised SIGPIPE would end this test process
  auto cmd = shell_command("head -n 1");
  cmd.set_stdin(Stdio::piped()).set_stdout(Stdio::piped());
  auto child = cmd.spawn();
  ASSERT_TRUE(child);
  // About 8 MB in all, so the writer still has lines left when head exits after the first.
  std::vector<std::string> lines(200'000, std::string(40, 'x'));
  lines[0] = "first";
  // std::thread copies its arguments unless told otherwise; std::cref shares the list, which
  // outlives the thread because of the join below.
  std::thread writer(write_lines_to_pipe, std::cref(lines), std::move(child->stdin_pipe));
  std::string out = read_pipe_then_drain(std::move(child->stdout_pipe));
  writer.join();
  ASSERT_TRUE(child->wait());
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  ::sigaction(SIGPIPE, &old, nullptr);
  EXPECT_EQ(out, "first\n");
}

TEST(ProgramLookup, ResolvesOverTheCallersSearchPath) {
  TempDir d;
  write_file(d / "first/tool", "#!/bin/sh\necho first\n", 0755);
  write_file(d / "second/tool", "#!/bin/sh\necho second\n", 0755);
  write_file(d / "plain/data", "", 0644);
  write_file(d / "second/.hidden", "#!/bin/sh\n", 0755);
  std::filesystem::create_directories(d / "dir/tool.d");
  // The missing folder and the empty entry between the colons must not stop the search, which goes
  // on to "first" and then "second".
  std::string search = (d / "missing").string() + "::" + (d / "first").string() + ":" + (d / "second").string();
  // `want` is the full path if a bare name is found in the search path, otherwise the name exactly
  // as given. Names with a slash are not searched for.
  struct Case {
    std::string name;
    std::optional<std::string> search;
    std::string want;
  } cases[] = {
      {"tool", search, (d / "first/tool").string()},
      {"tool", (d / "second").string(), (d / "second/tool").string()},
      {"data", (d / "plain").string(), "data"},        // not executable: bare name kept
      {"tool.d", (d / "dir").string(), "tool.d"},      // a folder never matches
      {"nothing", search, "nothing"},
      {"./tool", search, "./tool"},
      {"sub/tool", search, "sub/tool"},
      {".tool", search, ".tool"},
      {".hidden", search, (d / "second/.hidden").string()},  // a leading dot is still a bare name
  };
  for (const auto& c : cases) {
    auto cmd = command_for_program(c.name, c.search);
    EXPECT_EQ(cmd.program(), c.want) << c.name;
    EXPECT_TRUE(cmd.scrubs_secrets());
  }
  {
    // PATH counts only if the caller gives no search path: the same name gives second/tool here
    // and runs first/tool with `search`.
    ScopedEnv path("PATH", (d / "second").string());
    EXPECT_EQ(command_for_program("tool").program(), (d / "second/tool").string());
    EXPECT_EQ(run_stdout(command_for_program("tool", search)), "first\n");
  }
  ScopedEnv no_path("PATH", std::nullopt);
  EXPECT_EQ(command_for_program("tool").program(), "tool");
}

}  // namespace
}  // namespace drav::platform
