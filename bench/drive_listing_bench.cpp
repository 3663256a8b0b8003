// The Drive picker's listing thread body over 2,000 objects in folders two levels deep (kinds by
// suffix, sorted by lower-cased name), beside a bare recursive directory walk of the same tree.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "agent/ui/plan_editor/plan_toolbar.h"

namespace {

namespace fs = std::filesystem;

// The first call writes the files and later calls return the same path, so the three benchmarks
// read one identical tree. It holds 10 x 10 x 20 = 2,000 files.
const fs::path& tree() {
  static const fs::path root = [] {
    std::string t = (fs::temp_directory_path() / "drive-bench-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, and the path is copied
    // from the pointer it returns.
    const fs::path r = mkdtemp(t.data());
    constexpr const char* kSuffixes[] = {".workflow.json", ".prompt.json", ".notebook.md", ".env.json", ".rules.md"};
    int n = 0;
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b) {
        const fs::path dir = r / ("Folder " + std::to_string(a)) / ("Sub " + std::to_string(b));
        fs::create_directories(dir);
        for (int i = 0; i < 20; ++i, ++n) {
          // With i = 0, 4, 8, 12 and 16 the file goes one level up: each "Sub" keeps 15 files and
          // each "Folder" gets 5 x 10 = 50 of its own. The running n keeps names unique there,
          // where ten values of b write to the same folder.
          const fs::path at = i % 4 == 0 ? dir.parent_path() : dir;
          std::ofstream(at / ("Object " + std::to_string(n) + kSuffixes[n % 5])) << "{}";
        }
      }
    std::atexit([] { fs::remove_all(tree()); });
    return r;
  }();
  return root;
}

void BM_DriveListingWorker(benchmark::State& state) {
  std::size_t objects = 0;
  for (auto _ : state) {
    // A new slot for each iteration keeps one listing's result out of the next.
    auto slot = std::make_shared<drav::agent::DriveListingSlot>();
    drav::agent::drive_listing_worker(slot, tree());
    objects = slot->objects->size();
  }
  state.counters["objects"] = double(objects);
}
BENCHMARK(BM_DriveListingWorker)->Unit(benchmark::kMillisecond);

void BM_BareRecursiveWalk(benchmark::State& state) {
  std::size_t files = 0;
  for (auto _ : state) {
    // Reset for each walk, so the counter reports one walk and not the sum.
    files = 0;
    for (const auto& e : fs::recursive_directory_iterator(tree()))
      if (e.is_regular_file()) ++files;
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = double(files);
}
BENCHMARK(BM_BareRecursiveWalk)->Unit(benchmark::kMillisecond);

// The walk and kinds alone, without the sort.
void BM_DriveListingWalkOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(drav::agent::list_drive_objects(tree()));
}
BENCHMARK(BM_DriveListingWalkOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
