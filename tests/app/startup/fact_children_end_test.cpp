// The environment probe's version commands end with the program that started them, however it
// ends: a fake `pip` first on the login shell's PATH sleeps where the real one would answer, and
// the owner ends while it runs. And a launcher's ignored or blocked signals are not Drav's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

extern char** environ;

namespace drav::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process that still runs (a zombie has ended; init reaps it soon).
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<pid_t> pids_in(const fs::path& file) {
  std::vector<pid_t> out;
  std::ifstream in(file);
  for (long pid; in >> pid;) out.push_back(static_cast<pid_t>(pid));
  return out;
}

// How a launcher leaves the signals: as a shell does, or with SIGCHLD ignored and SIGINT
// ignored and blocked (a Python launcher, some session managers).
enum class Launch { Plain, SignalsIgnored };

// Starts `argv` with standard input `in_fd` (-1: the null device) and standard output and
// error to `log`; a launcher that ignores signals is Python, which keeps them so across exec.
pid_t start(std::vector<std::string> argv, const fs::path& log, int in_fd = -1, Launch launch = Launch::Plain) {
  if (launch == Launch::SignalsIgnored)
    argv.insert(argv.begin(), {kPython3, "-c",
                               "import os, signal, sys\n"
                               "signal.signal(signal.SIGCHLD, signal.SIG_IGN)\n"
                               "signal.signal(signal.SIGINT, signal.SIG_IGN)\n"
                               "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})\n"
                               "os.execv(sys.argv[1], sys.argv[1:])\n"});
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  // Otherwise as a shell starts a program: default dispositions, nothing blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// The exit code, or 128 + the signal; -1 when it did not end within `limit`.
int wait_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
}

class FactChildrenEnd : public TempHomeTest {
 protected:
  void SetUp() override {
    // The login shell the probe asks for PATH puts the fake first; it answers the capture's
    // script with that environment, as a profile that sets PATH would.
    bin_ = home() / "fakebin";
    fs::create_directories(bin_);
    fs::create_directories(home() / "work");
    {
      std::ofstream pip(bin_ / "pip");
      pip << "#!/bin/sh\necho $$ >> '" << pids().string() << "'\nsleep 30 &\necho $! >> '" << pids().string()
          << "'\nwait\n";
    }
    {
      std::ofstream sh(home() / "login-shell");
      sh << "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'login-shell 1.0'; exit 0; }\n"
         << "PATH='" << bin_.string() << "':$PATH\nexport PATH\nexec /bin/sh -c \"$4\"\n";
    }
    fs::permissions(bin_ / "pip", fs::perms::owner_all);
    fs::permissions(home() / "login-shell", fs::perms::owner_all);
    temp_home_.set_env("SHELL", (home() / "login-shell").string());
    // A probe that starts before the capture has answered takes the process's own PATH.
    temp_home_.set_env("PATH", bin_.string() + ":" + std::getenv("PATH"));
    temp_home_.set_env("DRAV_SUPPORT_LOG", "0");
  }
  void TearDown() override {
    for (pid_t pid : pids_in(pids()))
      if (running(pid)) ::kill(pid, SIGKILL);
  }
  fs::path pids() const { return home() / "pip.pids"; }
  fs::path log() const { return home() / "owner.log"; }

