#pragma once
// The header row of collapsible transcript cards, their open state with the automatic close,
// and image thumbnails as textures.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent/ui/helpers/ui_memory.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct CardHeader {
  ui::Rect rect;
  std::string_view icon_text;  // "✓", another mark, or empty for the tool kind's icon
  ui::Rgba icon_colour;
  std::string_view tool_name;
  std::string_view detail;     // may be empty
  float open_fraction = 0;     // 0 closed … 1 open
  bool running = false;
  int chevron_mode = 0;        // 1 draws the turning chevron
  // Line counts of a change, shown after the title as "+N −M" (negative: none).
  std::int64_t adds = -1, dels = -1;
  // A background job's card: the title, the command, and this state word at the right end.
  // While the job runs the mark stands still: a job may run for hours, and the card waits for
  // its end without asking for frames.
  std::string_view status;
  ui::Rgba status_colour;
  bool job_running = false;
};

// The verb a read or write card puts before its path: the tool name's first word, capital
// first ("read_file" and "Read file" give "Read"). Written into `buf`; empty for no name.
std::string_view card_verb(std::string_view tool_name, std::span<char> buf);

// Paints the header; `time` drives the spinner, `font_size` is the settings' font size.
void draw_card_header(ui::Painter& p, const CardHeader& header, double time, float font_size);
// With the toolkit's time and the settings' font size, on the current window.
void draw_card_header(const CardHeader& header);

struct CardOpenStep {
  bool open = false;
  CollapsibleRecord record;
  std::optional<double> repaint_in;  // seconds until the card closes by itself
};
// One frame of a card's open state from its stored record (none before the first call).
CardOpenStep step_collapsible(const std::optional<CollapsibleRecord>& stored, bool auto_close, bool fresh,
                              bool toggled, std::uint8_t initial, double now);
// Whether the card under `id` is open this frame; keeps its record in per-id memory.
bool collapsible_open_state(std::uint32_t id, bool auto_close, bool fresh, bool toggled, std::uint8_t initial);

// Makes a texture from RGBA bytes (name, width, height, bytes); none when it cannot.
using TextureUploader =
    std::function<std::optional<std::uint64_t>(const std::string& name, int w, int h, std::span<const std::uint8_t>)>;
// The GUI thread's uploader: linear, clamped to the edges, no mipmaps.
TextureUploader gl_texture_uploader();

// Uploads unpremultiplied RGBA of that size; a size that does not match the bytes is refused
// with a diagnostic event and nothing is returned.
std::optional<std::uint64_t> load_thumbnail_texture(std::string name, std::uint64_t width, std::uint64_t height,
                                                    std::span<const std::uint8_t> rgba,
                                                    const TextureUploader& upload = gl_texture_uploader());

// A card's width: the one it was given, else the room left in the window.
float card_width(float given);

}  // namespace drav::agent
