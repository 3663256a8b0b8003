// One-shot stdio sessions against real servers (npm's server-everything, by node and by npx)
// and against a python server that misbehaves in one way per case.
#include "agent/mcp/stdio.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/mcp/key_store.h"
#include "drav/core/json/value.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

const fs::path kPeers = fs::path(DRAV_SOURCE_DIR) / "tests/peers";
const fs::path kEverything = kPeers / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";
const std::string kFake = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/mcp/stdio_fake.py";

// Processes whose environment carries the marker: whatever a session left running.
std::vector<int> processes_with(const std::string& marker) {
  // Linux shows the environment a process was started with in /proc/<pid>/environ, and children
  // inherit it, so helpers a server started are found as well. The test process is not, since the
  // marker is only handed to the session and never set here.
  std::vector<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Entries such as "self" or "sys" are not processes; only names made wholly of digits are
    // pids.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string env = drav::test::slurp(e.path() / "environ");
    if (env.find(marker) != std::string::npos) out.push_back(std::stoi(name));
  }
  return out;
}

// Every session goes through call(), which tags it with the test's marker and checks afterwards
// that nothing tagged is still running. The login PATH is pinned to the one the tests run with, so
// no login shell decides where node or python3 is found.
class McpStdio : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    reset_key_store_for_tests();
    set_stdio_login_path_for_tests(std::optional<std::string>(std::getenv("PATH")));
    // The pid keeps parallel test runs apart and the counter keeps the tests of one run apart.
    marker_ = "DRAV_TEST_MARK_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++);
  }
  // An empty outer optional removes the override. An empty inner one means something else, namely
  // a login PATH that could not be learned.
  void TearDown() override { set_stdio_login_path_for_tests(std::nullopt); }
  McpResult call(const std::string& command, std::vector<std::string> args, std::string_view method,
                 const Json& params, TextPairs env = {}, const StdioWaits& waits = {},
                 std::optional<std::string> scope = std::nullopt) {
    // The list was passed by value, so the marker goes into this call's copy alone.
    env.emplace_back(marker_, "1");
    auto r = spawn_stdio_server("srv", command, args, env, scope, method, params, waits);
    // Checked whatever the result was, so a refused, timed-out or crashed session has to clean up
    // just like a good one. The "=1" closes the name: without it, marker ..._1 would also match
    // ..._10.
    EXPECT_EQ(processes_with(marker_ + "=1"), std::vector<int>{}) << "the session left processes behind";
    return r;
  }
  std::string marker_;
  // Static because gtest builds a new fixture object for each test; a plain member would start at
  // 0 every time and the markers would repeat.
  static inline int counter_ = 0;
};

TEST_F(McpStdio, EverythingByNodeAndByNpxListsAndEchoes) {
  ASSERT_TRUE(fs::exists(kEverything)) << "scripts/install-deps installs the npm test peers";
  const fs::path here = fs::current_path();
  // The working folder belongs to the whole process, which is why the old one is kept above and
  // put back after the loop.
  fs::current_path(kPeers);  // npx --no-install finds the peer from the folder Drav runs in
  struct Case {
    std::string command;
    std::vector<std::string> args;
  } cases[] = {{"node", {kEverything.string(), "stdio"}}, {"npx", {"--no-install", "mcp-server-everything"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto tools = call(c.command, c.args, "tools/list", Json::object());
    ASSERT_TRUE(tools.has_value()) << tools.error().message;
    const Json& list = tools->get()["tools"];
    // Looks for one tool by name, so the peer may add or reorder its tools without failing the
    // test.
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const Json& t) { return t["name"] == "echo"; }));
    auto echo = call(c.command, c.args, "tools/call", Json{{"name", "echo"}, {"arguments", {{"message", "hi"}}}});
    ASSERT_TRUE(echo.has_value()) << echo.error().message;
    EXPECT_EQ(echo->get()["content"][0]["text"], "Echo: hi");
  }
  fs::current_path(here);
}

