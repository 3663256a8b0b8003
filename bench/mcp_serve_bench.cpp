// The MCP task server's read loop: 10,000 pings through `drav mcp serve` beside the SDK's own
// stdio server fed the same lines, and the ping round trip while 32 get_task calls wait.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "agent/mcp_serve/server.h"
#include "drav/platform/command.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
using Clock = std::chrono::steady_clock;

// Sets both the load and the pass mark: flood sends ids 0 to 9999 and accepts exactly that many
// answers, and the items-per-second figures are scaled by the same number.
constexpr int kPings = 10000;

// Feeds `lines` to the program and reads its answers; false when they were not the pings' in order.
bool flood(platform::Command cmd) {
  // Stderr is discarded because flood reads nothing but stdout; a piped stderr that nobody empties
  // could fill and stall the child.
  cmd.set_stdin(platform::Stdio::piped()).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::null());
  auto child = cmd.spawn();
  if (!child) return false;
  std::string input;
  for (int i = 0; i < kPings; ++i) input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})" "\n";
  // Ownership of the descriptor moves out of the child object, so the writer thread's close is the
  // one that gives the child its end of input.
  int in = child->stdin_pipe.release();
  // The input is over 400 KB, more than a pipe normally holds. Writing it from the reading thread
  // could block both sides: the child on a full stdout, the bench on a full stdin.
  std::thread writer([in, &input] {
    (void)platform::write_all(in, input);
    ::close(in);
  });
  std::string out;
  char buf[65536];
  int seen = 0;
  bool in_order = true;
  for (;;) {
    ssize_t n = ::read(child->stdout_pipe.get(), buf, sizeof buf);
    // End of output and a read error both stop here; the count check at the end tells a short run
    // from a full one.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    std::size_t pos = 0, nl;
    // A read may stop in the middle of a line. Whole lines are consumed here, and the erase after
    // the loop keeps the unfinished tail for the next read to complete.
    while ((nl = out.find('\n', pos)) != std::string::npos) {
      std::string want = R"({"id":)" + std::to_string(seen) + R"(,"jsonrpc":"2.0","result":{}})";
      std::string_view got(out.data() + pos, nl - pos);
      // The SDK writes its members in its own order; only the id's order is compared there.
      if (got != want && got.find(R"("id":)" + std::to_string(seen) + ",") == std::string_view::npos &&
          got.find(R"("id":)" + std::to_string(seen) + "}") == std::string_view::npos)
        in_order = false;
      // Serves as the number of lines so far and as the id expected next, so one lost or swapped
      // answer shows up as a mismatch.
      ++seen;
      pos = nl + 1;
    }
    out.erase(0, pos);
  }
  writer.join();
  (void)child->wait();
  return in_order && seen == kPings;
}