  // Both of the fake's processes (the script and its sleep) have written their pids.
  bool probe_running(std::chrono::milliseconds limit = 60s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (pids_in(pids()).size() >= 2) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // The fake's processes still running 2 s after the owner ended.
  std::vector<pid_t> left_after_2s() const { return left_of_after_2s(pids_in(pids())); }
  // Those of `all` still running 2 s from now (at once when none is).
  static std::vector<pid_t> left_of_after_2s(const std::vector<pid_t>& all) {
    std::vector<pid_t> left;
    const auto until = std::chrono::steady_clock::now() + 2s;
    do {
      left.clear();
      for (pid_t pid : all)
        if (running(pid)) left.push_back(pid);
      if (left.empty()) break;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return left;
  }
  std::string owner_log() const { return slurp(log().string()); }

  fs::path bin_;
};

std::string joined(const std::vector<pid_t>& pids) {
  std::string out;
  for (pid_t p : pids) out += std::to_string(p) + " ";
  return out;
}

// A turn that ends `hold_ms` after it starts, or, with no time, waits for a cancel.
std::string held_turn(int hold_ms) {
  std::string steps = R"({"expect":"turn_start","timeout_ms":60000},)";
  if (hold_ms > 0) steps += R"({"sleep_ms":)" + std::to_string(hold_ms) + "},";
  else steps += R"({"expect":"cancel","timeout_ms":60000},)";
  steps += R"({"send":{"type":"turn_end","reason":{"reason":"completed"}}})";
  return R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[)" + steps + "]}]}";
}

TEST_F(FactChildrenEnd, TurnCliEndingCleanlyOrOnSigtermTakesThePipCheckWithIt) {
  for (const char* end : {"clean", "term"}) {
    SCOPED_TRACE(end);
    fs::remove(pids());
    FakeRelayOptions o;
    // The clean end comes once the turn ends; the fake keeps the probe busy far longer.
    o.scenario_json = held_turn(std::string(end) == "clean" ? 900 : 0);
    FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_TOKEN", "t");
    const pid_t owner = start({std::string(DRAV_BINARY_DIR) + "/tests/tools/turn-cli", "--cwd", (home() / "work").string(),
                               "--prompt", "hi"},
                              log());
    ASSERT_GT(owner, 0);
    ASSERT_TRUE(probe_running()) << owner_log();
    if (std::string(end) == "term") ::kill(owner, SIGTERM);
    const int code = wait_end(owner, 20s);
    EXPECT_EQ(code, std::string(end) == "clean" ? 0 : 128 + SIGTERM) << owner_log();
    EXPECT_EQ(joined(left_after_2s()), "") << "the fake pip outlived turn-cli\n" << owner_log();
  }
}

// `drav ide serve` driven over its standard input: "open" then a prompt starts the probe.
class IdeOwner {
 public:
  IdeOwner(const fs::path& work, const fs::path& log) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    write_ = fds[1];
    pid_ = start({std::string(DRAV_BINARY_DIR) + "/drav", "ide", "serve"}, log, fds[0]);
    ::close(fds[0]);
    send(R"({"type":"open","cwd":")" + work.string() + "\"}\n");
    send(R"({"type":"prompt","text":"hello"})" "\n");
  }
  ~IdeOwner() {
    close_input();
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void send(const std::string& line) { (void)!::write(write_, line.data(), line.size()); }
  void close_input() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int write_ = -1;
};

TEST_F(FactChildrenEnd, IdeServeEndingAnyWayTakesThePipCheckWithIt) {
  // Closed, stopped or killed outright, the whole tree goes.
  for (const char* end : {"close", "term", "int", "hup", "kill"}) {
    SCOPED_TRACE(end);
    fs::remove(pids());
    FakeRelayOptions o;
    o.scenario_json = held_turn(0);
    FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_TOKEN", "t");
    IdeOwner owner(home() / "work", log());
    ASSERT_GT(owner.pid(), 0);
    ASSERT_TRUE(probe_running()) << owner_log();
    const std::string e = end;
    const int sig = e == "term" ? SIGTERM : e == "int" ? SIGINT : e == "hup" ? SIGHUP : e == "kill" ? SIGKILL : 0;
    if (sig == 0) owner.close_input();
    else ::kill(owner.pid(), sig);
    const int code = wait_end(owner.pid(), 20s);
    EXPECT_EQ(code, sig == 0 ? 0 : 128 + sig) << owner_log();
    EXPECT_EQ(joined(left_after_2s()), "") << "the fake pip outlived drav ide serve\n" << owner_log();
  }
}

