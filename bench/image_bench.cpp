// Loading a 7,071 × 7,071 PNG for the model (decode, resize to 1,568, encode, thumbnail)
// beside Pillow opening, thumbnailing and saving the same file (its own timing); and the
// refusal of a header that claims 60,000 × 60,000 pixels.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "agent/relay_client/tools/image_attach.h"
#include "support/counted_new.h"
#include "support/image_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The first caller makes both files and later callers get the same path. Each benchmark calls this
// before its loop, so making the pictures is not timed.
const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("drav-image-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    // A smooth picture, as photographs and screenshots are, so the file stays well under the
    // 128 MB limit.
    const std::string make = "/usr/bin/python3 -c \"from PIL import Image; "
                             "g = Image.radial_gradient('L').resize((7071, 7071)); "
                             "h = Image.linear_gradient('L').resize((7071, 7071)); "
                             "Image.merge('RGB', (g, h, g.rotate(90))).save('" +
                             (d / "big.png").string() + "')\"";
    // Without the picture neither the loader nor Pillow has anything to measure, so a failed
    // script ends the whole run.
    if (std::system(make.c_str()) != 0) std::abort();
    drav::test::write_png_header_only(d / "bomb.png", 60'000, 60'000);
    // std::atexit takes a plain function, so the lambda cannot capture and builds the path again
    // from the process id. It also must not use dir: the handler is registered while dir is still
    // being initialised, so it runs after dir is destroyed.
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("drav-image-bench-" + std::to_string(::getpid()))); });
    return d;
  }();
  return dir;
}

void BM_LoadBigPng(benchmark::State& state) {
  const fs::path file = folder() / "big.png";
  for (auto _ : state) {
    auto att = drav::relay::load_image_attachment(file, "big.png", 64ull << 20, false);
    if (!att) state.SkipWithError(att.error().message.c_str());
    benchmark::DoNotOptimize(att);
  }
}
BENCHMARK(BM_LoadBigPng)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PillowThumbnail(benchmark::State& state) {
  const fs::path file = folder() / "big.png";
  // The clock starts after the imports, so starting Python and loading Pillow are left out. The
  // JPEG goes into memory, which keeps disk writes out of the figure.
  const std::string cmd = "/usr/bin/python3 -c \"import io, time; from PIL import Image; t = time.perf_counter(); "
                          "im = Image.open('" + file.string() + "'); im.thumbnail((1568, 1568)); "
                          "b = io.BytesIO(); im.save(b, 'JPEG', quality=85); print(time.perf_counter() - t)\"";
  for (auto _ : state) {
    FILE* f = ::popen(cmd.c_str(), "r");
    double secs = 0;
    // If no number can be read, secs stays 0 and the run is marked as failed. The pipe is still
    // closed below whenever it was opened.
    if (!f || std::fscanf(f, "%lf", &secs) != 1) state.SkipWithError("Pillow comparator failed");
    if (f) ::pclose(f);
    state.SetIterationTime(secs);
  }
}
BENCHMARK(BM_PillowThumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BombHeaderRefused(benchmark::State& state) {
  const fs::path file = folder() / "bomb.png";
  long allocations = 0;
  for (auto _ : state) {
    const long before = drav::test::allocations();
    // Counting is on only around the load call, so the benchmark's own allocations stay out. The
    // difference from before gives this iteration's count, and the counter reports the last
    // iteration.
    drav::test::count_allocations(true);
    auto att = drav::relay::load_image_attachment(file, "bomb.png", 64ull << 20, false);
    drav::test::count_allocations(false);
    allocations = drav::test::allocations() - before;
    // Here success is the error: the file has only a header claiming 3.6 billion pixels, and the
    // load has to be refused.
    if (att) state.SkipWithError("the bomb was accepted");
    benchmark::DoNotOptimize(att);
  }
  // Only the path and message texts: no pixel buffer.
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_BombHeaderRefused)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
