#pragma once
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::ui {

// Painters of the icon-button kind: colour, centre, glyph size, stroke width.
using GlyphPainter = void (*)(Painter& p, Rgba color, float cx, float cy, float size, float stroke);

void paint_x_glyph(Painter& p, Rgba color, float cx, float cy, float size, float stroke);
void paint_plus_glyph(Painter& p, Rgba color, float cx, float cy, float size, float stroke);
void paint_search_glyph(Painter& p, Rgba color, float cx, float cy, float size, float stroke);
void paint_copy_glyph(Painter& p, Rgba color, float cx, float cy, float size, float stroke);
void paint_info_glyph(Painter& p, Rgba color, float cx, float cy, float size, float stroke);

void paint_mic_glyph(Painter& p, bool active, Vec2 center, float size);
void paint_tick_glyph(Painter& p, Vec2 center);
void paint_send_split_glyph(Painter& p, float left_x, float center_y);
void paint_folder_glyph(Painter& p, Rect box, Rgba color);
void paint_branch_glyph(Painter& p, Rect box);
void paint_go_badge(Painter& p, Rect box);
void paint_js_badge(Painter& p, Rect box);
void paint_r_badge(Painter& p, Rect box);
void paint_two_disc_badge(Painter& p, Rect box);
void paint_dir_chip_glyph(Painter& p, Rect box);

// The X of close_button, centred on c; half extent 0.2925 × glyph size.
void paint_close_glyph(Painter& p, Vec2 center, float glyph_size, bool hovered);

// What a clickable square reports for this frame.
struct Response {
  bool clicked = false;
  bool hovered = false;
  Rect rect;
};

// A clickable square painting the glyph; painter defaults to the current window's.
Response icon_button(std::string_view id, Rgba normal, Rgba hover, GlyphPainter glyph,
                     float box_size, float glyph_size, float stroke_width,
                     Painter* painter = nullptr);
Response close_button(std::string_view id, float box_size, float glyph_size,
                      Painter* painter = nullptr);

}  // namespace drav::ui
