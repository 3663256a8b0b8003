// The MCP client's costs beside their comparators:
// - 20 one-shot "tools/call echo" on npm's server-everything over stdio, beside the SDK's own
//   client with a fresh stdio transport per call (tests/peers/sdk_oneshot.mjs). Target: our
//   mean within the SDK's mean + 10 ms. The same through npx is printed.
// - collect_mcp_sources without forcing, from the caches. Target: at most 50 µs, no file read.
// - the tools answer for 2,000 tools, beside one pretty dump of the list. Target: at most
//   50 ms and within 15x of the dump.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/mcp/connector_catalogue.h"
#include "agent/mcp/mcp_client.h"
#include "agent/mcp/server_list.h"
#include "agent/mcp/sources.h"
#include "agent/mcp/stdio.h"
#include "drav/core/json/value.h"
#include "drav/platform/command.h"
#include "settings/data_dirs.h"
#include "support/test_dirs.h"

namespace {

namespace fs = std::filesystem;
namespace am = drav::agent::mcp;
using Json = drav::json::Value;

const fs::path kPeers = fs::path(DRAV_SOURCE_DIR) / "tests/peers";
// Built from kPeers, so it must stay below it: globals in one source file are initialised from top
// to bottom.
const std::string kIndex = (kPeers / "node_modules/@modelcontextprotocol/server-everything/dist/index.js").string();

// Results that outlive their benchmarks. The benchmark functions set g_ours_ms and g_no_file,
// ReportRuns fills the other three, and Finalize reads them all once the runs are over.
double g_ours_ms = 0, g_sources_us = 0, g_listing_ms = 0, g_dump_ms = 0;
bool g_no_file = false;

void setup_home() {
  // The static initialiser runs the body once per process, whichever benchmark calls first, so the
  // later callers share the same scratch directory.
  static const bool once = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-mcp-bench-XXXXXX").string();
    // mkdtemp fills in the X's inside tmpl and returns a pointer into it, so dir is valid only
    // while tmpl lives; setenv makes its own copy.
    const char* dir = ::mkdtemp(tmpl.data());
    ::setenv("APPDATA", dir ? dir : "/tmp", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return true;
  }();
  (void)once;
}

void BM_StdioEchoOneShot(benchmark::State& state) {
  setup_home();
  am::set_stdio_login_path_for_tests(std::optional<std::string>(std::getenv("PATH")));
  const Json params = {{"name", "echo"}, {"arguments", {{"message", "hi"}}}};
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto r = am::spawn_stdio_server("everything", "node", {kIndex, "stdio"}, {}, std::nullopt, "tools/call", params);
    // Summed by hand because Finalize needs the mean in milliseconds to set beside the SDK's
    // figure.
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++n;
    if (!r) state.SkipWithError(r.error().message.c_str());
  }
  g_ours_ms = n ? total / n : 0;
}
// The count matches the 20 passed to sdk_oneshot.mjs in Finalize, so both means rest on the same
// number of calls.
BENCHMARK(BM_StdioEchoOneShot)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CollectSourcesNotForcing(benchmark::State& state) {
  setup_home();
  // The directory has to exist before the stream below opens its file; an ofstream that can't open
  // reports nothing by itself.
  fs::create_directories(drav::settings::config_dir());
  nlohmann::json doc = {{"servers", nlohmann::json::object()}};
  for (int i = 0; i < 12; ++i) doc["servers"]["server-" + std::to_string(i)] = {{"command", "node"}, {"args", {"x.js"}}};
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before anything reads it.
  std::ofstream(drav::settings::config_dir() / "mcp.json", std::ios::trunc) << doc.dump();
  // The caches are emptied first so that the forced collect below fills them from the twelve
  // servers just written.
  am::invalidate_library_caches();
  am::clear_connector_caches();
  am::ensure_connector_registry();
  (void)am::collect_mcp_sources(true);
  // Gone from the disk: a not-forcing listing that still names all twelve read nothing.
  fs::rename(drav::settings::config_dir() / "mcp.json", drav::settings::config_dir() / "mcp.json.away");
  std::size_t count = 0;
  for (auto _ : state) {
    auto list = am::collect_mcp_sources(false);
    count = list.sources.size();
    benchmark::DoNotOptimize(list);
  }
  // Judged on the last iteration's list, and exact: a source missing or one too many makes it
  // false.
  g_no_file = count == 12;
  // Puts the file back under its own name, since the library may call this function several times
  // while it settles on an iteration count.
  fs::rename(drav::settings::config_dir() / "mcp.json.away", drav::settings::config_dir() / "mcp.json");
}
BENCHMARK(BM_CollectSourcesNotForcing)->Unit(benchmark::kMicrosecond);

