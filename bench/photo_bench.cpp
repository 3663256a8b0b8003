// The profile picture's Lanczos scaling of a 4096 × 4096 square to 256 × 256 beside stb's
// Catmull-Rom resize of the same pixels (Debian's stb has no Lanczos), and a whole store of a
// 4096 × 4096 JPEG: read, decode, crop, scale, encode and write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/settings_view/profile_photo.h"
#include "support/temp_home.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Times a 4096-pixel square being shrunk in two ways, and a JPEG of the same picture being stored
// whole. All three cases draw on one RGBA buffer of 4096 × 4096 × 4 = 67,108,864 bytes, which the
// first caller builds and later callers reuse. Building it, and writing the JPEG for the store
// case, happens ahead of the timed loops, so neither counts in the results.
constexpr int kSide = 4096;

const std::vector<std::uint8_t>& square() {
  static const std::vector<std::uint8_t> px = [] {
    std::vector<std::uint8_t> v(std::size_t(kSide) * kSide * 4);
    std::uint32_t s = 11;
    for (std::size_t i = 0; i < v.size(); i += 4) {
      // Unsigned arithmetic wraps, so the fixed seed gives the same picture on every run. The top
      // four bits add 0 to 15 of noise to the red ramp: at x = 300 red lies between 100 and 115.
      s = s * 1103515245u + 12345u;
      const std::size_t x = (i / 4) % kSide, y = (i / 4) / kSide;
      v[i] = std::uint8_t((x / 3 + (s >> 28)) & 0xff);
      v[i + 1] = std::uint8_t((y / 5) & 0xff);
      v[i + 2] = std::uint8_t(((x + y) / 7) & 0xff);
      v[i + 3] = 255;
    }
    return v;
  }();
  return px;
}

void BM_LanczosScale(benchmark::State& state) {
  const auto& px = square();
  for (auto _ : state) {
    auto out = drav::app::lanczos_scale_rgba(px.data(), kSide, 256);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_LanczosScale)->Unit(benchmark::kMillisecond);

void BM_StbCatmullRom(benchmark::State& state) {
  const auto& px = square();
  std::vector<std::uint8_t> out(256 * 256 * 4);
  for (auto _ : state) {
    // A stride of 0 means tightly packed rows, channel 3 is named as alpha, and the linear colour
    // space leaves out any sRGB conversion.
    stbir_resize_uint8_generic(px.data(), kSide, kSide, 0, out.data(), 256, 256, 0, 4, 3, 0, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StbCatmullRom)->Unit(benchmark::kMillisecond);

void BM_StoreJpeg4096(benchmark::State& state) {
  drav::test::TempHome home;
  const auto jpg = home.root() / "big.jpg";
  std::vector<std::uint8_t> rgb(std::size_t(kSide) * kSide * 3);
  const auto& px = square();
  // Drops the alpha byte, as the JPEG is written from three channels: pixel 1 goes from bytes 4 to
  // 6 to bytes 3 to 5.
  for (std::size_t i = 0, j = 0; i < px.size(); i += 4, j += 3) rgb[j] = px[i], rgb[j + 1] = px[i + 1], rgb[j + 2] = px[i + 2];
  stbi_write_jpg(jpg.c_str(), kSide, kSide, 3, rgb.data(), 90);
  state.counters["jpeg_bytes"] = double(std::filesystem::file_size(jpg));
  for (auto _ : state) {
    auto o = drav::app::store_profile_photo(jpg, "local");
    if (!o.ok) state.SkipWithError(o.text.c_str());
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_StoreJpeg4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
