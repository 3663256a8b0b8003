// The search tools on a 50,000-file repository (about 500 MB, made in a temporary folder),
// each beside the command that does the same work: git grep piped to head (and ripgrep) for
// grep_tool, git ls-files for find_files_tool and glob_tool, and find for the folder walk over
// a copy outside any repository (hard links, so it costs no second 500 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "agent/relay_client/bounded_search.h"
#include "drav/platform/child_commands.h"

namespace {

namespace fs = std::filesystem;
using namespace drav::relay;

// DRAV_SEARCH_BENCH_DIR keeps the trees there between runs (made when missing, never removed).
const char* kept_dir() { return std::getenv("DRAV_SEARCH_BENCH_DIR"); }

const fs::path& bench_dir() {
  static const fs::path p = kept_dir() ? fs::path(kept_dir())
                                       : fs::temp_directory_path() / ("drav-search-bench-" + std::to_string(::getpid()));
  return p;
}

const fs::path& repo() {
  static const fs::path p = [] {
    const fs::path dir = bench_dir() / "repo";
    if (fs::exists(dir / ".git")) return dir;
    std::string body;
    for (int i = 0; i < 180; ++i) body += "value = compute(" + std::to_string(i) + "); // some ordinary source text\n";
    for (int f = 0; f < 50'000; ++f) {
      const fs::path sub = dir / ("d" + std::to_string(f % 50)) / ("e" + std::to_string(f % 1000 / 50));
      fs::create_directories(sub);
      std::ofstream out(sub / ("f" + std::to_string(f) + ".rs"), std::ios::binary);
      out << body;
      if (f % 7 == 0) out << "// TODO look at " << f << "\n";
    }
    auto init = drav::platform::shell_command_in_dir(
                    "git init -q . && git add -A && git -c user.email=b@b -c user.name=b commit -qm bench", dir)
                    .output();
    if (!init || init->status.code() != 0) std::fprintf(stderr, "search_bench: git could not make the repository\n");
    return dir;
  }();
  return p;
}

const fs::path& plain_copy() {
  static const fs::path p = [] {
    const fs::path dir = bench_dir() / "plain";
    if (fs::exists(dir)) return dir;
    auto cp = drav::platform::shell_command_in_dir("mkdir plain && cp -al repo/d* plain/", bench_dir()).output();
    if (!cp || cp->status.code() != 0) std::fprintf(stderr, "search_bench: the plain copy failed\n");
    return dir;
  }();
  return p;
}

void run_shell_in(benchmark::State& state, const std::string& line, const fs::path& dir) {
  for (auto _ : state) {
    auto out = drav::platform::shell_command_in_dir(line, dir).output();
    if (!out) state.SkipWithError("the comparator did not start");
    benchmark::DoNotOptimize(out);
  }
}

void run_shell(benchmark::State& state, const std::string& line) { run_shell_in(state, line, repo()); }

// The tools' own git command lines, so the comparison also shows what git itself spends on the
// untracked files and the excluded folders.
std::string quoted_pathspecs() {
  std::string out;
  for (const std::string& path : search_pathspecs()) out += " '" + path + "'";
  return out;
}

void BM_GrepTool(benchmark::State& state) {
  const SearchLimits limits{80, 262'144, 400, std::chrono::seconds(20)};
  for (auto _ : state) {
    auto r = grep_tool("TODO", std::nullopt, repo(), true, limits);
    if (!r || std::count(r->begin(), r->end(), '\n') != 80) state.SkipWithError("grep did not give 80 lines and the note");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GrepTool)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GitGrepHead(benchmark::State& state) { run_shell(state, "git grep -nI -E TODO | head -80"); }
BENCHMARK(BM_GitGrepHead)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GitGrepSameArgs(benchmark::State& state) {
  run_shell(state, "git grep -nI -E --untracked -e TODO --" + quoted_pathspecs() + " | head -80");
}
BENCHMARK(BM_GitGrepSameArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_RipgrepHead(benchmark::State& state) { run_shell(state, "rg -n TODO | head -80 || true"); }
BENCHMARK(BM_RipgrepHead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindFilesTool(benchmark::State& state) {
  const SearchLimits limits{100, 262'144, 400, std::chrono::seconds(20)};
  for (auto _ : state) benchmark::DoNotOptimize(find_files_tool("f4999", std::nullopt, repo(), true, limits));
}
BENCHMARK(BM_FindFilesTool)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GlobTool(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(glob_tool(repo(), std::nullopt, "d7/**/f1*.rs"));
}
BENCHMARK(BM_GlobTool)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GitLsFiles(benchmark::State& state) {
  run_shell(state, "git ls-files --cached --others --exclude-standard > /dev/null");
}
BENCHMARK(BM_GitLsFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GitLsFilesSameArgs(benchmark::State& state) {
  run_shell(state, "git ls-files --cached --others --exclude-standard --" + quoted_pathspecs() + " > /dev/null");
}
BENCHMARK(BM_GitLsFilesSameArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Walk(benchmark::State& state) {
  for (auto _ : state) {
    auto out = walk_for_matches(plain_copy(), nullptr, kNoResultLimit,
                                std::chrono::steady_clock::now() + std::chrono::seconds(60));
    if (out.lines.size() != 50'000) state.SkipWithError("the walk missed files");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Find(benchmark::State& state) { run_shell_in(state, "find . -type f > /dev/null", plain_copy()); }
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)repo();
  (void)plain_copy();  // both trees are made before any timing
  benchmark::RunSpecifiedBenchmarks();
  if (kept_dir()) return 0;
  std::error_code ec;
  fs::remove_all(bench_dir(), ec);
  if (ec) std::fprintf(stderr, "search_bench: %s was not removed: %s\n", bench_dir().c_str(), ec.message().c_str());
  return 0;
}
