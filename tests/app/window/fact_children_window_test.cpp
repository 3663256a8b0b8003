// The real window's fact children and commands: the environment probe's `pip --version` ends
// with the window however it ends, and a launcher's ignored or blocked signals reach neither the
// window's waits nor the pane's shell and the commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

std::string turn_scenario(const std::string& middle_steps) {
  return R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[{"expect":"turn_start","timeout_ms":60000},)" +
         middle_steps + R"({"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
}

// A fake pip (its two pids in pip.pids: the script and its sleep) first on both PATHs: the
// login shell's, and the window's own for a probe that starts before the capture has answered.
class ProbeWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    drav::test::TempHomeTest::SetUp();
    fs::create_directories(bin());
    {
      std::ofstream pip(bin() / "pip");
      pip << "#!/bin/sh\necho $$ >> '" << pids().string() << "'\nsleep 30 &\necho $! >> '" << pids().string()
          << "'\nwait\n";
    }
    fs::permissions(bin() / "pip", fs::perms::owner_all);
    std::ofstream(home() / ".profile") << "PATH='" << bin().string() << "':$PATH\nexport PATH\n";
    temp_home_.set_env("SHELL", "/bin/bash");
    temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
    ASSERT_TRUE(drav::settings::save_session("tok-probe", "ada@example.com"));
  }
  fs::path bin() const { return home() / "fakebin"; }
  fs::path pids() const { return home() / "pip.pids"; }
  // The script's probe mode against a relay that plays `scenario`, the window ended as `end` says.
  std::string run_probe(const std::string& scenario, const std::string& end, const std::string& more = "") {
    fs::remove(pids());
    drav::test::FakeRelayOptions o;
    o.scenario_json = scenario;
    drav::test::FakeRelay relay(o);
    if (!relay.started()) return "relay=no";
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    return drav::test::run_window_script("tests/app/window/fact_children_window.sh", "drav", home(), 240,
                                         "MODE=probe PATH='" + bin().string() + "':$PATH RELAY_LOG='" +
                                             relay.log_path().string() + "' PROMPT='hello' END=" + end + " PIDS='" +
                                             pids().string() + "'" + more);
  }
};

class FactChildrenEndWindow : public ProbeWindow {};

TEST_F(FactChildrenEndWindow, ThePipCheckEndsWithTheWindowClosedStoppedOrKilled) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "") << "missing: run scripts/install-deps";
  for (const char* end : {"close", "term", "kill"}) {
    SCOPED_TRACE(end);
    const std::string out = run_probe(turn_scenario(""), end);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    ASSERT_EQ(drav::test::output_number(out, "pip_started"), 2) << out;
    EXPECT_EQ(drav::test::output_value(out, "left"), "") << "the fake pip outlived the window\n" << out;
  }
}

class OwnersKilledOutright : public ProbeWindow {};

// Killed outright or by a fatal signal while the probe's pip sleeps and a command the agent runs
// has a child of its own, the window leaves neither behind.
TEST_F(OwnersKilledOutright, TheWindowLeavesNeitherTheProbesNorTheCommandsProcesses) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "") << "missing: run scripts/install-deps";
  const fs::path command_pids = home() / "command.pids";
  const fs::path script = home() / "command.sh";
  std::ofstream(script) << "echo $$ >> '" << command_pids.string() << "'\nsleep 30 &\necho $! >> '"
                        << command_pids.string() << "'\nwait\n";
  const std::string scenario =
      turn_scenario(R"({"send":{"type":"tool_request","id":"r1","name":"run_command","args":"{\"command\":\"sh )" +
                    script.string() + R"(\"}","deadline_ms":120000}},{"expect":"cancel","timeout_ms":60000},)");
  for (const char* end : {"kill", "segv"}) {
    SCOPED_TRACE(end);
    fs::remove(command_pids);
    const std::string out = run_probe(scenario, end, " CMD_PIDS='" + command_pids.string() + "'");
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    ASSERT_EQ(drav::test::output_number(out, "pip_started"), 2) << out;
    ASSERT_EQ(drav::test::output_number(out, "command_started"), 2) << out;
    EXPECT_EQ(drav::test::output_value(out, "left"), "") << "outlived the window\n" << out;
  }
}

