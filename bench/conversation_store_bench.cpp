// The conversation store: saving a 5 MB conversation (snapshot, pretty text, hash, fsync'd
// atomic write) beside nlohmann's ordered_json dump(2) with the same write; reading it back
// beside nlohmann's parse; the cached listing's snapshot; queueing checkpoint jobs; the in-turn
// snapshot of a history with 50 MB of pictures beside a deep copy of the same vectors.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <variant>
#include <string>
#include <nlohmann/json.hpp>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/conversation_store.h"
#include "agent/session/save_hook.h"
#include "drav/core/atomic_file.h"
#include "settings/data_dirs.h"

namespace {

using namespace drav;
using namespace drav::agent;
namespace fs = std::filesystem;

// Never destroyed, so the exit handler that removes it still finds the name.
const fs::path& bench_dir() {
  // The lambda runs on the first call only, so the directory is made once and its exit handler
  // registered once. mkdtemp overwrites the six X's in place, which is why it gets the mutable
  // buffer of tmpl.
  static const fs::path* dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-store-bench-XXXXXX").string();
    auto* made = new fs::path(::mkdtemp(tmpl.data()));
    std::atexit([] {
      // The error_code overload reports a failed removal through ec instead of throwing, and an
      // exception leaving an exit handler would end the process through std::terminate.
      std::error_code ec;
      fs::remove_all(bench_dir(), ec);
    });
    return made;
  }();
  return *dir;
}

// About 5 MB of transcript: 2,500 user messages of 2,000 bytes.
const AgentSession& big_session() {
  static const AgentSession s = [] {
    AgentSession a;
    a.title = "bench";
    a.created = 1700000000;
    // The letters cycle, so message 0 is all 'a', message 25 all 'z' and message 26 all 'a' again.
    // None of them needs a JSON escape.
    for (int i = 0; i < 2500; ++i) a.items.push_back(ChatItem::user(std::string(2000, char('a' + i % 26))));
    return a;
  }();
  return s;
}

// Builds the comparator's tree by hand; ordered_json keeps keys in insertion order, so the order
// of these lines is the order of the text. It suits big_session only: worker panes, plan and
// handoff are written empty whatever c holds, and every item goes out as a User message.
nlohmann::ordered_json as_ordered_json(const SavedConversation& c) {
  nlohmann::ordered_json j;
  j["title"] = c.title;
  j["created_epoch"] = c.created_epoch;
  j["source"] = "app";
  j["cwd"] = c.cwd;
  j["updated_at"] = c.updated_at;
  j["orchestrator"] = c.orchestrator;
  j["worker_panes"] = nlohmann::ordered_json::array();
  j["owner_uid"] = c.owner_uid;
  j["plan_mode"] = c.plan_mode;
  j["plan"] = nullptr;
  j["token_ratio"] = c.token_ratio;
  j["auto_approve_edits"] = c.auto_approve_edits;
  j["auto_approve_commands"] = c.auto_approve_commands;
  j["token_ratio_epoch"] = c.token_ratio_epoch;
  j["handoff"] = nullptr;
  // The items array comes last because ordered_json stores its members in a vector: adding another
  // key afterwards could move the array and leave this reference dangling.
  auto& items = j["items"] = nlohmann::ordered_json::array();
  for (const ChatItem& i : c.items) items.push_back({{"User", std::string(i.plain_text())}});
  return j;
}

// Times the whole save as one figure. The target keeps its name, so from the second iteration on
// the write replaces an existing file.
void BM_SaveConversation5MB(benchmark::State& state) {
  const fs::path target = bench_dir() / "save.json";
  for (auto _ : state) {
    auto text = write_saved_conversation(conversation_snapshot(big_session(), "0123456789abcdef", 1700000001));
    // The hash is not used further; DoNotOptimize keeps the compiler from dropping the work.
    benchmark::DoNotOptimize(fingerprint_bytes(*text));
    // Mode 0600 lets only the owner read and write the file. A failed write turns the result into
    // an error instead of a time.
    if (!core::replace_file_atomically(target, *text, core::AtomicWriteOptions{0600})) state.SkipWithError("write");
  }
}
BENCHMARK(BM_SaveConversation5MB)->Unit(benchmark::kMillisecond);

// Takes the same snapshot and does the same atomic write, so the difference lies in building and
// dumping the tree. No fingerprint is taken here.
void BM_SaveNlohmannOrderedDump5MB(benchmark::State& state) {
  const fs::path target = bench_dir() / "save_nlohmann.json";
  for (auto _ : state) {
    const SavedConversation c = conversation_snapshot(big_session(), "0123456789abcdef", 1700000001);
    const std::string text = as_ordered_json(c).dump(2);
    if (!core::replace_file_atomically(target, text, core::AtomicWriteOptions{0600})) state.SkipWithError("write");
  }
}
BENCHMARK(BM_SaveNlohmannOrderedDump5MB)->Unit(benchmark::kMillisecond);

