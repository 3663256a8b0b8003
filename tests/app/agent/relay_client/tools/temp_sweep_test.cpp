// Temporary files of the writers: one reusable name per target, held apart between two
// writers at once, and whatever a killed writer left removed by the next write or start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "agent/relay_client/tools/file_change_tools.h"
#include "agent/relay_client/tools/fs.h"
#include "drav/core/atomic_file.h"
#include "drav/platform/stale_temps.h"
#include "support/file_bytes.h"
#include "support/writer_forks.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {
namespace fs = std::filesystem;

using drav::test::slurp;

fs::path loop_tool(const char* name) {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / name;
}

// Files in `dir` whose names are a writer's temporary, by the target they stand for.
std::map<std::string, int> temporaries_in(const fs::path& dir) {
  std::map<std::string, int> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.ends_with(".drav-tmp")) ++out[n.substr(1, n.size() - 10)];
    else if (auto t = platform::parse_temporary_name(n)) ++out[std::string(t->stem) + " (per write)"];
  }
  return out;
}

// A process id that names no process: a child's, after it was reaped.
pid_t gone_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(TempSweep, TemporaryNamesOfOlderWriters) {
  struct Case {
    const char* name;
    std::optional<std::pair<std::string, pid_t>> want;
  } cases[] = {
      {".abc.123.0.tmp", std::pair<std::string, pid_t>{"abc", 123}},
      {".a.b.77.9.tmp", std::pair<std::string, pid_t>{"a.b", 77}},
      {"..bashrc.5.1.tmp", std::pair<std::string, pid_t>{".bashrc", 5}},
      {".abc.123.tmp", std::nullopt},
      {".123.0.tmp", std::nullopt},
      {"abc.123.0.tmp", std::nullopt},
      {".abc.x.0.tmp", std::nullopt},
      {".abc.0.0.tmp", std::nullopt},
      {".abc.99999999999.0.tmp", std::nullopt},
      {".main.py.drav-tmp", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = platform::parse_temporary_name(c.name);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(std::string(got->stem), c.want->first) << c.name;
      EXPECT_EQ(got->owner, c.want->second) << c.name;
    }
  }
}

TEST(TempSweep, EachWriterUsesTheTargetsOneNameAndTakesOverALeftover) {
  struct Writer {
    const char* name;
    std::function<bool(const fs::path&, std::string_view)> write;
  } writers[] = {
      {"harness", [](const fs::path& p, std::string_view b) { return bool(write_file_atomic(p, b)); }},
      {"project", [](const fs::path& p, std::string_view b) { return !write_project_file(p, b); }},
  };
  for (const auto& w : writers) {
    test::TempDir dir;
    const fs::path target = dir / "main.py";
    // A killed writer's temporary (half a version), and an older build's per-write ones: one of
    // a writer that is gone, one of this very process, which is alive.
    std::ofstream(dir / ".main.py.drav-tmp") << "half";
    const std::string gone = ".main." + std::to_string(gone_pid()) + ".4.tmp";
    const std::string live = ".main." + std::to_string(::getpid()) + ".5.tmp";
    std::ofstream(dir / gone) << "x";
    std::ofstream(dir / live) << "x";
    std::ofstream(dir / (".other." + std::to_string(gone_pid()) + ".1.tmp")) << "x";
    ASSERT_TRUE(w.write(target, "print(1)\n")) << w.name;
    EXPECT_EQ(slurp(target), "print(1)\n") << w.name;
    EXPECT_FALSE(fs::exists(dir / ".main.py.drav-tmp")) << w.name;
    EXPECT_FALSE(fs::exists(dir / gone)) << w.name;
    EXPECT_TRUE(fs::exists(dir / live)) << w.name;
    // Another target's leftovers are that target's next write's business.
    EXPECT_EQ(temporaries_in(dir.path()), (std::map<std::string, int>{{"main (per write)", 1}, {"other (per write)", 1}}))
        << w.name;
  }
}

