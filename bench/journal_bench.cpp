// The journal writer beside its comparators: flushed appends against SQLite commits on the same
// disk (build folder and tmpfs), replaying a large journal against nlohmann parsing each line,
// and writing lines without a flush against nlohmann dumping the same objects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/journal/session_journal.h"
#include "agent/harness/log.h"

#ifdef DRAV_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace drav::relay;

// The folder is the same for every caller with the same argument in one process, so a benchmark
// that removes it removes it for all of them.
fs::path bench_dir(bool tmpfs) {
  fs::path base = tmpfs ? fs::path("/dev/shm") : fs::current_path();
  auto p = base / ("drav-journal-bench-" + std::to_string(::getpid()));
  fs::create_directories(p);
  return p;
}

// A 300-byte line: the envelope and a user message.
const std::string kText(215, 'm');

// Sorts the caller's samples in place, so their time order is lost. With 1,000 samples p50 is
// element 500 and p99 element 990.
void report_percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_JournalAppend1000(benchmark::State& state) {
  bool tmpfs = state.range(0) != 0;
  auto dir = bench_dir(tmpfs);
  std::vector<double> us;
  for (auto _ : state) {
    // Each iteration starts from no file, so the appends go to a new journal instead of extending
    // an old one.
    fs::remove(dir / "b.events.jsonl");
    SessionJournal j(dir / "b.events.jsonl");
    // Opened before the first sample, so the cost of opening does not land in the first append's
    // time.
    j.ensure_open();
    for (int i = 0; i < 1000; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      j.append(se::UserMessage{kText}, surface_op::Append{});
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  report_percentiles(state, us);
  fs::remove_all(dir);
}
// Argument 0 writes under the current folder, 1 under /dev/shm. One iteration is enough, since it
// already takes 1,000 samples.
BENCHMARK(BM_JournalAppend1000)->Arg(0)->Arg(1)->ArgName("tmpfs")->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef DRAV_HAVE_SQLITE
void BM_SqliteCommit1000(benchmark::State& state) {
  bool tmpfs = state.range(0) != 0;
  auto dir = bench_dir(tmpfs);
  std::vector<double> us;
  for (auto _ : state) {
    fs::remove(dir / "b.db");
    sqlite3* db = nullptr;
    sqlite3_open((dir / "b.db").c_str(), &db);
    // In WAL mode, synchronous=FULL makes SQLite sync the log at every commit, which is what makes
    // a commit comparable to a flushed append.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE t(seq INTEGER, line TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &st, nullptr);
    for (int i = 0; i < 1000; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      sqlite3_bind_int(st, 1, i);
      // SQLITE_STATIC tells SQLite not to copy the text, which holds because kText lives as long
      // as the program.
      sqlite3_bind_text(st, 2, kText.data(), static_cast<int>(kText.size()), SQLITE_STATIC);
      sqlite3_step(st);  // autocommit: one commit per row
      // A stepped statement must be reset before it can be bound again for the next row. The reset
      // is inside the timed part.
      sqlite3_reset(st);
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  report_percentiles(state, us);
  fs::remove_all(dir);
}
BENCHMARK(BM_SqliteCommit1000)->Arg(0)->Arg(1)->ArgName("tmpfs")->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// 10,000 lines of about 2 KB each, mixed events (20 MB in all).
std::vector<JournalLine> sample_lines(std::size_t n) {
  std::vector<JournalLine> out;
  // Three of the five kinds carry this text and two are short, so the average comes to about 2 KB
  // a line.
  std::string big(3100, 'a');
  for (std::size_t i = 0; i < n; ++i) {
    JournalLine l;
    l.seq = i;
    l.at = 1700000000000 + i;
    switch (i % 5) {
      case 0: l.event = se::UserMessage{big}; break;
      case 1: l.event = se::AssistantMessage{big, {{"c" + std::to_string(i), "read", "{\"path\":\"/x\"}"}}, {10, 20}}; break;
      case 2: l.event = se::ToolResult{"c" + std::to_string(i - 1), big, std::nullopt}; break;
      // Only every fifth i gets here, so i % 300 yields 60 different paths (3, 8, up to 298), and
      // a long journal observes the same files again and again.
      case 3: l.event = se::FsObserved{"c", {target_scope::Local{}, "/src/" + std::to_string(i % 300)}, FileVersion{i, i * 1000, i}}; break;
      default: l.event = se::StepStart{i / 100, static_cast<std::uint32_t>(i)}; break;
    }
    l.surface = surface_op::Append{};
    out.push_back(std::move(l));
  }
  return out;
}

// Removes the replay journal's folder when the benchmark ends.
struct ReplayDir {
  fs::path dir;
  // The error_code overload keeps a failed removal from throwing out of a destructor, and an empty
  // dir means nothing was created.
  ~ReplayDir() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The file is written once and shared by the replay and the parse benchmark. It lies in the folder
// that the disk append benchmarks delete when they finish, so it has to be made after them; their
// earlier registration sees to that.
fs::path replay_file() {
  static ReplayDir holder;
  static fs::path p = [] {
    auto dir = bench_dir(false);
    holder.dir = dir;
    auto path = dir / "r.events.jsonl";
    std::string text;
    // write_line adds to the end of text, so the whole journal is gathered in memory and written
    // in one go.
    for (const auto& l : sample_lines(10000)) {
      write_line(l, text);
      text.push_back('\n');
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }();
  return p;
}

void BM_JournalOpenReplay10k(benchmark::State& state) {
  auto p = replay_file();
  state.counters["bytes"] = static_cast<double>(fs::file_size(p));
  for (auto _ : state) {
    // A new journal object each time, so every iteration opens and replays the file from the
    // start.
    SessionJournal j(p);
    j.ensure_open();
    benchmark::DoNotOptimize(j.observed_at_open().size());
  }
}
BENCHMARK(BM_JournalOpenReplay10k)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseLines10k(benchmark::State& state) {
  auto p = replay_file();
  std::ifstream in(p, std::ios::binary);
  // The file is read into memory before the loop, so this side is timed on parsing alone.
  std::string all((std::istreambuf_iterator<char>(in)), {});
  for (auto _ : state) {
    std::size_t pos = 0, n = 0;
    while (pos < all.size()) {
      // Relies on every line, the last included, ending in a newline. Without the last one, find
      // would return npos, nl + 1 would wrap to 0 and the loop would start over without end.
      auto nl = all.find('\n', pos);
      auto v = nlohmann::json::parse(std::string_view(all).substr(pos, nl - pos));
      n += v.size();
      pos = nl + 1;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_NlohmannParseLines10k)->Unit(benchmark::kMillisecond);

void BM_WriteLine(benchmark::State& state) {
  auto lines = sample_lines(1000);
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& l : lines) {
      // Clearing keeps the string's capacity, so after the longest line has been written the
      // buffer need not grow again.
      out.clear();
      write_line(l, out);
      bytes += out.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteLine);

void BM_NlohmannDumpLines(benchmark::State& state) {
  auto lines = sample_lines(1000);
  std::vector<nlohmann::json> values;
  for (const auto& l : lines) {
    std::string t;
    write_line(l, t);
    // The values come from write_line's own output, so both sides write the same objects. Parsing
    // is done before the loop and is not timed.
    values.push_back(nlohmann::json::parse(t));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& v : values) bytes += v.dump().size();
  }
  // bytes has grown over all iterations, which is the total that SetBytesProcessed expects.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NlohmannDumpLines);

}  // namespace

BENCHMARK_MAIN();
