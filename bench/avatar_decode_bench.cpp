// The size-capped decoder against a plain stb decode of the same 512 × 512 PNG in the same
// program: the header check in front of the decode should cost under 2 %.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "drav/core/image_decode.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Encoded once and shared, so both decoders read identical bytes and the encoder's time stays out
// of the figures.
const std::vector<std::uint8_t>& png512() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> pixels(512 * 512 * 4);
    // A fixed seed gives the same noise every run; the unsigned arithmetic wraps modulo 2^32 by
    // definition.
    std::uint32_t s = 7;
    // i counts bytes, so (i / 4) % 512 is the column and i / 2048 the row: i = 2052 is column 1,
    // row 1, giving 2 plus noise of 0 to 7.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      s = s * 1103515245u + 12345u;
      // A photo-like picture: smooth gradients with a little noise.
      pixels[i] = static_cast<std::uint8_t>(((i / 4) % 512 + (i / 2048) + ((s >> 16) & 7)) & 0xff);
    }
    std::vector<std::uint8_t> out;
    // The callback captures nothing, as a C function pointer requires, so the vector reaches it
    // through ctx. Appending works however many pieces the encoder sends.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
          auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
          v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, 512, 512, 4, pixels.data(), 512 * 4);
    return out;
  }();
  return bytes;
}

void BM_CappedDecode(benchmark::State& state) {
  const auto& bytes = png512();
  for (auto _ : state) {
    auto img = drav::core::decode_image_capped(bytes);
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_CappedDecode)->Unit(benchmark::kMicrosecond);

void BM_PlainStbDecode(benchmark::State& state) {
  const auto& bytes = png512();
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    // The final 4 forces four channels whatever the file holds, which is why the copy below uses w
    // * h * 4 and ignores n.
    stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    // The copy must come before the free, and its cost counts towards this comparator.
    std::vector<std::uint8_t> copy(px, px + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(px);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_PlainStbDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
