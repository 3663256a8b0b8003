/*
 * Checks how a login shell's environment is captured, how often that is tried, and how home paths
 * are found and shortened. The capture tests start a real bash on a throwaway home: TempDir holds
 * the profile, EnvGuard points HOME and SHELL at it, and both undo their work at the end of the
 * test. The attempt tests replace the shell with a lambda that counts its calls. Tests that
 * install a process-wide capture step clear it before they end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "drav/shell/login_env.h"

using namespace drav::shell;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Sets or unsets a variable for one test and puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv or unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    // An empty old_ means the variable was unset, which is not the same as set to "". Two guards
    // on one name work because locals are destroyed in reverse order, so the outer one restores
    // last.
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "drav-home-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer.
    path_ = mkdtemp(templ.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Returns a reference, so a c_str() taken from it stays valid as long as the TempDir lives; the
  // HomeDir table relies on this.
  const fs::path& path() const { return path_; }
  // The temporary stream is closed at the end of the statement, so the text is on file before a
  // shell is started to read it.
  void write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }

 private:
  fs::path path_;
};

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  // The state letter follows the command name in parentheses, and that name may itself contain
  // spaces or ')'. Searching from the end finds the real close: in "12 (a) b) Z 1" the letter two
  // places after the last ')' is Z. A zombie counts as not alive, since it has ended and merely
  // waits to be reaped.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

pid_t read_pid(const fs::path& file) {
  std::ifstream in(file);
  // Stays 0 when the file is missing or still empty, so callers can poll until the pid is above 0.
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(LoginEnvCapture, ParseOutputAfterTheMarker) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL bytes that separate entries; a plain literal would end at
  // the first one. The value is split at the first '=', so FOO=a=b gives "a=b". Newlines inside a
  // value survive, entries without a name or without '=' are dropped, and the DRAV_ prefix is
  // matched in either case.
  const std::string out = "motd noise\nMARK"s + "PATH=/opt/bin:/usr/bin\0FOO=a=b\0PWD=/x\0OLDPWD=/y\0SHLVL=2\0_=/usr/bin/env\0"s +
                          "DRAV_TOKEN=secret\0drav_api_key=k\0EMPTY=\0MULTI=line1\nline2\0=bad\0noequals\0"s;
  auto env = parse_login_env_output(out, "MARK");
  ASSERT_TRUE(env);
  EXPECT_EQ(*env, (EnvMap{{"PATH", "/opt/bin:/usr/bin"}, {"FOO", "a=b"}, {"EMPTY", ""}, {"MULTI", "line1\nline2"}}));
  EXPECT_FALSE(parse_login_env_output("no marker here", "MARK"));
}

TEST(LoginEnvCapture, RealBashReadsTheProfileAndDropsSecrets) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir home;
  // With no .bash_profile or .bash_login in the home, a bash login shell falls back to .profile.
  // The echo puts noise ahead of the captured variables.
  home.write(".profile", ". \"$HOME/.bashrc\"\nexport DRAV_TOKEN=from-profile\necho profile says hello\n");
  home.write(".bashrc", "export FOO=bar\nexport PATH=\"$HOME/tools:$PATH\"\n");
  EnvGuard h("HOME", home.path().c_str());
  EnvGuard s("SHELL", "/bin/bash");
  // The token is set both here and in the profile, so neither the inherited nor the exported value
  // may come through.
  EnvGuard t("DRAV_TOKEN", "from-drav");
  auto env = capture_login_shell_env(5s);
  ASSERT_TRUE(env);
  EXPECT_EQ(env->at("FOO"), "bar");
  // Compares the start alone, because the rest of PATH is inherited from whoever runs the test.
  EXPECT_EQ(env->at("PATH").rfind(home.path().string() + "/tools:", 0), 0u);
  EXPECT_EQ(env->count("DRAV_TOKEN"), 0u);
  EXPECT_EQ(env->count("PWD"), 0u);
  EXPECT_EQ(env->count("SHLVL"), 0u);
  EXPECT_EQ(env->at("HOME"), home.path().string());
  // The capture runs marked as its owner's; that mark must not pass on to a pane's shell.
  EXPECT_EQ(env->count("DRAV_OWNER"), 0u);
}

TEST(LoginEnvCapture, ProcessWideAccessorsUseTheRealShell) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir home;
  home.write(".bash_profile", "export FOO=bar\nexport DRAV_TOKEN=x\n");
  EnvGuard h("HOME", home.path().c_str());
  EnvGuard s("SHELL", "/bin/bash");
  set_login_env_capture_step([] { return capture_login_shell_env(); });
  EXPECT_FALSE(captured_env_var("FOO"));  // no attempt of its own
  EXPECT_TRUE(captured_path_var());        // makes the first attempt
  EXPECT_EQ(captured_env_var("FOO"), "bar");
  EXPECT_FALSE(captured_env_var("DRAV_TOKEN"));
  EXPECT_EQ(captured_env().count("FOO"), 1u);
  set_login_env_capture_step({});
}

TEST(LoginEnvCapture, SlowProfileFailsTheAttemptAndLeavesNoShell) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir home;
  // Records the shell's pid and that of a background child, then blocks in wait, so the capture
  // cannot finish before its 400 ms limit.
  home.write(".bash_profile",
             "echo $$ > \"$HOME/shell.pid\"\nsleep 30 &\necho $! > \"$HOME/sleep.pid\"\nwait\n");
  EnvGuard h("HOME", home.path().c_str());
  EnvGuard s("SHELL", "/bin/bash");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(capture_login_shell_env(400ms));
  // The bound is far below the 30 s sleep, which shows that the limit ended the capture and not
  // the profile.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  pid_t shell = read_pid(home.path() / "shell.pid");
  pid_t sleeper = read_pid(home.path() / "sleep.pid");
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  // The kill may take a moment to show in /proc, so both pids are polled for about a second.
  for (int i = 0; i < 100 && (process_alive(shell) || process_alive(sleeper)); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(process_alive(shell));
  EXPECT_FALSE(process_alive(sleeper));
}

// A program that ends while its capture still waits on a slow profile takes the capture's shell
// and what the profile started with it.
TEST(LoginEnvCapture, AProgramEndingMidCaptureLeavesNoShell) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir home;
  home.write(".bash_profile", "echo $$ > \"$HOME/shell.pid\"\nsleep 30 &\necho $! > \"$HOME/sleep.pid\"\nwait\n");
  EnvGuard h("HOME", home.path().c_str());
  EnvGuard s("SHELL", "/bin/bash");
  // The program that ends has to be a separate process, so the test forks one and looks for
  // leftovers from the parent.
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    std::thread([] { (void)capture_login_shell_env(60s); }).detach();
    // sleep.pid is written after shell.pid, so once it holds a pid both files are there and the
    // profile is sitting in wait.
    for (int i = 0; i < 500 && read_pid(home.path() / "sleep.pid") <= 0; ++i) std::this_thread::sleep_for(10ms);
    // std::exit runs exit handlers and static destructors but does not unwind this stack. The
    // child's copy of TempDir therefore does not delete the home whose pid files the parent reads
    // next.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status));
  const pid_t shell = read_pid(home.path() / "shell.pid");
  const pid_t sleeper = read_pid(home.path() / "sleep.pid");
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  for (int i = 0; i < 200 && (process_alive(shell) || process_alive(sleeper)); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(process_alive(shell));
  EXPECT_FALSE(process_alive(sleeper));
  // Ends whatever survived a failed expectation. The asserts above matter here: kill with pid 0
  // would signal the test's own process group.
  kill(shell, SIGKILL);
  kill(sleeper, SIGKILL);
}

TEST(LoginEnvCapture, FailingShellOrMissingMarkerFails) {
  TempDir home;
  // The profile ends the shell while it is still starting, before the environment can be printed.
  home.write(".bash_profile", "exit 3\n");
  EnvGuard h("HOME", home.path().c_str());
  EnvGuard s("SHELL", "/bin/bash");
  EXPECT_FALSE(capture_login_shell_env(5s));
  // /bin/false exits with a failure and prints nothing, so there is no marker to find. On leaving,
  // s2 puts back "/bin/bash" and then s puts back the original.
  EnvGuard s2("SHELL", "/bin/false");
  EXPECT_FALSE(capture_login_shell_env(5s));
}

TEST(LoginEnvAttempts, AtMostThreeAttemptsAndTheResultNeverChanges) {
  int calls = 0;
  LoginEnvCapture failing([&]() -> std::optional<EnvMap> {
    ++calls;
    return std::nullopt;
  });
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(failing.try_capture());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(failing.attempts(), 3u);
  EXPECT_EQ(failing.captured(), nullptr);

  int n = 0;
  // The value carries the run number, so a second run of the step would show up as "2".
  LoginEnvCapture ok([&]() -> std::optional<EnvMap> { return EnvMap{{"N", std::to_string(++n)}}; });
  EXPECT_TRUE(ok.try_capture());
  EXPECT_TRUE(ok.try_capture());
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ok.captured()->at("N"), "1");
}

TEST(LoginEnvAttempts, CaptureThreadPausesTwoFourSixSeconds) {
  std::vector<std::chrono::milliseconds> pauses;
  int calls = 0;
  LoginEnvCapture failing([&]() -> std::optional<EnvMap> {
    ++calls;
    // The second argument stands in for sleeping: it records the pause and returns at once, so the
    // test does not wait 12 seconds.
    return std::nullopt;
  }, [&](std::chrono::milliseconds ms) { pauses.push_back(ms); });
  failing.run_capture_thread();
  EXPECT_EQ(calls, 3);
  // A pause follows a failed attempt, the third one included, and success ends the loop: below,
  // one failure and then a success give the single pause of 2 s.
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 4000ms, 6000ms}));

  pauses.clear();
  int tries = 0;
  LoginEnvCapture second([&]() -> std::optional<EnvMap> {
    if (++tries < 2) return std::nullopt;
    return EnvMap{};
  }, [&](std::chrono::milliseconds ms) { pauses.push_back(ms); });
  second.run_capture_thread();
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms}));
  EXPECT_NE(second.captured(), nullptr);  // an empty map is still a captured one
}

TEST(LoginEnvAttempts, RacingCallersMakeOneAttempt) {
  std::atomic<int> calls{0};
  LoginEnvCapture capture([&]() -> std::optional<EnvMap> {
    ++calls;
    // Holds the attempt open long enough for other threads to arrive while it runs. They must wait
    // for its result and not start their own, and all eight see success.
    std::this_thread::sleep_for(20ms);
    return EnvMap{{"PATH", "/x"}};
  });
  std::vector<std::thread> threads;
  std::atomic<int> seen{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (capture.try_capture()) ++seen;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(seen.load(), 8);
}

TEST(LoginEnvAttempts, PathVarMakesOnlyTheFirstAttempt) {
  std::atomic<int> calls{0};
  set_login_env_capture_step([&]() -> std::optional<EnvMap> {
    ++calls;
    return std::nullopt;
  });
  EXPECT_FALSE(captured_path_var());
  EXPECT_FALSE(captured_path_var());  // an attempt was made: no more from here
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(login_env_for_child().empty());
  // An explicit try may still go ahead after the path lookup has used its one attempt, which
  // brings the count to 2.
  EXPECT_FALSE(try_capture_login_env());
  EXPECT_EQ(calls.load(), 2);
  // The step refers to the local counter, so it must be removed before that goes out of scope.
  set_login_env_capture_step({});
}

TEST(LoginEnvDisplayPath, HomeDir) {
  TempDir a;
  TempDir b;
  const std::string missing = (a.path() / "missing").string();
  struct {
    const char* name;
    const char* userprofile;
    const char* home;
    std::optional<std::string> want;
  } cases[] = {
      {"userprofile first", a.path().c_str(), b.path().c_str(), a.path().string()},
      {"missing userprofile skipped", missing.c_str(), b.path().c_str(), b.path().string()},
      {"empty userprofile skipped", "", b.path().c_str(), b.path().string()},
      {"neither usable", nullptr, missing.c_str(), std::nullopt},
      {"both unset", nullptr, nullptr, std::nullopt},
      {"invalid utf-8", nullptr, "/tmp/\xff", std::nullopt},
  };
  for (auto& c : cases) {
    EnvGuard u("USERPROFILE", c.userprofile);
    EnvGuard h("HOME", c.home);
    auto got = home_dir();
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.want) << c.name;
  }
}

// Here HOME comes before USERPROFILE, the reverse of home_dir, and a HOME that is set but empty
// still blocks the fallback. The match has to end at a path separator or at the end: /home/ann
// shortens /home/ann/src to ~/src but leaves /home/anna/x alone.
TEST(LoginEnvDisplayPath, HomeBecomesTilde) {
  struct {
    const char* name;
    const char* home;
    const char* userprofile;
    const char* path;
    const char* want;
  } cases[] = {
      {"inside home", "/home/ann", nullptr, "/home/ann/src", "~/src"},
      {"home itself", "/home/ann", nullptr, "/home/ann", "~"},
      {"sibling folder unchanged", "/home/ann", nullptr, "/home/anna/x", "/home/anna/x"},
      {"trailing slash of home ignored", "/home/ann/", nullptr, "/home/ann/src", "~/src"},
      {"outside home", "/home/ann", nullptr, "/srv/work", "/srv/work"},
      {"home of / abbreviates nothing", "/", nullptr, "/etc", "/etc"},
      {"case-sensitive", "/home/ann", nullptr, "/home/Ann/x", "/home/Ann/x"},
      {"userprofile when home is unset", nullptr, "/users/ann", "/users/ann/src", "~/src"},
      {"empty home consults nothing", "", "/users/ann", "/users/ann/src", "/users/ann/src"},
      {"nothing set", nullptr, nullptr, "/home/ann", "/home/ann"},
  };
  for (auto& c : cases) {
    EnvGuard h("HOME", c.home);
    EnvGuard u("USERPROFILE", c.userprofile);
    EXPECT_EQ(display_path(c.path), c.want) << c.name;
  }
}

}  // namespace
