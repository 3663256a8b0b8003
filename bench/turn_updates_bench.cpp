// The agent session's side of a turn, each beside a comparator in the same run:
// - one frame applying 10,000 streamed answer chunks of 20 bytes and 1,000 tool output lines of
//   100 bytes, beside the same bytes appended to one string that keeps a 6,000-byte tail;
// - the context gauge over 50 messages with two 5 MB PDFs, beside base64-decoding the PDFs;
// - the compaction summary of 5,000 items, beside one pass copying the item texts;
// - the poll of an idle session, counting heap allocations (target 0).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "agent/agent_session.h"
#include "agent/neighbours.h"
#include "support/temp_home.h"

namespace {

// A plain tally that publishes no other data, so relaxed ordering is enough.
std::atomic<long> g_allocations{0};
// Set per thread, so an allocation made on another thread during a counted stretch is left out of
// the tally.
thread_local bool t_counting = false;

// malloc(0) may return null, so a request for zero bytes asks for one; null then means only that
// memory ran out, which operator new must report by throwing. Nothing in here may allocate with
// new, or it would call itself.
void* counted(std::size_t n) {
  if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Replacing the global operators catches allocations made inside the session and the standard
// library too, not just those written in this bench.
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
// The deletes are replaced along with the news because the memory comes from malloc and must go
// back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace drav;
using namespace drav::agent;

// Drops repaint requests, so the timings hold the session's work and no drawing. It has no state,
// so a clone is simply a new object.
class NoUi final : public UiContext {
 public:
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<NoUi>(); }
};

// Built on the first call and kept until the program exits, so the sessions of all the benchmarks
// here share one root directory.
test::TempHome& home() {
  static test::TempHome h;
  return h;
}

AgentSession bench_session() {
  home();
  auto s = AgentSession::make(home().root(), std::nullopt, 1);
  s.relay_state = 1;
  return s;
}

std::vector<AgentEvent> frame_batch(bool answers, bool tools) {
  std::vector<AgentEvent> batch;
  if (answers)
    for (int i = 0; i < 10000; ++i) batch.emplace_back(event::AnswerText{std::string(20, 'a')});
  if (tools) {
    batch.emplace_back(event::ToolStarted{"Run", "make"});
    // 99 bytes, because the line break is not part of the event; the comparator adds it, which
    // makes the 100 bytes per line.
    for (int i = 0; i < 1000; ++i) batch.emplace_back(event::ToolOutput{std::string(99, 'o')});
  }
  return batch;
}

void BM_UpdatesFrame(benchmark::State& state) {
  NoUi ui;
  for (auto _ : state) {
    // Session and batch are made anew with the clock stopped, so no iteration starts from items
    // left by the one before. Both are destroyed at the end of the loop body, after the clock has
    // resumed, so their teardown is in the figure.
    state.PauseTiming();
    auto s = bench_session();
    auto batch = frame_batch(true, true);
    state.ResumeTiming();
    s.apply_updates(ui, batch);
    benchmark::DoNotOptimize(s.items.size());
  }
}
BENCHMARK(BM_UpdatesFrame)->Unit(benchmark::kMillisecond);

// The same frame without the answer chunks; set beside BM_UpdatesFrame, it shows how the cost
// divides between answer text and tool output.
void BM_UpdatesFrame_ToolOutputOnly(benchmark::State& state) {
  NoUi ui;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = bench_session();
    auto batch = frame_batch(false, true);
    state.ResumeTiming();
    s.apply_updates(ui, batch);
    benchmark::DoNotOptimize(s.items.size());
  }
}
BENCHMARK(BM_UpdatesFrame_ToolOutputOnly)->Unit(benchmark::kMillisecond);

void BM_Comparator_StringWithTail(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto batch = frame_batch(true, true);
    state.ResumeTiming();
    std::string answer, output;
    for (auto& u : batch) {
      if (auto* a = std::get_if<event::AnswerText>(&u)) answer += a->text;
      else if (auto* o = std::get_if<event::ToolOutput>(&u)) {
        output += o->text;
        output += '\n';
        // Cutting only past 8,000 bytes spares an erase on every line. At 100 bytes a line, the
        // 81st brings the string to 8,100, the erase leaves 6,000, and the next cut comes 21 lines
        // later: about 44 erases for the 1,000 lines.
        if (output.size() > 8000) output.erase(0, output.size() - 6000);
      }
    }
    benchmark::DoNotOptimize(answer.size() + output.size());
  }
}
BENCHMARK(BM_Comparator_StringWithTail)->Unit(benchmark::kMillisecond);

