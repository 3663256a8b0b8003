#pragma once
// Image decoding with a size cap: the header is read first, and a picture with a side above
// 8192 pixels or a file above 32 MiB is refused before any pixel memory is taken.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "drav/core/result.h"

namespace drav::core {

inline constexpr int kMaxImageSide = 8192;
inline constexpr std::uint64_t kMaxImageFileBytes = 32ull * 1024 * 1024;

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// "image too large: {w}×{h}" for a picture over the cap; the decoder's reason for one it
// cannot read.
Result<DecodedImage> decode_image_capped(std::span<const std::uint8_t> bytes);

// The same pixels in the decoder's own buffer, for a caller that only reads them once: a large
// picture is not copied (8192² is 256 MiB).
struct DecodedPixels {
  int width = 0;
  int height = 0;
  std::unique_ptr<std::uint8_t, void (*)(void*)> rgba{nullptr, nullptr};
};
Result<DecodedPixels> decode_image_pixels_capped(std::span<const std::uint8_t> bytes);

// False for a JPEG that declares a Huffman table of more than 256 codes. stb_image fills its
// tables from those counts unchecked and writes past them, so every stb caller asks this
// first; any other input passes.
bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> bytes);
// False for a JPEG whose frame names a quantization table that no DQT before its first scan
// filled: stb would dequantize with uninitialised memory. Any other input passes.
bool jpeg_quant_tables_defined(std::span<const std::uint8_t> bytes);
// The sides a PNG, GIF or JPEG header claims, read without decoding; false when the header
// cannot be read.
bool declared_image_size(std::span<const std::uint8_t> bytes, int& width, int& height);
Result<DecodedImage> load_image_file_capped(const std::filesystem::path& path);

}  // namespace drav::core
