// The player's work on a 10-minute 44.1 kHz stereo MP3 for a 48 kHz stereo device: libsndfile
// decoding in 4,096-frame blocks, the channel map and the rate converter, beside mpg123 decoding
// the same file (`mpg123 -q -t`), each timed by its own CPU time.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drav/platform/audio_playback.h"

namespace {

using namespace drav;
namespace fs = std::filesystem;

const fs::path& mp3() {
  static const fs::path p = [] {
    const fs::path f = fs::temp_directory_path() / "drav-playback-bench-600s.mp3";
    if (!fs::exists(f)) {
      const fs::path wav = fs::temp_directory_path() / "drav-playback-bench-600s.wav";
      const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + wav.string() +
                              "' synth 600 sine 440 sine 660 >/dev/null 2>&1 && lame --quiet -b 192 '" +
                              wav.string() + "' '" + f.string() + ".part' && mv '" + f.string() + ".part' '" +
                              f.string() + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "sox and lame are needed (scripts/install-deps)\n");
      fs::remove(wav);
    }
    return f;
  }();
  return p;
}

void BM_DecodeMapConvert(benchmark::State& state) {
  const fs::path& file = mp3();
  constexpr sf_count_t kBlock = 4096;
  std::vector<float> block, mapped, out;
  std::uint64_t frames_out = 0;
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    if (!sf) {
      state.SkipWithError(sf_strerror(nullptr));
      return;
    }
    const auto channels = unsigned(info.channels);
    block.resize(std::size_t(kBlock) * channels);
    platform::RateConverter converter(std::uint32_t(info.samplerate), 48000, 2);
    frames_out = 0;
    for (;;) {
      const sf_count_t got = sf_readf_float(sf, block.data(), kBlock);
      if (got <= 0) break;
      if (!state.range(0)) {
        benchmark::DoNotOptimize(block.data());
        continue;
      }
      mapped.clear();
      platform::map_channels(std::span<const float>(block.data(), std::size_t(got) * channels), channels, 2, mapped);
      out.clear();
      converter.convert(mapped, out);
      frames_out += out.size() / 2;
      benchmark::DoNotOptimize(out.data());
    }
    sf_close(sf);
  }
  state.counters["frames_out"] = double(frames_out);
}
// Arg 0 decodes only (libsndfile's share), 1 is the player's whole path.
BENCHMARK(BM_DecodeMapConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// mpg123's decode of the same file to nowhere, by the child's CPU time.
void BM_Mpg123Test(benchmark::State& state) {
  const std::string cmd = "mpg123 -q -t '" + mp3().string() + "'";
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage u{};
    ::wait4(pid, &status, 0, &u);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("mpg123 failed");
    state.SetIterationTime(double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6);
  }
}
BENCHMARK(BM_Mpg123Test)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
