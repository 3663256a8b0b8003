#include "drav/ui/text_measure.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>

#include "drav/ui/font_atlas.h"

namespace drav::ui {

float text_width_within(std::string_view text, FontId font, float limit, bool want_glyphs) {
  ImFont* f = font_for(font);
  if (!f || text.empty()) return 0.0f;
  if (want_glyphs) want_missing_glyphs(f, text);
  if (!(limit < FLT_MAX)) return f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  // The toolkit stops before a glyph that would reach max_width; a hair above the limit keeps
  // a text exactly as wide as the limit inside it.
  const float stop = std::nextafter(limit, FLT_MAX) + limit * 1e-6f + 1e-4f;
  const char* rest = nullptr;
  const ImVec2 size = f->CalcTextSizeA(font.size, stop, 0.0f, text.data(), text.data() + text.size(), &rest);
  if (rest != text.data() + text.size()) return limit + 1.0f;
  return size.x;
}

}  // namespace drav::ui
