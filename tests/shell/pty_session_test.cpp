#include "drav/shell/pty_session.h"

#include <signal.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"
#include "platform/proc_fixtures.h"
#include "support/test_dirs.h"

namespace drav::shell {
namespace {

using namespace std::chrono_literals;
using drav::testing::process_alive;
using drav::testing::ScopedEnv;
using drav::testing::TempDir;
using Clock = std::chrono::steady_clock;

struct Event {
  Clock::duration at;
  std::optional<std::string> text;  // nothing: Exited
  std::int32_t code = 0;
};

// Drains until Exited (and for `after` more), recording when each event came.
std::vector<Event> drain(PtySession& s, Clock::time_point t0, std::chrono::milliseconds limit = 10s,
                         std::chrono::milliseconds after = 0ms) {
  std::vector<Event> out;
  auto end = Clock::now() + limit;
  std::optional<Clock::time_point> stop_at;
  while (Clock::now() < (stop_at ? *stop_at : end)) {
    auto ev = s.events.recv_timeout(10ms);
    if (!ev) {
      if (ev.error() == core::RecvTimeoutError::Disconnected) break;
      continue;
    }
    if (auto* o = std::get_if<PtyOutput>(&*ev)) {
      out.push_back({Clock::now() - t0, o->text, 0});
    } else {
      out.push_back({Clock::now() - t0, std::nullopt, std::get<PtyExited>(*ev).code});
      if (after == 0ms) break;
      stop_at = Clock::now() + after;
    }
  }
  return out;
}

std::string text_of(const std::vector<Event>& evs) {
  std::string t;
  for (const auto& e : evs)
    if (e.text) t += *e.text;
  return t;
}

std::optional<std::int32_t> exit_of(const std::vector<Event>& evs) {
  for (const auto& e : evs)
    if (!e.text) return e.code;
  return std::nullopt;
}

class PtySessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No login shell: these tests must not depend on the user's profile.
    set_login_env_capture_step([] { return std::optional<EnvMap>(); });
  }
  TempDir dir;
};

TEST_F(PtySessionTest, TerminalSizeVariablesAndNoSecrets) {
  ScopedEnv a("DRAV_TOKEN", "x"), b("drav_token", "y");
  auto t0 = Clock::now();
  auto s = spawn_session("stty size; echo $TERM $COLORTERM; env | grep -ci drav_token; exit 3", dir.path().string(),
                         100, 30);
  ASSERT_TRUE(s) << s.error().message;
  auto evs = drain(*s, t0);
  EXPECT_EQ(text_of(evs), "30 100\r\nxterm-256color truecolor\r\n0\r\n");
  EXPECT_EQ(exit_of(evs), 3);
  EXPECT_FALSE(evs.back().text.has_value()) << "Exited comes last here";
}

TEST_F(PtySessionTest, CursorPositionReportIsAnswered) {
  ScopedEnv shell("SHELL", "/bin/bash");
  auto s = spawn_session("printf '\\033[6n'; IFS= read -rs -d R p; echo \"got ${p#*[}\"", dir.path().string(), 80, 24);
  ASSERT_TRUE(s);
  auto evs = drain(*s, Clock::now());
  EXPECT_NE(text_of(evs).find("got 1;1"), std::string::npos) << text_of(evs);
  EXPECT_EQ(exit_of(evs), 0);
}

TEST_F(PtySessionTest, ScreenFollowsTheOutput) {
  auto s = spawn_session("printf 'hello\\nworld'", dir.path().string(), 40, 5);
  ASSERT_TRUE(s);
  drain(*s, Clock::now());
  std::lock_guard g(s->terminal->lock);
  EXPECT_EQ(screen_text(s->terminal->terminal.grid), "hello\nworld");
}

// Watches the session's child and records when it ended, so timings are measured from the
// exit itself and not from a start-up that a loaded machine may slow down.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid)
      : thread_([this, pid] {
          while (process_alive(pid)) std::this_thread::sleep_for(1ms);
          std::lock_guard g(lock_);
          at_ = Clock::now();
        }) {}
  ~ExitWatch() {
    if (thread_.joinable()) thread_.join();
  }
  Clock::time_point at() {
    thread_.join();
    std::lock_guard g(lock_);
    return at_;
  }

 private:
  std::mutex lock_;
  Clock::time_point at_;
  std::thread thread_;
};