// Both read benchmarks parse this one string, so their byte rates compare directly. It is written
// once, with an empty owner and a save time of 1.
const std::string& saved_text() {
  static const std::string t = *write_saved_conversation(conversation_snapshot(big_session(), "", 1));
  return t;
}

void BM_ReadSavedConversation(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_saved_conversation(saved_text()));
  state.SetBytesProcessed(std::int64_t(state.iterations() * saved_text().size()));
}
BENCHMARK(BM_ReadSavedConversation)->Unit(benchmark::kMillisecond);

// Stops at nlohmann's generic tree; nothing is converted into SavedConversation records.
void BM_ReadNlohmannParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(saved_text()));
  state.SetBytesProcessed(std::int64_t(state.iterations() * saved_text().size()));
}
BENCHMARK(BM_ReadNlohmannParse)->Unit(benchmark::kMillisecond);

// 500 conversation files of about 200 KB in the signed-in account's folder.
const fs::path& listing_folder() {
  static const fs::path folder = [] {
    const fs::path home = bench_dir() / "home";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The data home and the account are both set before the folder is asked for. The environment
    // variable and the account key stay set for the rest of the process, so later benchmarks run
    // with them too.
    settings::set_current_account_key(std::string("0123456789abcdef"));
    const fs::path dir = settings::account_conversations_dir();
    AgentSession a;
    a.title = "listed";
    for (int i = 0; i < 100; ++i) a.items.push_back(ChatItem::user(std::string(2000, 'x')));
    for (int i = 0; i < 500; ++i) {
      // Each file gets its own creation time, from 1700000000 for file 0 to 1700000499 for file
      // 499, and the same number serves as its save time. Title and messages are the same in all
      // of them.
      a.created = 1700000000 + std::uint64_t(i);
      (void)core::replace_file_atomically(dir / (std::to_string(i) + ".json"),
                                          *write_saved_conversation(conversation_snapshot(a, "", a.created)));
    }
    return dir;
  }();
  return folder;
}

void BM_ListConversations500(benchmark::State& state) {
  (void)listing_folder();
  // list_conversations takes no path, so listing_folder must have run first to set the environment
  // and account and to write the files.
  for (auto _ : state) benchmark::DoNotOptimize(list_conversations());
}
BENCHMARK(BM_ListConversations500)->Unit(benchmark::kMillisecond);

