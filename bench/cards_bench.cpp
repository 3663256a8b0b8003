// The edit preview of 10,000 rows per frame (only the visible rows are laid out) beside
// drawing every row in the same frame loop; 20 audio cards reading the player in one frame;
// a 100 MB Downloads copy beside cp on the same file.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent/relay_client/tools/edit_preview.h"
#include "agent/media/audio_player.h"
#include "agent/ui/cards/downloads_copy.h"
#include "agent/ui/cards/edit_card.h"
#include "support/ui_harness.h"

namespace {

using namespace drav;

std::vector<relay::PreviewRow> rows(std::size_t n) {
  std::vector<relay::PreviewRow> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({"    let value_" + std::to_string(i) + " = compute(input, " + std::to_string(i) + ");",
                   std::uint32_t(i + 1), std::uint8_t(1 + i % 3)});
  return out;
}

void BM_EditPreviewVisibleRows(benchmark::State& state) {
  const auto list = rows(10'000);
  test::UiHarness h;
  agent::RowRange laid{};
  for (auto _ : state) h.run(1, [&] { laid = agent::draw_edit_preview_rows(77, list); });
  state.counters["rows_laid_out"] = double(laid.end - laid.first);
}
BENCHMARK(BM_EditPreviewVisibleRows)->Unit(benchmark::kMillisecond);

// The comparator: every row laid out and drawn in the same frame loop.
void BM_EditPreviewEveryRow(benchmark::State& state) {
  const auto list = rows(10'000);
  test::UiHarness h;
  for (auto _ : state) h.run(1, [&] { agent::draw_diff_rows(list, 0, list.size()); });
  state.counters["rows_laid_out"] = double(list.size());
}
BENCHMARK(BM_EditPreviewEveryRow)->Unit(benchmark::kMillisecond);

// The frame loop alone, to take from both.
void BM_EmptyFrame(benchmark::State& state) {
  test::UiHarness h;
  for (auto _ : state) h.run(1, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_TwentyAudioCardsReadThePlayer(benchmark::State& state) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back("/home/ada/out/reply-" + std::to_string(i) + ".wav");
  agent::AudioPlayerState playing;
  playing.path = paths[7];
  playing.status = agent::AudioStatus::Playing;
  agent::show_audio_player_state(playing);
  for (auto _ : state)
    for (const std::string& p : paths) benchmark::DoNotOptimize(agent::audio_card_view(p));
}
BENCHMARK(BM_TwentyAudioCardsReadThePlayer)->Unit(benchmark::kMicrosecond);

struct BigFile {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "drav-cards-bench";
  std::filesystem::path file = dir / "big.bin";
  BigFile() {
    std::filesystem::create_directories(dir);
    if (!std::filesystem::exists(file) || std::filesystem::file_size(file) != 100u << 20) {
      std::ofstream out(file, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 13);
      for (int i = 0; i < 100; ++i) out.write(block.data(), std::streamsize(block.size()));
    }
    // Both sides start from a source in the page cache, whichever runs first.
    std::ifstream in(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    while (in.read(block.data(), std::streamsize(block.size()))) {
    }
  }
};

void BM_DownloadsCopy100MB(benchmark::State& state) {
  BigFile big;
  const auto folder = big.dir / "Downloads";
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    benchmark::DoNotOptimize(agent::save_copy_in_folder(big.file, folder));
  }
}
BENCHMARK(BM_DownloadsCopy100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Cp100MB(benchmark::State& state) {
  BigFile big;
  const auto folder = big.dir / "Downloads";
  const std::string cmd = "cp '" + big.file.string() + "' '" + (folder / "big.bin").string() + "'";
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    benchmark::DoNotOptimize(std::system(cmd.c_str()));
  }
}
BENCHMARK(BM_Cp100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two back to back in each iteration, so both meet the same writeback pressure; the
// ratio is of their summed wall times.
void BM_DownloadsCopyBesideCp100MB(benchmark::State& state) {
  BigFile big;
  const auto folder = big.dir / "Downloads";
  const std::string cmd = "cp '" + big.file.string() + "' '" + (folder / "big.bin").string() + "'";
  using clock = std::chrono::steady_clock;
  double ours = 0, cp = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    auto t0 = clock::now();
    benchmark::DoNotOptimize(agent::save_copy_in_folder(big.file, folder));
    ours += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    t0 = clock::now();
    benchmark::DoNotOptimize(std::system(cmd.c_str()));
    cp += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
  }
  const double n = double(state.iterations());
  state.counters["copy_ms"] = ours / n;
  state.counters["cp_ms"] = cp / n;
  state.counters["ratio"] = cp > 0 ? ours / cp : 0;
}
BENCHMARK(BM_DownloadsCopyBesideCp100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
