#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>

#include "agent/relay_client/wire/records/env_value.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fake `op` first on PATH, and HOME in a temporary folder for the real `lpass`.
class SecretReference : public ::testing::Test {
 protected:
  void SetUp() override {
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    bin_ = dir_.path() / "bin";
    fs::create_directory(bin_);
    fs::create_directory(dir_.path() / "home");
    setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
    setenv("HOME", (dir_.path() / "home").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    setenv("HOME", old_home_.c_str(), 1);
  }
  void fake_op(const std::string& body) {
    const fs::path p = bin_ / "op";
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  test::TempDir dir_;
  fs::path bin_;
  std::string old_path_, old_home_;
};

const EnvVar kOp{"TOKEN", "op://vault/item/field", "1password", ""};

TEST_F(SecretReference, OutcomesOfTheFakeTool) {
  struct Case {
    const char* script;
    std::string want;
  };
  const Case cases[] = {
      {"printf '  s3cret\\n'", "s3cret"},
      {"printf 'printed'; exit 1", "<error: 1password failed>"},
      {"printf 'ok\\377\\376end'", "ok\xEF\xBF\xBD\xEF\xBF\xBD" "end"},
      {"printf ''", ""},
      {"printf 'x' >&2; printf 'only stdout'", "only stdout"},
      {"read line; printf 'stdin:%s' \"$line\"", "stdin:"},  // stdin is /dev/null
      {"kill -9 $$", "<error: 1password failed>"},
  };
  for (const auto& c : cases) {
    fake_op(c.script);
    EXPECT_EQ(resolve_env_value(kOp), c.want) << c.script;
  }
}

TEST_F(SecretReference, MissingProgramAndTheRealLastPass) {
  // No op anywhere on PATH.
  setenv("PATH", bin_.c_str(), 1);
  EXPECT_EQ(resolve_env_value(kOp), "<error: 1password failed>");
  setenv("PATH", old_path_.c_str(), 1);
  ASSERT_EQ(std::system("command -v lpass >/dev/null"), 0) << "lastpass-cli is installed by scripts/install-deps";
  // Not logged in: lpass fails without reaching the network.
  EXPECT_EQ(resolve_env_value({"PW", "'my site'", "lastpass", ""}), "<error: lastpass failed>");
  EXPECT_EQ(resolve_env_value({"X", "no-such-program-anywhere --x", "command", ""}), "<error: command failed>");
}

TEST_F(SecretReference, AReferenceNeverReachesAShell) {
  fake_op("printf '%s' \"$2\"");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_.path());
  const std::string ref = "x'; touch PWNED; '";
  EXPECT_EQ(resolve_env_value({"K", ref, "1password", ""}), "x; touch PWNED;");
  EXPECT_EQ(resolve_env_value({"K", ref, "lastpass", ""}), "<error: lastpass failed>");
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(dir_.path() / "PWNED"));
  EXPECT_FALSE(fs::exists(dir_.path() / "home" / "PWNED"));
}

// Every live process whose group is `pgid`, from /proc (a killed orphan may stay a zombie until
// its new parent reaps it).
int processes_in_group(pid_t pgid) {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = drav::test::slurp(e.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After ") ": state, ppid, pgrp.
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %ld %ld", &state, &ppid, &pgrp) == 3 && pgrp == pgid && state != 'Z') ++n;
  }
  return n;
}

TEST_F(SecretReference, ASleepingCommandIsEndedWithItsGroup) {
  const fs::path pid_file = dir_.path() / "pid";
  // The shell and a child of it both sleep; the shell records its group.
  const std::string line = "echo $$ > '" + pid_file.string() + "'; sleep 30 & sleep 30; wait";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_secret_reference_command({"K", line, "command", ""}, EnvCommandLine{line}, 1s),
            "<error: command failed>");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  long pgid = 0;
  std::ifstream(pid_file) >> pgid;
  ASSERT_GT(pgid, 0);
  // The group is sent its kill before the call answers; on a loaded machine its members may
  // take a moment to go, while a member left behind (a sleep 30) would stay.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (processes_in_group(static_cast<pid_t>(pgid)) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(processes_in_group(static_cast<pid_t>(pgid)), 0);

  // A program given as argv has the same limit.
  fake_op("exec sleep 30");
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(run_secret_reference_command(kOp, EnvProgram{"op", {"read", "x"}}, 1s), "<error: 1password failed>");
  EXPECT_LT(std::chrono::steady_clock::now() - again, 2s);
}

}  // namespace
}  // namespace drav::relay
