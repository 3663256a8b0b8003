// `import_mcp_servers` of a block of 5,000 servers (the server list's cap lifted for it: 64 KB
// holds under 200 imported servers) beside Python doing the same one read, one write of the
// list and one of its records; and, within the cap, an import of 150 servers beside the same
// 150 added one read-change-write each. Prints the figures and the goals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "agent/mcp/mcp_import.h"
#include "agent/mcp/server_list.h"
#include "library/mcp_entries.h"
#include "recording_reporter.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "target_line.h"

namespace {

namespace fs = std::filesystem;
namespace mcp = drav::agent::mcp;

// Builds blocks of numbered servers and times four ways of storing them: one import of 5,000, a
// Python script doing similar work, one import of 150, and 150 separate additions. They share one
// temporary home, and the two stored lists are removed before each pass with the clock paused. The
// benchmarks run first; main then compares their recorded times with two goals and returns 0 if
// both are met.
std::string block_of(int n) {
  std::string b = "{\"mcpServers\": {";
  for (int i = 0; i < n; ++i)
    b += fmt::format("{}\"srv{:04}\": {{\"command\": \"node\", \"args\": [\"server.js\", \"--port\", \"{}\"]}}", i ? ", " : "",
                     i, 4000 + i);
  return b + "}}";
}

struct Home {
  drav::test::TempHome home;
  // Initialised after home because it is declared after it, so the configuration folder is looked
  // up once the temporary home exists.
  fs::path conf = drav::settings::config_dir();
  std::string five_thousand = block_of(5000), in_cap = block_of(150);
  Home() {
    fs::create_directories(conf);
    // The Python script reads the block from this file, while the C++ imports get the same text
    // from memory.
    std::ofstream(home.root() / "block.json") << five_thousand;
    // The comparator: the block read once, the list and the records each written once through
    // a temporary, flushed and renamed, as the import does.
    std::ofstream(home.root() / "import.py") << R"(import hashlib, json, os, struct, sys, time
conf, src = sys.argv[1], sys.argv[2]
block = json.load(open(src))["mcpServers"]
stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
def fp(parts):
    h = hashlib.sha256()
    for p in parts:
        b = p.encode()
        h.update(struct.pack("<Q", len(b))); h.update(b)
    return h.hexdigest()
def put(name, doc):
    tmp = os.path.join(conf, "." + name + ".tmp")
    with open(tmp, "w") as f:
        f.write(json.dumps(doc, indent=2, sort_keys=True)); f.flush(); os.fsync(f.fileno())
    os.rename(tmp, os.path.join(conf, name))
servers, records = {}, {}
for name in sorted(block):
    e = block[name]
    rec = {"imported_from": src, "imported_at": stamp,
           "sha256": fp([name, e["command"], "\0".join(e["args"]), "", "", ""])}
    servers[name] = {"args": e["args"], "command": e["command"], "env": {}, "env_from_keystore": True, "imported": rec}
    records["mcp:" + name] = rec
put("mcp.json", {"servers": servers})
put("library.json", {"disabled": [], "enabled": [], "imported": records})
)";
  }
  // Leaves block.json and import.py alone, as they are in the root and written just once. Removing
  // a file that is not there is no error, so the first pass works too. Without this a later pass
  // would meet the servers of the one before.
  void clear() const {
    for (const char* f : {"mcp.json", "library.json"}) fs::remove(conf / f);
  }
};

Home& home() {
  // Built on the first call, which in each benchmark comes before the loop or while the clock is
  // paused, so building the blocks is not timed.
  static Home* h = new Home();
  return *h;
}