// The owners that run the probe and the agent's commands in their own process: the fake pip
// sleeps in the probe and a command the agent runs has a child of its own when the owner ends.
class OwnersKilledOutright : public FactChildrenEnd {
 protected:
  void SetUp() override {
    FactChildrenEnd::SetUp();
    std::ofstream(command_script()) << "echo $$ >> '" << command_pids().string() << "'\nsleep 30 &\necho $! >> '"
                                    << command_pids().string() << "'\nwait\n";
  }
  void TearDown() override {
    for (pid_t pid : pids_in(command_pids()))
      if (running(pid)) ::kill(pid, SIGKILL);
    FactChildrenEnd::TearDown();
  }
  fs::path command_script() const { return home() / "command.sh"; }
  fs::path command_pids() const { return home() / "command.pids"; }
  // A turn that runs the command and then waits for a cancel.
  std::string command_turn() const {
    return R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[)"
           R"({"expect":"turn_start","timeout_ms":60000},)"
           R"({"send":{"type":"tool_request","id":"r1","name":"run_command","args":"{\"command\":\"sh )" +
           command_script().string() +
           R"(\"}","deadline_ms":120000}},)"
           R"({"expect":"cancel","timeout_ms":60000},)"
           R"({"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
  }
  // Both the fake pip and the command have written their two pids.
  bool both_running(std::chrono::milliseconds limit = 60s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (pids_in(pids()).size() >= 2 && pids_in(command_pids()).size() >= 2) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::vector<pid_t> all_left_after_2s() const {
    std::vector<pid_t> all = pids_in(pids());
    for (pid_t p : pids_in(command_pids())) all.push_back(p);
    return left_of_after_2s(all);
  }
  // A relay that plays command_turn(), the one the home's owners then talk to once it started.
  std::unique_ptr<FakeRelay> command_relay() {
    FakeRelayOptions o;
    o.scenario_json = command_turn();
    auto relay = std::make_unique<FakeRelay>(o);
    if (relay->started()) {
      temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay->port()));
      temp_home_.set_env("DRAV_TOKEN", "t");
    }
    return relay;
  }
  void fresh() {
    fs::remove(pids());
    fs::remove(command_pids());
  }
};

struct Ending {
  const char* name;
  int sig;
};

TEST_F(OwnersKilledOutright, TurnCliLeavesNeitherTheProbesNorTheCommandsProcesses) {
  for (const Ending end : {Ending{"kill", SIGKILL}, Ending{"segv", SIGSEGV}, Ending{"term", SIGTERM},
                           Ending{"int", SIGINT}, Ending{"hup", SIGHUP}}) {
    SCOPED_TRACE(end.name);
    fresh();
    const auto relay = command_relay();
    ASSERT_TRUE(relay->started());
    const pid_t owner = start({std::string(DRAV_BINARY_DIR) + "/tests/tools/turn-cli", "--cwd", (home() / "work").string(),
                               "--prompt", "hi", "--auto-approve-commands"},
                              log());
    ASSERT_GT(owner, 0);
    ASSERT_TRUE(both_running()) << owner_log() << slurp(relay->log_path().string());
    ::kill(owner, end.sig);
    EXPECT_EQ(wait_end(owner, 20s), 128 + end.sig) << owner_log();
    EXPECT_EQ(joined(all_left_after_2s()), "") << "outlived turn-cli\n" << owner_log();
  }
}

