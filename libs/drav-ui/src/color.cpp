/*
 * Scales a colour's alpha and turns premultiplied channels back into straight ones, rounding to
 * the nearest step and clamping to the byte range.
 */
#include "drav/ui/color.h"

#include <algorithm>
#include <cmath>

namespace drav::ui {

std::uint8_t g_theme_mode = 0;

Rgba Rgba::faded(float f) const {
  float alpha = std::clamp(float(a) * f, 0.0f, 255.0f);
  return Rgba{r, g, b, std::uint8_t(std::lround(alpha))};
}

Rgba premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return Rgba{0, 0, 0, 0};
  auto un = [a](std::uint8_t c) {
    // With a = 128, a stored 64 becomes 127.5 and rounds to 128.
    long v = std::lround(double(c) * 255.0 / double(a));
    return std::uint8_t(std::clamp(v, 0L, 255L));
  };
  return Rgba{un(r), un(g), un(b), a};
}

}  // namespace drav::ui
