/*
 * Reads a screenshot file into RGBA pixels, or gives a message saying why it could not, after
 * checking the size its header declares.
 */
#include "tools/preview_shot.h"

#include <cstdint>
#include <fstream>

#include "drav/core/image_decode.h"

namespace drav::tools {

bool screenshot_bytes_fit(std::uint64_t width, std::uint64_t height, std::size_t bytes) {
  if (width == 0 || height == 0) return false;
  // Each division tests a product before it is relied on, first by height and then by 4.
  if (width > UINT64_MAX / height || width * height > UINT64_MAX / 4) return false;
  return width * height * 4 == bytes;
}

ScreenshotAnswer load_screenshot_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("could not open the file");
  std::vector<std::uint8_t> head(64);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // A file shorter than 64 bytes leaves just what was read.
  head.resize(std::size_t(in.gcount()));
  int w = 0, h = 0;
  if (!core::declared_image_size(head, w, h) || w <= 0 || h <= 0) return std::string("not a picture");
  // A picture of 8000 × 8000 is exactly at the limit and passes.
  if (std::uint64_t(w) * std::uint64_t(h) > kMaxScreenshotPixels) return std::string("the picture is too large");
  auto img = core::load_image_file_capped(path);
  if (!img) return img.error().message;
  return ScreenshotImage{std::uint32_t(img->width), std::uint32_t(img->height), std::move(img->rgba)};
}

}  // namespace drav::tools