AgentSession pdf_session() {
  auto s = bench_session();
  s.model = "o3";
  // Emptied first so that the history holds exactly the 50 messages added below.
  s.history.clear();
  for (int i = 0; i < 50; ++i) {
    relay::stored::WireMsg m;
    m.role = i % 2 ? "assistant" : "user";
    m.content = std::string(2000, 'c');
    // Both indexes are even, so the files hang on user messages. The 5,242,880 characters are the
    // base64 text, not the decoded size; BM_Comparator_DecodePdfs uses the same length and must
    // change with it.
    if (i == 10 || i == 30) m.files.push_back({"application/pdf", std::string(5 << 20, 'Q'), "doc.pdf"});
    s.history.push_back(std::move(m));
  }
  return s;
}

void BM_ContextFill_AfterFirstCall(benchmark::State& state) {
  auto s = pdf_session();
  // The first call is made before the loop, so any work done only once per session stays out of
  // the timing.
  benchmark::DoNotOptimize(s.context_fill());
  for (auto _ : state) benchmark::DoNotOptimize(s.context_fill());
}
BENCHMARK(BM_ContextFill_AfterFirstCall)->Unit(benchmark::kMicrosecond);

void BM_Comparator_DecodePdfs(benchmark::State& state) {
  const std::string b64(5 << 20, 'Q');
  // Base64 turns 4 characters into 3 bytes, so 5,242,880 characters decode to 3,932,160 bytes and
  // a buffer of the input's size has room to spare.
  std::vector<unsigned char> out(b64.size());
  // Two decodes per iteration, one for each PDF in pdf_session.
  for (auto _ : state)
    for (int i = 0; i < 2; ++i)
      benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(b64.data()),
                                               static_cast<int>(b64.size())));
}
BENCHMARK(BM_Comparator_DecodePdfs)->Unit(benchmark::kMicrosecond);

AgentSession summary_session() {
  auto s = bench_session();
  for (int i = 0; i < 5000; ++i) {
    // The remainder deals out five kinds in turn, 1,000 of each. Diff paths carry the index (f3,
    // f8, f13), so no two are alike, while the tool items are identical.
    switch (i % 5) {
      case 0: s.items.push_back(ChatItem::user(std::string(300, 'u'))); break;
      case 1: s.items.push_back(ChatItem(std::in_place_index<kShell>, chat::Shell{std::string(200, 'c'), "", 0})); break;
      case 2: s.items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Edit", "f", ToolStatus::Failed, "", {}})); break;
      case 3: s.items.push_back(ChatItem(std::in_place_index<kDiff>, chat::Diff{"f" + std::to_string(i), 1, 2, {}})); break;
      default: s.items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{std::string(500, 'a'), "", true})); break;
    }
  }
  return s;
}

void BM_CompactionSummary(benchmark::State& state) {
  auto s = summary_session();
  for (auto _ : state) benchmark::DoNotOptimize(build_compaction_summary(s, std::nullopt));
}
BENCHMARK(BM_CompactionSummary)->Unit(benchmark::kMillisecond);

void BM_Comparator_CopyItemTexts(benchmark::State& state) {
  auto s = summary_session();
  for (auto _ : state) {
    std::vector<std::string> texts;
    // Assistant items match no branch, so their 500-byte texts are not part of the copied bytes.
    for (const auto& i : s.items) {
      if (i.is_user()) texts.emplace_back(i.plain_text());
      else if (auto* sh = i.as<chat::Shell>()) texts.push_back(sh->command);
      else if (auto* t = i.as<chat::Tool>()) texts.push_back(t->title + t->detail);
      else if (auto* d = i.as<chat::Diff>()) texts.push_back(d->path);
    }
    benchmark::DoNotOptimize(texts.size());
  }
}
BENCHMARK(BM_Comparator_CopyItemTexts)->Unit(benchmark::kMillisecond);

void BM_IdlePoll(benchmark::State& state) {
  auto s = bench_session();
  NoUi ui;
  // One poll before counting begins, so that allocations made only by a session's first poll are
  // not charged to the idle ones.
  s.poll(ui);
  long allocations = 0;
  for (auto _ : state) {
    // The tally is cleared before counting starts and read after it stops, so the benchmark
    // library's own allocations between iterations stay out.
    g_allocations = 0;
    t_counting = true;
    s.poll(ui);
    t_counting = false;
    allocations += g_allocations.load();
  }
  // A total over all iterations, not an average: a single allocating poll is enough to make it
  // nonzero.
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_IdlePoll)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