TEST_F(PtySessionTest, ExitTimingRules) {
  {  // a quick exit: the reader sees end of output at once
    auto t0 = Clock::now();
    auto s = spawn_session("true", dir.path().string(), 80, 24);
    ASSERT_TRUE(s);
    ExitWatch watch(s->pid());
    auto evs = drain(*s, t0);
    ASSERT_EQ(exit_of(evs), 0);
    EXPECT_LE(t0 + evs.back().at - watch.at(), 1000ms);  // at end of output, far from the 2 s cap
  }
  {  // a background job keeps printing: Exited by the 2-second cap, chunks still come after
    auto t0 = Clock::now();
    const auto wall0 = std::chrono::system_clock::now();
    // The job ignores the hang-up the kernel sends when the shell (the session leader) exits.
    // The shell prints the wall clock just before it exits, so the cap is measured from no later
    // than the exit, however late a watching thread would run on a loaded machine.
    auto s = spawn_session("trap '' HUP; (while :; do echo tick; sleep 0.1; done) & echo \"gone $(date +%s%N)\"; exit 0",
                           dir.path().string(), 80, 24);
    ASSERT_TRUE(s);
    pid_t group = s->pid();
    auto evs = drain(*s, t0, 10s, 400ms);
    ::killpg(group, SIGKILL);
    auto exited = std::find_if(evs.begin(), evs.end(), [](const Event& e) { return !e.text; });
    ASSERT_NE(exited, evs.end());
    EXPECT_EQ(exited->code, 0);
    const std::string text = text_of(evs);
    const auto at = text.find("gone ");
    ASSERT_NE(at, std::string::npos) << text;
    const long long printed_ns = std::stoll(text.substr(at + 5));
    const auto printed = std::chrono::nanoseconds(printed_ns) -
                         std::chrono::duration_cast<std::chrono::nanoseconds>(wall0.time_since_epoch());
    const auto after_exit = exited->at - printed;
    EXPECT_GE(after_exit, 1990ms);
    // Well before the ten seconds the job would go on printing for.
    EXPECT_LE(after_exit, 3500ms);
    EXPECT_NE(exited + 1, evs.end()) << "output continues after Exited";
  }
  {  // a long silence before the exit: Exited within a poll of it
    auto t0 = Clock::now();
    auto s = spawn_session("sleep 0.6 & wait; sleep 0.3 >/dev/null & wait", dir.path().string(), 80, 24);
    ASSERT_TRUE(s);
    ExitWatch watch(s->pid());
    auto evs = drain(*s, t0);
    EXPECT_EQ(exit_of(evs), 0);
    EXPECT_LE(t0 + evs.back().at - watch.at(), 1000ms);  // at end of output, far from the 2 s cap
  }
}

TEST_F(PtySessionTest, OutputJustBeforeAnExitAfterSilenceComesBeforeExited) {
  // Silent for longer than the quiet time, then the result and the exit at once: the result
  // must not be overtaken by Exited (the pane drops the session there).
  std::vector<PtySession> sessions;
  for (int i = 0; i < 8; ++i) {
    auto s = spawn_session("sleep 0.3; printf 'result %s' " + std::to_string(i), dir.path().string(), 80, 24);
    ASSERT_TRUE(s);
    sessions.push_back(std::move(*s));
  }
  for (int i = 0; i < 8; ++i) {
    auto evs = drain(sessions[static_cast<std::size_t>(i)], Clock::now());
    EXPECT_EQ(text_of(evs), "result " + std::to_string(i));
    EXPECT_EQ(exit_of(evs), 0);
  }
}

std::atomic<int> g_wakes{0};
void count_wake() { g_wakes.fetch_add(1); }

