// The live preview's picture decode beside libturbojpeg on the same 1600 × 1000 JPEG at
// quality 90, and its strict Base64 beside OpenSSL's block decoder on the same 1 MB of text.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "live_preview/cdp.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Times two pairs of decoders on generated input: JPEG to RGBA pixels, and Base64 text to bytes.
// The picture and the text are each built once from fixed seeds and shared by both sides of their
// pair, so the two sides see identical input. Each loop checks its decoder's result and marks the
// case as failed on a refusal, so a quick failure can't pass for a fast decode.
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

// A page-like picture: flat panels, gradients and some text-sized noise.
const std::vector<std::uint8_t>& page_jpeg() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 3);
    std::uint32_t s = 11;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        s = s * 1103515245u + 12345u;
        const std::size_t i = (std::size_t(y) * kWidth + x) * 3;
        // Rows come in bands of 18, and every third band is text: rows 18 to 35, then 72 to 89.
        // The columns run from 201 to 1399, which leaves plain margins.
        const bool text_row = (y / 18) % 3 == 1 && x > 200 && x < 1400;
        // Two bits of the generator choose the ink, so about one pixel in four of a text band is
        // darkened. Outside the bands only the gradients remain: at x = 800, y = 500 the pixel is
        // 127, 230, 127.
        const std::uint8_t ink = text_row && ((s >> 16) & 3) == 0 ? 40 : 0;
        px[i] = std::uint8_t(x * 255 / kWidth) - ink;
        px[i + 1] = std::uint8_t(230 - ink);
        px[i + 2] = std::uint8_t(y * 255 / kHeight) - ink;
      }
    }
    std::vector<std::uint8_t> out;
    // The encoder may hand over its output in several pieces, so the callback appends each one to
    // the vector passed as its context.
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
          auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
          v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, kWidth, kHeight, 3, px.data(), 90);
    return out;
  }();
  return bytes;
}

const std::string& base64_megabyte() {
  static const std::string text = [] {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string raw(1 << 20, '\0');
    std::uint32_t s = 5;
    for (char& c : raw) {
      s = s * 1103515245u + 12345u;
      c = char(s >> 16);
    }
    std::string out;
    out.reserve((raw.size() + 2) / 3 * 4);
    // Each three bytes become four characters. The 1,048,576 bytes leave one over after 349,525
    // full groups, so the text ends in two padding signs and is 1,398,104 characters long.
    for (std::size_t i = 0; i < raw.size(); i += 3) {
      // Bytes past the end count as zero. A last byte of 77 on its own gives n = 0x4D0000, whose
      // top two groups of six bits are 19 and 16, so the text ends in TQ==.
      const std::uint32_t n = (std::uint32_t(std::uint8_t(raw[i])) << 16) |
                              (i + 1 < raw.size() ? std::uint32_t(std::uint8_t(raw[i + 1])) << 8 : 0) |
                              (i + 2 < raw.size() ? std::uint32_t(std::uint8_t(raw[i + 2])) : 0);
      out += kAlphabet[(n >> 18) & 63];
      out += kAlphabet[(n >> 12) & 63];
      out += i + 1 < raw.size() ? kAlphabet[(n >> 6) & 63] : '=';
      out += i + 2 < raw.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
  }();
  return text;
}

void BM_PreviewFrameDecode(benchmark::State& state) {
  const auto& jpeg = page_jpeg();
  for (auto _ : state) {
    auto img = drav::live_preview::decode_preview_frame(jpeg);
    // The size is checked as well as the result, so a picture decoded at a reduced scale would not
    // count.
    if (!img || img->width != kWidth || img->height != kHeight) state.SkipWithError("the frame did not decode");
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_PreviewFrameDecode)->Unit(benchmark::kMillisecond);

void BM_TurboJpegDecode(benchmark::State& state) {
  const auto& jpeg = page_jpeg();
  // The handle is made once and reused, so its setup is not timed; it must be destroyed after the
  // loop.
  tjhandle tj = tjInitDecompress();
  std::vector<std::uint8_t> rgba;
  for (auto _ : state) {
    // The same work as the preview's: a fresh picture of four bytes a pixel each time.
    rgba.assign(std::size_t(kWidth) * kHeight * 4, 0);
    if (tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgba.data(), kWidth, 0, kHeight,
                      TJPF_RGBA, 0) != 0)
      state.SkipWithError("libturbojpeg refused the frame");
    benchmark::DoNotOptimize(rgba.data());
  }
  tjDestroy(tj);
}
BENCHMARK(BM_TurboJpegDecode)->Unit(benchmark::kMillisecond);

void BM_PreviewBase64(benchmark::State& state) {
  const auto& text = base64_megabyte();
  for (auto _ : state) {
    auto bytes = drav::live_preview::decode_base64_strict(text);
    // A strict decode must give back exactly the bytes that were encoded, without any for the
    // padding.
    if (!bytes || bytes->size() != (1u << 20)) state.SkipWithError("the text did not decode");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_PreviewBase64)->Unit(benchmark::kMicrosecond);

void BM_OpenSslDecodeBlock(benchmark::State& state) {
  const auto& text = base64_megabyte();
  std::vector<unsigned char> out;
  for (auto _ : state) {
    out.resize(text.size() / 4 * 3);
    // OpenSSL counts padding as decoded zero bytes, so it reports 1,048,578 here, two more than
    // the real data. That is why only a negative result is treated as failure, and why the buffer
    // is sized from the text.
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) state.SkipWithError("OpenSSL refused the text");
    benchmark::DoNotOptimize(out.data());
  }
  // Both Base64 cases report decoded bytes, not characters of text, so their rates compare
  // directly.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_OpenSslDecodeBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