// The plain way to get at the same 500 files: open, read and fully parse each one. No list is
// built from the trees.
void BM_ParseNlohmann500(benchmark::State& state) {
  const fs::path& dir = listing_folder();
  for (auto _ : state) {
    for (const auto& e : fs::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      // The extra parentheses around the first argument keep this from being read as a function
      // declaration.
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
  }
}
BENCHMARK(BM_ParseNlohmann500)->Unit(benchmark::kMillisecond);

void BM_ConversationListSnapshot(benchmark::State& state) {
  // The refresh happens once, outside the timing, so the loop measures just the handing out of a
  // list that is already there.
  refresh_conversation_list_now();
  for (auto _ : state) benchmark::DoNotOptimize(conversation_list_snapshot());
}
BENCHMARK(BM_ConversationListSnapshot);

// Four threads each queue 2,500 removals, 10,000 in all, over ten shared paths, so each path gets
// 1,000 jobs. An empty optional in place of a checkpoint makes the job a removal.
void BM_QueueCheckpointRemoval(benchmark::State& state) {
  static const std::vector<fs::path> paths = [] {
    std::vector<fs::path> p;
    for (int i = 0; i < 10; ++i) p.push_back(bench_dir() / ("q" + std::to_string(i) + ".json"));
    return p;
  }();
  // Each thread starts at its own index, thread 0 at q0 and thread 3 at q3, then walks the ten
  // paths in turn.
  std::size_t i = std::size_t(state.thread_index());
  for (auto _ : state) queue_checkpoint_save(paths[i++ % paths.size()], std::nullopt);
  // The benchmark loop ends at a barrier for all threads, so every job is queued by now. One
  // thread flushes, outside the timing, with a limit of two seconds.
  if (state.thread_index() == 0) flush_checkpoints(std::chrono::seconds(2));
}
BENCHMARK(BM_QueueCheckpointRemoval)->Threads(4)->Iterations(2500);

// A turn in progress with 50 MB of pictures in its history: 50 messages of 1 MB images and the
// transcript's thumbnails beside the 5 MB of text.
const AgentSession& image_session() {
  // The transcript ends up with 2,500 + 50 = 2,550 items. The history holds only the 50 picture
  // messages, 50 x 1,048,576 = 52,428,800 bytes of image data, and the thumbnails add 50 x 65,536
  // = 3,276,800 bytes.
  static const AgentSession s = [] {
    AgentSession a;
    a.title = "bench";
    a.created = 1700000000;
    a.items = big_session().items;
    for (int i = 0; i < 50; ++i) {
      relay::stored::WireMsg m;
      m.role = "user";
      m.content = "look at this";
      m.images.push_back(relay::stored::WireImage{"image/png", std::string(1 << 20, char('A' + i % 26))});
      a.history.push_back(std::move(m));
      a.items.push_back(ChatItem(chat::Images{{{"image/png", std::string(64 << 10, 'B')}}}));
    }
    return a;
  }();
  return s;
}

// What the GUI thread does in a turn: the record and the checkpoint job's envelope.
void BM_InTurnSnapshot50MBImages(benchmark::State& state) {
  const AgentSession& s = image_session();
  for (auto _ : state) {
    // Texts and picture data are SharedText, whose copies share their bytes, so this need not grow
    // with the size of the pictures.
    Checkpoint c = Checkpoint::make(conversation_snapshot(s, "0123456789abcdef", 1700000001), s.history);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_InTurnSnapshot50MBImages)->Unit(benchmark::kMillisecond);

// Bytes of its own for a shared text, as a plain string member would have copied them.
void own(core::SharedText& t) { t = std::string(t.view()); }

// The plain copy still shares its texts with the original; the visit then gives each SharedText in
// the held alternative its own bytes. Alternatives not named here keep what the plain copy gave
// them. A new SharedText field needs a line here, or the comparator copies too little.
ChatItem deep_copy(const ChatItem& from) {
  ChatItem item = from;
  // The item is cast to a reference to its variant, so the changes land in item itself and not in
  // a temporary.
  std::visit(
      [](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, core::SharedText>) own(x);
        else if constexpr (std::is_same_v<T, chat::Images>) {
          for (auto& t : x.thumbs) own(t.data_b64);
        } else if constexpr (std::is_same_v<T, chat::Assistant>) {
          own(x.text);
          own(x.thinking);
        } else if constexpr (std::is_same_v<T, chat::Tool> || std::is_same_v<T, chat::Shell>) {
          own(x.output);
        } else if constexpr (std::is_same_v<T, chat::Pdf>) {
          own(x.markdown);
        } else if constexpr (std::is_same_v<T, chat::Summary>) {
          own(x.text);
        }
      },
      static_cast<ChatItem::variant&>(item));
  return item;
}

relay::stored::WireMsg deep_copy(const relay::stored::WireMsg& from) {
  relay::stored::WireMsg m = from;
  own(m.content);
  for (auto& c : m.tool_calls) own(c.arguments);
  for (auto& i : m.images) own(i.data_b64);
  for (auto& f : m.files) own(f.data_b64);
  return m;
}

// Comparator: a deep copy of the two vectors, every byte copied.
void BM_Comparator_DeepCopyVectors(benchmark::State& state) {
  const AgentSession& s = image_session();
  for (auto _ : state) {
    std::vector<ChatItem> items;
    // Reserving up front keeps vector growth and its moves out of the comparator's time.
    items.reserve(s.items.size());
    for (const ChatItem& i : s.items) items.push_back(deep_copy(i));
    std::vector<relay::stored::WireMsg> history;
    history.reserve(s.history.size());
    for (const auto& m : s.history) history.push_back(deep_copy(m));
    benchmark::DoNotOptimize(items);
    benchmark::DoNotOptimize(history);
  }
}
BENCHMARK(BM_Comparator_DeepCopyVectors)->Unit(benchmark::kMillisecond);

// The two side by side: the snapshot's time and how many times slower the deep copy is.
class SnapshotRatio : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the default reporter does.
  SnapshotRatio() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // With repetitions the library also reports aggregates such as mean and median; these are
      // passed over. Of several repetitions the last one's time stays.
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      // Matched by prefix, because the reported name can carry suffixes after the function's name.
      // Both benchmarks are registered in milliseconds, so the adjusted times can be printed and
      // divided as they are.
      if (name.starts_with("BM_InTurnSnapshot50MBImages")) snapshot_ = r.GetAdjustedRealTime();
      if (name.starts_with("BM_Comparator_DeepCopyVectors")) deep_ = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A filter can leave one of the two out, and its time then stays 0; the summary is skipped
    // instead of dividing by zero. With 0.5 ms and 25 ms it would print 50.0x.
    if (snapshot_ > 0 && deep_ > 0)
      std::printf("in-turn snapshot %.3f ms (target <= 1 ms), deep copy %.3f ms: %.1fx slower (target >= 20x)\n",
                  snapshot_, deep_, deep_ / snapshot_);
  }

 private:
  double snapshot_ = 0, deep_ = 0;
};

}  // namespace

// Written out by hand because the ratio line needs its own reporter passed to the run. Initialize
// takes out the flags it knows, and whatever is left over ends the program with 1.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SnapshotRatio reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
