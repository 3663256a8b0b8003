// The dictation's own work on two minutes of sound: the capture callback's mono mix and level,
// then resample_audio to 16 kHz 16-bit, beside sox converting the same samples with `rate -q`.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "voice/capture.h"
#include "voice/resample.h"

namespace {

using namespace drav;

std::vector<float> two_minutes(unsigned rate) {
  std::vector<float> s(std::size_t(rate) * 120 * 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * float(std::sin(double(i / 2) * 0.031)) + (i % 2 ? 0.01f : 0.0f);
  return s;
}

void BM_DictationPipeline(benchmark::State& state) {
  const auto rate = unsigned(state.range(0));
  const std::vector<float> stereo = two_minutes(rate);
  for (auto _ : state) {
    voice::InputLevel level{0.0f};
    voice::CaptureShared shared(std::size_t(rate) * 120, 2, level);
    // The device hands 10 ms blocks.
    const std::size_t block = std::size_t(rate) / 100 * 2;
    for (std::size_t at = 0; at < stereo.size(); at += block)
      voice::capture_callback_f32(shared, std::span<const float>(stereo.data() + at, std::min(block, stereo.size() - at)));
    auto done = voice::resample_audio(shared.samples, rate, false);
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_DictationPipeline)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

// sox on the same samples (written once as raw float stereo), CPU time of the child.
void BM_SoxRateQuick(benchmark::State& state) {
  const auto rate = unsigned(state.range(0));
  const auto raw = std::filesystem::temp_directory_path() / ("drav-voice-bench-" + std::to_string(rate) + ".f32");
  {
    const std::vector<float> stereo = two_minutes(rate);
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(stereo.size() * sizeof(float)));
  }
  const std::string cmd = "sox -q -t raw -e floating-point -b 32 -c 2 -r " + std::to_string(rate) + " '" +
                          raw.string() + "' -t raw -e signed -b 16 -c 1 -r 16000 /dev/null rate -q";
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage u{};
    ::wait4(pid, &status, 0, &u);
    state.SetIterationTime(double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6);
  }
  std::filesystem::remove(raw);
}
BENCHMARK(BM_SoxRateQuick)->Arg(48000)->Arg(44100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
