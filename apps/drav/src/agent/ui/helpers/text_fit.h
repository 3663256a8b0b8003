#pragma once
// Making texts fit: measuring, cutting at the end, the start or the middle with "…",
// flattening to one line, revealing a streaming text, and the fonts and caption layouts of
// agent text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "agent/harness/text_helpers.h"
#include "agent/ui/helpers/ui_memory.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "agent/ui/helpers/palette.h"
#include "agent/ui/helpers/function_ref.h"

namespace drav::ui {
class Galley;
}

namespace drav::agent {

inline constexpr std::string_view kEllipsis = "…";

// Measures a one-line text in points; the cuts take it so tests and benchmarks can count or
// fake layouts.
using TextMeasure = FunctionRef<float(std::string_view)>;

// The width of the text laid out on one line in the font (needs a frame's fonts).
float measure_text_width(ui::FontId font, std::string_view text);

// The cuts, with any measure. Each returns the text itself when it fits, else the longest
// candidate that fits, else "…" alone.
std::string truncate_to_width(std::string_view text, float max_width, TextMeasure measure);
std::string truncate_start_to_width(std::string_view text, float max_width, TextMeasure measure);
// Flattens first, then keeps the head and the tail around "…" (the tail takes an odd character).
std::string one_line_truncated(std::string_view text, float max_width, TextMeasure measure);

// The same with the real font. Each character's advance is read once, and only at the ends
// that can still be shown; the results are those of the searches above.
std::string truncate_to_width(std::string_view text, ui::FontId font, float max_width);
std::string truncate_start_to_width(std::string_view text, ui::FontId font, float max_width);
std::string one_line_truncated(std::string_view text, ui::FontId font, float max_width);

// The cut of a text remembered from frame to frame (per toolkit context), so a card drawn
// every frame neither cuts nor allocates again while its text and room stay the same. A result
// not asked for during a whole frame is dropped. `kind` tells apart the cuts of one text;
// `cut` computes a missing result (by default the kind's cut). The view lives until the next
// frame's first call.
enum class CutKind : std::uint8_t { End, Start, FlatEnd, Middle, ChipTitle };
using CutFunction = std::string (*)(CutKind kind, std::string_view text, ui::FontId font, float max_width);
std::string_view remembered_cut(CutKind kind, std::string_view text, ui::FontId font, float max_width,
                                CutFunction cut = nullptr);


// The longest prefix of at most n characters.
std::string_view take_chars(std::string_view text, std::size_t n);

struct RevealStep {
  RevealProgress next;
  bool repaint = false;  // the count still moves: ask for a frame in 16 ms
};
// One frame's step from the stored progress (none the first time) towards the target.
RevealStep advance_reveal(const std::optional<RevealProgress>& stored, std::uint64_t target, bool fast,
                          double now);
// How many characters of the text under `id` to show in this frame; keeps its progress in
// the toolkit's per-id memory and asks for repaints while it moves.
std::uint64_t reveal_char_count(std::uint32_t id, std::uint64_t target, bool fast);

// The font of agent text: the settings' font size clamped to 12..20, minus 2, monospace.
ui::FontId agent_text_size();
ui::FontId agent_text_size_for(float font_size);

// One 11.5 pt proportional section in the primary text colour, wrapped at the width.
std::shared_ptr<const ui::Galley> layout_caption_text(std::string_view text, float wrap_width);
// The first character in the accent colour, the rest in the primary text colour, 11.5 pt.
std::shared_ptr<const ui::Galley> layout_lead_glyph_text(std::string_view text, ui::Rgba accent, float wrap_width);

}  // namespace drav::agent