TEST_F(McpStdio, FilesystemServerReadsAFileOfItsFolder) {
  const fs::path server = kPeers / "node_modules/@modelcontextprotocol/server-filesystem/dist/index.js";
  ASSERT_TRUE(fs::exists(server)) << "scripts/install-deps installs the npm test peers";
  const fs::path folder = home() / "shared";
  fs::create_directories(folder);
  std::ofstream(folder / "note.txt") << "line one\nline two\n";
  auto r = call("node", {server.string(), folder.string()}, "tools/call",
                Json{{"name", "read_text_file"}, {"arguments", {{"path", (folder / "note.txt").string()}}}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->get()["content"][0]["text"], "line one\nline two\n");
  // The server itself refuses a path outside the folder it was given. That is an answer, not a
  // failed session: the result has a value, and the refusal is its isError flag.
  auto outside = call("node", {server.string(), folder.string()}, "tools/call",
                      Json{{"name", "read_text_file"}, {"arguments", {{"path", "/etc/hostname"}}}});
  ASSERT_TRUE(outside.has_value()) << outside.error().message;
  EXPECT_EQ(outside->get()["isError"], true);
}

TEST_F(McpStdio, ServersThatFailGiveTheirTexts) {
  // Only the silent server waits out its answer limit; the others end when the server does,
  // which a loaded machine can take well over a second to see, so they keep a wide limit.
  const StdioWaits quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(1500), std::chrono::milliseconds(500)};
  const StdioWaits wide{std::chrono::milliseconds(30'000), std::chrono::milliseconds(1500), std::chrono::milliseconds(500)};
  std::string flood_note = " The last it printed on stderr:";
  for (int i = 394; i < 399; ++i) flood_note += "\n  line " + std::to_string(i) + " " + std::string(20, 'x');
  flood_note += "\n  line 399 " + std::string(291, 'x') + "\xE2\x80\xA6";
  struct Case {
    std::string mode;
    std::string text;
  } cases[] = {
      {"exit3", "<mcp: 'srv' exited before it answered (exit code 3). The last it printed on stderr:\n  fatal: no config "
                "found>"},
      {"close-stdout", "<mcp: 'srv' exited before it answered (it closed its output and was still running, so Drav "
                       "stopped it). It printed nothing on stderr.>"},
      {"stderr-flood", "<mcp: 'srv' exited before it answered (exit code 1)." + flood_note + ">"},
      {"silent", "<mcp: 'srv' did not answer within 45 s (Drav waits that long for each request), so Drav stopped it. It "
                 "printed nothing on stderr.>"},
  };
  // The silent case waits one second here, yet its expected text says 45 s: the number in the
  // message is fixed and does not follow the waits passed in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto r = call("python3", {kFake, c.mode}, "tools/list", Json::object(), {}, c.mode == "silent" ? quick : wide);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.text);
  }
}

// A background command in a non-interactive shell gets /dev/null as its input. The shell case
// therefore saves the real stdin as descriptor 3 and hands it to python with <&3, or the server
// would never see a request.
TEST_F(McpStdio, ChattyOrOddServersStillAnswer) {
  // The last one runs behind a shell that waits, leaving a sleeper in the group when it ends.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"python3", {kFake, "logs-first"}},
      {"python3", {kFake, "init-error"}},
      {"sh", {"-c", "exec 3<&0; python3 '" + kFake + "' grandchild <&3 3<&- & wait"}},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(args.back());
    auto r = call(command, args, "tools/list", Json{{"x", 1}});
    ASSERT_TRUE(r.has_value()) << r.error().message;
    // The fake sends back the method and params it received, so this shows that the request
    // arrived unchanged in spite of what came before it.
    EXPECT_EQ(r->get(), (Json{{"echo", "tools/list"}, {"params", {{"x", 1}}}}));
  }
}

// VmHWM is the highest resident size the process has reached, in kB. The label is 6 characters
// long, hence substr(6); stol skips the blanks and stops at the unit. Without such a line the
// result is -1.
long peak_rss_kb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

