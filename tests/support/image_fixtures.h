#pragma once
// Image files made by tests: a small PNG writer of our own (8 or 16 bits, grey to RGBA), JPEG
// through stb_image_write, WebP through libwebp, GIF through Pillow, and a header that claims
// more pixels than it holds.
#include <cstdint>
#include <filesystem>
#include <string>

namespace drav::test {

// A gradient picture; `channels` 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA; `depth` 8 or 16.
void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, int channels,
               int depth = 8);
// Every pixel the same colour, RGB 8-bit.
void write_solid_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, std::uint8_t r,
                     std::uint8_t g, std::uint8_t b);
void write_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);
void write_webp(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, bool alpha);
// Made by Debian's Pillow (/usr/bin/python3); false when it could not run.
bool write_gif(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);
// A PNG signature and IHDR claiming the size, then a tiny IDAT and IEND.
void write_png_header_only(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

}  // namespace drav::test

namespace drav::test {
// The size stb_image reads from encoded bytes; 0 × 0 when it cannot.
struct PictureSize {
  int width = 0;
  int height = 0;
  int channels = 0;
};
PictureSize picture_size_of(const std::string& bytes);
// Standard Base64 through OpenSSL.
std::string openssl_base64(const std::string& bytes);
std::string openssl_unbase64(const std::string& text);
std::string read_file_bytes(const std::filesystem::path& path);
}  // namespace drav::test
