/*
 * Loads image and PDF files and turns them into base64 attachments for the model. A file is
 * checked from the cheapest test to the dearest: size, extension, header dimensions, then a full
 * decode by stb or libwebp into a PixelImage. Images that are too large, deeper than 8 bits, GIF
 * or over the base64 room are encoded again as PNG or JPEG, while others go out with their own
 * bytes. Image attachments also get an RGBA thumbnail made from the decoded pixels. Failures
 * travel back as readable messages, except in attach_tool_image, which drops them.
 */
#include "agent/relay_client/tools/image_attach.h"

#include <fmt/format.h>
#include <webp/decode.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include "drav/core/image_decode.h"
#include "drav/core/unicode.h"
#include "drav/platform/file_io.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// Only what the loader accepts; the netpbm reader is the one with a known overflow.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

// One message for every way the bytes can fail as an image, so callers don't learn which check
// refused them.
constexpr std::string_view kNotImage = "not a valid image";

enum class Format { None, Png, Jpeg, Gif, Webp };

// Decides by leading bytes, not by file name. Each length test comes before the bytes are touched,
// so short or empty input falls through to None. For WebP, bytes 4 to 7 hold the RIFF length and
// are left out of the comparison.
Format sniff(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), b.begin())) return Format::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::Jpeg;
  if (b.size() >= 6 && std::memcmp(b.data(), "GIF8", 4) == 0 && (b[4] == '7' || b[4] == '9') && b[5] == 'a')
    return Format::Gif;
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return Format::Webp;
  return Format::None;
}

// Each byte is widened before the shift, since a promoted int could overflow at 24 bits. The bytes
// 00 00 04 00 give 1024.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// What decoding will need: the size and the samples a pixel of stb's or libwebp's output holds.
struct HeaderInfo {
  ImageSize size;
  int channels = 4;
  int sample_bytes = 1;
};

