#pragma once
// A screenshot read back as RGB pixels, for the real-window tests.
#include <filesystem>
#include <vector>

namespace drav::test {

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3]; }
};

// The PNG as binary PPM through ImageMagick's convert; empty (w 0) when that fails.
Image load_screenshot(const std::filesystem::path& png);

}  // namespace drav::test
