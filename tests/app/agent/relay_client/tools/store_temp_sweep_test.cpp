// The stores beside the tools' files (keys.json, library.json, the Drive's starters and objects),
// killed at random moments while they write: each target keeps at most one temporary, and the
// next start removes it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "drav/platform/stale_temps.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/writer_forks.h"

namespace drav {
namespace {
namespace fs = std::filesystem;

fs::path loop_tool() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "store-write-loop"; }

// The writers' temporaries under `root`, by the target they stand for (folder and name).
std::map<std::string, int> temporaries_under(const fs::path& root) {
  std::map<std::string, int> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    const std::string where = it->path().parent_path().lexically_relative(root).string() + "/";
    if (n.size() > 10 && n.starts_with('.') && n.ends_with(".drav-tmp")) ++out[where + n.substr(1, n.size() - 10)];
    else if (auto t = platform::parse_temporary_name(n)) ++out[where + std::string(t->stem)];
  }
  return out;
}

struct Store {
  const char* name;
  fs::path (*root)();
  // Test names stay the same from run to run.
  friend void PrintTo(const Store& s, std::ostream* os) { *os << s.name; }
};

fs::path config_root() { return settings::config_dir(); }
fs::path drive_root() { return settings::user_data_root() / "drive"; }

class KilledStoreWriter : public test::TempHomeTest, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override { temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS"); }

  // Runs the writer once more, to its end: a next start.
  void run_once(const char* store) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(loop_tool().c_str(), "store-write-loop", store, "once", nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
};

// 200 kills, each a random moment after the writer's first finished change (so a slow start on
// a loaded machine still has the kill land among writes).
TEST_P(KilledStoreWriter, TwoHundredKillsLeaveAtMostOneTemporaryPerTargetAndNoneAfterTheNextStart) {
  const Store& store = GetParam();
  std::mt19937 rng(20261229);
  std::uniform_int_distribution<int> delay_us(0, 20'000);
  int killed_mid_write = 0;
  drav::test::WriterForks writers(loop_tool().string());
  for (int round = 0; round < 200; ++round) {
    const pid_t pid = writers.start_when_ready({store.name});
    ASSERT_GT(pid, 0) << "the writer never finished its first change, round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    const std::optional<int> status = writers.wait_status();
    ASSERT_TRUE(status) << "round " << round;
    ASSERT_TRUE(WIFSIGNALED(*status)) << "the writer stopped by itself, status " << *status;
    const auto temps = temporaries_under(store.root());
    for (const auto& [target, n] : temps) ASSERT_EQ(n, 1) << target << ", round " << round;
    killed_mid_write += !temps.empty();
  }
  // The kills must have hit writes in progress, or the count above says nothing.
  RecordProperty("killed_mid_write", killed_mid_write);
  EXPECT_GT(killed_mid_write, 20);
  run_once(store.name);
  EXPECT_EQ(temporaries_under(store.root()), (std::map<std::string, int>{}));
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledStoreWriter,
                         ::testing::Values(Store{"keys", &config_root}, Store{"library", &config_root},
                                           Store{"starters", &drive_root}, Store{"objects", &drive_root}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Drive's starters under the data folder `data`: how many of the three kinds are in place
// (the workflow, the notebook, the prompts with their marker).
int starters_in(const fs::path& data) {
  const fs::path drive = data / "drav" / "drive";
  std::error_code ec;
  const bool prompts = fs::exists(drive / std::string(".starter-prompts-1"), ec) &&
                       !fs::is_empty(drive / "Personal" / "Starter prompts", ec);
  return fs::is_regular_file(drive / "Personal" / "Starter workflows" / "Download youtube audio.workflow.json", ec) +
         fs::is_regular_file(drive / "Personal" / "Getting started with Notebooks.notebook.md", ec) + prompts;
}

// A first start killed at a random moment of its seeding: the next start has every starter, and
// nothing of the killed seeding is left beside the Drive.
TEST(KilledFirstStart, TheNextStartHasTheStarters) {
  test::TempHome home;
  std::mt19937 rng(20270114);
  std::uniform_int_distribution<int> delay_us(0, 4'000);
  int killed_mid_seed = 0;
  drav::test::WriterForks writers(loop_tool().string());
  for (int round = 0; round < 40; ++round) {
    const fs::path data = home.root() / ("data-" + std::to_string(round));
    const pid_t pid = writers.start_when_ready({"seed", data.string()});
    ASSERT_GT(pid, 0) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(writers.wait_status()) << "round " << round;
    killed_mid_seed += starters_in(data) < 3;
    const pid_t next = writers.start_when_ready({"seed", data.string(), "finish"});
    ASSERT_GT(next, 0) << "round " << round;
    const std::optional<int> status = writers.wait_status();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "round " << round;
    EXPECT_EQ(starters_in(data), 3) << "round " << round;
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(data / "drav")) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"drive"}) << "round " << round;
  }
  // The kills must have landed inside the seeding, or the checks above say nothing.
  RecordProperty("killed_mid_seed", killed_mid_seed);
  EXPECT_GT(killed_mid_seed, 5);
}

}  // namespace
}  // namespace drav
