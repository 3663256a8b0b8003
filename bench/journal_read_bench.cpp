// Reading a large journal back: a clean read, and a repair of a bad line in its middle, beside
// jq reading the same lines and two cp runs of the file as the floor of the disk (also with
// the copies flushed, since the repair flushes both files it writes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "agent/harness/log.h"

namespace {

namespace fs = std::filesystem;
using namespace drav::relay;

constexpr int kLines = 100'000;
constexpr int kBadLine = 50'000;

struct Files {
  fs::path dir, clean, bad;
  std::uint64_t bytes = 0;
};

// 100,000 lines of about 2,000 bytes (200 MB), written by the journal's own line writer, in
// the temporary folder (a disk) or on tmpfs.
Files make_files(bool tmpfs) {
  {
    Files f;
    fs::path base = tmpfs ? fs::path("/dev/shm") : fs::temp_directory_path();
    f.dir = base / ("drav-journal-read-bench-" + std::to_string(::getpid()));
    fs::create_directories(f.dir);
    f.clean = f.dir / "clean.events.jsonl";
    f.bad = f.dir / "bad.events.jsonl";
    std::ofstream clean(f.clean, std::ios::binary), bad(f.bad, std::ios::binary);
    const std::string text(1'950, 't');
    std::string line;
    for (int i = 0; i < kLines; ++i) {
      JournalLine l;
      l.seq = static_cast<std::uint64_t>(i);
      l.at = 1'700'000'000'000;
      l.event = session_event::UserMessage{text};
      l.surface = surface_op::Append{};
      line.clear();
      write_line(l, line);
      line.push_back('\n');
      clean << line;
      bad << (i == kBadLine ? std::string("{not json\n") : line);
    }
    clean.close();
    bad.close();
    f.bytes = fs::file_size(f.clean);
    return f;
  }
}

const Files& files(bool tmpfs) {
  static const Files disk = make_files(false);
  static const Files shm = make_files(true);
  static const int cleanup = std::atexit([] {
    fs::remove_all(files(false).dir);
    fs::remove_all(files(true).dir);
  });
  (void)cleanup;
  return tmpfs ? shm : disk;
}

void flush_to_disk(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
}

void run(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::abort();
}

void BM_ReadClean(benchmark::State& state) {
  const auto& f = files(state.range(0) != 0);
  for (auto _ : state) {
    auto r = read_turn_journal(f.clean);
    if (!r || r->records.size() != kLines) state.SkipWithError("clean read failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_ReadClean)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->ArgName("tmpfs")->Iterations(3)->UseRealTime();

void BM_ReadRepair(benchmark::State& state) {
  const auto& f = files(state.range(0) != 0);
  const auto work = f.dir / "work.events.jsonl";
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& e : fs::directory_iterator(f.dir))
      if (e.path().filename().string().starts_with("work.")) fs::remove(e.path());
    fs::copy_file(f.bad, work);
    flush_to_disk(work);  // the copy's own writeback is not the repair's
    state.ResumeTiming();
    auto r = read_turn_journal(work);
    if (!r || r->records.size() != kBadLine || !r->quarantined_to) state.SkipWithError("repair failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_ReadRepair)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->ArgName("tmpfs")->Iterations(3)->UseRealTime();

void BM_JqClean(benchmark::State& state) {
  const auto& f = files(state.range(0) != 0);
  for (auto _ : state) run("jq -c . '" + f.clean.string() + "' > /dev/null");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_JqClean)->Unit(benchmark::kMillisecond)->Arg(0)->ArgName("tmpfs")->Iterations(1)->UseRealTime();

// The floor of a repair: two copies of the file (the quarantine and the rewrite write about that).
void BM_CpTwice(benchmark::State& state) {
  const auto& f = files(state.range(0) != 0);
  const auto a = f.dir / "cp-a", b = f.dir / "cp-b";
  for (auto _ : state) {
    run("cp '" + f.clean.string() + "' '" + a.string() + "' && cp '" + f.clean.string() + "' '" + b.string() + "'");
    state.PauseTiming();
    fs::remove(a);
    fs::remove(b);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_CpTwice)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->ArgName("tmpfs")->Iterations(3)->UseRealTime();

// The same two copies made durable, as the repair makes its two files: each copy flushed to the
// disk and the folder after them.
void BM_CpTwiceSynced(benchmark::State& state) {
  const auto& f = files(state.range(0) != 0);
  const auto a = f.dir / "cp-a", b = f.dir / "cp-b";
  for (auto _ : state) {
    run("cp '" + f.clean.string() + "' '" + a.string() + "' && cp '" + f.clean.string() + "' '" + b.string() +
        "' && sync '" + a.string() + "' '" + b.string() + "' '" + f.dir.string() + "'");
    state.PauseTiming();
    fs::remove(a);
    fs::remove(b);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_CpTwiceSynced)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->ArgName("tmpfs")->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