// Start-of-frame markers carry the picture size. C4, C8 and CC lie in the same range but are not
// frame headers, so reading a size from them would give nonsense.
bool is_sof(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Walks JPEG segments; `read` fills `n` bytes at an offset and says whether it could.
template <class Read>
std::optional<HeaderInfo> jpeg_info(Read&& read) {
  // Starts just past the two-byte start-of-image marker that sniff has already matched.
  std::uint64_t pos = 2;
  std::uint8_t seg[10];
  // Bounds the walk, so a file made of endless tiny segments or fill bytes still ends with no
  // result.
  for (int guard = 0; guard < 100'000; ++guard) {
    if (!read(pos, seg, 2)) return std::nullopt;
    if (seg[0] != 0xFF) return std::nullopt;
    const std::uint8_t m = seg[1];
    // Moving one byte, not two, lets the second FF serve as the prefix of the next marker.
    if (m == 0xFF) {  // fill byte
      pos += 1;
      continue;
    }
    // These markers stand alone with no length field, so reading one would take the next marker
    // for a length.
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    // At the end of the image or the start of scan data, no frame header was found in time, so
    // there is no size to report.
    if (m == 0xD9 || m == 0xDA) return std::nullopt;
    if (!read(pos + 2, seg, 2)) return std::nullopt;
    const std::uint32_t len = (std::uint32_t(seg[0]) << 8) | seg[1];
    // The length counts its own two bytes, so a smaller value is malformed.
    if (len < 2) return std::nullopt;
    if (is_sof(m)) {
      // The six bytes are precision, height, width and component count. For 08 04 38 07 80 03 the
      // height is 1080, the width 1920 and the channel count 3.
      if (!read(pos + 4, seg, 6)) return std::nullopt;
      HeaderInfo info;
      info.size.height = (std::uint32_t(seg[1]) << 8) | seg[2];
      info.size.width = (std::uint32_t(seg[3]) << 8) | seg[4];
      // Matches what stb returns when asked for the file's own channels: a four-component JPEG
      // also comes out as three.
      info.channels = seg[5] >= 3 ? 3 : 1;
      if (info.size.width == 0 || info.size.height == 0) return std::nullopt;
      return info;
    }
    // Skips the marker and the segment, whose length includes the length field. From position 2
    // with a length of 16, the next marker is at 20.
    pos += 2 + len;
  }
  return std::nullopt;
}

// Reads size and sample layout without decoding any pixels, so the caller can judge the memory
// cost first. A zero width or height counts as no image in every format.
std::optional<HeaderInfo> header_info(std::span<const std::uint8_t> b) {
  switch (sniff(b)) {
    case Format::Png: {
      // IHDR has to be the first chunk. The 26 bytes reach just past the colour type at offset 25,
      // the last byte read here.
      if (b.size() < 26 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
      // Depths below 8 bits still count one byte a sample, because stb expands them while
      // decoding.
      HeaderInfo info{{be32(&b[16]), be32(&b[20])}, 4, b[24] == 16 ? 2 : 1};
      switch (b[25]) {
        case 0: info.channels = 1; break;
        case 2: info.channels = 3; break;
        case 4: info.channels = 2; break;
        default: info.channels = 4; break;  // palette may gain alpha from tRNS
      }
      if (info.size.width == 0 || info.size.height == 0) return std::nullopt;
      return info;
    }
    case Format::Jpeg:
      return jpeg_info([&](std::uint64_t at, std::uint8_t* out, std::size_t n) {
        // Testing the offset first keeps the unsigned subtraction from wrapping when a segment
        // length points past the end.
        if (at > b.size() || b.size() - at < n) return false;
        std::memcpy(out, b.data() + at, n);
        return true;
      });
    case Format::Gif: {
      if (b.size() < 10) return std::nullopt;
      // GIF stores its sizes low byte first, unlike PNG and JPEG: 40 01 F0 00 is 320 by 240.
      HeaderInfo info{{std::uint32_t(b[6] | (b[7] << 8)), std::uint32_t(b[8] | (b[9] << 8))}, 4, 1};
      if (info.size.width == 0 || info.size.height == 0) return std::nullopt;
      return info;
    }
    case Format::Webp: {
      WebPBitstreamFeatures f;
      if (WebPGetFeatures(b.data(), b.size(), &f) != VP8_STATUS_OK || f.width <= 0 || f.height <= 0)
        return std::nullopt;
      return HeaderInfo{{std::uint32_t(f.width), std::uint32_t(f.height)}, f.has_alpha ? 4 : 3, 1};
    }
    case Format::None: break;
  }
  return std::nullopt;
}

std::string os_error(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string cant_read(int err) { return "can't read file (" + os_error(err) + ")"; }

Result<std::vector<std::uint8_t>> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream may fail without setting errno, so a plain "no such file" code stands in for zero.
  if (!in) return fail(cant_read(errno ? errno : ENOENT));
  std::vector<std::uint8_t> bytes;
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.seekg(0, std::ios::beg);
  // The measured end is only a hint for the allocation; the loop below reads until the stream
  // stops.
  if (end > 0) bytes.reserve(std::size_t(end));
  char buf[1 << 16];
  while (in) {
    in.read(buf, sizeof buf);
    // The last read usually comes up short and sets the fail bit, yet its gcount bytes are real
    // and must be kept.
    bytes.insert(bytes.end(), buf, buf + in.gcount());
  }
  // Tests bad, not fail, because reaching the end of the file sets the fail bit as well.
  if (in.bad()) return fail(cant_read(errno ? errno : EIO));
  return bytes;
}

// A megabyte here is 1,048,576 bytes, so 1,572,864 prints as "1.5".
std::string mb_text(std::uint64_t bytes) { return fmt::format("{:.1f}", double(bytes) / 1'048'576.0); }

// The channel count must be 1 to 4, as it indexes the tables directly. Two channels of two bytes
// give La16.
PixelType type_of(int channels, int sample_bytes) {
  static constexpr PixelType k8[] = {PixelType::L8, PixelType::La8, PixelType::Rgb8, PixelType::Rgba8};
  static constexpr PixelType k16[] = {PixelType::L16, PixelType::La16, PixelType::Rgb16, PixelType::Rgba16};
  return sample_bytes == 2 ? k16[channels - 1] : k8[channels - 1];
}

// One sample scaled to 8 bits.
std::uint8_t sample8(const PixelImage& img, std::size_t index) {
  // The index counts samples, not bytes, hence the scaling in each case. The copy through memcpy
  // avoids reading a wider type from a byte buffer directly.
  switch (pixel_sample_bytes(img.type)) {
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, img.data.data() + index * 2, 2);
      // 65535 is 255 times 257, so dividing by 257 maps the full range and adding 128 rounds to
      // nearest: 32768 becomes 128 and 65535 becomes 255.
      return std::uint8_t((std::uint32_t(v) + 128) / 257);
    }
    case 4: {
      float f;
      std::memcpy(&f, img.data.data() + index * 4, 4);
      // Written as a negation so NaN ends at 0 along with negative values; converting NaN to an
      // integer would be undefined.
      if (!(f > 0.0f)) return 0;
      if (f >= 1.0f) return 255;
      return std::uint8_t(f * 255.0f + 0.5f);
    }
    default: return img.data[index];
  }
}

