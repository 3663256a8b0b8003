// Reading a saved conversation back: a generated 50 MB conversation (100,000 transcript items of
// every kind) read in one pass from text and from bytes, beside nlohmann's parse plus the
// conversion into the same records, and simdjson's DOM parse (an upper bound that builds no
// records). A counting allocator gives each road's peak heap beside the finished records' size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>

#include "agent/convo/saved_conversation.h"
#include "drav/core/json/record.h"

#ifdef DRAV_HAVE_SIMDJSON
#include <simdjson.h>
#endif

// ---------------------------------------------------------------- counting allocator
// Kept out of line: GCC would see the inlined malloc beside a sized delete and warn about a
// mismatch that is not there (the replacements pair malloc with free themselves).

namespace {
// Usable bytes of all blocks now held through operator new. Both counters are
// constant-initialised, so they are ready for allocations made by static constructors before main.
std::atomic<long long> g_live{0};
// Highest value of g_live since the last store; run resets it before each reading.
std::atomic<long long> g_peak{0};

// Counts the block's usable size, which may exceed the size asked for, because note_free can ask
// malloc for the same figure later without a stored header.
void note_alloc(void* p) {
  if (!p) return;
  // fetch_add returns the total before the addition, so the size is added once more to get the new
  // total.
  const long long now = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange loads the current peak into peak, and the test runs again. With now 120 and
  // peak 100, if another thread stores 150 first, the exchange fails, peak becomes 150 and the
  // loop ends without lowering it.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
// Has to run before std::free, since the usable size may only be asked of a block that is still
// allocated.
[[gnu::noinline]] void note_free(void* p) {
  if (p) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
[[gnu::noinline]] void* counted(std::size_t n) {
  // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
  // null, so zero becomes one.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
[[gnu::noinline]] void* counted_aligned(std::size_t n, std::align_val_t a) {
  const std::size_t al = static_cast<std::size_t>(a);
  // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100 bytes
  // at alignment 64 give (100 + 63) / 64 * 64 = 128.
  void* p = std::aligned_alloc(al, (n + al - 1) / al * al);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
}  // namespace

// These replacements hold for the whole program, so allocations by nlohmann and the benchmark
// library through operator new are counted as well.
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
// The nothrow form must answer with null, and an exception leaving a noexcept function would
// terminate, so bad_alloc is caught here.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
// All eight delete forms do the same two steps in the same order: take the block off the count,
// then free it.
void operator delete(void* p) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  note_free(p);
  std::free(p);
}
// The size the compiler passes is ignored; the count uses the block's usable size, as on
// allocation.
void operator delete(void* p, std::size_t) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  note_free(p);
  std::free(p);
}
// Memory from aligned_alloc is released with plain free, so the aligned forms need nothing
// special.
void operator delete(void* p, std::align_val_t) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  note_free(p);
  std::free(p);
}

namespace {

using namespace drav;
using namespace drav::agent;
using Nl = nlohmann::json;

// ---------------------------------------------------------------- the conversation

std::string words(std::size_t i, std::size_t n) {
  // A request for 300 bytes becomes 360. Whole words are appended until that is reached, so the
  // result can run over by up to 6 bytes, the longest word being 7.
  n = n * 6 / 5;  // sizes below add up to a little over 50 MB of pretty text
  // The last two entries make the text less plain: one has two-byte UTF-8 letters, the other a
  // literal backslash that JSON must escape. The next word depends on i and the length so far: for
  // i = 0, length 0 picks "build ", length 6 picks entry 6, and length 12 picks "on ".
  static const char* w[] = {"build ", "the ", "parser ", "fails ", "on ", "line ", "\u00e9t\u00e9 ", "\\n "};
  std::string s;
  while (s.size() < n) s += w[(i + s.size()) % 8];
  return s;
}

// The values depend on i alone, so each run generates the same conversation. The largest token
// count, 99,999 * 7 = 699,993, fits easily in 32 bits. Fields not set here keep their defaults.
UsageView usage(std::size_t i) {
  UsageView u;
  u.prompt_tokens = static_cast<std::uint32_t>(i * 7);
  u.completion_tokens = 321;
  u.route_reason = "fast";
  u.tool_calls = 2;
  u.model = "gpt-5";
  u.context_used_pct = 12.5f;
  u.files_changed = 1;
  u.commands_executed = 3;
  u.time_to_first_token_ms = 840;
  u.total_ms = 12000 + i;
  u.ended_at_epoch = 1700000000 + i;
  return u;
}

// The kinds come round every 14 items. 100,000 = 7,142 * 14 + 12, so kinds 0 to 11 occur 7,143
// times, and the worker notes and summaries 7,142 times.
ChatItem item(std::size_t i) {
  switch (i % 14) {
    case 0: return ChatItem::user(words(i, 300));
    case 1: return ChatItem(chat::Images{{{"image/png", std::string(400, 'A')}}});
    case 2: return ChatItem(chat::Assistant{words(i, 350), words(i + 1, 80), true, usage(i), true, 1.5f});
    case 3: return ChatItem(chat::Tasks{{{0, words(i, 60)}, {1, words(i, 60)}, {2, words(i, 60)}}});
    case 4: return ChatItem(chat::Tool{"Read file", "src/main.cpp", ToolStatus::Ok, words(i, 300), std::nullopt});
    case 5: return ChatItem(chat::Shell{"make -j8", words(i, 350), 0});
    case 6: return ChatItem(chat::Question{words(i, 120), {"yes", "no", "later"}, std::string("yes"), std::nullopt});
    case 7: return ChatItem(chat::Approval{words(i, 200), "command", true, std::nullopt});
    case 8: {
      chat::Diff d{"src/parser.cpp", 3, 2, {}};
      // k % 3 - 1 runs -1, 0, 1, -1, 0, 1, so the six lines hold two of each marker.
      for (int k = 0; k < 6; ++k) d.lines.push_back({static_cast<std::int8_t>(k % 3 - 1), words(i + k, 50)});
      return ChatItem(d);
    }
    case 9: return ChatItem(chat::Pdf{"/tmp/report.pdf", "chromium", words(i, 300), "Report"});
    case 10: return ChatItem(chat::Audio{"/tmp/a.mp3", "alloy", "tts-1", 1200, 48000, 3.5f});
    case 11: return ChatItem::notice(words(i, 200));
    case 12: return ChatItem(chat::WorkerNote{"worker-2", WorkerNoteKind::Complete, words(i, 250)});
    default: return ChatItem(chat::Summary{words(i, 400)});
  }
}

const SavedConversation& conversation() {
  static const SavedConversation c = [] {
    SavedConversation s;
    s.title = "Fix the build";
    s.created_epoch = 1700000000;
    s.cwd = "/home/me/src/drav";
    s.updated_at = 1700003600;
    s.worker_panes.push_back(SavedWorker{3, "worker-1", "drav", "gpt-5", "tests", "w1"});
    s.plan = SavedPlan{"Plan", "# Plan\n- one\n- two", "make it build", "completed", ""};
    s.token_ratio = 1.1f;
    s.token_ratio_epoch = 3;
    for (std::size_t i = 0; i < 100000; ++i) s.items.push_back(item(i));
    return s;
  }();
  return c;
}

// The one input for every benchmark here. It has to be built before heap is measured, or its own
// allocations would enter the figures.
const std::string& text() {
  static const std::string t = *write_saved_conversation(conversation());
  return t;
}

// ---------------------------------------------------------------- nlohmann comparator

std::string str(const Nl& j, const char* k, const char* dflt = "") { return j.contains(k) ? j.at(k).get<std::string>() : dflt; }
template <class T>
T num(const Nl& j, const char* k) {
  // A missing key gives zero. A key that is present but null is not covered: get throws a type
  // error on it, as it does in str.
  return j.contains(k) ? j.at(k).get<T>() : T{};
}
std::optional<std::string> opt_str(const Nl& j, const char* k) {
  // Missing and null both become an empty optional, so an empty string that was really stored
  // stays distinct from no value.
  if (!j.contains(k) || j.at(k).is_null()) return std::nullopt;
  return j.at(k).get<std::string>();
}
std::optional<bool> opt_bool(const Nl& j, const char* k) {
  // Keeps three states apart: true, false and not decided.
  if (!j.contains(k) || j.at(k).is_null()) return std::nullopt;
  return j.at(k).get<bool>();
}

// Fields read with at() are required and throw when absent; those read through num, str or value()
// fall back to a default.
UsageView usage_of(const Nl& j) {
  UsageView u;
  u.prompt_tokens = num<std::uint32_t>(j, "prompt_tokens");
  u.completion_tokens = num<std::uint32_t>(j, "completion_tokens");
  u.cached_tokens = num<std::uint32_t>(j, "cached_tokens");
  u.legs = num<std::uint32_t>(j, "legs");
  u.route_reason = str(j, "route_reason");
  u.tool_calls = j.at("tool_calls").get<std::uint32_t>();
  u.model = j.at("model").get<std::string>();
  u.context_used_pct = j.at("context_used_pct").get<float>();
  u.files_changed = j.at("files_changed").get<std::uint32_t>();
  u.diff_adds = num<std::uint32_t>(j, "diff_adds");
  u.diff_dels = num<std::uint32_t>(j, "diff_dels");
  u.commands_executed = j.at("commands_executed").get<std::uint32_t>();
  u.time_to_first_token_ms = j.at("time_to_first_token_ms").get<std::uint64_t>();
  u.total_ms = j.at("total_ms").get<std::uint64_t>();
  u.budget_capped = j.value("budget_capped", false);
  u.ended_at_epoch = num<std::uint64_t>(j, "ended_at_epoch");
  return u;
}

ToolStatus status_of(const Nl& j) {
  // The status is either a bare string or an object whose first key is the name, so "Ok" and
  // {"Failed": ...} both work. A name that matches none of the three tested becomes Running.
  const std::string s = j.is_string() ? j.get<std::string>() : j.begin().key();
  return s == "Ok" ? ToolStatus::Ok : s == "Failed" ? ToolStatus::Failed : s == "Denied" ? ToolStatus::Denied : ToolStatus::Running;
}
WorkerNoteKind kind_of(const Nl& j) {
  // The position in this table is cast straight to the enum, so "complete" at index 2 becomes the
  // kind with value 2. The order here must follow WorkerNoteKind; an unknown name becomes Started.
  static const char* names[] = {"started", "working", "complete", "blocked", "resumed", "failed"};
  const std::string s = j.is_string() ? j.get<std::string>() : j.begin().key();
  for (int i = 0; i < 6; ++i)
    if (s == names[i]) return WorkerNoteKind(i);
  return WorkerNoteKind::Started;
}

// A transcript item is an object with one member, whose key names the kind and whose value is the
// body. The name picks the branch that builds the matching record; text of the kinds User and
// Notice is the body itself.
ChatItem item_of(const Nl& j) {
  const auto& [name, b] = *j.items().begin();
  if (name == "User") return ChatItem::user(b.get<std::string>());
  if (name == "Notice") return ChatItem::notice(b.get<std::string>());
  if (name == "Images") {
    chat::Images x;
    // Each thumbnail is stored as a two-element array, first the media type, then the data.
    for (const auto& t : b.at("thumbs")) x.thumbs.push_back({t.at(0).get<std::string>(), t.at(1).get<std::string>()});
    return ChatItem(x);
  }
  if (name == "Assistant")
    return ChatItem(chat::Assistant{b.at("text").get<std::string>(), str(b, "thinking"), b.at("done").get<bool>(),
                                    b.contains("usage") && !b.at("usage").is_null() ? std::optional(usage_of(b.at("usage")))
                                                                                     : std::nullopt,
                                    opt_bool(b, "feedback"), b.value("think_secs", 0.0f)});
  if (name == "Tasks") {
    chat::Tasks x;
    // A task is a pair too, its state number before its text.
    for (const auto& t : b.at("items")) x.items.push_back({t.at(0).get<std::uint8_t>(), t.at(1).get<std::string>()});
    return ChatItem(x);
  }
  if (name == "Tool")
    return ChatItem(chat::Tool{b.at("title").get<std::string>(), b.at("detail").get<std::string>(), status_of(b.at("status")),
                               str(b, "output"), opt_str(b, "card")});
  if (name == "Shell") {
    std::optional<std::int32_t> exit;
    // An exit status of 0 is a real value, so only a missing or null field leaves the optional
    // empty.
    if (b.contains("exit") && !b.at("exit").is_null()) exit = b.at("exit").get<std::int32_t>();
    return ChatItem(chat::Shell{b.at("command").get<std::string>(), b.at("output").get<std::string>(), exit});
  }
  if (name == "Question")
    return ChatItem(chat::Question{b.at("question").get<std::string>(),
                                   b.value("options", std::vector<std::string>{}), opt_str(b, "answer"), opt_str(b, "abandoned")});
  if (name == "Approval")
    return ChatItem(chat::Approval{b.at("command").get<std::string>(), str(b, "kind", "command"), opt_bool(b, "decided"),
                                   opt_str(b, "abandoned")});
  if (name == "Diff") {
    chat::Diff x{b.at("path").get<std::string>(), b.at("adds").get<std::uint32_t>(), b.at("dels").get<std::uint32_t>(), {}};
    // Each diff line is an array of the marker, -1, 0 or 1 in the generated data, and the text.
    for (const auto& l : b.at("lines")) x.lines.push_back({l.at(0).get<std::int8_t>(), l.at(1).get<std::string>()});
    return ChatItem(x);
  }
  if (name == "Pdf") return ChatItem(chat::Pdf{b.at("path").get<std::string>(), str(b, "backend"), str(b, "markdown"), str(b, "title")});
  if (name == "Audio")
    return ChatItem(chat::Audio{b.at("path").get<std::string>(), str(b, "voice"), str(b, "model"), num<std::uint64_t>(b, "chars"),
                                num<std::uint64_t>(b, "bytes"), b.value("seconds_est", 0.0f)});
  if (name == "WorkerNote")
    return ChatItem(chat::WorkerNote{b.at("name").get<std::string>(), kind_of(b.at("kind")), b.at("detail").get<std::string>()});
  // Reached by any name not matched above, so a new kind without a branch is read as a summary and
  // throws if it has no text.
  return ChatItem(chat::Summary{b.at("text").get<std::string>()});
}

// Title, creation time and items are required and throw when missing; the other top-level fields
// fall back to defaults.
SavedConversation conversation_of(const Nl& j) {
  SavedConversation c;
  c.title = j.at("title").get<std::string>();
  c.created_epoch = j.at("created_epoch").get<std::uint64_t>();
  c.cwd = str(j, "cwd");
  c.updated_at = num<std::uint64_t>(j, "updated_at");
  c.orchestrator = j.value("orchestrator", false);
  // value() returns a copy of the array, or an empty one if the key is missing; the range-for
  // keeps that temporary alive for the loop.
  for (const auto& w : j.value("worker_panes", Nl::array()))
    c.worker_panes.push_back(SavedWorker{w.at("pane").get<std::uint64_t>(), w.at("name").get<std::string>(),
                                         w.at("harness").get<std::string>(), w.at("model").get<std::string>(),
                                         w.at("task").get<std::string>(), str(w, "convo")});
  c.owner_uid = str(j, "owner_uid");
  c.plan_mode = j.value("plan_mode", false);
  // A missing plan and a null plan both leave c.plan empty.
  if (j.contains("plan") && !j.at("plan").is_null()) {
    const Nl& p = j.at("plan");
    c.plan = SavedPlan{p.at("title").get<std::string>(), p.at("markdown").get<std::string>(), str(p, "prompt"),
                       str(p, "status"), str(p, "file")};
  }
  c.token_ratio = j.value("token_ratio", 0.0f);
  c.auto_approve_edits = j.value("auto_approve_edits", false);
  c.auto_approve_commands = j.value("auto_approve_commands", false);
  c.token_ratio_epoch = num<std::uint32_t>(j, "token_ratio_epoch");
  for (const auto& i : j.at("items")) c.items.push_back(item_of(i));
  return c;
}

// ---------------------------------------------------------------- benchmarks

// Heap held by the finished records (counted once, at the first run).
long long record_bytes() {
  static const long long bytes = [] {
    // text() must already exist here, since building it after this reading would count its bytes
    // as held by the records. main and run both call it first.
    const long long before = g_live.load();
    // The result itself is put on the heap, so its own size is counted with what it owns. The
    // reader's temporaries are freed by the time g_live is read again.
    auto* r = new auto(read_saved_conversation(text()));
    const long long held = g_live.load() - before;
    delete r;
    return held;
  }();
  return bytes;
}

// Shared frame for the readers that build records: read is called once per iteration with the
// text, and the heap counters are taken around it.
template <class Read>
void run(benchmark::State& state, Read read) {
  // The text and the record size are fetched before the loop, so that building them falls neither
  // in the time nor in the peak.
  const std::string& t = text();
  const long long records = record_bytes();
  long long peak = 0;
  for (auto _ : state) {
    const long long base = g_live.load();
    // The peak starts from what is already live, so the later difference is the reading's own
    // growth: with 120 MB live before and a peak of 200 MB, it is 80 MB.
    g_peak.store(base);
    {
      // r dies at the end of this block, so its heap is not part of the next iteration's base. Its
      // destruction is part of the measured time.
      auto r = read(t);
      benchmark::DoNotOptimize(r);
    }
    peak = std::max(peak, g_peak.load() - base);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["records_MB"] = static_cast<double>(records) / 1e6;
  // A value of 1 means that reading took no more heap than the finished records; anything above is
  // working memory, so a peak of 90 MB over records of 60 MB gives 1.5.
  state.counters["peak_per_records"] = static_cast<double>(peak) / static_cast<double>(records);
}

void BM_ConvoReadText(benchmark::State& state) {
  run(state, [](const std::string& t) {
    auto r = read_saved_conversation(t);
    // A reader that fails or loses items stops the program, so a wrong result cannot show up as a
    // fast one.
    if (!r || r->items.size() != 100000) std::abort();
    return r;
  });
}
BENCHMARK(BM_ConvoReadText)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same text through the bytes entry point, to be compared with BM_ConvoReadText.
void BM_ConvoReadBytes(benchmark::State& state) {
  run(state, [](const std::string& t) {
    auto r = read_saved_conversation_bytes(t);
    if (!r || r->items.size() != 100000) std::abort();
    return r;
  });
}
BENCHMARK(BM_ConvoReadBytes)->Unit(benchmark::kMillisecond)->MinTime(2);

// The document reader that builds a held tree first, as records were read before.
void BM_ConvoReadHeldTree(benchmark::State& state) {
  run(state, [](const std::string& t) {
    auto r = drav::json::from_json<SavedConversation>(t);
    if (!r || r->items.size() != 100000) std::abort();
    return r;
  });
}
BENCHMARK(BM_ConvoReadHeldTree)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Comparator_NlohmannParseAndConvert(benchmark::State& state) {
  run(state, [](const std::string& t) {
    // The parsed tree is a temporary that lives until the end of this statement, so tree and
    // records are on the heap together and the peak includes both.
    SavedConversation c = conversation_of(Nl::parse(t));
    if (c.items.size() != 100000) std::abort();
    return c;
  });
}
BENCHMARK(BM_Comparator_NlohmannParseAndConvert)->Unit(benchmark::kMillisecond)->MinTime(2);

#ifdef DRAV_HAVE_SIMDJSON
void BM_UpperBound_SimdjsonDom(benchmark::State& state) {
  // simdjson may read past the end of its input, so it needs padding after the text. That copy is
  // made once, before the timing.
  const simdjson::padded_string padded(text());
  // One parser serves all iterations and keeps its buffers between them. This benchmark does not
  // go through run, so it reports no heap counters.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto doc = parser.parse(padded);
    if (doc.error()) std::abort();
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_UpperBound_SimdjsonDom)->Unit(benchmark::kMillisecond)->MinTime(2);
#endif

}  // namespace

int main(int argc, char** argv) {
  // The same records on every road before anything is timed.
  auto ours = read_saved_conversation(text());
  // Both results are compared with the generated original, so they also agree with each other. A
  // failed read is caught first and never dereferenced.
  if (!ours || !(*ours == conversation()) || !(conversation_of(Nl::parse(text())) == conversation())) {
    std::fprintf(stderr, "convo_reader_bench: the roads disagree on the generated conversation\n");
    return 1;
  }
  // Sizes are in decimal megabytes. This is the first call of record_bytes, which by now finds the
  // text built.
  std::printf("conversation: %.1f MB, %zu items; finished records hold %.1f MB of heap\n", text().size() / 1e6,
              conversation().items.size(), record_bytes() / 1e6);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
