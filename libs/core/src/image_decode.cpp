#include "drav/core/image_decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// The netpbm reader overruns its buffer on some 16-bit headers; no caller needs that format.
#define STBI_NO_PNM
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace drav::core {
namespace {

Error too_large(int w, int h) { return Error{fmt::format("image too large: {}\u00D7{}", w, h)}; }

// Enough of a file for every header stb reads.
constexpr std::size_t kHeaderBytes = 64 * 1024;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The size a header claims. stb's own header reader refuses pictures it thinks too large to
// decode without saying how large, so PNG and GIF sizes are read here first.
bool header_size(std::span<const std::uint8_t> b, int& w, int& h) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), b.begin()) && b[12] == 'I' && b[13] == 'H' &&
      b[14] == 'D' && b[15] == 'R') {
    const std::uint32_t pw = be32(&b[16]), ph = be32(&b[20]);
    w = int(std::min<std::uint32_t>(pw, INT32_MAX));
    h = int(std::min<std::uint32_t>(ph, INT32_MAX));
    return true;
  }
  if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
    w = b[6] | (b[7] << 8);
    h = b[8] | (b[9] << 8);
    return true;
  }
  int n = 0;
  if (!jpeg_huffman_tables_fit(b)) return false;
  return stbi_info_from_memory(b.data(), int(std::min<std::size_t>(b.size(), INT32_MAX)), &w, &h, &n) != 0;
}

// Whether the tables of the DHT segment whose length starts at `at` hold 256 codes or fewer.
// Bytes past the end read as zero, as they do in stb.
bool dht_tables_fit(std::span<const std::uint8_t> b, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned { return i < b.size() ? b[i] : 0; };
  long left = long((byte(at) << 8) | byte(at + 1)) - 2;
  for (std::size_t p = at + 2; left > 0 && p < b.size();) {
    const unsigned q = byte(p);
    if ((q >> 4) > 1 || (q & 15) > 3) return true;  // stb refuses this header before it builds a table
    unsigned n = 0;
    for (std::size_t i = 1; i <= 16; ++i) n += byte(p + i);
    if (n > 256) return false;
    p += 17 + n;
    left -= long(17 + n);
  }
  return true;
}

}  // namespace

namespace {

struct JpegWalk {
  bool huffman_fit = true;
  bool quant_defined = true;
};

// Marks the quantization tables that the DQT segment whose length starts at `at` fills, as stb
// reads it: bytes past the end read as zero and still fill the table.
void mark_dqt_tables(std::span<const std::uint8_t> b, std::size_t at, std::array<bool, 4>& defined) {
  const auto byte = [&](std::size_t i) -> unsigned { return i < b.size() ? b[i] : 0; };
  long left = long((byte(at) << 8) | byte(at + 1)) - 2;
  for (std::size_t p = at + 2; left > 0 && p < b.size();) {
    const unsigned q = byte(p);
    if ((q >> 4) > 1 || (q & 15) > 3) return;  // stb refuses the file here
    defined[q & 15] = true;
    const std::size_t n = (q >> 4) ? 129 : 65;
    p += n;
    left -= long(n);
  }
}

JpegWalk walk_jpeg(std::span<const std::uint8_t> b) {
  JpegWalk out;
  // stb takes a start marker after any run of 0xFF fill bytes, as it takes every marker.
  std::size_t p = 0;
  if (b.empty() || b[0] != 0xFF) return out;
  while (p < b.size() && b[p] == 0xFF) ++p;
  if (p >= b.size() || b[p] != 0xD8) return out;
  ++p;
  // stb allocates its decoder without clearing it, so a component whose quantization table no
  // DQT filled would be dequantized with whatever the heap held.
  std::array<bool, 4> quant{};
  std::vector<unsigned> frame_tables;
  // Up to the first scan the segments are walked by their lengths, as stb walks them, so a
  // table-like run of bytes inside an EXIF or ICC payload is not mistaken for one.
  while (p < b.size()) {
    if (b[p] != 0xFF) {  // stb passes over stray bytes between segments
      ++p;
      continue;
    }
    while (p < b.size() && b[p] == 0xFF) ++p;
    if (p >= b.size()) return out;
    const std::uint8_t m = b[p++];
    if (m == 0xDA) {
      for (unsigned t : frame_tables)
        if (t > 3 || !quant[t]) out.quant_defined = false;
      break;
    }
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD9)) continue;
    if (m == 0xC4 && !dht_tables_fit(b, p)) out.huffman_fit = false;
    if (!out.huffman_fit) return out;
    if (m == 0xDB) mark_dqt_tables(b, p, quant);
    // A baseline, extended or progressive frame: per component an id, its sampling and its table.
    if (m >= 0xC0 && m <= 0xC2 && p + 7 < b.size()) {
      frame_tables.clear();
      for (std::size_t i = 0, c = p + 8; i < b[p + 7] && c + 2 < b.size(); ++i, c += 3) frame_tables.push_back(b[c + 2]);
    }
    if (p + 1 >= b.size()) return out;
    const std::size_t len = (std::size_t(b[p]) << 8) | b[p + 1];
    if (len < 2) break;
    p += len;
  }
  // From the first scan on, stb takes its next marker wherever the coded data stops, so any
  // DHT marker in the rest of the file may be read.
  for (; p + 1 < b.size(); ++p)
    if (b[p] == 0xFF && b[p + 1] == 0xC4 && !dht_tables_fit(b, p + 2)) {
      out.huffman_fit = false;
      break;
    }
  return out;
}

}  // namespace

bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> b) { return walk_jpeg(b).huffman_fit; }

bool jpeg_quant_tables_defined(std::span<const std::uint8_t> b) { return walk_jpeg(b).quant_defined; }

bool declared_image_size(std::span<const std::uint8_t> bytes, int& width, int& height) {
  if (bytes.size() > std::size_t(INT32_MAX)) return false;
  return header_size(bytes, width, height);
}

Result<DecodedPixels> decode_image_pixels_capped(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::size_t(INT32_MAX)) return std::unexpected(Error{"image too large"});
  // stb's header reader already builds the tables.
  if (!jpeg_huffman_tables_fit(bytes)) return std::unexpected(Error{"bad code lengths"});
  if (!jpeg_quant_tables_defined(bytes)) return std::unexpected(Error{"undefined quantization table"});
  int w = 0, h = 0, n = 0;
  if (!header_size(bytes, w, h))
    return std::unexpected(Error{stbi_failure_reason() ? stbi_failure_reason() : "unknown image type"});
  if (w > kMaxImageSide || h > kMaxImageSide || bytes.size() > kMaxImageFileBytes) return std::unexpected(too_large(w, h));
  // A header of zero sides (a bare "P5" is one) would otherwise decode to an empty picture.
  if (w <= 0 || h <= 0) return std::unexpected(Error{"image has no pixels"});
  DecodedPixels out;
  out.rgba = {stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4), &stbi_image_free};
  if (!out.rgba) return std::unexpected(Error{stbi_failure_reason() ? stbi_failure_reason() : "could not decode the image"});
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return std::unexpected(Error{"image has no pixels"});
  out.width = w;
  out.height = h;
  return out;
}

Result<DecodedImage> decode_image_capped(std::span<const std::uint8_t> bytes) {
  auto px = decode_image_pixels_capped(bytes);
  if (!px) return std::unexpected(px.error());
  DecodedImage out;
  out.width = px->width;
  out.height = px->height;
  const std::uint8_t* p = px->rgba.get();
  out.rgba.assign(p, p + std::size_t(out.width) * std::size_t(out.height) * 4);
  return out;
}

Result<DecodedImage> load_image_file_capped(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(Error{ec.message()});
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(Error{"could not open " + path.filename().string()});
  if (size > kMaxImageFileBytes) {
    std::vector<std::uint8_t> head(kHeaderBytes);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    int w = 0, h = 0;
    if (header_size(head, w, h)) return std::unexpected(too_large(w, h));
    return std::unexpected(Error{"image too large"});
  }
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  bytes.resize(std::size_t(in.gcount()));
  return decode_image_capped(bytes);
}

}  // namespace drav::core