// SIGTERM just as the probe has started its pip, 30 times over: no start leaves it behind. This
// pip keeps starting sleeps while the window ends, so a tree walked meanwhile grows under it.
TEST_F(OwnersKilledOutright, SigtermAtTheProbesStartLeavesNothing) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run"}), "") << "missing: run scripts/install-deps";
  {
    std::ofstream pip(bin() / "pip");
    pip << "#!/bin/sh\necho $$ >> '" << pids().string() << "'\nfor i in 1 2 3 4 5 6 7 8; do sleep 30 & echo $! >> '"
        << pids().string() << "'; done\nwait\n";
  }
  const std::string out = drav::test::run_window_script(
      "tests/app/window/fact_children_window.sh", "drav", home(), 600,
      "MODE=race RACES=30 PATH='" + bin().string() + "':$PATH PIDS='" + pids().string() + "'");
  EXPECT_EQ(drav::test::output_number(out, "races"), 30) << out;
  EXPECT_EQ(drav::test::output_value(out, "left"), "") << out;
}

class InheritedSignalsWindow : public drav::test::TempHomeTest {};

// Started by a launcher that ignores SIGCHLD and ignores and blocks SIGINT, the window reports a
// command's real exit status, and its pane's shell and the command start as from a plain launch.
TEST_F(InheritedSignalsWindow, CommandsEndWithTheirTrueStatusAndDefaultSignals) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "") << "missing: run scripts/install-deps";
  temp_home_.set_env("SHELL", "/bin/bash");
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  ASSERT_TRUE(drav::settings::save_session("tok-signals", "ada@example.com"));
  const fs::path launcher = home() / "launch.py";
  std::ofstream(launcher) << "import os, signal, sys\n"
                             "signal.signal(signal.SIGCHLD, signal.SIG_IGN)\n"
                             "signal.signal(signal.SIGINT, signal.SIG_IGN)\n"
                             "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})\n"
                             "os.execv(sys.argv[1], sys.argv[1:])\n";
  const std::string command = "grep -E '^Sig(Ign|Blk)' /proc/self/status > $HOME/cmd.sig; exit 3";
  std::string seen[2][2];  // per launch: the pane's shell's signals, the command's
  for (int i = 0; i < 2; ++i) {
    const bool ignored = i == 1;
    SCOPED_TRACE(ignored ? "signals ignored" : "plain launch");
    const std::string launch =
        ignored ? " DRAV_LAUNCH='" + std::string(drav::test::kPython3) + " " + launcher.string() + "'" : "";
    fs::remove(home() / "cmd.sig");
    fs::remove(home() / "shell.sig");
    drav::test::FakeRelayOptions o;
    o.scenario_json = turn_scenario(R"({"send":{"type":"tool_request","id":"r1","name":"run_command","args":"{\"command\":\")" +
                                    command + R"(\"}","deadline_ms":60000}},)"
                                              R"({"expect":"tool_result","match":{"id":"r1"},"timeout_ms":60000},)");
    drav::test::FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    const std::string out = drav::test::run_window_script("tests/app/window/fact_children_window.sh", "drav", home(), 240,
                                                          "MODE=command RELAY_LOG='" + relay.log_path().string() +
                                                              "' PROMPT='run the check'" + launch);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    ASSERT_EQ(drav::test::output_value(out, "tool_result"), "yes") << out << drav::test::slurp(relay.log_path().string());
    EXPECT_EQ(drav::test::output_value(out, "exit_code"), "3") << out << drav::test::slurp(relay.log_path().string());
    seen[i][1] = drav::test::slurp((home() / "cmd.sig").string());
    EXPECT_NE(seen[i][1].find("SigBlk:\t0000000000000000"), std::string::npos) << seen[i][1];
    const std::string shell = drav::test::run_window_script("tests/app/window/fact_children_window.sh", "drav", home(),
                                                            240, "MODE=shell" + launch);
    ASSERT_NE(shell.find("window=yes"), std::string::npos) << shell;
    seen[i][0] = drav::test::output_value(shell, "shell_sig");
    EXPECT_NE(seen[i][0].find("SigIgn:"), std::string::npos) << shell;
  }
  EXPECT_EQ(seen[1][0], seen[0][0]);
  EXPECT_EQ(seen[1][1], seen[0][1]);
}

}  // namespace
