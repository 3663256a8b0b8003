/*
 * Encodes 8-bit RGBA pixels as PNG, to a file or to a string, with stb_image_write compiled
 * privately into this unit.
 */
#include "drav/ui/window_host.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace drav::ui {

bool write_png(const std::string& path, const Image& image) {
  // A 10 by 4 image needs at least 160 bytes; the rows must be tightly packed.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4) {
    return false;
  }
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4) != 0;
}

// The buffer's length can't be checked here: rgba must hold width * height * 4 bytes.
std::string encode_png(int width, int height, const std::uint8_t* rgba) {
  std::string out;
  if (width <= 0 || height <= 0 || !rgba) return out;
  auto append = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), std::size_t(size));
  };
  // Drops partial output, so empty means failure.
  if (!stbi_write_png_to_func(append, &out, width, height, 4, rgba, width * 4)) out.clear();
  return out;
}

}  // namespace drav::ui