void BM_ImportFiveThousand(benchmark::State& state) {
  // Raises the cap to 16 * 1024 * 1024 bytes, since 5,000 servers do not fit in 64 KB.
  drav::library::set_server_list_cap_for_tests(16u << 20);
  for (auto _ : state) {
    state.PauseTiming();
    home().clear();
    state.ResumeTiming();
    auto done = mcp::import_mcp_servers(home().five_thousand, false, std::nullopt, "block.json");
    // An import that added fewer servers would look faster than it is, so a short count is an
    // error like a failed call.
    if (!done || done->added.size() != 5000) {
      state.SkipWithError(done ? "not every server added" : done.error().message.c_str());
      break;
    }
  }
  // Also reached after a break above, so the raised cap does not carry over to the benchmarks
  // within the normal one.
  drav::library::set_server_list_cap_for_tests(0);
}
BENCHMARK(BM_ImportFiveThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PythonOneWriteEach(benchmark::State& state) {
  // Passes the configuration folder and the block's path, in the order the script reads them; the
  // quotes keep paths with spaces whole.
  const std::string cmd = std::string(drav::test::kPython3) + " '" + (home().home.root() / "import.py").string() + "' '" +
                          home().conf.string() + "' '" + (home().home.root() / "block.json").string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    home().clear();
    state.ResumeTiming();
    // Starts a shell and a Python interpreter in each pass, so their startup is part of the
    // measured time.
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("python3 failed");
      break;
    }
  }
}
BENCHMARK(BM_PythonOneWriteEach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ImportWithinTheCap(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    home().clear();
    state.ResumeTiming();
    auto done = mcp::import_mcp_servers(home().in_cap, false, std::nullopt, "block.json");
    if (!done || done->added.size() != 150) {
      state.SkipWithError(done ? "not every server added" : done.error().message.c_str());
      break;
    }
  }
}
BENCHMARK(BM_ImportWithinTheCap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The way an import went before: each server its own read-change-write of the whole list.
void BM_AddOneByOneWithinTheCap(benchmark::State& state) {
  const fs::path file = home().conf / "mcp.json";
  for (auto _ : state) {
    state.PauseTiming();
    home().clear();
    state.ResumeTiming();
    bool failed_once = false;
    for (int i = 0; i < 150 && !failed_once; ++i) {
      mcp::McpServerEntry e;
      e.name = fmt::format("srv{:04}", i);
      e.command = "node";
      // Matches what block_of writes for the same number: server 7 is srv0007 with port 4007.
      e.args = {"server.js", "--port", std::to_string(4000 + i)};
      // A returned value is the error message; an empty result means the server was added.
      if (auto failed = mcp::add_mcp_server(file, "servers", e, {}, mcp::Provenance{"block.json", "t", "s"})) {
        state.SkipWithError(failed->c_str());
        failed_once = true;
      }
    }
    // The flag ends the inner loop after a failure, and this leaves the timed loop as well.
    if (failed_once) break;
  }
}
BENCHMARK(BM_AddOneByOneWithinTheCap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  using drav::bench::report_target;
  benchmark::Initialize(&argc, argv);
  drav::bench::RecordingReporter runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  // A benchmark without a recorded time counts as 1e9 ms.
  const auto ms = [&](const char* name) { return runs.ms(name).value_or(1e9); };
  char f[160];
  const double five = ms("BM_ImportFiveThousand"), py = ms("BM_PythonOneWriteEach");
  std::snprintf(f, sizeof f, "%.0f ms beside Python's one read and two writes %.0f ms, %.2fx", five, py, five / py);
  // The goal is the two seconds alone; Python's time is printed for comparison and does not decide
  // it.
  bool met = report_target("5,000 servers imported < 2 s", five < 2000, f);
  const double two = ms("BM_ImportWithinTheCap"), one_by_one = ms("BM_AddOneByOneWithinTheCap");
  std::snprintf(f, sizeof f, "%.1f ms beside %.1f ms one server per write, %.1fx faster", two, one_by_one, one_by_one / two);
  // Multiplies instead of dividing: 20 ms for one import meets the goal if the separate additions
  // take 200 ms or more.
  met &= report_target("150 servers (within the 64 KB list) imported in one write <= 1/10 of one write per server", two * 10 <= one_by_one, f);
  return met ? 0 : 1;
}