// Takes 3 or 4 output channels. Grey is copied into all three colours and a missing alpha becomes
// 255. With 3 output channels the alpha is dropped, not blended against a background.
std::vector<std::uint8_t> to_8bit(const PixelImage& img, int out_channels) {
  const int ch = pixel_channels(img.type);
  const std::size_t pixels = std::size_t(img.width) * img.height;
  std::vector<std::uint8_t> out(pixels * std::size_t(out_channels));
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::size_t s = p * std::size_t(ch);
    std::uint8_t r, g, b, a = 255;
    if (ch <= 2) {
      r = g = b = sample8(img, s);
      if (ch == 2) a = sample8(img, s + 1);
    } else {
      r = sample8(img, s);
      g = sample8(img, s + 1);
      b = sample8(img, s + 2);
      if (ch == 4) a = sample8(img, s + 3);
    }
    std::uint8_t* o = out.data() + p * std::size_t(out_channels);
    o[0] = r;
    o[1] = g;
    o[2] = b;
    if (out_channels == 4) o[3] = a;
  }
  return out;
}

// The stb writers may call this many times for one image, so it appends. The context pointer must
// be a std::string.
void append_bytes(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), std::size_t(size));
}

// The largest size within the box, aspect kept, each side rounded and at least 1.
ImageSize fit_within(std::uint32_t w, std::uint32_t h, std::uint32_t box) {
  // The longer side sets the scale: 4000 by 3000 in a box of 1000 gives 1000 by 750. At 10000 by 1
  // the short side rounds to 0 and is raised to 1. A picture smaller than the box would be
  // enlarged, so callers test for that first.
  const double scale = double(box) / double(std::max(w, h));
  auto side = [&](std::uint32_t v) { return std::max<std::uint32_t>(1, std::uint32_t(std::lround(double(v) * scale))); };
  return {std::min(side(w), box), std::min(side(h), box)};
}

}  // namespace

// The default covers the RGBA types. A new pixel type with fewer channels needs its own case, or
// buffer sizes and strides computed from this will be wrong.
int pixel_channels(PixelType t) {
  switch (t) {
    case PixelType::L8:
    case PixelType::L16: return 1;
    case PixelType::La8:
    case PixelType::La16: return 2;
    case PixelType::Rgb8:
    case PixelType::Rgb16:
    case PixelType::Rgb32F: return 3;
    default: return 4;
  }
}

// Bytes per sample, not per pixel; the default stands for the 8-bit types.
int pixel_sample_bytes(PixelType t) {
  switch (t) {
    case PixelType::L16:
    case PixelType::La16:
    case PixelType::Rgb16:
    case PixelType::Rgba16: return 2;
    case PixelType::Rgb32F:
    case PixelType::Rgba32F: return 4;
    default: return 1;
  }
}

// Relies on the layouts in use: two channels are grey with alpha, four are RGB with alpha, and odd
// counts have none.
bool pixel_has_alpha(PixelType t) { return pixel_channels(t) % 2 == 0; }

std::string base64_standard(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Filled with '=' up front, so the tail below writes just its real characters and the padding is
  // already there. The single byte "M" becomes "TQ==" and "Ma" becomes "TWE=".
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  std::size_t i = 0, o = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (rest == 2) v |= std::uint32_t(bytes[i + 1]) << 8;
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) out[o++] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// Works on a prefix of the file. For a JPEG whose frame header lies beyond the given bytes the
// answer is empty, which is why read_image_dimensions walks those on disk.
std::optional<ImageSize> image_header_size(std::span<const std::uint8_t> head) {
  if (auto info = header_info(head)) return info->size;
  return std::nullopt;
}

Result<ImageSize> read_image_dimensions(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(cant_read(errno ? errno : ENOENT));
  std::uint8_t head[64];
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than the buffer sets the fail bit, so the count actually read decides how much
  // is looked at.
  const std::span<const std::uint8_t> got(head, std::size_t(in.gcount()));
  if (sniff(got) == Format::Jpeg) {
    // Segments before the frame header may be long (EXIF, ICC), so they are skipped on disk.
    in.clear();
    auto info = jpeg_info([&](std::uint64_t at, std::uint8_t* out, std::size_t n) {
      // An earlier read that met the end leaves the fail bit set, and the seek would then fail
      // too.
      in.clear();
      in.seekg(std::streamoff(at));
      in.read(reinterpret_cast<char*>(out), std::streamsize(n));
      return std::size_t(in.gcount()) == n;
    });
    if (!info) return fail(std::string(kNotImage));
    return info->size;
  }
  if (auto size = image_header_size(got)) return *size;
  return fail(std::string(kNotImage));
}

