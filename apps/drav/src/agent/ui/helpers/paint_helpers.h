#pragma once
// The painters that give the agent interface its look: hover washes, shimmering "working"
// text, the sparkle, the fade-in of new transcript items, tool icons and the disclosure chevron.
#include <cstdint>
#include <optional>
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

// A colour at strength t: a premultiplied colour with all four channels × t, which in
// straight alpha is alpha × t.
inline ui::Rgba at_strength(ui::Rgba c, float t) { return c.faded(t); }

// Fills the rect (6-point corners) in the colour at the hover animation's strength (0.12 s),
// nothing while it is 0.01 or less. Returns the strength.
float paint_hover_wash(ui::Painter& p, std::uint32_t id, ui::Rect rect, bool hovered, ui::Rgba colour);

// The text on one line in the base colour with a highlight band sweeping across it once
// every 1 / 0.85 s; the band is clipped to `clip` when given. Returns the text's width.
float paint_shimmer_text(ui::Painter& p, std::string_view text, ui::FontId font, ui::Rgba base, ui::Rgba highlight,
                         float left_x, float centre_y, double time, std::optional<ui::Rect> clip = {});
// Where the two highlight passes fall for a text of width w (factor 1.6 then 1.0).
struct ShimmerBand {
  float centre = 0;
  float width = 0;  // B
};
ShimmerBand shimmer_band(float left_x, float text_width, double time);

// Left-anchored text centred vertically on cy; the painter centres on its anchor.
void paint_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour);

// A filled 8-point star: outer points at r, inner at 0.38 r, the first straight up at rotation 0.
void paint_sparkle(ui::Painter& p, ui::Rgba colour, float cx, float cy, float r, float rotation);

// The opacity of transcript item `index`: 1 for items that existed when the transcript was
// first shown, 0 in the frame a new item appears, then rising to 1 over 0.22 s.
float paint_fade_baseline(std::uint64_t key_a, std::uint64_t key_b, std::size_t index, std::size_t item_count);
// The baseline index fixed for the two keys, none before the first paint_fade_baseline call.
std::optional<std::uint64_t> fade_baseline_index(std::uint64_t key_a, std::uint64_t key_b);

// A tool kind's icon (0 read … 5 agent, 6 and above three dots) centred on (x, y).
void paint_icon(ui::Painter& p, std::uint8_t kind, ui::Rgba colour, float x, float y);
// A page with a folded corner and two text lines; c is the half height.
void paint_document_glyph(ui::Painter& p, ui::Rgba colour, float x, float y, float c);
// The down chevron of disclosure rows, centred in the rect, in the secondary text colour.
void paint_small_triangle(ui::Painter& p, ui::Rect rect);

}  // namespace drav::agent
