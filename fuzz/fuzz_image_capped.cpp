// The size-capped decoder on arbitrary bytes: it never takes pixel memory beyond the cap, and
// a picture it answers has the sides and the pixel count it claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "drav/core/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::core;
  auto img = decode_image_capped(std::span<const std::uint8_t>(data, size));
  if (!img) return 0;
  if (img->width <= 0 || img->height <= 0 || img->width > kMaxImageSide || img->height > kMaxImageSide) std::abort();
  if (img->rgba.size() != std::size_t(img->width) * std::size_t(img->height) * 4) std::abort();
  return 0;
}
