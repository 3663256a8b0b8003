// The profile picture's conversion on arbitrary bytes: it never takes pixel memory beyond the
// decoder's cap, and a picture it answers is a square PNG of at most 256 on a side.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "app/settings_view/profile_photo.h"
#include "drav/core/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto png = drav::app::profile_photo_png(bytes);
  if (!png) {
    if (png.error().message.empty()) std::abort();
    return 0;
  }
  auto back = drav::core::decode_image_capped(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
  if (!back || back->width != back->height || back->width > 256 || back->width <= 0) std::abort();
  return 0;
}
