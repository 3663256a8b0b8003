#pragma once
// Measuring one-line text against a limit: the scan stops at the first glyph past the limit,
// so asking whether a long text fits a short width costs only the part that fits.
#include <string_view>

#include "drav/ui/font_id.h"

namespace drav::ui {

// The text's width when it is at most `limit`, else some value above `limit`. With
// `want_glyphs` the glyphs the font lacks are asked for, as text_width does.
float text_width_within(std::string_view text, FontId font, float limit, bool want_glyphs = true);

}  // namespace drav::ui
