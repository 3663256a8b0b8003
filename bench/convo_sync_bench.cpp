// Conversation sync, each beside its comparator in the same run:
//   a full-pass scan of 200 files of 500 KB keeping owner_uid and updated_at (nlohmann's parse
//   and simdjson's on-demand reader of the same files);
//   packing an 8,000,000-byte file into its upload body (zlib's deflate at level 6 alone), with
//   the pack's peak heap against the file's size;
//   remote_extends_local of two 8 MB documents of 20,000 items (nlohmann's parse of both and ==).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <nlohmann/json.hpp>
#if DRAV_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include "agent/relay_client/sync/convo_sync.h"

namespace {

// Live and peak heap bytes while tracking is on.
std::atomic<bool> g_tracking{false};
// Both count from the moment tracking is switched on. A block allocated earlier but freed
// meanwhile is subtracted without having been added, so the live count is signed and can drop
// below zero.
std::atomic<long long> g_live{0}, g_peak{0};

void note_alloc(void* p) {
  // With tracking off an allocation costs one flag test more, which keeps the counting out of the
  // other benchmarks.
  if (!p || !g_tracking.load(std::memory_order_relaxed)) return;
  // The addition returns the old total, so the size is added again for the new one.
  const long long now = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  // When another thread changes the peak first, the failed exchange reloads it, and the loop stops
  // once the stored peak is no lower than now.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

namespace {
void* tracked_new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void tracked_delete(void* p) noexcept {
  // The size must be asked before the block is freed.
  if (p && g_tracking.load(std::memory_order_relaxed)) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

// Every form goes through the same pair of functions. Only memory taken through operator new is
// counted; direct calls to malloc are not seen.
void* operator new(std::size_t n) { return tracked_new(n); }
void* operator new[](std::size_t n) { return tracked_new(n); }
void operator delete(void* p) noexcept { tracked_delete(p); }
void operator delete[](void* p) noexcept { tracked_delete(p); }
void operator delete(void* p, std::size_t) noexcept { tracked_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { tracked_delete(p); }

namespace {

namespace fs = std::filesystem;

// A conversation of `items` items, padded to about `bytes`.
std::string conversation(std::size_t items, std::size_t bytes, std::uint64_t updated) {
  // The two fields the scans look for stand ahead of the long items array.
  std::string s = R"({"version":3,"owner_uid":"0123456789abcdef","title":"Bench","updated_at":)" +
                  std::to_string(updated) + R"(,"items":[)";
  // Zero items would divide by zero, so the divisor is then 1.
  const std::size_t each = bytes / (items ? items : 1);
  for (std::size_t i = 0; i < items; ++i) {
    if (i) s += ',';
    // The filler, 38 bytes with its quotes already escaped for JSON, is added while more than 80
    // bytes of the item's share are left for the other fields. With 500,000 bytes over 250 items
    // the share is 2,000: item 0 starts at 7 bytes, still grows at 1,907 and stops at 1,945.
    std::string text = "item " + std::to_string(i) + " ";
    while (text.size() + 80 < each) text += "lorem ipsum dolor sit amet \\\"quoted\\\" ";
    s += R"({"role":")" + std::string(i % 2 ? "assistant" : "user") + R"(","n":)" + std::to_string(i) +
         R"(,"ok":true,"score":0.5,"text":")" + text + R"("})";
  }
  return s + "]}";
}

const fs::path& scan_dir() {
  static const fs::path dir = [] {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    fs::path d = fs::temp_directory_path() / ("drav-convo-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    const std::string body = conversation(250, 500'000, 1700000000);
    // The same body goes into all 200 files. Each stream is a temporary, so its file is flushed
    // and closed at the end of the statement.
    for (int i = 0; i < 200; ++i) std::ofstream(d / ("c" + std::to_string(i) + ".json"), std::ios::binary) << body;
    std::atexit([] { fs::remove_all(scan_dir()); });
    return d;
  }();
  return dir;
}

std::int64_t scan_bytes() {
  std::int64_t n = 0;
  for (const auto& e : fs::directory_iterator(scan_dir())) n += static_cast<std::int64_t>(e.file_size());
  return n;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The empty second iterator marks the end of the stream. A file that cannot be opened gives an
  // empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_ScanDrav(benchmark::State& state) {
  const auto& dir = scan_dir();
  for (auto _ : state) {
    auto entries = drav::relay::scan_local_conversations(dir);
    benchmark::DoNotOptimize(entries);
    // Guards the figure: a scan that skipped files would look faster than it is.
    if (entries.size() != 200) state.SkipWithError("not every file was read");
  }
  state.SetBytesProcessed(state.iterations() * scan_bytes());
}
BENCHMARK(BM_ScanDrav)->Unit(benchmark::kMillisecond);

void BM_ScanNlohmann(benchmark::State& state) {
  const auto& dir = scan_dir();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      // Reading the file counts in the time, as it does for the other two scans, and the whole
      // tree is built for the sake of two fields.
      const auto j = nlohmann::json::parse(read_file(e.path()));
      benchmark::DoNotOptimize(j.value("owner_uid", std::string()));
      benchmark::DoNotOptimize(j.value("updated_at", std::uint64_t{0}));
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * scan_bytes());
}
BENCHMARK(BM_ScanNlohmann)->Unit(benchmark::kMillisecond);

#if DRAV_HAVE_SIMDJSON
void BM_ScanSimdjson(benchmark::State& state) {
  const auto& dir = scan_dir();
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    for (const auto& e : fs::directory_iterator(dir)) {
      // load adds the padding the parser needs. The text must stay alive while doc is walked,
      // because the on-demand reader parses from it as the loop advances.
      simdjson::padded_string text = simdjson::padded_string::load(e.path().string());
      auto doc = parser.iterate(text);
      std::string_view owner;
      std::uint64_t updated = 0;
      // Values are decoded only when asked for, so the items array is stepped over without
      // becoming a tree. The loop has no early exit and goes through every top-level field.
      for (auto field : doc.get_object()) {
        const std::string_view key = field.unescaped_key().value();
        if (key == "owner_uid") owner = field.value().get_string().value();
        else if (key == "updated_at") updated = field.value().get_uint64().value();
      }
      benchmark::DoNotOptimize(owner);
      benchmark::DoNotOptimize(updated);
    }
  }
  state.SetBytesProcessed(state.iterations() * scan_bytes());
}
BENCHMARK(BM_ScanSimdjson)->Unit(benchmark::kMillisecond);
#endif

const std::string& eight_mb() {
  static const std::string s = [] {
    // One JSON document of exactly 8,000,000 bytes: the title takes up the rest.
    std::string doc = conversation(20'000, 7'900'000, 1700000000);
    // The subtraction is unsigned, so the document must not be longer than 8,000,000 bytes; asking
    // for 7,900,000 leaves the room.
    const std::size_t pad = 8'000'000 - doc.size();
    // The searched text is 14 characters long, so the padding lands right after Bench, inside the
    // title's quotes, and the document stays valid JSON.
    doc.insert(doc.find(R"("title":"Bench)") + 14, std::string(pad, 'x'));
    return doc;
  }();
  return s;
}

void BM_PackDrav(benchmark::State& state) {
  const std::string& file = eight_mb();
  long long peak = 0;
  for (auto _ : state) {
    // Both counters are cleared before tracking goes on, so each iteration measures one packing
    // alone. Tracking goes off again before body is destroyed.
    g_live = 0;
    g_peak = 0;
    g_tracking = true;
    auto body = drav::relay::conversation_upload_body(file, "Bench", 1700000000);
    g_tracking = false;
    peak = std::max(peak, g_peak.load());
    benchmark::DoNotOptimize(body);
  }
  // Peak heap as a multiple of the input: 4,000,000 bytes would show as 0.5.
  state.counters["peak_heap_x_file"] = static_cast<double>(peak) / static_cast<double>(file.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_PackDrav)->Unit(benchmark::kMillisecond);

void BM_DeflateLevel6Alone(benchmark::State& state) {
  const std::string& file = eight_mb();
  // Large enough for the worst case plus the gzip wrapper, so a single deflate call with Z_FINISH
  // can complete. It is allocated once, outside the timing.
  std::string out(compressBound(static_cast<uLong>(file.size())) + 32, '\0');
  for (auto _ : state) {
    z_stream zs{};
    // Window bits 15 plus 16 ask zlib for a gzip wrapper instead of its own. Setting up and
    // tearing down the state is part of each iteration.
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // zlib declares the input pointer non-const but does not write through it, hence the cast.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
    zs.avail_in = static_cast<uInt>(file.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    benchmark::DoNotOptimize(zs.total_out);
    deflateEnd(&zs);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_DeflateLevel6Alone)->Unit(benchmark::kMillisecond);

const std::pair<std::string, std::string>& two_docs() {
  // The two documents differ only in updated_at, 1 against 2, so their items are equal and the
  // comparison has to go through all 20,000.
  static const std::pair<std::string, std::string> p{conversation(20'000, 8'000'000, 1),
                                                     conversation(20'000, 8'000'000, 2)};
  return p;
}

void BM_ExtendsDrav(benchmark::State& state) {
  const auto& [a, b] = two_docs();
  for (auto _ : state) {
    const bool same = drav::relay::remote_extends_local(a, b);
    // The items match, so false would be a wrong answer and the run reports an error instead of a
    // time.
    if (!same) state.SkipWithError("the copies should extend each other");
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_ExtendsDrav)->Unit(benchmark::kMillisecond);

void BM_ExtendsNlohmann(benchmark::State& state) {
  const auto& [a, b] = two_docs();
  for (auto _ : state) {
    // Just the items are compared; the whole documents would be unequal because of updated_at.
    // Both trees are built and freed within the iteration.
    const bool same = nlohmann::json::parse(a)["items"] == nlohmann::json::parse(b)["items"];
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_ExtendsNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

// The stock main is enough, since each fixture builds itself on first use.
BENCHMARK_MAIN();
