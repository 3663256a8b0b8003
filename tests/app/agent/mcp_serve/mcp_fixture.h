/*
 * Runs the server loop on a thread of its own and lets a test talk to it as a client would, one
 * line at a time. A sent line goes through the input pipe to the loop, and the answers come back
 * through a second pipe, where they are buffered and cut at newlines. Opening and closing runs is
 * answered from memory and recorded for the test, while tasks go to a launcher that starts a
 * Python script. The input must be closed before the loop is joined, because the loop runs until
 * its input ends.
 */
#pragma once
// The MCP task server run in this process over pipes, with fake relay runs and the real
// process launcher pointed at tests/mcp/fake_task.py.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/mcp_serve/server.h"
#include "support/test_dirs.h"

namespace drav::mcp_serve::fixture {

// Opening, closing and closes() take mu, so they may be called from several threads.
// has_own_model_keys() reads keys without the lock, so a test should set that field before the
// server can ask.
struct FakeRuns final : RelayRunService {
  std::mutex mu;
  std::vector<std::string> opened;                              // idempotency keys
  std::vector<std::pair<std::string, std::string>> closed;      // (run id, ending)
  bool keys = true;
  std::uint64_t expires_at = 0;
  // While this is set, each open returns a copy of it, and neither the counter nor the list of
  // opened keys changes.
  std::optional<StartError> refuse;
  int counter = 0;

  std::expected<ApiRun, StartError> open_relay_run(const std::string&, const std::string& key) override {
    std::lock_guard g(mu);
    if (refuse) return std::unexpected(*refuse);
    opened.push_back(key);
    // Counted up before use, so the first run is "run-1" with token "tok-1".
    ++counter;
    return ApiRun{"run-" + std::to_string(counter), "tok-" + std::to_string(counter), expires_at};
  }
  bool close_relay_run(const std::string&, const std::string& run_id, const std::string& ending) override {
    std::lock_guard g(mu);
    closed.emplace_back(run_id, ending);
    return true;
  }
  bool has_own_model_keys() override { return keys; }
  // Returns a copy taken under the lock, so the caller can read it while further closes are
  // recorded.
  std::vector<std::pair<std::string, std::string>> closes() {
    std::lock_guard g(mu);
    return closed;
  }
};

inline std::string fake_task_program() { return std::string(DRAV_SOURCE_DIR) + "/tests/mcp/fake_task.py"; }

inline std::shared_ptr<ProcessLauncher> fake_task_launcher(core::Clock& clock, std::string marker = "none") {
  return std::make_shared<ProcessLauncher>(clock, "/usr/bin/python3",
                                           std::vector<std::string>{fake_task_program(), "--marker", marker});
}

// A server loop on its own thread; lines go in through one pipe and come out of another.
class LoopRun {
 public:
  LoopRun(std::shared_ptr<TaskLauncher> launcher, std::shared_ptr<RelayRunService> runs, core::Clock& clock,
          std::optional<std::string> api_key = "drav_sk_test") {
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of the programs started from here. A child holding a
    // copy of the input's write end would keep the loop from ever seeing the end of its input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    in_w_ = in[1];
    out_r_ = out[0];
    out_w_ = out[1];
    server = std::make_shared<McpTaskServer>();
    server->version = "9.9.9";
    server->api_key = std::move(api_key);
    server->client = std::make_shared<ClientConnection>(out_w_, clock);
    server->table = std::make_shared<TaskTable>(std::move(runs), std::move(launcher), clock);
    // Reads the grants afresh on each call, so a test can change them under grants_mu while the
    // loop runs. It captures this, so the object must stay where it was built.
    server->folder_grants = [this] {
      std::lock_guard g(grants_mu);
      return grants;
    };
    int in_r = in[0];
    // Started last, when the server is fully set up. The thread owns the read end of the input and
    // closes it before it sets finished.
    loop_ = std::thread([this, in_r] {
      mcp_server_loop(in_r, server);
      ::close(in_r);
      finished = true;
    });
  }
  ~LoopRun() {
    // Without this the join below would wait forever on a loop still reading. The output pipe is
    // closed only after the join, since the loop writes to it.
    close_input();
    if (loop_.joinable()) loop_.join();
    ::close(out_r_);
    ::close(out_w_);
  }
  void send(const std::string& line) { (void)platform::write_all(in_w_, line + "\n"); }
  void close_input() {
    if (in_w_ >= 0) ::close(in_w_);
    // The -1 makes a second call do nothing. The destructor calls this again, and closing the old
    // number twice could hit a descriptor reused elsewhere.
    in_w_ = -1;
  }
  void join() {
    if (loop_.joinable()) loop_.join();
  }
  // The next output line, or "" after the limit.
  std::string next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The deadline is fixed once, so partial data arriving does not extend the limit.
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Bytes past the newline stay in buf_ for the next call: if one read brings "a\nb\n", this
      // call returns "a" and the next returns "b" without polling.
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out_r_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the top, where the deadline decides whether
      // to give up.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char b[65536];
      ssize_t n = ::read(out_r_, b, sizeof b);
      if (n <= 0) return "";
      buf_.append(b, static_cast<std::size_t>(n));
    }
  }
  json::Value next_value(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto line = next(limit);
    auto v = json::parse_value(line);
    // A timeout gives an empty line, which does not parse. The default value lets the test fail on
    // its own expectation instead of reading an empty result.
    return v ? *v : json::Value();
  }

  std::shared_ptr<McpTaskServer> server;
  std::mutex grants_mu;
  std::vector<settings::McpFolderGrant> grants;
  std::atomic<bool> finished{false};

 private:
  int in_w_ = -1, out_r_ = -1, out_w_ = -1;
  std::string buf_;
  std::thread loop_;
};

inline std::string call_line(const json::Value& id, const std::string& tool, const json::Value& args) {
  json::Value v = json::Value::object(
      {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", json::Value::object({{"name", tool}, {"arguments", args}})}});
  return json::write_value_text(v);
}

}  // namespace drav::mcp_serve::fixture
