/*
 * Turns a PNG into a PPM beside it with an external command, then parses the binary header and
 * copies the pixels into memory.
 */
#include "support/screenshot.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace drav::test {

Image load_screenshot(const std::filesystem::path& png) {
  Image img;
  const std::filesystem::path ppm = std::filesystem::path(png).replace_extension(".ppm");
  if (std::system(("convert '" + png.string() + "' '" + ppm.string() + "'").c_str()) != 0) return img;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.w >> img.h >> maxval;
  // One whitespace byte ends the header; skipping more could swallow pixel bytes.
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  img.rgb.resize(std::size_t(img.w) * std::size_t(img.h) * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
  return img;
}

}  // namespace drav::test