// Waits up to 10 s for a wake after the `seen`-th one.
bool wait_for_wake(int seen) {
  const auto end = Clock::now() + 10s;
  while (g_wakes.load() <= seen) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// An owner that sleeps until it is woken still sees every output and the exit: each is in
// the channel by the time its wake comes, and a quiet child wakes nobody.
TEST_F(PtySessionTest, OwnerIsWokenOnceOutputOrTheExitIsWaiting) {
  g_wakes = 0;
  set_session_wake(&count_wake);
  auto s = spawn_session("sleep 0.4; printf hi; read x", dir.path().string(), 80, 24);
  ASSERT_TRUE(s);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(g_wakes.load(), 0) << "nothing was printed yet";
  ASSERT_TRUE(wait_for_wake(0));
  auto first = s->events.try_recv();
  ASSERT_TRUE(first) << "the wake came before the output was in the channel";
  ASSERT_TRUE(std::holds_alternative<PtyOutput>(*first));
  EXPECT_EQ(std::get<PtyOutput>(*first).text, "hi");
  write_input(*s, "\r");
  std::optional<std::int32_t> code;
  int seen = g_wakes.load();
  while (!code) {
    ASSERT_TRUE(wait_for_wake(seen)) << "the exit waited without a wake";
    seen = g_wakes.load();
    while (auto ev = s->events.try_recv()) {
      if (auto* ex = std::get_if<PtyExited>(&*ev)) code = ex->code;
    }
  }
  EXPECT_EQ(*code, 0);
  set_session_wake(nullptr);
}

// A flood comes out whole and in order, characters split between reads too; under a million
// bytes, so an owner slowed by a loaded machine never has any dropped.
TEST_F(PtySessionTest, AFloodArrivesWholeAndInOrder) {
  auto s = spawn_session("seq 1 100000; yes '\u00e4\u20ac\U0001d11e' | head -n 20000",
                         dir.path().string(), 200, 50);
  ASSERT_TRUE(s);
  auto evs = drain(*s, Clock::now(), 60s);
  EXPECT_EQ(exit_of(evs), 0);
  std::string want;
  for (int i = 1; i <= 100000; ++i) want += std::to_string(i) + "\r\n";
  for (int i = 0; i < 20000; ++i) want += "\u00e4\u20ac\U0001d11e\r\n";
  const std::string got = text_of(evs);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "first difference at byte "
                           << (std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
}

TEST_F(PtySessionTest, ExitCodes) {
  struct Case {
    const char* command;
    std::int32_t code;
  } cases[] = {{"exit 0", 0}, {"exit 255", 255}, {"kill -9 $$", 137}, {"kill -TERM $$", 143}};
  for (const auto& c : cases) {
    auto s = spawn_session(c.command, dir.path().string(), 80, 24);
    ASSERT_TRUE(s);
    EXPECT_EQ(exit_of(drain(*s, Clock::now())), c.code) << c.command;
  }
}

TEST_F(PtySessionTest, StalledConsumerGetsDropNoticeTailAndExitedLast) {
  auto s = spawn_session("head -c 50000000 /dev/zero | tr '\\0' a; printf END", dir.path().string(), 200, 50);
  ASSERT_TRUE(s);
  std::this_thread::sleep_for(3s);
  auto evs = drain(*s, Clock::now(), 60s);
  ASSERT_FALSE(evs.empty());
  EXPECT_FALSE(evs.back().text.has_value()) << "Exited is last";
  EXPECT_EQ(exit_of(evs), 0);
  std::string all = text_of(evs);
  EXPECT_NE(all.find("bytes of output dropped — it arrived faster than Drav could draw it]"), std::string::npos);
  EXPECT_TRUE(all.ends_with("aaaEND")) << all.substr(all.size() > 40 ? all.size() - 40 : 0);
  EXPECT_LT(all.size(), 50'000'000u);
}

TEST_F(PtySessionTest, InputIsQueuedAndNeverBlocksTheCaller) {
  auto s = spawn_session("stty raw -echo; echo ready; sleep 0.5; head -c 1000000 | wc -c", dir.path().string(), 80, 24);
  ASSERT_TRUE(s);
  std::string seen;
  while (seen.find("ready") == std::string::npos) {
    auto ev = s->events.recv_timeout(5s);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(std::holds_alternative<PtyOutput>(*ev));
    seen += std::get<PtyOutput>(*ev).text;
  }
  std::string paste(1'000'000, 'p');
  auto t0 = Clock::now();
  write_input(*s, paste);
  EXPECT_LT(Clock::now() - t0, 400ms);  // the child reads nothing for 500 ms
  auto evs = drain(*s, t0, 20s);
  EXPECT_NE(text_of(evs).find("1000000"), std::string::npos) << text_of(evs).substr(0, 300) << " exit " << exit_of(evs).value_or(-99) << " n " << evs.size();
}

// What the child's terminal is set to, read through the master: a password prompt (no echo,
// whole lines) asks for a secret; a line editor's raw mode (no echo, single keys) does not.
TEST_F(PtySessionTest, SecretPromptIsSeenInTheTerminalModes) {
  struct Case {
    const char* stty;
    bool secret;
  };
  const Case cases[] = {{"", false}, {"stty -echo", true}, {"stty -echo -icanon", false}, {"stty raw", false}};
  for (const Case& c : cases) {
    const std::string line = std::string(c.stty) + (*c.stty ? "; " : "") + "echo ready; read x";
    auto s = spawn_session(line, dir.path().string(), 80, 24);
    ASSERT_TRUE(s);
    std::string seen;
    while (seen.find("ready") == std::string::npos) {
      auto ev = s->events.recv_timeout(5s);
      ASSERT_TRUE(ev) << c.stty;
      ASSERT_TRUE(std::holds_alternative<PtyOutput>(*ev)) << c.stty;
      seen += std::get<PtyOutput>(*ev).text;
    }
    EXPECT_EQ(session_wants_secret(*s), c.secret) << c.stty;
    write_input(*s, "\r\n");
    drain(*s, Clock::now());
  }
  // `read -s` turns echo off only while it waits.
  auto s = spawn_session("read -s -p 'Secret: ' x; echo \"got $x\"; read y", dir.path().string(), 80, 24);
  ASSERT_TRUE(s);
  std::string seen;
  while (seen.find("Secret: ") == std::string::npos) {
    auto ev = s->events.recv_timeout(5s);
    ASSERT_TRUE(ev);
    seen += std::get<PtyOutput>(*ev).text;
  }
  EXPECT_TRUE(session_wants_secret(*s));
  write_input(*s, "pw\r");
  while (seen.find("got pw") == std::string::npos) {
    auto ev = s->events.recv_timeout(5s);
    ASSERT_TRUE(ev) << seen;
    ASSERT_TRUE(std::holds_alternative<PtyOutput>(*ev)) << seen;
    seen += std::get<PtyOutput>(*ev).text;
  }
  EXPECT_EQ(seen.substr(0, seen.find("got pw")).find("pw"), std::string::npos) << "the secret was echoed: " << seen;
  EXPECT_FALSE(session_wants_secret(*s));
}

TEST_F(PtySessionTest, ResizeReachesTheChildAndTheGrid) {
  auto s = spawn_session("read x; stty size", dir.path().string(), 80, 24);
  ASSERT_TRUE(s);
  resize_session(*s, 40, 120);
  write_input(*s, "\r");
  auto evs = drain(*s, Clock::now());
  EXPECT_NE(text_of(evs).find("40 120"), std::string::npos) << text_of(evs);
  std::lock_guard g(s->terminal->lock);
  EXPECT_EQ(s->terminal->terminal.grid.cols, 120u);
  EXPECT_EQ(s->terminal->terminal.grid.rows, 40u);
}

TEST_F(PtySessionTest, DroppedSessionsLeaveNoProcessBehind) {
  // Hang-up first; a child still there a second later goes with its tree (1.3 s at most
  // when SIGTERM is ignored too, given more room here for a loaded machine).
  const char* commands[] = {"sleep 100", "trap '' HUP; sleep 100", "trap '' HUP TERM; sleep 100; sleep 100",
                            "trap '' HUP; while :; do echo busy; sleep 0.01; done"};
  std::vector<PtySession> sessions;
  for (const char* command : commands) {
    auto r = spawn_session(command, dir.path().string(), 80, 24);
    ASSERT_TRUE(r) << command;
    sessions.push_back(std::move(*r));
  }
  std::this_thread::sleep_for(200ms);
  std::vector<std::pair<pid_t, std::string>> members;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    std::size_t before = members.size();
    for (const auto& p : platform::snapshot_processes())
      if (p.sid == sessions[i].pid()) members.emplace_back(p.pid, commands[i]);
    EXPECT_GT(members.size(), before) << commands[i];
  }
  for (auto& s : sessions) {
    auto t0 = Clock::now();
    s = PtySession();
    EXPECT_LT(Clock::now() - t0, 500ms) << "the drop never waits for the child";
  }
  auto all_gone = [&] {
    return std::none_of(members.begin(), members.end(), [](const auto& m) { return process_alive(m.first); });
  };
  EXPECT_TRUE(drav::testing::wait_until(all_gone, 4s));
  for (const auto& [pid, command] : members) EXPECT_FALSE(process_alive(pid)) << command;
}

TEST_F(PtySessionTest, StartFailures) {
  std::size_t before = drav::testing::open_fd_count();
  auto missing = spawn_session("true", (dir / "gone").string(), 80, 24);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "failed to start " + session_shell() + ": No such file or directory");
  auto nul = spawn_session(std::string_view("echo a\0b", 8), dir.path().string(), 80, 24);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message, "invalid encoding for raw command line text ");
  EXPECT_EQ(drav::testing::open_fd_count(), before);
}