TEST_F(OwnersKilledOutright, IdeServeLeavesNeitherTheProbesNorTheCommandsProcesses) {
  for (const Ending end : {Ending{"kill", SIGKILL}, Ending{"segv", SIGSEGV}}) {
    SCOPED_TRACE(end.name);
    fresh();
    const auto relay = command_relay();
    ASSERT_TRUE(relay->started());
    fs::remove(log());
    IdeOwner owner(home() / "work", log());
    ASSERT_GT(owner.pid(), 0);
    // The editor approves the command once it asks.
    const std::regex asked(R"re("type":"approval","id":"([^"]+)")re");
    std::smatch m;
    const auto until = std::chrono::steady_clock::now() + 60s;
    std::string seen;
    while (std::chrono::steady_clock::now() < until) {
      seen = owner_log();
      if (std::regex_search(seen, m, asked)) break;
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(m.empty()) << seen;
    owner.send(R"({"type":"approve","id":")" + m[1].str() + R"(","allow":true})" "\n");
    ASSERT_TRUE(both_running()) << owner_log() << slurp(relay->log_path().string());
    ::kill(owner.pid(), end.sig);
    EXPECT_EQ(wait_end(owner.pid(), 20s), 128 + end.sig) << owner_log();
    EXPECT_EQ(joined(all_left_after_2s()), "") << "outlived drav ide serve\n" << owner_log();
  }
}

// A repository whose head changes one file, for `drav review`.
void make_repo(const fs::path& repo) {
  const std::string r = "cd '" + repo.string() + "' && ";
  ASSERT_EQ(std::system(("git init -q '" + repo.string() + "' && " + r + "git config user.email t@e && git config user.name T").c_str()), 0);
  std::ofstream(repo / "main.rs") << "fn main() {}\n";
  ASSERT_EQ(std::system((r + "git add -A && git commit -q -m base && git tag base").c_str()), 0);
  std::ofstream(repo / "main.rs") << "fn main() {\n    let x = 1;\n}\n";
  ASSERT_EQ(std::system((r + "git add -A && git commit -q -m head && git tag head").c_str()), 0);
}

// The relay of a review: its API run opened and closed, and the turn as given.
std::string review_scenario(const std::string& turn_steps) {
  return R"({"http":[{"method":"POST","path":"/v1/api/runs","status":201,"body":{"run_id":"run-1","token":"run-tok"}},)"
         R"({"method":"POST","path":"/v1/api/runs/run-1/end","status":204,"body":""}],)"
         R"("connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[)" +
         turn_steps + "]}]}";
}

std::vector<std::string> review_argv() {
  return {std::string(DRAV_BINARY_DIR) + "/drav", "review", "--repo", "fx", "--base", "base", "--head", "head",
          "--out-dir", "o", "--work-dir", "work", "--run-key", "key-1"};
}

TEST_F(FactChildrenEnd, ReviewEndingCleanlyOrOnSigtermTakesThePipCheckWithIt) {
  make_repo(home() / "fx");
  const std::string answer = R"({"send":{"type":"stream","part":"text","text":"```json\n{\"summary\": \"Fine.\", \"findings\": []}\n```\n"}},)";
  for (const char* end : {"clean", "term"}) {
    SCOPED_TRACE(end);
    fs::remove(pids());
    fs::remove_all(home() / "o");
    const bool clean = std::string(end) == "clean";
    FakeRelayOptions o;
    o.scenario_json = review_scenario(std::string(R"({"expect":"turn_start","timeout_ms":60000},)") +
                                      (clean ? R"({"sleep_ms":900},)" : R"({"expect":"cancel","timeout_ms":60000},)") +
                                      answer + R"({"send":{"type":"turn_end","reason":{"reason":"completed"}}})");
    FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_API_KEY", "drav_sk_k");
    temp_home_.set_env("GROQ_API_KEY", "gsk_groq_key_1");
    fs::create_directories(home() / "work");
    ASSERT_EQ(::chdir(home().c_str()), 0);
    const pid_t owner = start(review_argv(), log());
    ASSERT_GT(owner, 0);
    ASSERT_TRUE(probe_running()) << owner_log();
    if (!clean) ::kill(owner, SIGTERM);
    const int code = wait_end(owner, 30s);
    EXPECT_EQ(code, clean ? 0 : 128 + SIGTERM) << owner_log();
    EXPECT_EQ(joined(left_after_2s()), "") << "the fake pip outlived drav review\n" << owner_log();
    ASSERT_EQ(::chdir("/"), 0);
  }
}

// `drav review` on a repository of two commits, started as a shell starts it or by a launcher
// that ignores SIGCHLD and ignores and blocks SIGINT.
class InheritedSignals : public TempHomeTest {
 protected:
  void SetUp() override {
    make_repo(home() / "fx");
    ASSERT_EQ(::chdir(home().c_str()), 0);
    temp_home_.set_env("DRAV_SUPPORT_LOG", "0");
  }
  void TearDown() override { (void)::chdir("/"); }
  struct Reviewed {
    int code = -1;
    std::string json;  // review.json
    std::string log;   // its standard error
  };
  Reviewed review(Launch launch) {
    fs::remove_all(home() / "o");
    fs::create_directories(home() / "work");
    const fs::path log = home() / (launch == Launch::Plain ? "review-plain.log" : "review-ignored.log");
    Reviewed r;
    const pid_t pid = start(review_argv(), log, -1, launch);
    if (pid <= 0) return r;
    r.code = wait_end(pid, 60s);
    r.json = slurp((home() / "o" / "review.json").string());
    r.log = slurp(log.string());
    return r;
  }
};

// With SIGCHLD ignored every wait for git failed, and the review said git could not run.
TEST_F(InheritedSignals, ReviewReachesGitAsAPlainStartDoes) {
  std::string verdicts[2];
  for (Launch launch : {Launch::Plain, Launch::SignalsIgnored}) {
    // No key: the review gets as far as its diff and then asks for one.
    const Reviewed r = review(launch);
    EXPECT_EQ(r.code, 1) << r.log;
    EXPECT_NE(r.json.find("missing_api_key"), std::string::npos) << r.json << r.log;
    EXPECT_EQ(r.json.find("git_error"), std::string::npos) << r.json;
    verdicts[launch == Launch::Plain ? 0 : 1] = r.json;
  }
  EXPECT_EQ(verdicts[0], verdicts[1]);
}

// The whole review under such a launcher: the diff, the exported tree, the review's child and
// its turn with a file read, and the same report as a plain start's.
TEST_F(InheritedSignals, AFullReviewGivesThePlainStartsReport) {
  temp_home_.set_env("DRAV_API_KEY", "drav_sk_k");
  temp_home_.set_env("GROQ_API_KEY", "gsk_groq_key_1");
  const std::string turn =
      R"({"expect":"turn_start","timeout_ms":60000},)"
      R"({"send":{"type":"tool_request","id":"r1","name":"read_file","args":"{\"path\":\"main.rs\"}","deadline_ms":60000}},)"
      R"({"expect":"tool_result","match":{"id":"r1"},"timeout_ms":60000},)"
      R"({"send":{"type":"stream","part":"text","text":"```json\n{\"summary\": \"Adds a binding.\", \"findings\": [{\"file\": )"
      R"(\"main.rs\", \"line\": 2, \"severity\": \"high\", \"title\": \"Unused binding\", \"body\": \"x is never )"
      R"(read\"}]}\n```\n"}},)"
      R"({"send":{"type":"turn_end","reason":{"reason":"completed"}}})";
  std::string reports[2];
  for (Launch launch : {Launch::Plain, Launch::SignalsIgnored}) {
    FakeRelayOptions o;
    o.scenario_json = review_scenario(turn);
    FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    const Reviewed r = review(launch);
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.json.find("\"status\": \"reviewed\""), std::string::npos) << r.json << r.log;
    EXPECT_NE(r.json.find("Unused binding"), std::string::npos) << r.json;
    EXPECT_NE(r.log.find("the review read 1 file(s): main.rs"), std::string::npos) << r.log;
    // The time it took is the one thing the two may differ in.
    reports[launch == Launch::Plain ? 0 : 1] =
        std::regex_replace(r.json, std::regex("\"seconds\": [0-9]+"), "\"seconds\": N");
  }
  EXPECT_EQ(reports[0], reports[1]);
}

}  // namespace
}  // namespace drav::test
