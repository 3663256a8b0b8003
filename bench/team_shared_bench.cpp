// The team-shared mirror's costs beside their comparators, in the same run:
// - a second write of an unchanged team library plan (64 skills x 64 files): no file written,
//   beside rewriting every file through the atomic writer;
// - reading and writing a 1 MB mirror of 1,000 items, beside nlohmann's parse and dump of
//   the same text;
// - the per-frame refresh check when nothing is due (time and allocations).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/relay_client/team_shared/team_shared_library.h"
#include "drav/core/atomic_file.h"
#include "drav/core/json/value.h"
#include "support/counted_new.h"

namespace {

namespace fs = std::filesystem;
using namespace drav;

// A scratch folder that lives as long as the object. mkdtemp replaces the X's in place, so it
// needs the writable buffer of tmpl and not a constant string.
struct Home {
  fs::path root;
  Home() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "team-bench-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
  }
  ~Home() { fs::remove_all(root); }
};

// The folder is made on first use and removed when the statics are destroyed at exit. All
// benchmarks in the process share it, so files written by one are still there for the next.
Home& home() {
  static Home h;
  return h;
}

// 64 x 64 gives 4,096 entries. File 0 of skill 3 is skills/skill-3/SKILL.md and file 5 is
// skills/skill-3/part/file-5.md. Each holds 200 copies of one letter chosen by f % 26, so file 27
// is all 'b'.
relay::LibraryFiles skill_plan() {
  relay::LibraryFiles plan;
  for (int s = 0; s < 64; ++s)
    for (int f = 0; f < 64; ++f) {
      const std::string dir = "skills/skill-" + std::to_string(s) + "/";
      plan[dir + (f == 0 ? std::string("SKILL.md") : "part/file-" + std::to_string(f) + ".md")] =
          std::string(200, char('a' + f % 26));
    }
  return plan;
}

fs::path library_dir() { return home().root / "acct" / "team-shared" / "library"; }

// Newest modification time below dir, in nanoseconds, or 0 if it has no entries. The walk yields
// folders as well as files, so a file renamed into a subfolder also shows through that folder's
// own time. lstat reads a link itself and not its target.
std::uint64_t newest_mtime(const fs::path& dir) {
  std::uint64_t newest = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) == 0)
      newest = std::max<std::uint64_t>(newest, st.st_mtim.tv_sec * 1'000'000'000ull + st.st_mtim.tv_nsec);
  }
  return newest;
}

void BM_LibraryUnchangedSecondWrite(benchmark::State& state) {
  const relay::LibraryFiles plan = skill_plan();
  // This write puts the files in place outside the timed loop, so that the loop only meets content
  // that is already there.
  if (!relay::write_team_library_file(library_dir(), plan)) state.SkipWithError("first write failed");
  // Must be taken after the first write and before the loop; taken earlier, it would count the
  // first write as a change.
  const std::uint64_t before = newest_mtime(library_dir());
  for (auto _ : state) {
    auto r = relay::write_team_library_file(library_dir(), plan);
    benchmark::DoNotOptimize(r);
  }
  state.counters["files"] = double(plan.size());
  // A flag and not a number of files: 0 if the newest time did not move during the loop, 1 if it
  // did.
  state.counters["written"] = newest_mtime(library_dir()) == before ? 0 : 1;
}
BENCHMARK(BM_LibraryUnchangedSecondWrite)->Unit(benchmark::kMillisecond);

void BM_LibraryRewriteEveryFile(benchmark::State& state) {
  const relay::LibraryFiles plan = skill_plan();
  // One iteration replaces all 4,096 files, which makes it comparable with one call of
  // write_team_library_file on the same plan.
  for (auto _ : state)
    for (const auto& [path, bytes] : plan) {
      auto r = core::replace_file_atomically(library_dir() / path, bytes);
      benchmark::DoNotOptimize(r);
    }
  state.counters["files"] = double(plan.size());
}
BENCHMARK(BM_LibraryRewriteEveryFile)->Unit(benchmark::kMillisecond);

// Builds 1,000 items whose bodies each carry a 750-character command, which with the other fields
// comes to about 1 MB of text.
std::string mirror_text() {
  relay::Mirror m;
  m.team_id = "team-1";
  m.team_name = "Acme";
  m.role = "member";
  m.access = relay::TeamAccess::Read;
  for (int i = 0; i < 1000; ++i) {
    relay::Item item;
    item.id = "wf-item-" + std::to_string(i) + "-a55f83";
    item.kind = "drive_workflow";
    item.name = "Workflow number " + std::to_string(i);
    item.version = i + 1;
    item.updated_by = "member" + std::to_string(i % 7) + "@example.com";
    item.updated_at = 1'700'000'000 + i;
    // The body mixes strings, integers, a fraction, a boolean, an array and a nested object, so
    // the readers and writers meet more than plain strings.
    json::Value body = {{"name", item.name}, {"command", std::string(750, 'x')},
                        {"arguments", json::Value::array({"a", "b", 3, 4.5, true})}, {"tags", {{"env", "prod"}}}};
    item.body = json::FreeValue(std::move(body));
    m.items.push_back(std::move(item));
  }
  // The result is dereferenced unchecked, so the mirror built above must be one that the writer
  // accepts.
  return *relay::write_team_shared_mirror(m);
}

// Built once and then shared, so that the mirror reader and nlohmann work on the very same bytes.
const std::string& mirror() {
  static const std::string text = mirror_text();
  return text;
}

void BM_MirrorRead(benchmark::State& state) {
  for (auto _ : state) {
    auto m = relay::read_team_shared_mirror_text(mirror());
    benchmark::DoNotOptimize(m);
  }
  state.counters["bytes"] = double(mirror().size());
}
BENCHMARK(BM_MirrorRead)->Unit(benchmark::kMillisecond);

void BM_MirrorWrite(benchmark::State& state) {
  // Parsed before the loop, so only the writing is timed.
  const relay::Mirror m = *relay::read_team_shared_mirror_text(mirror());
  for (auto _ : state) {
    auto text = relay::write_team_shared_mirror(m);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_MirrorWrite)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(mirror());
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  const auto v = nlohmann::json::parse(mirror());
  for (auto _ : state) {
    auto text = v.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

void BM_RefreshCheckNotDue(benchmark::State& state) {
  const auto now = relay::TeamRefreshClock::now();
  // Notes a refresh at `now`, and the loop then asks with that same instant. No time has passed
  // between the two however long the loop runs, so the check stays on its not-due path.
  relay::note_team_shared_refresh(now);
  long allocations = 0;
  for (auto _ : state) allocations += test::allocations_in([&] { relay::refresh_team_shared_if_due(now); });
  // The total over all iterations, not a figure per call, so a single stray allocation still
  // shows.
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_RefreshCheckNotDue)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
