// The whole export first, while the process is still small: a saved conversation of 5,000 items
// and 50 MB kept aside in 50 files (1,000 distinct fake keys, one 20 MB entry with 500), built,
// passed for placeholders and zipped; "peak_rss_mb" is the process's peak after it. Then the
// same with a 2 GB debug log (sparse, real lines at its end) and the tail read alone.
// Then the export's heavy steps apart: the placeholder pass over a 20 MB entry holding 500 distinct
// fake keys, beside the literal loop (the same output, byte for byte: every search from the
// start, every replacement over the whole text); and the archive's deflate of 50 MB, beside
// `zip -6 -q` run as a child on the same files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "agent/convo/saved_conversation.h"
#include "agent/harness/text_helpers.h"
#include "app/services/export_bundle.h"
#include "app/services/export_dialog.h"
#include "app/services/export_redaction.h"
#include "drav/core/regex.h"

namespace {

using namespace drav;
namespace fs = std::filesystem;

// About 20 MB of log-like lines; every 40th line carries one of 500 keys (AWS ids and
// OpenAI-form keys), each key several times.
const std::string& big_entry() {
  // Built once and kept for the life of the process. The saved home's big.txt and both placeholder
  // benchmarks use this same text.
  static const std::string text = [] {
    std::string out;
    out.reserve(21u << 20);
    std::uint64_t n = 0;
    while (out.size() < (20u << 20)) {
      ++n;
      if (n % 40 == 0) {
        const unsigned k = unsigned((n / 40) % 500);
        char key[64];
        // Odd k gives AKIA and 16 digits, even k gives sk-proj and 20 digits, 250 keys of each
        // form. The zero padding makes every key long enough for the patterns in literal_loop.
        if (k % 2) std::snprintf(key, sizeof key, "AKIA%016u", k);
        else std::snprintf(key, sizeof key, "sk-proj%020u", k);
        out += "export KEY=";
        out += key;
        out += "\n";
      } else {
        out += "2025-03-07 12:00:00 build step " + std::to_string(n) + " compiled src/module_x.cpp ok\n";
      }
    }
    return out;
  }();
  return text;
}

// A home of its own with the conversation's kept-aside outputs; removed at exit.
struct ExportHome {
  // The process id keeps two runs at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("drav-export-bench-" + std::to_string(::getpid()));
  std::string saved;
  fs::path debug_log;
  ExportHome() {
    fs::create_directories(root);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    agent::SavedConversation c;
    c.title = "Bench";
    // Even i is a user question and odd i an assistant answer, so the two sides alternate as in a
    // real conversation.
    for (int i = 0; i < 5000; ++i)
      c.items.push_back(i % 2 ? agent::ChatItem(agent::chat::Assistant{"answer " + std::to_string(i) + " with some words",
                                                                       "", true, std::nullopt, {}, 0})
                              : agent::ChatItem::user("question " + std::to_string(i) + " about the parser"));
    saved = agent::write_saved_conversation(c).value();
    // HOME and the XDG variables are already set at this point, so a folder derived from them lies
    // under root and goes away with it in the destructor.
    const fs::path evicted = relay::evicted_dir_for_session("bench");
    fs::create_directories(evicted);
    std::ofstream(evicted / "big.txt", std::ios::binary) << big_entry();
    // 49 files of about 600 KB are some 29 MB; with the 20 MB big.txt that makes 50 files and
    // about 50 MB.
    for (int f = 0; f < 49; ++f) {
      std::string body;
      for (int i = 0; body.size() < 600'000; ++i) {
        body += "line " + std::to_string(i) + " of tool output " + std::to_string(f) + "\n";
        if (i % 50 == 0) {
          char key[64];
          // Each file cycles through 21 keys of its own, 49 x 21 = 1,029 in all. The first eight
          // digits are 00009000 and up, while those in big_entry are all zeros, so the two sets
          // never overlap.
          std::snprintf(key, sizeof key, "AKIA%08u%08u", 9000 + f, unsigned(i / 50) % 21);
          body += std::string("key ") + key + "\n";
        }
      }
      std::ofstream(evicted / ("out-" + std::to_string(f) + ".txt"), std::ios::binary) << body;
    }
    debug_log = root / "debug.log";
    {
      std::ofstream(debug_log, std::ios::binary) << "";
      // Growing the empty file leaves a hole that reads as zeros, so on a file system with sparse
      // files the 2 GB take almost no disk space or writing time.
      fs::resize_file(debug_log, 2ull << 30);
      // Append mode is needed: a plain output open would truncate the file and lose the 2 GB. The
      // enclosing block closes the stream, so the lines are on file before the constructor
      // returns.
      std::ofstream tail(debug_log, std::ios::binary | std::ios::app);
      for (int i = 0; i < 3000; ++i) tail << "2025-03-07 12:00:00 debug line " << i << " of the window's log\n";
    }
  }
  ~ExportHome() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};
// The first caller pays for building the home, so callers take it before their timed loop. The
// changed environment variables stay in force for the rest of the process.
ExportHome& export_home() {
  static ExportHome h;
  return h;
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so it also
  // includes what building the fixture took and whatever ran earlier in the process.
  return double(u.ru_maxrss) / 1024.0;
}

void whole_export(benchmark::State& state, bool with_log) {
  ExportHome& h = export_home();
  // The variable is set or cleared explicitly, so a value inherited from the shell cannot add a
  // log to the run that should have none.
  if (with_log) ::setenv("DRAV_DEBUG_LOG", h.debug_log.c_str(), 1);
  else ::unsetenv("DRAV_DEBUG_LOG");
  std::size_t size = 0, entries = 0;
  for (auto _ : state) {
    auto bundle = app::build_export_bundle(h.saved, "bench", false, false, 1741348800);
    if (!bundle) {
      state.SkipWithError(bundle.error().message.c_str());
      return;
    }
    entries = bundle->entries.size();
    auto zip = app::zip_export_entries(bundle->entries);
    // A failed archive shows up as archive_bytes 0.
    size = zip ? zip->size() : 0;
  }
  ::unsetenv("DRAV_DEBUG_LOG");
  state.counters["entries"] = double(entries);
  state.counters["archive_bytes"] = double(size);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
void BM_WholeExport(benchmark::State& state) { whole_export(state, false); }
// Benchmarks run in the order they are registered. This one has to stay first, or its peak_rss_mb
// would include the memory of the others.
BENCHMARK(BM_WholeExport)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_WholeExportWithDebugLog(benchmark::State& state) { whole_export(state, true); }
BENCHMARK(BM_WholeExportWithDebugLog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DebugLogTail2GB(benchmark::State& state) {
  const std::string path = export_home().debug_log.string();
  std::size_t size = 0;
  // A tail that could not be read counts as empty and shows as tail_bytes 0.
  for (auto _ : state) size = app::debug_log_tail(path).value_or("").size();
  state.counters["tail_bytes"] = double(size);
}
BENCHMARK(BM_DebugLogTail2GB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The simple reference for secret_placeholders_in. It takes the first match of a pattern, replaces
// that secret everywhere, and searches again from the start until the pattern finds nothing. The
// loop ends because a placeholder matches none of the patterns.
std::string literal_loop(std::string text) {
  static const char* kFormats[] = {
      R"(sk-[A-Za-z0-9_\-]{16,})", R"(sk_live_[A-Za-z0-9]+)", R"(sk_test_[A-Za-z0-9]+)", R"(whsec_[A-Za-z0-9]{16,})",
      R"(AIza[0-9A-Za-z_\-]{20,})", R"(gsk_[A-Za-z0-9]{20,})", R"(tvly-[A-Za-z0-9_\-]{16,})",
      R"(xai-[A-Za-z0-9]{20,})", R"(GOCSPX-[A-Za-z0-9_\-]{10,})", R"(AKIA[A-Z0-9]{16})",
      R"([0-9]{9,10}:AA[A-Za-z0-9_\-]{30,})", R"(nvapi-[A-Za-z0-9_\-]{16,})", R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)"};
  std::map<std::string, std::size_t> table;
  for (const char* f : kFormats) {
    const core::Regex re = core::Regex::must(f);
    while (auto m = re.find(text)) {
      const std::string secret(m->str());
      // The size is read before the insertion, so the first secret gets 1. A secret already in the
      // table keeps its number.
      const std::size_t n = table.try_emplace(secret, table.size() + 1).first->second;
      const std::string ph = "{{secret:" + std::to_string(n) + "}}";
      std::string out;
      std::size_t from = 0, at;
      while ((at = text.find(secret, from)) != std::string::npos) {
        out.append(text, from, at - from).append(ph);
        from = at + secret.size();
      }
      out.append(text, from);
      text.swap(out);
    }
  }
  return text;
}

void BM_Placeholders(benchmark::State& state) {
  const std::string& text = big_entry();
  for (auto _ : state) benchmark::DoNotOptimize(app::secret_placeholders_in(text));
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_Placeholders)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlaceholdersLiteralLoop(benchmark::State& state) {
  const std::string& text = big_entry();
  // The comparison runs before the timed loop, so it adds nothing to the result. Timings are only
  // comparable if both passes give the same bytes.
  if (literal_loop(text) != app::secret_placeholders_in(text)) {
    state.SkipWithError("the two passes differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(literal_loop(text));
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
// Each of the 500 keys rewrites the whole text, about 10 GB of copying per call, hence a single
// iteration.
BENCHMARK(BM_PlaceholdersLiteralLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// 50 files of 1 MB of varied text.
const std::map<std::string, std::string>& evicted_entries() {
  static const std::map<std::string, std::string> entries = [] {
    std::map<std::string, std::string> out;
    for (int f = 0; f < 50; ++f) {
      std::string body;
      // A body has about 25,000 lines, so i * i stays below 700 million and i * 7919 below that,
      // both within int.
      for (int i = 0; body.size() < (1u << 20); ++i)
        body += "line " + std::to_string(i * 7919 + f) + " of tool output, value " + std::to_string(i * i % 10007) + "\n";
      out["evicted/out-" + std::to_string(f) + ".txt"] = std::move(body);
    }
    return out;
  }();
  return entries;
}

void BM_ZipOurs(benchmark::State& state) {
  const auto& entries = evicted_entries();
  std::size_t size = 0;
  for (auto _ : state) {
    auto zip = app::zip_export_entries(entries);
    size = zip ? zip->size() : 0;
  }
  state.counters["archive_bytes"] = double(size);
}
BENCHMARK(BM_ZipOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZipInfoZipChild(benchmark::State& state) {
  const auto& entries = evicted_entries();
  const fs::path dir = fs::temp_directory_path() / ("drav-zip-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "evicted");
  for (const auto& [name, body] : entries) std::ofstream(dir / name, std::ios::binary) << body;
  // Without the rm, zip would update the archive of the previous iteration instead of building a
  // new one. After the cd, the entry names are the same evicted/out-N.txt as in the map.
  const std::string cmd = "cd '" + dir.string() + "' && rm -f out.zip && zip -6 -q -r out.zip evicted";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("zip failed");
  std::error_code ec;
  state.counters["archive_bytes"] = double(fs::file_size(dir / "out.zip", ec));
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ZipInfoZipChild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
