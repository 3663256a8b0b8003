#pragma once
// Code with syntax colours in the window's theme, for the Markdown code blocks and the code
// review views. Orange and yellow runs are moved to teal and green of the same brightness.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/text_layout.h"

namespace drav::agent {

// Italic text: the italic face of the format's family where the fonts have one, else slanted.
void set_italic(ui::TextFormat& f);

// The colour with its orange or yellow hue moved (alpha kept); any other colour unchanged.
ui::Rgba recolor_code_color(ui::Rgba color);
// Recolours every section of a job in place; allocates nothing.
void recolor_code_job(ui::LayoutJob& job);

// "base16-mocha.dark" in dark mode, "Solarized (light)" in light.
std::string_view code_theme_name(bool light);

// Source and a language word to a layout job in the current theme (or `theme_name`); every
// input yields one. A word naming no grammar gives one run in the monospace font at the
// style's size, (220,220,220) dark and (96,96,96) light. Valid until the next frame's sweep.
const ui::LayoutJob& highlighted_code_job(std::string_view code, std::string_view language, float font_size,
                                          std::string_view theme_name = {});

// Pieces of one code block, each highlighted from the grammar state the piece before ended
// in, so a comment across a cut keeps its colour; `out` gets one job per piece.
void highlighted_code_pieces(std::span<const std::string_view> pieces, std::string_view language, float font_size,
                             std::vector<const ui::LayoutJob*>& out, std::string_view theme_name = {});

}  // namespace drav::agent
