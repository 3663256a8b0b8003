// The export's heavy steps apart: the placeholder pass over a 20 MB entry holding 500 distinct
// fake keys, beside the literal loop (the same output, byte for byte: every search from the
// start, every replacement over the whole text); and the archive's deflate of 50 MB, beside
// `zip -6 -q` run as a child on the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/services/export_dialog.h"
#include "app/services/export_redaction.h"
#include "drav/core/regex.h"

namespace {

using namespace drav;
namespace fs = std::filesystem;

// About 20 MB of log-like lines; every 40th line carries one of 500 keys (AWS ids and
// OpenAI-form keys), each key several times.
const std::string& big_entry() {
  static const std::string text = [] {
    std::string out;
    out.reserve(21u << 20);
    std::uint64_t n = 0;
    while (out.size() < (20u << 20)) {
      ++n;
      if (n % 40 == 0) {
        const unsigned k = unsigned((n / 40) % 500);
        char key[64];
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
  if (literal_loop(text) != app::secret_placeholders_in(text)) {
    state.SkipWithError("the two passes differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(literal_loop(text));
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_PlaceholdersLiteralLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// 50 files of 1 MB of varied text.
const std::map<std::string, std::string>& evicted_entries() {
  static const std::map<std::string, std::string> entries = [] {
    std::map<std::string, std::string> out;
    for (int f = 0; f < 50; ++f) {
      std::string body;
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