// The header is judged before a decoder runs, so a small file that declares a huge picture is
// refused before its pixels are allocated. The result owns its pixels, in the channel count and
// depth the decoder produced.
Result<PixelImage> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  const auto not_image = [] { return fail(std::string(kNotImage)); };
  const Format format = sniff(bytes);
  const auto info = header_info(bytes);
  if (format == Format::None || !info) return not_image();
  // The decoded size, not the file size: 4000 by 3000 at four 16-bit channels needs 96,000,000
  // bytes.
  const std::uint64_t need = std::uint64_t(info->size.width) * info->size.height * std::uint64_t(info->channels) *
                             std::uint64_t(info->sample_bytes);
  if (need > kImageDecodeBudget) return not_image();
  // stb takes the length as an int, so the later cast must not lose anything.
  if (bytes.size() > std::size_t(INT32_MAX)) return not_image();

  PixelImage img;
  if (format == Format::Webp) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK) return not_image();
    int w = 0, h = 0;
    // Asks for alpha only if the file has it, because the channel count later decides between PNG
    // and JPEG.
    std::uint8_t* px = f.has_alpha ? WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h)
                                   : WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
    if (!px) return not_image();
    const int ch = f.has_alpha ? 4 : 3;
    img.width = std::uint32_t(w);
    img.height = std::uint32_t(h);
    img.type = f.has_alpha ? PixelType::Rgba8 : PixelType::Rgb8;
    img.data.assign(px, px + std::size_t(w) * std::size_t(h) * std::size_t(ch));
    // libwebp allocated this buffer, so it goes back through WebPFree once the pixels are copied.
    WebPFree(px);
    return img;
  }

  // Both table checks must pass before the bytes reach stb's JPEG decoder.
  if (format == Format::Jpeg && (!core::jpeg_huffman_tables_fit(bytes) || !core::jpeg_quant_tables_defined(bytes)))
    return not_image();
  const int len = int(bytes.size());
  int w = 0, h = 0, ch = 0;
  // The format test comes first, so only PNG files are probed for 16 bits. The plain loader would
  // reduce such samples to 8 bits, and the caller could not report the conversion.
  const bool wide = format == Format::Png && stbi_is_16_bit_from_memory(bytes.data(), len);
  // The final 0 keeps the file's own channel count, which stb stores in ch.
  void* px = wide ? static_cast<void*>(stbi_load_16_from_memory(bytes.data(), len, &w, &h, &ch, 0))
                  : static_cast<void*>(stbi_load_from_memory(bytes.data(), len, &w, &h, &ch, 0));
  if (!px) return not_image();
  // type_of indexes a table with this count, so it is checked first; the buffer must be freed on
  // this path too.
  if (ch < 1 || ch > 4) {
    stbi_image_free(px);
    return not_image();
  }
  const int sample = wide ? 2 : 1;
  img.width = std::uint32_t(w);
  img.height = std::uint32_t(h);
  img.type = type_of(ch, sample);
  const auto* p = static_cast<const std::uint8_t*>(px);
  // Copied in bytes, so a 16-bit image needs the extra factor of two.
  img.data.assign(p, p + std::size_t(w) * std::size_t(h) * std::size_t(ch) * std::size_t(sample));
  stbi_image_free(px);
  return img;
}

std::vector<std::uint8_t> to_rgb8(const PixelImage& image) { return to_8bit(image, 3); }
std::vector<std::uint8_t> to_rgba8(const PixelImage& image) { return to_8bit(image, 4); }

