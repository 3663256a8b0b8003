// The CPU time of playing a 60-second WAV into ALSA's null device, the player's decoder and
// output against aplay on the same file, each in a child process measured by wait4.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "drav/platform/audio_playback.h"

namespace {

using namespace drav;

const std::filesystem::path& wav() {
  static const std::filesystem::path p = [] {
    auto f = std::filesystem::temp_directory_path() / "drav-audio-bench-60s.wav";
    if (!std::filesystem::exists(f))
      (void)std::system(("sox -n -r 44100 -c 2 -b 16 '" + f.string() + "' synth 60 sine 440 >/dev/null 2>&1").c_str());
    return f;
  }();
  return p;
}

double cpu_seconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `child` in a fork and returns its CPU seconds.
template <class F>
double child_cpu(F child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return cpu_seconds(usage);
}

void BM_PlayerIntoNull(benchmark::State& state) {
  const std::string path = wav().string();
  for (auto _ : state) {
    const double cpu = child_cpu([&] {
      // ALSA's default output is its null device here: a home of the child's own says so.
      const auto home = std::filesystem::temp_directory_path() / ("drav-audio-bench-home-" + std::to_string(::getpid()));
      std::filesystem::create_directories(home);
      std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
      ::setenv("HOME", home.c_str(), 1);
      platform::SharedAudioState shared;
      auto [tx, rx] = core::make_channel<platform::AudioCommand>(std::nullopt);
      (void)tx.send(path);
      std::thread t([&, rx = std::move(rx)]() mutable { platform::decode_and_play_audio(std::move(rx), shared); });
      for (;;) {
        {
          std::lock_guard lock(shared.mutex);
          if (shared.state.status == platform::AudioStatus::Finished || shared.state.status == platform::AudioStatus::Failed)
            break;
        }
        ::usleep(1000);
      }
      { auto drop = std::move(tx); }
      t.join();
    });
    state.SetIterationTime(cpu);
  }
}
BENCHMARK(BM_PlayerIntoNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AplayIntoNull(benchmark::State& state) {
  const std::string path = wav().string();
  for (auto _ : state) {
    const double cpu = child_cpu([&] {
      ::execlp("aplay", "aplay", "-q", "-D", "null", path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    });
    state.SetIterationTime(cpu);
  }
}
BENCHMARK(BM_AplayIntoNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
