#pragma once
// Screenshots of the real-window tests, read back as RGB pixels.
#include <filesystem>
#include <vector>

namespace drav::test {

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3]; }
};

// A PNG as binary PPM, through ImageMagick; an empty image when it cannot be read.
Image load_png(const std::filesystem::path& png);

}  // namespace drav::test