// The child starts clean whatever the caller's signal state, and the caller gets its own back.
TEST_F(PtySessionTest, ChildStartsWithDefaultSignalsAndCallerKeepsItsOwn) {
  struct sigaction ign {}, old_usr1 {};
  ign.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR1, &ign, &old_usr1), 0);
  sigset_t usr2, old_mask;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr2, &old_mask), 0);

  auto s = spawn_session("grep -E '^Sig(Blk|Ign):' /proc/self/status", dir.path().string(), 80, 24);

  sigset_t now;
  pthread_sigmask(SIG_SETMASK, &old_mask, &now);
  struct sigaction usr1_now {};
  ::sigaction(SIGUSR1, &old_usr1, &usr1_now);
  EXPECT_EQ(sigismember(&now, SIGUSR2), 1);
  EXPECT_EQ(sigismember(&now, SIGUSR1), 0) << "the spawn restored the caller's mask";
  EXPECT_EQ(usr1_now.sa_handler, SIG_IGN);

  ASSERT_TRUE(s) << s.error().message;
  auto evs = drain(*s, Clock::now());
  const std::string text = text_of(evs);
  unsigned long long blocked = ~0ull, ignored = ~0ull;
  ASSERT_EQ(std::sscanf(text.c_str(), "SigBlk:\t%llx\r\nSigIgn:\t%llx", &blocked, &ignored), 2) << text;
  EXPECT_EQ(blocked, 0u) << text;
  // The C library keeps its own two real-time signals (32, 33) out of reach; whatever the
  // runner left on those passes through, as it would with any spawn.
  EXPECT_EQ(ignored & 0x7fffffffull, 0u) << text;
  EXPECT_EQ(exit_of(evs), 0);
}