TEST(TempSweep, TwoWritersOfOneTargetNeverMixTheirBytes) {
  test::TempDir dir;
  const fs::path target = dir / "t.bin";
  constexpr std::size_t kSize = 1 << 20;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, written{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 6; ++t)
    writers.emplace_back([&, t] {
      const std::string bytes(kSize, static_cast<char>('a' + t));
      for (int i = 0; i < 25; ++i) {
        const bool ok = t % 2 ? !write_project_file(target, bytes) : bool(write_file_atomic(target, bytes));
        if (!ok) ++bad;
        ++written;
      }
    });
  std::thread reader([&] {
    while (!stop) {
      const std::string now = slurp(target);
      if (!now.empty() && (now.size() != kSize || now.find_first_not_of(now[0]) != std::string::npos)) ++bad;
    }
  });
  for (auto& w : writers) w.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(written.load(), 150);
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

TEST(TempSweep, StartRemovesOnlyWhatNoWriterHolds) {
  test::TempDir dir;
  std::ofstream(dir / ".a.json.drav-tmp") << "left by a kill";
  std::ofstream(dir / ".b.json.drav-tmp") << "being written";
  std::ofstream(dir / (".c." + std::to_string(gone_pid()) + ".0.tmp")) << "older build, killed";
  std::ofstream(dir / (".d." + std::to_string(::getpid()) + ".0.tmp")) << "older build, running";
  std::ofstream(dir / "notes.drav-tmp.txt") << "the user's";
  const int held = core::open_locked_temp(dir / ".b.json.drav-tmp", 0600);
  ASSERT_GE(held, 0);
  platform::sweep_temporaries(dir.path());
  EXPECT_EQ(temporaries_in(dir.path()), (std::map<std::string, int>{{"b.json", 1}, {"d (per write)", 1}}));
  EXPECT_TRUE(fs::exists(dir / "notes.drav-tmp.txt"));
  ::close(held);
  platform::sweep_temporaries(dir.path());
  EXPECT_EQ(temporaries_in(dir.path()), (std::map<std::string, int>{{"d (per write)", 1}}));
}

// 300 kills of the writers of write_file/apply_patch and edit_file, at random moments, two
// targets in one folder: at most one temporary per target at any time, none after the next write.
TEST(TempSweep, ThreeHundredKilledToolWritersLeaveAtMostOneTemporaryPerTarget) {
  test::TempDir dir;
  constexpr std::size_t kSize = 512 << 10;
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<int> delay_us(0, 3'000);
  const std::pair<const char*, const char*> targets[] = {{"project", "patched.txt"}, {"harness", "edited.py"}};
  int killed_mid_write = 0;
  drav::test::WriterForks writers(loop_tool("atomic-write-loop").string());
  for (int round = 0; round < 300; ++round) {
    const auto& [mode, name] = targets[round % 2];
    // The kill's moment counts from the writer's first finished version, so a slow start on a
    // loaded machine still leaves the kill landing among writes.
    const pid_t pid = writers.start_when_ready({(dir / name).string(), std::to_string(kSize), mode});
    ASSERT_GT(pid, 0) << "the writer never finished its first version, round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    const std::optional<int> status = writers.wait_status();
    ASSERT_TRUE(status) << "round " << round;
    ASSERT_TRUE(WIFSIGNALED(*status)) << "the writer stopped by itself, status " << *status;
    const auto temps = temporaries_in(dir.path());
    for (const auto& [target, n] : temps) ASSERT_EQ(n, 1) << target << " round " << round;
    ASSERT_LE(temps.size(), 2u) << "round " << round;
    killed_mid_write += !temps.empty();
  }
  std::printf("kill rounds 300, killed mid-write %d\n", killed_mid_write);
  // The kills must have hit writes in progress, or the count above says nothing.
  EXPECT_GT(killed_mid_write, 30);
  ASSERT_TRUE(write_project_file(dir / "patched.txt", "done\n") == std::nullopt);
  ASSERT_TRUE(write_file_atomic(dir / "edited.py", "done\n"));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

}  // namespace
}  // namespace drav::relay
