// Language server framing: read_lsp_message over a pipe beside the same bodies read unframed
// through the same reader, for many small messages and one 50 MB body.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "drav/core/json/value.h"
#include "lsp/client.h"

namespace {
using drav::lsp::LspReader;

// Passes JSON messages through a pipe to the reader, once with Content-Length headers and once as
// bare bodies whose sizes are known beforehand. The messages are built before the timed loop; a
// writer thread feeds them while the benchmark thread reads, parses and counts them. A count that
// falls short turns the run into an error.
std::string small_body(int i) {
  std::string head = "{\"id\":" + std::to_string(i) + ",\"jsonrpc\":\"2.0\",\"result\":\"";
  // Keeps two bytes for the closing quote and brace, so the body is 200 bytes: for id 7 the head
  // is 34, the filler 164 and the end 2.
  std::string body = head + std::string(200 - head.size() - 2, 'x') + "\"}";
  return body;
}

const std::vector<std::string>& small_bodies() {
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 10'000; ++i) v.push_back(small_body(i));
    return v;
  }();
  return bodies;
}

const std::string& big_body() {
  // The 13 bytes are the 11 before the filler and the 2 after it, which makes exactly 50,000,000.
  static const std::string body = "{\"result\":\"" + std::string(50'000'000 - 13, 'y') + "\"}";
  return body;
}

std::string framed(const std::vector<const std::string*>& bodies) {
  std::string out;
  for (const auto* b : bodies) out += "Content-Length: " + std::to_string(b->size()) + "\r\n\r\n" + *b;
  return out;
}
std::string unframed(const std::vector<const std::string*>& bodies) {
  std::string out;
  for (const auto* b : bodies) out += *b;
  return out;
}

// Feeds `bytes` through a pipe from a writer thread and runs `read` on the reading end.
template <class Read>
void over_pipe(const std::string& bytes, Read read) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  // Writing needs its own thread: a pipe holds far less than these messages, so a single thread
  // would block before it began to read.
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < bytes.size()) {
      // A write may take part of the data, so the loop goes on from where it stopped. Closing this
      // end afterwards tells the reader that the data is over.
      const ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  LspReader reader([fd = fds[0]](char* b, std::size_t n) { return static_cast<long>(::read(fd, b, n)); });
  read(reader);
  // The read end stays open until the writer is done, as writing to a pipe without a reader raises
  // SIGPIPE.
  writer.join();
  ::close(fds[0]);
}

void run(benchmark::State& state, const std::vector<const std::string*>& bodies, bool with_frames) {
  const std::string bytes = with_frames ? framed(bodies) : unframed(bodies);
  std::size_t total = 0;
  // Counts the bodies without their headers, so both variants report the same number of bytes.
  for (const auto* b : bodies) total += b->size();
  for (auto _ : state) {
    std::size_t got = 0;
    over_pipe(bytes, [&](LspReader& r) {
      if (with_frames) {
        while (auto v = drav::lsp::read_lsp_message(r)) ++got;
      } else {
        // Without headers the sizes come from the list itself, in the order the bodies were
        // written.
        for (const auto* b : bodies) {
          auto text = r.read_exact(b->size());
          if (!text) break;
          auto v = drav::json::parse_value(*text);
          got += v.has_value();
        }
      }
    });
    if (got != bodies.size()) state.SkipWithError("lost a message");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

std::vector<const std::string*> small() {
  std::vector<const std::string*> v;
  // Points into the static list, which lives until the process ends, so nothing is copied.
  for (const auto& b : small_bodies()) v.push_back(&b);
  return v;
}

void BM_SmallFramed(benchmark::State& s) { run(s, small(), true); }
void BM_SmallUnframed(benchmark::State& s) { run(s, small(), false); }
void BM_BigFramed(benchmark::State& s) { run(s, {&big_body()}, true); }
void BM_BigUnframed(benchmark::State& s) { run(s, {&big_body()}, false); }

BENCHMARK(BM_SmallFramed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallUnframed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigFramed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigUnframed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
