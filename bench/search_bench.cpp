// The search tools on a 50,000-file repository (about 500 MB, made in a temporary folder),
// each beside the command that does the same work: git grep piped to head (and ripgrep) for
// grep_tool, git ls-files for find_files_tool and glob_tool, and find for the folder walk over
// a copy outside any repository (hard links, so it costs no second 500 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "agent/relay_client/tools/bounded_search.h"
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

bool shell_ok(const std::string& line, const fs::path& dir) {
  return static_cast<bool>(drav::platform::shell_command_in_dir(line, dir).output());
}

// The tools' own git command lines, so the comparison also shows what git itself spends on the
// untracked files and the excluded folders.
std::string quoted_pathspecs() {
  std::string out;
  for (const std::string& path : search_pathspecs()) out += " '" + path + "'";
  return out;
}

// Every side runs once per round, the order turning each round, so that a burst of load
// elsewhere on the machine falls on all sides alike; each side's median is reported, and each
// ratio is the median of the rounds' own ratios.
constexpr int kRounds = 11;

struct Side {
  std::string name;
  std::function<bool()> run;
  std::vector<double> ms;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void run_rounds(benchmark::State& state, std::vector<Side>& sides) {
  for (auto& s : sides)
    if (!s.run()) state.SkipWithError((s.name + " failed").c_str());  // warms the caches too
  for (auto _ : state)
    for (int round = 0; round < kRounds; ++round)
      for (std::size_t k = 0; k < sides.size(); ++k) {
        Side& s = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
        const auto start = std::chrono::steady_clock::now();
        if (!s.run()) state.SkipWithError((s.name + " failed").c_str());
        s.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
  for (const auto& s : sides) state.counters[s.name + "_ms"] = median(s.ms);
}

// Median over the rounds of a / b.
double ratio(const Side& a, const Side& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.ms.size(); ++i) r.push_back(a.ms[i] / b.ms[i]);
  return median(r);
}

// grep_tool capped at 80 beside git grep piped to head, and beside git running the tool's own
// command line (and its two additions to plain git grep, one at a time).
void BM_Grep(benchmark::State& state) {
  const SearchLimits limits{80, 262'144, 400, std::chrono::seconds(20)};
  const std::string head = " | head -80";
  std::vector<Side> sides = {
      {"tool",
       [&] {
         auto r = grep_tool("TODO", std::nullopt, repo(), true, limits);
         return r && std::count(r->begin(), r->end(), '\n') == 80;  // 80 lines and the note
       },
       {}},
      {"git_grep_head", [&] { return shell_ok("git grep -nI -E TODO" + head, repo()); }, {}},
      {"same_args", [&] { return shell_ok("git grep -nI -E --untracked -e TODO --" + quoted_pathspecs() + head, repo()); }, {}},
      {"untracked_only", [&] { return shell_ok("git grep -nI -E --untracked -e TODO" + head, repo()); }, {}},
      {"pathspecs_only", [&] { return shell_ok("git grep -nI -E -e TODO --" + quoted_pathspecs() + head, repo()); }, {}},
      {"ripgrep_head", [&] { return shell_ok("rg -n TODO" + head + " || true", repo()); }, {}},
  };
  run_rounds(state, sides);
  state.counters["x_git_grep_head"] = ratio(sides[0], sides[1]);
  state.counters["x_same_args"] = ratio(sides[0], sides[2]);
}
BENCHMARK(BM_Grep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// find_files_tool and glob_tool beside git ls-files, plain and with the tools' own arguments.
void BM_List(benchmark::State& state) {
  const SearchLimits limits{100, 262'144, 400, std::chrono::seconds(20)};
  std::vector<Side> sides = {
      {"find_files", [&] { return find_files_tool("f4999", std::nullopt, repo(), true, limits).has_value(); }, {}},
      {"glob", [&] { return glob_tool(repo(), std::nullopt, "d7/**/f1*.rs").has_value(); }, {}},
      {"ls_files", [&] { return shell_ok("git ls-files --cached --others --exclude-standard > /dev/null", repo()); }, {}},
      {"same_args",
       [&] {
         return shell_ok("git ls-files --cached --others --exclude-standard --" + quoted_pathspecs() + " > /dev/null",
                         repo());
       },
       {}},
  };
  run_rounds(state, sides);
  state.counters["find_overhead_pct"] = (ratio(sides[0], sides[2]) - 1) * 100;
  state.counters["glob_overhead_pct"] = (ratio(sides[1], sides[2]) - 1) * 100;
  state.counters["find_vs_same_args_pct"] = (ratio(sides[0], sides[3]) - 1) * 100;
  state.counters["glob_vs_same_args_pct"] = (ratio(sides[1], sides[3]) - 1) * 100;
}
BENCHMARK(BM_List)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The walk over the copy outside any repository beside find.
void BM_Walk(benchmark::State& state) {
  std::vector<Side> sides = {
      {"walk",
       [&] {
         auto out = walk_for_matches(plain_copy(), nullptr, kNoResultLimit,
                                     std::chrono::steady_clock::now() + std::chrono::seconds(60));
         return out.lines.size() == 50'000;
       },
       {}},
      {"find", [&] { return shell_ok("find . -type f > /dev/null", plain_copy()); }, {}},
  };
  run_rounds(state, sides);
  state.counters["x_find"] = ratio(sides[0], sides[1]);
}
BENCHMARK(BM_Walk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
