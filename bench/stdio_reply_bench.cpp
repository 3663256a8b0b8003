// 100 MB of server output through a pipe before the reply with the id 2: log lines beside a
// getdelim loop over the same kind of pipe, and JSON notifications with the id 1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "agent/relay_client/wire/records/stdio_reply.h"
#include "recording_reporter.h"
#include "target_line.h"

namespace {

// 100 MiB, that is 104,857,600 bytes.
constexpr std::size_t kTotal = 100u << 20;

// Repeats the line into a block of at most 1 MiB that ends on a line boundary. The line must
// itself fit in 1 MiB: an empty block would leave the loop in feed without progress.
std::string block_of(const std::string& line) {
  std::string block;
  while (block.size() + line.size() <= (1u << 20)) block += line;
  return block;
}

// The static gives the block a lifetime beyond any feed thread, which holds it only by reference.
const std::string& log_block() {
  static const std::string b = block_of("2024-05-01T09:00:00Z INFO server: handled request in 3 ms, cache warm, 12 tools listed\n");
  return b;
}
const std::string& notification_block() {
  static const std::string b = block_of(
      R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},"serverInfo":{"name":"srv","version":"1"}}})"
      "\n");
  return b;
}

// A writer thread filling the pipe with copies of the block, then the reply.
std::thread feed(int fd, const std::string& block) {
  // The thread owns the write end and closes it after the reply, so the reader then sees end of
  // file. The block is captured by reference and must outlive the thread.
  return std::thread([fd, &block] {
    std::size_t sent = 0;
    auto put = [fd](const char* p, std::size_t n) {
      while (n > 0) {
        // A pipe may take only part of the data, so the pointer and the count move on by what was
        // written; an error ends this put quietly.
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= std::size_t(w);
      }
    };
    while (sent < kTotal) {
      put(block.data(), block.size());
      sent += block.size();
    }
    const std::string reply = "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[]}}\n";
    put(reply.data(), reply.size());
    ::close(fd);
  });
}

// Mirrors the loop in feed, which sends whole blocks until the total is reached. With a block of
// 1,000,000 bytes that is 105 blocks, 105,000,000 bytes. The short reply is not counted.
std::size_t bytes_sent(const std::string& block) { return (kTotal + block.size() - 1) / block.size() * block.size(); }

void run_reader(benchmark::State& state, const std::string& block) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    auto t = feed(fds[1], block);
    auto r = drav::relay::read_stdio_reply(drav::platform::UniqueFd(fds[0]));
    // The join has to come after the read: a pipe holds far less than 100 MB, so the writer blocks
    // until someone drains it.
    t.join();
    if (r.kind != drav::relay::StdioReply::Kind::Result) state.SkipWithError("no reply");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * bytes_sent(block)));
}

void BM_ReaderLogLines(benchmark::State& state) { run_reader(state, log_block()); }
// Wall time, since the writer thread shares the work and the reader spends part of the time
// waiting for it.
BENCHMARK(BM_ReaderLogLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetdelimLogLines(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    auto t = feed(fds[1], log_block());
    // The stream takes over the read end, so fclose below closes it.
    FILE* in = fdopen(fds[0], "r");
    char* line = nullptr;
    std::size_t cap = 0;
    bool found = false;
    // getdelim reuses and grows one buffer, freed after the loop. Each line gets only a substring
    // search and no JSON parsing, which makes this a low bar to compare with.
    while (getdelim(&line, &cap, '\n', in) > 0)
      if (std::strstr(line, "\"id\":2")) {
        found = true;
        break;
      }
    std::free(line);
    std::fclose(in);
    t.join();
    if (!found) state.SkipWithError("no reply");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * bytes_sent(log_block())));
}
BENCHMARK(BM_GetdelimLogLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// These lines are well-formed replies that differ from the wanted one in their id, so the reader
// has to tell the ids apart.
void BM_ReaderNotificationsWithId1(benchmark::State& state) { run_reader(state, notification_block()); }
BENCHMARK(BM_ReaderNotificationsWithId1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  drav::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  using drav::bench::report_target;
  auto rate = [&](const char* name, const std::string& block) -> std::optional<double> {
    auto ms = reporter.ms(name);
    if (!ms) return std::nullopt;
    // Milliseconds to seconds, then bytes to MB of 10^6: 105,000,000 bytes in 250 ms give 420
    // MB/s.
    return double(bytes_sent(block)) / (*ms / 1e3) / 1e6;
  };
  const auto ours = rate("BM_ReaderLogLines", log_block()), theirs = rate("BM_GetdelimLogLines", log_block());
  const auto notes = rate("BM_ReaderNotificationsWithId1", notification_block());
  char figures[160];
  // A command-line filter can leave a benchmark out; its goals are then not printed.
  if (ours && theirs) {
    std::snprintf(figures, sizeof figures, "%.0f MB/s, getdelim %.0f MB/s", *ours, *theirs);
    report_target("stdio_reply log lines >= 400 MB/s", *ours >= 400, figures);
    // At 400 MB/s the goal holds while getdelim reaches at most 600 MB/s.
    report_target("stdio_reply log lines within 1.5x of getdelim", *ours * 1.5 >= *theirs, figures);
  }
  if (notes) {
    std::snprintf(figures, sizeof figures, "%.0f MB/s", *notes);
    report_target("stdio_reply notifications with id 1 >= 150 MB/s", *notes >= 150, figures);
  }
  // Missed goals are only printed; they do not change the exit code.
  return 0;
}
