// Composer services beside comparators in the same run:
// - prepare_image_attachment of a 3840 × 2160 screenshot (resize, PNG, base64, thumbnail)
//   against ImageMagick's `convert -resize 1568x1568` of the same pixels, a child (no slower);
// - estimate_pdf_pages on 10 MB of base64 against OpenSSL's EVP_DecodeBlock (within 1.5×);
// - classify_prompt on 100-character prompts against bare unordered_set lookups of the same
//   words (≤ 1 µs, within 3×).
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent/context/classify.h"
#include "agent/context/image_attachment.h"

namespace {

namespace fs = std::filesystem;

// The pixels are built on the first call and then shared by reference, so both image benchmarks
// work on the same picture and generating its 33,177,600 bytes is done before either timed loop.
const std::vector<std::uint8_t>& screenshot() {
  static const std::vector<std::uint8_t> px = [] {
    std::vector<std::uint8_t> p(3840ull * 2160 * 4);
    for (std::size_t i = 0; i < p.size(); i += 4) {
      const std::size_t x = (i / 4) % 3840, y = (i / 4) / 3840;
      // The divisors keep both gradients inside a byte: 3839 / 15 is 255 and 2159 / 9 is 239, so
      // neither wraps.
      p[i] = std::uint8_t(x / 15);
      p[i + 1] = std::uint8_t(y / 9);
      // Blue alternates in 64-pixel squares, which puts hard edges over the gradients: x = 64, y =
      // 0 sums to 1 and gives 230, while x = 64, y = 64 sums to 2 and gives 40.
      p[i + 2] = std::uint8_t((x / 64 + y / 64) % 2 ? 230 : 40);
      p[i + 3] = 255;
    }
    return p;
  }();
  return px;
}

void BM_PrepareScreenshot(benchmark::State& state) {
  const auto& px = screenshot();
  for (auto _ : state)
    benchmark::DoNotOptimize(drav::agent::prepare_image_attachment(px, 3840, 2160, "screenshot.png", 1ull << 40));
}
BENCHMARK(BM_PrepareScreenshot)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ConvertResize(benchmark::State& state) {
  // The process id in the name keeps two runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("drav-attach-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    const auto& px = screenshot();
    // The stream is a temporary that closes at the end of this statement, so the whole file is
    // written before the child opens it.
    std::ofstream(dir / "in.rgba", std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
  }
  // Raw RGBA has no header, so the size and depth given here must match what screenshot() builds.
  const std::string cmd = "convert -size 3840x2160 -depth 8 'rgba:" + (dir / "in.rgba").string() +
                          "' -resize 1568x1568 'png:" + (dir / "out.png").string() + "'";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
  fs::remove_all(dir);
}
BENCHMARK(BM_ConvertResize)->Unit(benchmark::kMillisecond)->MinTime(3.0);

const std::string& ten_mb_base64() {
  static const std::string b64 = [] {
    // 7,500,000 divides by 3, so the encoding is exactly 10,000,000 characters with no padding.
    std::vector<std::uint8_t> bytes(7'500'000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 131 + 7);
    return drav::agent::base64_text(bytes);
  }();
  return b64;
}

void BM_EstimatePdfPages(benchmark::State& state) {
  const auto& b64 = ten_mb_base64();
  for (auto _ : state) benchmark::DoNotOptimize(drav::agent::estimate_pdf_pages(0, b64));
  // The rate counts base64 characters, not decoded bytes, here and in BM_EvpDecodeBlock, so the
  // two figures compare directly.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b64.size()));
}
BENCHMARK(BM_EstimatePdfPages)->Unit(benchmark::kMillisecond);

void BM_EvpDecodeBlock(benchmark::State& state) {
  const auto& b64 = ten_mb_base64();
  // Decoding yields three bytes for four characters, so a buffer as long as the input is more than
  // enough; it is allocated once, outside the timing.
  std::vector<unsigned char> out(b64.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(b64.data()), int(b64.size())));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b64.size()));
}
BENCHMARK(BM_EvpDecodeBlock)->Unit(benchmark::kMillisecond);

// 100 characters, 17 words, a known command first.
const std::string kPrompt = "git please explain why the build fails on this branch and what we should change in the config today";

void BM_ClassifyPrompt(benchmark::State& state) {
  (void)drav::agent::classify_prompt("warm the command list");
  for (auto _ : state) benchmark::DoNotOptimize(drav::agent::classify_prompt(kPrompt));
}
BENCHMARK(BM_ClassifyPrompt);

void BM_BareSetLookups(benchmark::State& state) {
  // Most words of the prompt are found, while "git", "fails", "branch", "config" and "today" miss,
  // so the loop pays for both outcomes.
  const std::unordered_set<std::string> words = {"the", "a", "please", "explain", "why", "build", "on", "this",
                                                 "and", "what", "we", "should", "change", "in"};
  std::vector<std::string> split;
  // The body sets e before the step reads it: "git" ends at e = 3, so the next word starts at 4.
  for (std::size_t s = 0, e; s < kPrompt.size(); s = e + 1) {
    e = kPrompt.find(' ', s);
    // The last word has no space after it; ending it at size() makes the next s size() + 1, which
    // stops the loop.
    if (e == std::string::npos) e = kPrompt.size();
    split.push_back(kPrompt.substr(s, e - s));
  }
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& w : split) n += words.count(w);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BareSetLookups);

}  // namespace

BENCHMARK_MAIN();
