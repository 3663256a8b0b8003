/*
 * Builds image files for tests and reads encoded bytes back through other libraries. The PNG
 * writers lay out raw rows, and png_of() compresses these and wraps them in chunks; the
 * header-only writer calls chunk() directly, with no pixels behind the size it claims. JPEG, WebP
 * and GIF go through an encoder each. Failures to write throw, except for GIF, which returns
 * false. The helpers at the end measure pictures, convert Base64 with OpenSSL and read whole
 * files.
 */
#include "support/image_fixtures.h"

#include <openssl/evp.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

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

namespace drav::test {
namespace {

// PNG stores its integers high byte first: 384 becomes 00 00 01 80.
void put32(std::string& out, std::uint32_t v) {
  out += char(v >> 24);
  out += char(v >> 16);
  out += char(v >> 8);
  out += char(v);
}

// The length counts the data alone, while the checksum covers the type and the data, which is why
// those two are joined first.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, std::uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string ihdr(std::uint32_t w, std::uint32_t h, int depth, int channels) {
  // Indexed by channel count, giving PNG's colour type: 1 grey is 0, 2 grey with alpha is 4, 3 RGB
  // is 2, 4 RGBA is 6. Entry 0 only fills the gap, so callers must pass 1 to 4.
  static constexpr char kType[] = {0, 0, 4, 2, 6};
  std::string d;
  put32(d, w);
  put32(d, h);
  d += char(depth);
  d += kType[channels];
  // Compression, filter and interlace methods, all zero: deflate, the standard filters, no
  // interlacing.
  d += std::string(3, '\0');
  return d;
}

void save(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // A file that could not be opened also leaves the stream failed, so a missing folder throws
  // here.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string png_of(std::uint32_t w, std::uint32_t h, int channels, int depth, const std::string& raw) {
  // compressBound gives the largest size the result can need. compress2 then replaces len with the
  // size used, and the buffer is cut to that.
  uLongf len = compressBound(uLong(raw.size()));
  std::string z(len, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()),
                6) != Z_OK)
    throw std::runtime_error("zlib failed");
  z.resize(len);
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", ihdr(w, h, depth, channels));
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace

void write_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, int channels, int depth) {
  std::string raw;
  const std::size_t sample = depth == 16 ? 2 : 1;
  raw.reserve(std::size_t(h) * (1 + std::size_t(w) * channels * sample));
  for (std::uint32_t y = 0; y < h; ++y) {
    // Each PNG row starts with a filter byte; 0 means the samples follow unfiltered.
    raw += '\0';
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        // With 2 or 4 channels the last one is alpha, which stays between 0xF000 and 0xFFFF,
        // nearly opaque. The others rise along x and shift with row and channel: w 4, x 2, y 1, c
        // 1 gives 32767 + 31 + 977 = 33775, or 0x83EF. At 16 bits that is written as 83 EF, at 8
        // bits as 83. Sums above 16 bits wrap, since only the low two bytes are used.
        const std::uint32_t v = c == channels - 1 && channels % 2 == 0 ? 0xFFFF - (x * 7) % 4096
                                                                        : (x * 65535u / (w ? w : 1) + y * 31u + c * 977u);
        if (depth == 16) {
          raw += char((v >> 8) & 0xFF);
          raw += char(v & 0xFF);
        } else {
          raw += char((v >> 8) & 0xFF);
        }
      }
  }
  save(path, png_of(w, h, channels, depth, raw));
}

void write_solid_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint8_t r,
                     std::uint8_t g, std::uint8_t b) {
  std::string raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw += '\0';
    for (std::uint32_t x = 0; x < w; ++x) {
      raw += char(r);
      raw += char(g);
      raw += char(b);
    }
  }
  save(path, png_of(w, h, 3, 8, raw));
}

void write_jpeg(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
  std::vector<unsigned char> px(std::size_t(w) * h * 3);
  // A repeating byte pattern, so the encoder gets varied pixels and the same size gives the same
  // input each time.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 13 % 251);
  if (!stbi_write_jpg(path.c_str(), int(w), int(h), 3, px.data(), 90)) throw std::runtime_error("jpeg write failed");
}

void write_webp(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, bool alpha) {
  const int ch = alpha ? 4 : 3;
  std::vector<std::uint8_t> px(std::size_t(w) * h * ch);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7 % 253);
  std::uint8_t* out = nullptr;
  // The argument after the height is the bytes in one row, so it must match the channel count.
  // libwebp allocates the output, which save() gets as a copy before WebPFree releases it.
  const std::size_t n = alpha ? WebPEncodeRGBA(px.data(), int(w), int(h), int(w) * 4, 80, &out)
                              : WebPEncodeRGB(px.data(), int(w), int(h), int(w) * 3, 80, &out);
  if (!n) throw std::runtime_error("webp encode failed");
  save(path, std::string(reinterpret_cast<const char*>(out), n));
  WebPFree(out);
}

bool write_gif(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
  const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (" + std::to_string(w) +
                          ", " + std::to_string(h) + "), (200, 30, 90)).save('" + path.string() + "')\"";
  // Python exits non-zero when the import or the save raises, so a lack of Pillow and an
  // unwritable path both come back as false.
  return std::system(cmd.c_str()) == 0;
}

void write_png_header_only(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", ihdr(w, h, 8, 4));
  // The explicit length is needed because the data holds zero bytes, at which a plain string
  // literal would be cut short.
  chunk(out, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  chunk(out, "IEND", "");
  save(path, out);
}

}  // namespace drav::test

namespace drav::test {

PictureSize picture_size_of(const std::string& bytes) {
  PictureSize s;
  // Reads only the header and decodes no pixels. On failure a fresh zeroed result is returned, so
  // half-filled fields never reach the caller.
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &s.width, &s.height,
                             &s.channels))
    return {};
  return s;
}

std::string openssl_base64(const std::string& bytes) {
  // Four characters for every three bytes begun, plus one for the terminating zero EVP_EncodeBlock
  // writes: 5 bytes need 8 + 1. The returned count leaves that zero out, so the resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

std::string openssl_unbase64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (n < 0) return {};
  std::size_t len = std::size_t(n);
  // EVP_DecodeBlock counts padding as decoded zero bytes. "QUI=" yields 3, and its one "=" brings
  // that down to the 2 real bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --len;
  out.resize(len);
  return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace drav::test