// The presence of an alpha channel picks the format: PNG keeps it, while JPEG has nowhere to put
// it. A fully opaque RGBA image therefore still becomes a PNG.
Result<EncodedImage> encode_image_for_model(const PixelImage& image) {
  // The width limit keeps the PNG row stride, four bytes a pixel, within an int.
  if (image.width == 0 || image.height == 0 || image.width > INT32_MAX / 4 || image.height > INT32_MAX)
    return fail("encode failed (empty or oversized image)");
  EncodedImage out;
  const int w = int(image.width), h = int(image.height);
  int ok;
  if (pixel_has_alpha(image.type)) {
    const auto rgba = image.type == PixelType::Rgba8 ? image.data : to_rgba8(image);
    ok = stbi_write_png_to_func(append_bytes, &out.bytes, w, h, 4, rgba.data(), w * 4);
    out.media_type = "image/png";
  } else {
    const auto rgb = image.type == PixelType::Rgb8 ? image.data : to_rgb8(image);
    ok = stbi_write_jpg_to_func(append_bytes, &out.bytes, w, h, 3, rgb.data(), kModelJpegQuality);
    out.media_type = "image/jpeg";
  }
  if (!ok || out.bytes.empty()) return fail("encode failed (the encoder refused the image)");
  return out;
}

