// What a turn learns of its folder, beside bare comparators in the same run:
// - git_context_text on a 50,000-file repository with 1,000 changes against the same git
//   commands run bare (target: within 1.2×);
// - the frame's check of a fresh cache entry against an unordered_map lookup (≤ 1 µs, no
//   thread started);
// - probe_toolchains over four project kinds with fake tools against 12 spawns of /bin/true
//   (within 1.5×).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent/context/session_context.h"
#include "agent/context/toolchain_probe.h"
#include "drav/platform/child_commands.h"

namespace {

namespace fs = std::filesystem;

// The folder is made once, on the first call, and the process id in its name keeps runs at the
// same time apart.
fs::path bench_root() {
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("drav-context-bench-" + std::to_string(::getpid()));
    fs::create_directories(r);
    // std::atexit takes a plain function pointer, so the lambda can capture nothing and builds the
    // path again. The error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] { std::error_code ec; fs::remove_all(fs::temp_directory_path() / ("drav-context-bench-" + std::to_string(::getpid())), ec); });
    return r;
  }();
  return root;
}

// Builds 100 folders of 500 files once and commits them; both git benchmarks then read the same
// tree. They call this before their loops, so the building is not timed.
const fs::path& big_repo() {
  static const fs::path repo = [] {
    const fs::path r = bench_root() / "repo";
    for (int d = 0; d < 100; ++d) {
      const fs::path dir = r / ("d" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < 500; ++f) std::ofstream(dir / ("f" + std::to_string(f) + ".txt")) << d << ' ' << f << '\n';
    }
    const std::string g = "git -C '" + r.string() + "' ";
    // The identity is passed with -c so that the commit does not depend on the user's git
    // configuration. Naming the branch main gives the later check of refs/heads/main something to
    // find.
    std::system((g + "init -q -b main && " + g + "add -A && " + g +
                 "-c user.email=b@e -c user.name=B commit -q -m base >/dev/null").c_str());
    // The 1,000 changes are half edits and half new files, because the base commit holds only f0
    // to f499 in each folder. For example, i = 250 overwrites d50/f250.txt, while i = 750 creates
    // the untracked d50/f750.txt.
    for (int i = 0; i < 1000; ++i) std::ofstream(r / ("d" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".txt")) << "changed\n";
    return r;
  }();
  return repo;
}

void BM_GitContextText(benchmark::State& state) {
  const fs::path& repo = big_repo();
  for (auto _ : state) benchmark::DoNotOptimize(drav::agent::git_context_text(repo));
}
BENCHMARK(BM_GitContextText)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BareGitCommands(benchmark::State& state) {
  const fs::path& repo = big_repo();
  // The repository has no remote, so symbolic-ref finds nothing and fails; its process still
  // counts towards the time. The log holds a single commit, so -5 prints one line.
  const std::vector<std::vector<std::string>> calls = {{"rev-parse", "--abbrev-ref", "HEAD"},
                                                       {"symbolic-ref", "--quiet", "refs/remotes/origin/HEAD"},
                                                       {"rev-parse", "--verify", "refs/heads/main"},
                                                       {"status", "--porcelain"},
                                                       {"--no-pager", "log", "-5", "--oneline"}};
  for (auto _ : state)
    for (const auto& args : calls) {
      drav::platform::Command cmd("git");
      cmd.current_dir(repo).args(args).set_stderr(drav::platform::Stdio::null());
      benchmark::DoNotOptimize(cmd.output());
    }
}
BENCHMARK(BM_BareGitCommands)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FreshEntryCheck(benchmark::State& state) {
  std::size_t started = 0;
  drav::agent::SessionContextHooks hooks;
  // The hook counts the requested starts and drops the work it is given, so the refresh begun
  // below never completes during the loop.
  hooks.start = [&](std::function<void()>) { ++started; };
  hooks.neighbours = [](const fs::path&) {};
  auto old = drav::agent::set_session_context_hooks(hooks);
  const fs::path folder = "/srv/project/with/a/longer/path";
  drav::agent::spawn_session_context_worker(folder);  // the entry now exists and is refreshing
  for (auto _ : state) benchmark::DoNotOptimize(drav::agent::spawn_session_context_worker(folder));
  // The call before the loop accounts for one start, which is subtracted; a loop that starts
  // nothing reports 0.
  state.counters["threads_started_in_loop"] = static_cast<double>(started - 1);
  // The hook refers to the local variable started, so the old hooks must be back before this
  // function returns. Clearing the cache then drops the entry whose refresh was never run.
  drav::agent::set_session_context_hooks(old);
  drav::agent::clear_session_context_cache();
}
BENCHMARK(BM_FreshEntryCheck);

// One entry under the same path text as the check above, so the lookup is a hit that hashes and
// compares a 31-character key.
void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, int> map{{"/srv/project/with/a/longer/path", 1}};
  const std::string key = "/srv/project/with/a/longer/path";
  for (auto _ : state) benchmark::DoNotOptimize(map.find(key));
}
BENCHMARK(BM_UnorderedMapLookup);

// The library may call a benchmark function several times while it settles the iteration count,
// and create_symlink throws if the link exists, so an earlier link is removed first. A missing one
// is ignored through ec.
void fake_tool(const fs::path& bin, const std::string& name) {
  std::error_code ec;
  fs::remove(bin / name, ec);
  fs::create_symlink(DRAV_FAKE_VERSION_TOOL, bin / name);
}

void BM_ProbeToolchains(benchmark::State& state) {
  const fs::path bin = bench_root() / "bin";
  const fs::path proj = bench_root() / "proj";
  fs::create_directories(bin);
  fs::create_directories(proj);
  fake_tool(bin, "node");
  fake_tool(bin, "python3");
  fake_tool(bin, "rustc");
  fake_tool(bin, "rustup");
  fake_tool(bin, "go");
  for (const char* m : {"package.json", "pyproject.toml", "Cargo.toml", "go.mod"}) std::ofstream(proj / m) << "";
  // This is a copy, because the setenv below may invalidate the pointer getenv returned.
  const std::string old_path = std::getenv("PATH");
  // The fake tools' folder goes first so that their names are found there before any installed
  // ones; the old entries stay reachable behind it.
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  for (auto _ : state) {
    // Each pass needs its own channel, since the sender is moved into the probe's arguments.
    auto [tx, rx] = drav::core::make_channel<drav::agent::ToolchainInfo>(1);
    drav::agent::probe_toolchains({std::move(tx), proj, std::nullopt, std::nullopt});
    benchmark::DoNotOptimize(rx.try_recv());
  }
  // PATH belongs to the whole process, so it is put back for the benchmarks that run afterwards.
  setenv("PATH", old_path.c_str(), 1);
}
BENCHMARK(BM_ProbeToolchains)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TwelveTrueSpawns(benchmark::State& state) {
  // The absolute path keeps a search of PATH out of the comparison.
  for (auto _ : state)
    for (int i = 0; i < 12; ++i) benchmark::DoNotOptimize(drav::platform::Command("/bin/true").output());
}
BENCHMARK(BM_TwelveTrueSpawns)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