TEST_F(PtySessionTest, StartsWhenDravHasNoStandardInput) {
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  auto s = spawn_session("echo ok; exit 4", dir.path().string(), 80, 24);
  ::dup2(saved, 0);
  ::close(saved);
  ASSERT_TRUE(s);
  auto evs = drain(*s, Clock::now());
  EXPECT_EQ(text_of(evs), "ok\r\n");
  EXPECT_EQ(exit_of(evs), 4);
  auto missing = [&] {
    int again = ::dup(0);
    ::close(0);
    auto r = spawn_session("true", (dir / "gone").string(), 80, 24);
    ::dup2(again, 0);
    ::close(again);
    return r;
  }();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "failed to start " + session_shell() + ": No such file or directory");
}

TEST_F(PtySessionTest, ShellChoice) {
  TempDir d;
  drav::testing::write_file(d / "notexec", "", 0644);
  struct Case {
    std::optional<std::string> shell;
    std::string want;
  } cases[] = {
      {"/bin/sh", "/bin/sh"},
      {"/bin/bash", "/bin/bash"},
      {"bash", "/bin/bash"},
      {"/nonexistent/zsh", "/bin/bash"},
      {(d / "notexec").string(), "/bin/bash"},
      {"", "/bin/bash"},
      {std::nullopt, "/bin/bash"},
  };
  for (const auto& c : cases) {
    ScopedEnv shell("SHELL", c.shell);
    EXPECT_EQ(session_shell(), c.want) << c.shell.value_or("(unset)");
  }
  ScopedEnv shell("SHELL", "/bin/sh");
  auto s = spawn_session("echo $0", dir.path().string(), 80, 24);
  ASSERT_TRUE(s);
  EXPECT_EQ(text_of(drain(*s, Clock::now())), "/bin/sh\r\n");
}

TEST(PtySessionTool, PtyRunPrintsChunksAndExitsWithTheCode) {
  ScopedEnv a("DRAV_TOKEN", "x"), b("drav_token", "y");
  std::string tool = std::string(DRAV_BINARY_DIR) + "/tests/tools/pty-run";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  struct Case {
    std::vector<std::string> args;
    std::string want_text;
    int want_code;
  } cases[] = {
      {{"--cols", "100", "--rows", "30", "--",
        "stty size; echo $TERM $COLORTERM; env | grep -ci drav_token; exit 3"},
       "30 100\r\nxterm-256color truecolor\r\n0\r\n",
       3},
      // Echo goes off before the query, so a fast reply is never echoed back.
      {{"--shell", "/bin/bash", "--", "stty -echo; printf \"\\033[6n\"; IFS= read -r -d R p; stty echo; echo \"got ${p#*[}\""},
       "\x1b[6ngot 1;1\r\n",
       0},
  };
  // A home without start-up files: the session's login environment is read from a login shell,
  // which must not wait on this machine's own (a slow profile would cost every case its time).
  TempDir home;
  for (const auto& c : cases) {
    platform::Command cmd(tool);  // not scrubbed: the session itself must keep the secrets out
    cmd.env("HOME", home.path().string());
    cmd.args(c.args);
    auto out = cmd.output();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_text, c.want_text);
    EXPECT_EQ(out->status.code(), c.want_code);
  }
}

}  // namespace
}  // namespace drav::shell