// Built on the first call and kept, so the listing and the pretty dump work on the same data. Each
// description is 193 to 196 characters long, depending on the digits in its number.
const Json& two_thousand_tools() {
  static const Json r = [] {
    Json tools = Json::array();
    for (int i = 0; i < 2000; ++i)
      tools.push_back({{"name", "tool_" + std::to_string(i)},
                       {"description", "Does thing " + std::to_string(i) + " " + std::string(180, 'd')},
                       {"inputSchema", {{"type", "object"}, {"properties", {{"q", {{"type", "string"}}}}}}}});
    return Json{{"tools", tools}};
  }();
  return r;
}

void BM_ToolsAnswer2000(benchmark::State& state) {
  for (auto _ : state) {
    bool ok = false;
    auto text = drav::mcp::tools_listing_text("big", "big", two_thousand_tools(), ok);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ToolsAnswer2000)->Unit(benchmark::kMillisecond);

void BM_Comparator_PrettyDump2000(benchmark::State& state) {
  for (auto _ : state) {
    // Dumps the tools array alone, without the object around it, as the base for the 15x target.
    auto text = drav::json::write_value_text(two_thousand_tools()["tools"], true);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Comparator_PrettyDump2000)->Unit(benchmark::kMillisecond);

// Runs the command from the peers folder and returns the number after "sdk mean" on the first line
// that starts that way: "sdk mean 85.5" gives 85.5. If the shell can't be started or no such line
// comes, the result is -1, which Finalize counts as a missed target.
double sdk_mean(const std::string& command_line) {
  FILE* p = ::popen(("cd '" + kPeers.string() + "' && " + command_line + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char buf[256] = {};
  double mean = -1;
  while (std::fgets(buf, sizeof buf, p))
    if (std::sscanf(buf, "sdk mean %lf", &mean) == 1) break;
  ::pclose(p);
  return mean;
}

// Prints the usual console table and also keeps the times that Finalize compares with the targets.
class Report : public benchmark::ConsoleReporter {
 public:
  Report() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Aggregate rows such as a mean or a deviation are passed over, so they can't overwrite a
      // measured time.
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string n = r.benchmark_name();
      // The adjusted time is per iteration and in the unit the benchmark was registered with.
      // Changing a Unit() call above would therefore change what these variables hold and break
      // the target checks.
      if (n.starts_with("BM_CollectSources")) g_sources_us = r.GetAdjustedRealTime();
      if (n.starts_with("BM_ToolsAnswer2000")) g_listing_ms = r.GetAdjustedRealTime();
      if (n.starts_with("BM_Comparator_PrettyDump2000")) g_dump_ms = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Runs after all the benchmarks, so the SDK's processes don't compete with the timed loops.
    const double sdk = sdk_mean("node sdk_oneshot.mjs 20 node '" + kIndex + "' stdio");
    std::printf("stdio tools/call echo, 20 one-shot calls: ours %.1f ms, SDK client %.1f ms (target within SDK + 10 ms: %s)\n",
                g_ours_ms, sdk, sdk > 0 && g_ours_ms <= sdk + 10 ? "met" : "missed");
    // npx resolves the peer from the folder it starts in.
    const fs::path here = fs::current_path();
    // The working directory belongs to the whole process, so it is put back after the five calls.
    fs::current_path(kPeers);
    const Json params = {{"name", "echo"}, {"arguments", {{"message", "hi"}}}};
    double npx_total = 0;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      (void)am::spawn_stdio_server("everything", "npx", {"--no-install", "mcp-server-everything"}, {}, std::nullopt,
                                   "tools/call", params);
      npx_total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    fs::current_path(here);
    std::printf("the same through npx --no-install mcp-server-everything: %.1f ms a call (5 calls)\n", npx_total / 5);
    std::printf("collect_mcp_sources(false), 12 servers: %.2f us (target <= 50 us: %s), files read: %s\n", g_sources_us,
                g_sources_us <= 50 ? "met" : "missed", g_no_file ? "none" : "some");
    std::printf("tools answer for 2,000 tools: %.2f ms (target <= 50 ms: %s); one pretty dump %.2f ms: %.1fx (target "
                "within 15x: %s)\n",
                g_listing_ms, g_listing_ms <= 50 ? "met" : "missed", g_dump_ms, g_listing_ms / g_dump_ms,
                g_listing_ms <= 15 * g_dump_ms ? "met" : "missed");
  }
};

}  // namespace

// Written out instead of using BENCHMARK_MAIN so that Report can be passed in. Missed targets are
// printed but leave the exit status at 0.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Report reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