TEST_F(McpStdio, AHundredMegabyteLineIsSkippedWithoutHoldingIt) {
  const long before = peak_rss_kb();
  auto r = call("python3", {kFake, "no-lf"}, "tools/list", Json::object());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->get()["echo"], "tools/list");
  // The peak never goes down, so the difference is what this call added at its worst moment. The
  // bound of 80 * 1024 kB is 80 MiB, less than the line itself, so a reader that buffered all of
  // it would go over.
  EXPECT_LT(peak_rss_kb() - before, 80 * 1024) << "the reader kept the long line";
}

TEST_F(McpStdio, MissingProgramsAreNamed) {
  auto bare = call("no-such-mcp-server", {}, "tools/list", Json::object());
  EXPECT_EQ(bare.error().message,
            "<mcp: could not start 'srv': the program \"no-such-mcp-server\" was not found on the PATH your login shell "
            "sets up. Install it, or put its full path in the server's \"command\" \xE2\x80\x94 `command -v "
            "no-such-mcp-server` in a terminal prints it.>");
  // The inner optional is the empty one: the override is in force and says that the login PATH is
  // unknown. The message then must not claim that a login shell set it up.
  set_stdio_login_path_for_tests(std::optional<std::optional<std::string>>(std::optional<std::string>()));
  auto unknown_path = call("no-such-mcp-server", {}, "tools/list", Json::object());
  EXPECT_NE(unknown_path.error().message.find("was not found on the PATH. Install"), std::string::npos) << unknown_path.error().message;
  // A command with a slash is a path and is not searched for on PATH, so the advice is to correct
  // the entry, not to install something.
  auto with_folder = call("/opt/none/server", {}, "tools/list", Json::object());
  EXPECT_EQ(with_folder.error().message,
            "<mcp: could not start 'srv': the program \"/opt/none/server\" does not exist. Fix the server's \"command\" in "
            "its entry (Settings \xE2\x96\xB8 Library shows which file).>");
}

TEST_F(McpStdio, SecretsComeFromTheKeyStoreAndDravsOwnStayOut) {
  // Both variables are set in the test's own environment, which stands for Drav's. Neither may
  // reach the server: one because the entry lists it with an empty value, the other although the
  // entry does not mention it.
  temp_home_.set_env("FAKE_TOKEN", "drav-own");
  temp_home_.set_env("DRAV_TOKEN", "relay-secret");
  set_stdio_login_path_for_tests(std::optional<std::string>("/usr/local/bin:/usr/bin:/bin"));
  const std::string scope = "custom:srv:";
  // The env mode answers with the server's environment as JSON text, so the checks look at what
  // the child really received.
  auto run_env = [&] {
    auto r = call("python3", {kFake, "env"}, "tools/call", Json::object(),
                  {{"FAKE_PLAIN", "plain"}, {"FAKE_TOKEN", ""}, {"PATH", "/nowhere"}}, {}, scope);
    EXPECT_TRUE(r.has_value());
    return nlohmann::json::parse(r->get()["content"][0]["text"].get<std::string>());
  };
  auto none = run_env();
  // Reading a missing key of a non-const json gives null, so this holds when the variable is
  // absent. With nothing stored, the empty value is neither passed on as empty nor filled from
  // Drav's own "drav-own".
  EXPECT_TRUE(none["FAKE_TOKEN"].is_null()) << none.dump();
  EXPECT_TRUE(none["DRAV_TOKEN"].is_null());
  EXPECT_EQ(none["FAKE_PLAIN"], "plain");
  // The entry asked for "/nowhere", but the login PATH wins.
  EXPECT_EQ(none["PATH"], "/usr/local/bin:/usr/bin:/bin");
  ASSERT_EQ(keystore_put_scoped(scope + "FAKE_TOKEN", "from-store"), kStoredInKeysFile);
  // The same call as before; only the stored value under scope plus variable name has changed.
  EXPECT_EQ(run_env()["FAKE_TOKEN"], "from-store");
}

}  // namespace
}  // namespace drav::agent::mcp