// Keeps the pixel type, so depth and alpha survive until encoding.
PixelImage resize_pixels(const PixelImage& image, std::uint32_t width, std::uint32_t height) {
  PixelImage out;
  out.width = width;
  out.height = height;
  out.type = image.type;
  const int ch = pixel_channels(image.type);
  const int sb = pixel_sample_bytes(image.type);
  out.data.resize(std::size_t(width) * height * std::size_t(ch) * std::size_t(sb));
  // Alpha is the last channel, index 1 for grey and 3 for RGB. Naming it makes stb weight colours
  // by alpha, so the hidden colour of transparent pixels does not bleed into the edges.
  const int alpha = pixel_has_alpha(image.type) ? ch - 1 : STBIR_ALPHA_CHANNEL_NONE;
  // stb wants strides in bytes even in its 16-bit and float variants.
  const int in_stride = int(image.width) * ch * sb, out_stride = int(width) * ch * sb;
  switch (sb) {
    case 2:
      stbir_resize_uint16_generic(reinterpret_cast<const stbir_uint16*>(image.data.data()), int(image.width),
                                  int(image.height), in_stride, reinterpret_cast<stbir_uint16*>(out.data.data()),
                                  int(width), int(height), out_stride, ch, alpha, 0, STBIR_EDGE_CLAMP,
                                  STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
      break;
    case 4:
      stbir_resize_float_generic(reinterpret_cast<const float*>(image.data.data()), int(image.width),
                                 int(image.height), in_stride, reinterpret_cast<float*>(out.data.data()), int(width),
                                 int(height), out_stride, ch, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                 STBIR_COLORSPACE_LINEAR, nullptr);
      break;
    default:
      stbir_resize_uint8_generic(image.data.data(), int(image.width), int(image.height), in_stride, out.data.data(),
                                 int(width), int(height), out_stride, ch, alpha, 0, STBIR_EDGE_CLAMP,
                                 STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
      break;
  }
  return out;
}

// Makes an attachment whose base64 text fits the given room, or returns a message for the user.
// Checks run before the costly step each one guards, so their order matters. PDFs return early and
// get neither a decode nor a thumbnail.
Result<ImageAttachment> load_image_attachment(const fs::path& path, std::string name,
                                              std::uint64_t max_b64_bytes, bool pdf_allowed) {
  const auto st = platform::file_info(path);
  if (!st) return fail(cant_read(st.error().os_code));
  const std::uint64_t length = st->size;
  if (length > kImageFileLimit)
    return fail("file is " + mb_text(length) + " MB \xE2\x80\x94 larger than Drav will read (128 MB)");
  // The extension loses its dot and its case, so ".JPG" becomes "jpg". A file without one ends at
  // the unsupported format message.
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  ext = core::ascii_lower(ext);
  // The length base64_standard will produce, padding included: 10 bytes give 16 characters.
  const std::uint64_t own_b64 = (length + 2) / 3 * 4;

  ImageAttachment att;
  att.name = std::move(name);
  att.size = length;

  if (ext == "pdf") {
    if (!pdf_allowed)
      return fail(
          std::string("this model can't read PDFs \xE2\x80\x94 switch to a Claude model or `auto`"));
    // A PDF is sent as it is and can't be shrunk, so lack of room is settled before the file is
    // read.
    if (max_b64_bytes < own_b64)
      return fail(mb_text(length) +
                  " MB is more than this message has room for \xE2\x80\x94 send it on its own, or attach a "
                  "smaller file");
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() < 5 || std::memcmp(bytes->data(), "%PDF-", 5) != 0)
      return fail("not a valid PDF (no %PDF header)");
    att.media_type = "application/pdf";
    att.data_b64 = base64_standard(*bytes);
    att.is_pdf = true;
    return att;
  }
  if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "webp" && ext != "gif")
    return fail("unsupported format \xE2\x80\x94 use png, jpg, webp, gif, or pdf");

  // Taken from the header alone, so an image with too many pixels is refused before the whole file
  // is loaded.
  auto dims = read_image_dimensions(path);
  if (!dims) return std::unexpected(dims.error());
  const std::uint64_t pixels = std::uint64_t(dims->width) * dims->height;
  if (pixels > kImagePixelLimit)
    return fail(fmt::format("{}\u00D7{} is too many pixels to open ({:.0f} MP \u2014 max 50 MP)", dims->width,
                                       dims->height, double(pixels) / 1'000'000.0));

  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(bytes.error());
  // Decoded even when the original bytes will be sent, both to prove the image opens and to supply
  // the thumbnail.
  auto decoded = decode_image_bytes(*bytes);
  if (!decoded) return std::unexpected(decoded.error());
  const PixelImage& img = *decoded;

  std::vector<std::string> parts;
  const bool deep = pixel_sample_bytes(img.type) > 1;
  std::optional<PixelImage> resized;
  bool reencode = false;
  // Resizing takes precedence and implies a new encoding. The branch below encodes at the same
  // size, which turns a GIF into a still picture and gives an oversized file a chance to shrink.
  if (std::max(img.width, img.height) > kModelImageSide) {
    const ImageSize to = fit_within(img.width, img.height, kModelImageSide);
    resized = resize_pixels(img, to.width, to.height);
    parts.push_back(fmt::format("resized {}\u00D7{} \u2192 {}\u00D7{}", img.width, img.height, to.width, to.height));
    reencode = true;
  } else if (deep || ext == "gif" || own_b64 > max_b64_bytes) {
    reencode = true;
  }

  std::string sent_b64;
  if (reencode) {
    if (deep) parts.push_back("converted 16-bit colour to 8-bit");
    // The note stays empty when the image was encoded again only for being a GIF or too long. With
    // both changes the parts are joined by " and ".
    if (!parts.empty()) {
      std::string note;
      for (const auto& p : parts) note += (note.empty() ? "" : " and ") + p;
      att.note = note + " to fit the model's image limits";
    }
    auto enc = encode_image_for_model(resized ? *resized : img);
    if (!enc) return std::unexpected(enc.error());
    att.media_type = enc->media_type;
    sent_b64 = base64_standard(
        std::span(reinterpret_cast<const std::uint8_t*>(enc->bytes.data()), enc->bytes.size()));
  } else {
    // A GIF was sent to the other branch, so what remains after png and webp is jpg or jpeg.
    att.media_type = ext == "png" ? "image/png" : ext == "webp" ? "image/webp" : "image/jpeg";
    sent_b64 = base64_standard(*bytes);
  }
  // Encoding again doesn't guarantee a shorter text, so the real length is tested here.
  if (sent_b64.size() > max_b64_bytes)
    return fail("attachment batch too large \xE2\x80\x94 remove an image or attach smaller ones");
  att.data_b64 = std::move(sent_b64);

  ImageSize thumb{img.width, img.height};
  // Scaled from the full decoded image, not the resized copy. An image already inside the box
  // keeps its size, since fit_within would enlarge it.
  if (img.width > kThumbnailBox || img.height > kThumbnailBox) thumb = fit_within(img.width, img.height, kThumbnailBox);
  att.thumbnail = to_rgba8(thumb.width == img.width && thumb.height == img.height
                               ? img
                               : resize_pixels(img, thumb.width, thumb.height));
  att.thumbnail_width = thumb.width;
  att.thumbnail_height = thumb.height;
  return att;
}

Result<ImageAttachment> load_image_for_tool(const fs::path& path, std::uint64_t max_b64_bytes) {
  // A path ending in a slash has an empty filename, so the whole path serves as the name. PDFs are
  // refused on this route.
  std::string name = path.filename().string();
  if (name.empty()) name = path.string();
  return load_image_attachment(path, std::move(name), max_b64_bytes, false);
}

// Gives nothing when there is no path, when images are disabled or when loading fails; the reason
// is dropped, so callers can't tell these apart.
std::optional<WireImage> attach_tool_image(const std::optional<std::string>& path, bool enabled) {
  if (!path || !enabled) return std::nullopt;
  auto att = load_image_for_tool(fs::path(*path), kToolImageBudget);
  if (!att) return std::nullopt;
  return WireImage{std::move(att->media_type), std::move(att->data_b64)};
}

}  // namespace drav::relay
