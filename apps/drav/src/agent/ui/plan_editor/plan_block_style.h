#pragma once
// How each plan block looks: its text style, the gap above it, its colours, hints and the
// labels of code frames and Drive embeds. Plain values; the painter reads them.
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/ui/plan_editor/plan_document.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"

namespace drav::agent {

struct PlanBlockStyle {
  ui::FontFamily family = ui::FontFamily::Proportional;
  ui::FontFamily bold_family = ui::FontFamily::Bold;
  float size = 13.0f;
  float factor = 1.49f;  // line height = size × factor
  ui::Rgba color;
  bool plain = false;
  float line_height() const { return size * factor; }
  bool operator==(const PlanBlockStyle&) const = default;
};

struct PlanColors {
  ui::Rgba text, muted, accent, rule, code_frame, embed_idle, embed_hover, embed_outline;
  ui::Rgba code_span, code_span_bg, link, plus_wash, tip_label;
};
// The colours of the current theme.
PlanColors plan_colors();

// The families the editor resolved for "bold" and "medium".
struct PlanFamilies {
  ui::FontFamily bold = ui::FontFamily::Bold;
  ui::FontFamily medium = ui::FontFamily::Medium;
};

PlanBlockStyle plan_block_style(const PlanBlockKind& kind, const PlanFamilies& families);
float heading_size(std::uint8_t level);

// Vertical space above a block; `previous` is null for the first block.
float plan_block_gap(const PlanBlock* previous, const PlanBlock& block);

// Left x of a block's text column relative to the block area's left edge.
float plan_text_column_offset(const PlanBlock& block);

// The hint of an empty focused field ("" for none).
std::string_view plan_block_hint(const PlanBlockKind& kind);

// The kind label of an embedded Drive object, from its path's file name.
std::string_view drive_embed_label(std::string_view path);

}  // namespace drav::agent
