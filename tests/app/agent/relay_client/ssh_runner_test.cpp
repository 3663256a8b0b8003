#include "agent/relay_client/tools/ssh_runner.h"

#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SshRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sshd = new drav::test::SshdFixture; }
  static void TearDownTestSuite() {
    delete sshd;
    sshd = nullptr;
  }
  void SetUp() override { ASSERT_EQ(sshd->error(), ""); }
  RemoteTarget target() const { return {sshd->destination(), sshd->ssh_args()}; }
  static drav::test::SshdFixture* sshd;
};
drav::test::SshdFixture* SshRun::sshd = nullptr;

TEST_F(SshRun, ExitCodeAndLinesWithoutTheMarker) {
  const auto r = run_remote_command(target(), "echo one; echo two; sh -c 'exit 2'", {});
  EXPECT_EQ(r.text, "one\ntwo");
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(SshRun, OnlyTheLastMarkerCounts) {
  const auto r = run_remote_command(target(), "echo __DRAV_RC=7; true", {});
  EXPECT_EQ(r.text, "__DRAV_RC=7");
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(SshRun, OutputPastTheLimitLosesTheMarker) {
  const auto r = run_remote_command(target(), "head -c 24001 /dev/zero | tr '\\0' a", {});
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.text, std::string(24000, 'a'));
}

TEST_F(SshRun, InputReachesTheRemoteCommand) {
  EXPECT_EQ(run_ssh_command(target(), "cat", std::string("fed in\n")), "fed in\n");
}

TEST_F(SshRun, SingleQuotedWorkdirAndTheProbeTexts) {
  drav::test::TempDir dir;
  const fs::path odd = dir / "it's here";
  fs::create_directories(odd);
  drav::test::touch_file(dir / "plain.txt");
  const std::string host = sshd->destination();
  EXPECT_EQ(probe_remote_workdir(target(), odd.string(), ""), std::nullopt);
  EXPECT_EQ(probe_remote_workdir(target(), (dir / "plain.txt").string(), "").value_or(""),
            "<run_command was not run: workdir \"" + (dir / "plain.txt").string() + "\" is not a folder on " + host +
                ". Pass the folder the command should run in.>");
  EXPECT_EQ(probe_remote_workdir(target(), (dir / "none").string(), "").value_or(""),
            "<run_command was not run: workdir \"" + (dir / "none").string() + "\" does not exist on " + host +
                " (a relative folder is read from the ssh login folder). Create it first or use a folder that exists.>");
  const auto r = run_remote_command(target(), wrap_command_in_workdir("pwd", odd.string()), {});
  EXPECT_EQ(r.text, odd.string());
  EXPECT_EQ(r.exit_code, 0);
  const auto failed = run_remote_command(target(), wrap_command_in_workdir("echo ran", (dir / "none").string()), {});
  EXPECT_EQ(failed.text.find("ran"), std::string::npos);
  EXPECT_NE(failed.exit_code, 0);
}

TEST_F(SshRun, UnreachableHostGivesTheReasonLine) {
  RemoteTarget t = target();
  t.args[1] = "1";  // nothing listens on port 1
  const auto refusal = probe_remote_workdir(t, "/tmp", "");
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->starts_with("<run_command was not run: Drav could not check workdir \"/tmp\" on 127.0.0.1: ssh: "))
      << *refusal;
  EXPECT_EQ(refusal->find('\n'), std::string::npos);
  EXPECT_EQ(run_remote_command(t, "true", {}).exit_code, -1);
}

TEST_F(SshRun, StopEndsTheLocalSshWithinASecond) {
  struct Case {
    const char* what;
    bool silent;
  };
  for (const Case c : {Case{"remote sleep", false}, Case{"silent listener", true}}) {
    RemoteTarget t = target();
    if (c.silent) t.args = sshd->silent_args();
    auto stop = agent::make_flag();
    std::thread setter([&] {
      std::this_thread::sleep_for(500ms);
      stop->store(1);
    });
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = run_remote_command(t, "sleep 1000", {stop, std::nullopt});
    const auto took = std::chrono::steady_clock::now() - t0;
    setter.join();
    EXPECT_LT(took, 1500ms) << c.what;
    EXPECT_EQ(r.exit_code, -1) << c.what;
    EXPECT_TRUE(r.text.ends_with("\n<stopped>\n")) << c.what << ": " << r.text;
  }
}

TEST_F(SshRun, DeadlineUsesTheLocalText) {
  const auto r = run_remote_command(target(), "echo up; sleep 1000", {nullptr, 1000ms});
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_TRUE(r.text.ends_with("\n<command timed out after 1s>\n")) << r.text;
}

TEST_F(SshRun, RunCommandOnARemoteTurnProbesWrapsAndStreams) {
  drav::test::TempHome home;
  const fs::path odd = home.root() / "it's";
  fs::create_directories(odd);
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  ToolCallContext ctx;
  ctx.cwd = "/nonexistent-local-folder";
  ctx.conversation_id = "conv";
  ctx.turn_id = "t";
  ctx.remote = target();
  ctx.auto_approve_commands = true;
  ctx.harness.tools = false;
  TurnToolRunner runner(ctx, std::make_shared<JournalCell>(std::nullopt), std::move(tx));
  runner.tools.clear();
  add_command_tools(runner.tools);
  ToolCallSite site;
  site.id = "c1";
  const nlohmann::json args = {{"command", "pwd; echo second; sh -c 'exit 5'"}, {"workdir", odd.string()}, {"timeout_ms", 5000}};
  const auto r = turn_tool_runner(runner, ToolRequest{"c1", "run_command", args.dump(), 0}, site);
  EXPECT_EQ(r.content, "exit_code=5\n" + odd.string() + "\nsecond");
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
  const nlohmann::json missing = {{"command", "true"}, {"workdir", "no/such"}};
  const auto refused = turn_tool_runner(runner, ToolRequest{"c2", "run_command", missing.dump(), 0}, site);
  EXPECT_EQ(refused.content, "<run_command was not run: workdir \"no/such\" does not exist on 127.0.0.1 (a relative "
                             "folder is read from the ssh login folder). Create it first or use a folder that exists.>");
  std::vector<std::string> lines;
  while (auto e = rx.try_recv())
    if (auto* o = std::get_if<agent::event::ToolOutput>(&*e)) lines.push_back(o->text);
  EXPECT_EQ(lines, (std::vector<std::string>{odd.string(), "second"}));
}

TEST(SshQuote, SingleQuotes) {
  EXPECT_EQ(shell_single_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(shell_single_quote(""), "''");
  EXPECT_EQ(wrap_command_in_workdir("ls", "/a b"), "cd -- '/a b' && {\nls\n}");
}

TEST(SshQuote, ExitMarkerParsing) {
  struct Case {
    const char* out;
    const char* text;
    std::int32_t code;
  };
  const Case cases[] = {
      {"a\n\n__DRAV_RC=3\n", "a", 3},
      {"a\n__DRAV_RC=+4\r\n", "a", 4},
      {"__DRAV_RC=-1\n", "", -1},
      {"a\n__DRAV_RC=x\n", "a", -1},
      {"a\n__DRAV_RC=99999999999\n", "a", -1},
      {"no marker  \n", "no marker  \n", -1},
  };
  for (const auto& c : cases) {
    const auto r = parse_remote_exit(c.out);
    EXPECT_EQ(r.text, c.text) << c.out;
    EXPECT_EQ(r.exit_code, c.code) << c.out;
  }
}

}  // namespace
