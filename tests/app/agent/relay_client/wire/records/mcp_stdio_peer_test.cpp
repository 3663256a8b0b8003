// The stdio reply reader against a real MCP server (npm's server-everything, installed into
// tests/peers by scripts/install-deps, or here when it is missing).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "agent/relay_client/wire/records/stdio_reply.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace fs = std::filesystem;

const fs::path kPeers = fs::path(DRAV_SOURCE_DIR) / "tests/peers";
const fs::path kServer = kPeers / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";

// Installs the peers once when the tree was built without scripts/install-deps.
bool server_installed() {
  static std::once_flag once;
  // Both tests ask for the server, but the install is tried at most once in a process. Its exit
  // status is ignored, as the check for the file afterwards gives the answer.
  std::call_once(once, [] {
    if (fs::exists(kServer)) return;
    const std::string cmd = "cd '" + kPeers.string() + "' && npm ci --no-audit --no-fund --loglevel=error >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
  });
  return fs::exists(kServer);
}

// Owns the child process and this side's ends of its two pipes; -1 marks each one as not held.
struct Server {
  pid_t pid = -1;
  int in = -1;   // the server's stdin
  int out = -1;  // the server's stdout
  ~Server() {
    stop();
    if (in >= 0) close(in);
    if (out >= 0) close(out);
  }
  void stop() {
    if (pid > 0) {
      // The negative number signals the whole process group, so processes started by node end too.
      // Waiting then reaps the child, and resetting pid makes a second call, such as the
      // destructor's, do nothing.
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  void send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(::write(in, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
};

void start(Server& s) {
  int to[2], from[2];
  // The pipe ends close on exec; only the copies dup2 makes as descriptors 0 and 1 stay open in
  // the server.
  ASSERT_EQ(pipe2(to, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from, O_CLOEXEC), 0);
  s.pid = fork();
  ASSERT_GE(s.pid, 0);
  if (s.pid == 0) {
    setpgid(0, 0);
    dup2(to[0], 0);
    dup2(from[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execlp("node", "node", kServer.c_str(), "stdio", static_cast<char*>(nullptr));
    // Reached only if node could not be started; _exit skips the exit handlers inherited from the
    // test process.
    _exit(127);
  }
  // Set in both parent and child, so the group exists before stop() needs it whichever runs first.
  setpgid(s.pid, s.pid);
  close(to[0]);
  // With this write end still open here, the reader would never see end of file after the server
  // dies.
  close(from[1]);
  s.in = to[1];
  s.out = from[0];
}

StdioReply read_on_thread(Server& s) {
  auto [tx, rx] = core::make_channel<StdioReply>(std::optional<std::size_t>(1));
  int fd = s.out;
  s.out = -1;  // the reader owns and closes it
  EXPECT_TRUE(core::spawn_named("mcp-reply", [fd, tx = std::move(tx)]() mutable {
    stdio_reply_reader(platform::UniqueFd(fd), std::move(tx));
  }));
  auto got = rx.recv();
  EXPECT_TRUE(got.has_value());
  return got ? std::move(*got) : StdioReply{};
}

TEST(SmallRoutines, StdioReplyFromARealMcpServer) {
  if (!server_installed())
    GTEST_SKIP() << "npm registry unreachable: @modelcontextprotocol/server-everything is not installed in tests/peers";
  Server s;
  start(s);
  s.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"drav-test","version":"0"}}})");
  s.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  s.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  // The result must contain `tools`, so the reader has to pass over the reply to request 1 and
  // return the one to request 2.
  auto reply = read_on_thread(s);
  ASSERT_EQ(reply.kind, StdioReply::Kind::Result) << reply.error;
  const auto& result = reply.result.get();
  ASSERT_TRUE(result.is_object());
  auto tools = result.find("tools");
  ASSERT_NE(tools, result.end());
  ASSERT_TRUE(tools->is_array());
  EXPECT_FALSE(tools->empty());
  s.stop();
}

TEST(SmallRoutines, StdioReplyEndsWhenTheServerIsKilledFirst) {
  if (!server_installed())
    GTEST_SKIP() << "npm registry unreachable: @modelcontextprotocol/server-everything is not installed in tests/peers";
  Server s;
  start(s);
  // Killed before any request is sent, so the reader meets end of file without a reply.
  s.stop();
  auto reply = read_on_thread(s);
  EXPECT_EQ(reply.kind, StdioReply::Kind::Closed);
}

}  // namespace
