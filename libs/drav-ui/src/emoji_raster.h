#pragma once
// Colour glyphs of bitmap-only faces (a single CBDT strike), which the toolkit's FreeType
// builder cannot size: loaded at the strike and box-filtered down to the wanted pixel size.
#include <cstdint>
#include <memory>
#include <vector>

#include "drav/ui/fonts.h"

namespace drav::ui::detail {

struct ColourGlyph {
  int width = 0;
  int height = 0;
  float left = 0;     // pen to bitmap left, pixels
  float top = 0;      // baseline to bitmap top, pixels (up is positive)
  float advance = 0;  // pixels
  std::vector<std::uint32_t> rgba;  // straight alpha, packed R in the low byte
};

class BitmapFace {
 public:
  // Null when the face cannot be opened or has outlines (the toolkit handles those).
  static std::unique_ptr<BitmapFace> open(const FontFace& face);
  ~BitmapFace();
  BitmapFace(const BitmapFace&) = delete;
  BitmapFace& operator=(const BitmapFace&) = delete;

  bool has_glyph(char32_t cp) const;
  // The glyph scaled to a face of `pixel_size` pixels; empty when it has no bitmap. Decoded
  // and scaled on first use only, then kept for later rebuilds.
  ColourGlyph glyph(char32_t cp, float pixel_size);

 private:
  BitmapFace() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when the face has outlines the toolkit can rasterise itself.
bool face_is_scalable(const FontFace& face);
// Whether a face maps the code point.
bool face_has_glyph(const FontFace& face, char32_t cp);
// Ascender to descender in ems: the height the toolkit's FreeType builder sizes a face by.
// 0 when the face cannot be read.
float face_line_extent(const FontFace& face);

}  // namespace drav::ui::detail
