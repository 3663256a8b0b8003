// Redaction over 1 and 10 MB of mixed text (code, logs, JSON, PEM, keys, e-mails), with
// the Python model's timings of the same passes on the same text printed after ours.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "drav/core/redaction.h"
#include "support/test_dirs.h"

namespace {

std::string random_run(std::mt19937_64& rng, std::size_t n, std::string_view alphabet) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
  return s;
}

// Deterministic mixed text of about `bytes` bytes.
std::string mixed_text(std::size_t bytes) {
  static constexpr std::string_view kAlnum =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::string_view kHex = "0123456789abcdef";
  static constexpr std::string_view kWords[] = {
      "request", "handler", "session", "render", "buffer", "config", "worker", "pane",
      "terminal", "value", "result", "status", "output", "commit", "branch", "folder"};
  std::mt19937_64 rng(42);
  std::string out;
  out.reserve(bytes + 512);
  auto word = [&] { return std::string(kWords[rng() % std::size(kWords)]); };
  while (out.size() < bytes) {
    switch (rng() % 12) {
      case 0:
        out += "const " + word() + " = process.env." + word() + "_TOKEN || 'dev';\n";
        break;
      case 1:
        out += "2026-01-02T03:04:05Z INFO " + word() + " id=" + random_run(rng, 8, kHex) +
               " took " + std::to_string(rng() % 900) + "ms path=/srv/app/" + word() + ".log\n";
        break;
      case 2:
        out += R"({"event":")" + word() + R"(","user":")" + word() + "." + word() +
               R"(@example.com","count":)" + std::to_string(rng() % 1000) + "}\n";
        break;
      case 3:
        if (rng() % 8 == 0) {
          out += "-----BEGIN RSA PRIVATE KEY-----\n";
          for (int i = 0; i < 6; ++i) out += random_run(rng, 64, kAlnum) + "\n";
          out += "-----END RSA PRIVATE KEY-----\n";
        } else {
          out += "    return " + word() + "(" + word() + ", " + std::to_string(rng() % 64) + ");\n";
        }
        break;
      case 4:
        out += "export GITHUB_TOKEN=ghp_" + random_run(rng, 36, kAlnum) + "\n";
        break;
      case 5:
        out += "commit " + random_run(rng, 40, kHex) + "\nAuthor: Dev <dev@example.org>\n";
        break;
      case 6:
        out += "DATABASE_URL=postgres://" + word() + ":" + random_run(rng, 12, kAlnum) +
               "@127.0.0.1:5432/" + word() + "\nPORT=8080\nLOG_LEVEL=info\n";
        break;
      case 7:
        out += "blob " + random_run(rng, 48 + rng() % 80, kAlnum) + "\n";
        break;
      case 8:
        out += "curl -H 'Authorization: Bearer " + random_run(rng, 32, kAlnum) + "' https://api." +
               word() + ".com/v1/" + word() + "\n";
        break;
      case 9:
        out += "read ~/.ssh/id_ed25519 and ./config/.env.local for " + word() + "\n";
        break;
      case 10:
        out += "  \"" + word() + "_secret\": \"" + random_run(rng, 20, kAlnum) + "\",\n";
        break;
      default:
        out += "The " + word() + " of the " + word() + " is " + word() + " and " + word() +
               ", caf\xC3\xA9 \xE2\x80\x94 done.\n";
    }
  }
  return out;
}

const std::string& text_of(std::int64_t mb) {
  static const std::string one = mixed_text(1u << 20);
  static const std::string ten = mixed_text(10u << 20);
  return mb == 1 ? one : ten;
}

void BM_RedactReportText(benchmark::State& state) {
  const std::string& text = text_of(state.range(0));
  bool paths = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(drav::core::redact_report_text(text, paths));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RedactReportText)->ArgsProduct({{1, 10}, {1, 0}})->ArgNames({"mb", "paths"})
    ->Unit(benchmark::kMillisecond);

void BM_RedactSecrets(benchmark::State& state) {
  const std::string& text = text_of(state.range(0));
  bool full = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(drav::core::redact_secrets(text, full));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RedactSecrets)->ArgsProduct({{1, 10}, {1, 0}})->ArgNames({"mb", "full"})
    ->Unit(benchmark::kMillisecond);

void BM_LooksSecret(benchmark::State& state) {
  // Text with nothing secret in it, so the whole text is scanned.
  static const std::string clean = [] {
    std::string s;
    while (s.size() < (10u << 20)) s += "The render of the pane is done and the worker waits.\n";
    return s;
  }();
  const std::string& text = state.range(0) == 0 ? clean : text_of(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(drav::core::looks_secret(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LooksSecret)->Arg(0)->Arg(10)->ArgName("mb")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::getenv("DRAV_BENCH_NO_MODEL") != nullptr) return 0;
  // The comparator: the same passes in Python's re on the same text.
  const auto model = std::filesystem::path(DRAV_SOURCE_DIR) / "bench" / "redaction_model.py";
  for (std::int64_t mb : {1, 10}) {
    auto file = std::filesystem::temp_directory_path() / ("drav_redaction_" + std::to_string(mb) + "mb.txt");
    std::ofstream(file, std::ios::binary) << text_of(mb);
    std::printf("-- comparator (Python re), %lld MB --\n", static_cast<long long>(mb));
    std::fflush(stdout);
    const std::string cmd = std::string(drav::test::kPython3) + " '" + model.string() + "' --bench '" + file.string() + "'";
    if (std::system(cmd.c_str()) != 0) std::printf("comparator failed\n");
    std::filesystem::remove(file);
  }
  return 0;
}
