#include <atomic>
#include <memory>
#include <chrono>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "startup/env_probe.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

using namespace drav::app;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A probe that counts its runs and waits for the test to let it finish. Its counters are
// shared with the probe threads, which may outlive one test.
struct ProbeState {
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
  std::atomic<std::int64_t> skew_s{0};
};

struct ScriptedProbe {
  std::shared_ptr<ProbeState> st = std::make_shared<ProbeState>();
  std::atomic<int>& runs = st->runs;
  std::atomic<bool>& release = st->release;
  std::atomic<std::int64_t>& skew_s = st->skew_s;

  ScriptedProbe() {
    set_env_probe_clock([st = st] { return Clock::now() + std::chrono::seconds(st->skew_s.load()); });
    set_env_probe_runner([st = st](const std::string&) {
      const int n = ++st->runs;
      const auto deadline = Clock::now() + 30s;
      while (!st->release && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
      EnvFacts f;
      f.os = "probe " + std::to_string(n);
      f.entries = {"a", "b"};
      return f;
    });
  }
  ~ScriptedProbe() {
    st->release = true;
    set_env_probe_runner({});
    set_env_probe_clock({});
  }
  // Waits until the cache holds the record of run n.
  std::optional<EnvFacts> wait_for(const std::string& folder, int n) {
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
      auto f = cached_env_facts(folder);
      if (f && f->os == "probe " + std::to_string(n)) return f;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
};

TEST(EnvProbeCache, FirstCallIsAbsentAndStartsOneProbe) {
  drav::test::TempDir dir;
  ScriptedProbe probe;
  const std::string folder = dir.path().string();
  EXPECT_FALSE(cached_env_facts(folder));
  EXPECT_FALSE(cached_env_facts(folder));
  const auto deadline = Clock::now() + 30s;
  while (probe.runs == 0 && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(probe.runs.load(), 1);
  probe.release = true;
  auto got = probe.wait_for(folder, 1);
  ASSERT_TRUE(got);
  // The caller owns its copy.
  got->entries.push_back("changed");
  EXPECT_EQ(cached_env_facts(folder)->entries, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(probe.runs.load(), 1);
}

TEST(EnvProbeCache, OneRefreshAfterSixHundredSeconds) {
  drav::test::TempDir dir;
  ScriptedProbe probe;
  const std::string folder = dir.path().string();
  probe.release = true;
  cached_env_facts(folder);
  ASSERT_TRUE(probe.wait_for(folder, 1));
  probe.skew_s = 599;
  EXPECT_EQ(cached_env_facts(folder)->os, "probe 1");
  EXPECT_EQ(probe.runs.load(), 1);
  probe.release = false;
  probe.skew_s = 600;
  // The old record is still returned while the refresh runs, and only one refresh starts.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cached_env_facts(folder)->os, "probe 1");
  const auto deadline = Clock::now() + 30s;
  while (probe.runs < 2 && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(probe.runs.load(), 2);
  probe.release = true;
  ASSERT_TRUE(probe.wait_for(folder, 2));
  EXPECT_EQ(probe.runs.load(), 2);
}

TEST(EnvProbeCache, KeysCompareAsPaths) {
  drav::test::TempDir dir;
  ScriptedProbe probe;
  probe.release = true;
  const std::string folder = (dir.path() / "sub").string();
  cached_env_facts(folder);
  ASSERT_TRUE(probe.wait_for(folder, 1));
  const std::string doubled = dir.path().string() + "//sub";
  const std::string dotted = dir.path().string() + "/./sub";
  EXPECT_EQ(cached_env_facts(doubled)->os, "probe 1");
  EXPECT_EQ(cached_env_facts(dotted)->os, "probe 1");
  // Letters compare exactly. The probe this lookup starts is held, so its record cannot land
  // before the lookup reads the cache.
  probe.release = false;
  EXPECT_FALSE(cached_env_facts(dir.path().string() + "/SUB"));
}

TEST(EnvProbeCache, TheCommandShellIsTheHelperShell) {
  drav::test::TempDir dir;
  ProbeContext ctx = make_probe_context(dir.path());
  EXPECT_EQ(probe_environment(dir.path(), ctx).command_shell, "/bin/sh");
}

// A probe still running as the process exits kept using the redaction patterns and the
// cache after their destructors ran, and the process died with a segfault.
TEST(EnvProbeCache, ExitingWhileProbesRunEndsCleanly) {
  const std::string tool = std::string(DRAV_BINARY_DIR) + "/tests/tools/exit-during-probe";
  for (int run = 0; run < 10; ++run) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(tool.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ), 0) << tool;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
  }
}

}  // namespace