void BM_PingFlood_Drav(benchmark::State& state) {
  for (auto _ : state) {
    platform::Command cmd(std::string(DRAV_BINARY_DIR) + "/drav");
    cmd.arg("mcp").arg("serve").env("DRAV_SUPPORT_LOG", "0");
    if (!flood(std::move(cmd))) state.SkipWithError("answers missing or out of order");
  }
  state.SetItemsProcessed(state.iterations() * kPings);
}
// The work happens in another process, so wall time is what counts; this process's own CPU time
// would miss most of it.
BENCHMARK(BM_PingFlood_Drav)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PingFlood_SdkServer(benchmark::State& state) {
  for (auto _ : state) {
    platform::Command cmd("node");
    cmd.arg(std::string(DRAV_SOURCE_DIR) + "/tests/mcp/sdk_ping_server.mjs").arg(DRAV_SOURCE_DIR);
    if (!flood(std::move(cmd))) state.SkipWithError("answers missing or out of order");
  }
  state.SetItemsProcessed(state.iterations() * kPings);
}
BENCHMARK(BM_PingFlood_SdkServer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Opens every run with the same fixed values and reports every close as successful, so the task
// table can start tasks without a relay.
struct NoRuns final : mcp_serve::RelayRunService {
  std::expected<mcp_serve::ApiRun, mcp_serve::StartError> open_relay_run(const std::string&, const std::string&) override {
    return mcp_serve::ApiRun{"r", "t", 0};
  }
  bool close_relay_run(const std::string&, const std::string&, const std::string&) override { return true; }
  bool has_own_model_keys() override { return true; }
};

// Returns the next line without its newline and leaves the rest in buf: "a\nb" gives "a" and keeps
// "b". Pass the same buf for the same descriptor, or bytes already read are lost. End of input, a
// read error and a blank line all return an empty string.
std::string read_line(int fd, std::string& buf) {
  for (;;) {
    auto nl = buf.find('\n');
    if (nl != std::string::npos) {
      std::string l = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      return l;
    }
    char b[65536];
    ssize_t n = ::read(fd, b, sizeof b);
    if (n <= 0) return {};
    buf.append(b, static_cast<std::size_t>(n));
  }
}

// p99 of ping round trips, in microseconds, with `waiting` get_task calls held by the server.
void BM_PingRoundTrip(benchmark::State& state) {
  const int waiting = static_cast<int>(state.range(0));
  // The bench writes to in[1] and reads from out[0]; the server holds the other two ends.
  // Close-on-exec keeps them out of launched task processes, where an inherited write end would
  // hold off end of file.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return state.SkipWithError("pipe");
  auto& clock = core::system_clock();
  auto server = std::make_shared<mcp_serve::McpTaskServer>();
  server->version = "bench";
  server->api_key = "k";
  server->client = std::make_shared<mcp_serve::ClientConnection>(out[1], clock);
  // The shell replaces itself with sleep, so the launched process is the long-lived one, and 300 s
  // outlasts the 50 s that each get_task asks to wait.
  auto launcher = std::make_shared<mcp_serve::ProcessLauncher>(clock, "/bin/sh", std::vector<std::string>{"-c", "exec sleep 300"});
  server->table = std::make_shared<mcp_serve::TaskTable>(std::make_shared<NoRuns>(), launcher, clock);
  std::thread loop([&] { mcp_serve::mcp_server_loop(in[0], server); });
  std::string buf;
  auto send = [&](const std::string& l) { (void)platform::write_all(in[1], l + "\n"); };
  std::string task_id;
  if (waiting > 0) {
    send(R"({"jsonrpc":"2.0","id":"s","method":"tools/call","params":{"name":"start_task","arguments":{"folder":"/tmp","task":"x"}}})");
    auto v = json::parse_value(read_line(out[0], buf));
    task_id = (*v)["result"]["structuredContent"]["task_id"];
    for (int i = 0; i < waiting; ++i)
      send(R"({"jsonrpc":"2.0","id":"w)" + std::to_string(i) +
           R"(","method":"tools/call","params":{"name":"get_task","arguments":{"task_id":")" + task_id +
           R"(","wait_seconds":50}}})");
    // Gives the server time to take in the get_task calls before timing starts. They must stay
    // unanswered during the loop, since read_line takes whichever line comes next as the ping's
    // answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<double> us;
  int id = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":"ping"})");
    auto line = read_line(out[0], buf);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    benchmark::DoNotOptimize(line);
  }
  std::sort(us.begin(), us.end());
  // With 2000 sorted samples the index is 2000 * 99 / 100 = 1980, which leaves 19 slower ones
  // above it.
  state.counters["p99_us"] = us.empty() ? 0 : us[us.size() * 99 / 100];
  if (!task_id.empty()) (void)mcp_serve::cancel_task(*server->table, task_id);
  ::close(in[1]);
  // The waiting calls answer once their task is cancelled; the loop then ends.
  std::thread drain([&] { while (!read_line(out[0], buf).empty()) {} });
  // The drain thread is already reading, so the loop can't block on a full pipe while it writes
  // its last answers. From here on buf belongs to that thread.
  loop.join();
  ::close(out[1]);
  // The drain stops at an empty line, which comes from end of file, so the server's write end has
  // to be closed before this join.
  drain.join();
  ::close(in[0]);
  ::close(out[0]);
}
BENCHMARK(BM_PingRoundTrip)->Arg(0)->Arg(32)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
