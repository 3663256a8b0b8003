#pragma once
// Small pictures made in the test, each in its own format.
#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace drav::test {

inline std::vector<std::uint8_t> gradient_rgba(int w, int h) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t(x * 255 / w);
      p[1] = std::uint8_t(y * 255 / h);
      p[2] = 160;
      p[3] = 255;
    }
  }
  return px;
}

inline void append_to(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), std::size_t(size));
}

inline std::string png_bytes(int w = 64, int h = 32) {
  auto px = gradient_rgba(w, h);
  std::string out;
  stbi_write_png_to_func(append_to, &out, w, h, 4, px.data(), w * 4);
  return out;
}

inline std::string jpeg_bytes(int w = 64, int h = 32) {
  auto px = gradient_rgba(w, h);
  std::string out;
  stbi_write_jpg_to_func(append_to, &out, w, h, 4, px.data(), 90);
  return out;
}

inline std::string webp_bytes(int w = 40, int h = 20) {
  auto px = gradient_rgba(w, h);
  std::uint8_t* data = nullptr;
  std::size_t n = WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &data);
  std::string out(reinterpret_cast<const char*>(data), n);
  WebPFree(data);
  return out;
}

// A 2×2 GIF, written out by hand: red, green, blue and white.
inline std::string gif_bytes() {
  static const unsigned char kGif[] = {
      'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xA1, 0, 0,          // header, 4-colour table
      0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,           // colours
      0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0,                                // image descriptor
      2, 3, 0x44, 0x34, 0x05, 0, 0x3B};                              // LZW data (0,1,2,3), trailer
  return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

inline std::string svg_bytes() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\" viewBox=\"0 0 120 60\">"
         "<rect width=\"120\" height=\"60\" fill=\"#2563eb\"/><circle cx=\"60\" cy=\"30\" r=\"20\" fill=\"#fde68a\"/>"
         "</svg>";
}

}  // namespace drav::test
