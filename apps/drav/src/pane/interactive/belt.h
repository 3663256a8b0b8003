#pragma once
// The strip of controls under a CLI agent, and the compose box that sends a prompt as one
// paste. The small shared widgets at the end are stand-ins until their owners provide them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/ui/helpers/tooltips.h"
#include "drav/ui/painter.h"
#include "pane/interactive/interactive_view.h"

namespace drav::pane {

struct BeltFlags {
  bool open_explorer = false;
  bool view_changes = false;
  bool toggle_compose = false;
  bool toggle_voice = false;
};

// "1:15" for 75 seconds.
std::string elapsed_text(std::uint64_t secs);

BeltFlags draw_pane_belt(InteractiveSession& inter, ui::Painter& painter, ui::Rect belt,
                         const VoiceBeltState& voice);

// The compose box's widget id: (compose_edit, session id) hashed, never below 1.
unsigned compose_widget_id(std::uint64_t session_id);
// Draws the compose box and sends its text on submit.
void compose_editor(InteractiveSession& inter, ui::Painter& painter, ui::Rect rect);
// What a send writes: nothing for blank text, else the text as one paste.
std::string compose_send_bytes(std::string_view text, bool bracketed);

// Glyphs of the belt, centred on (cx, cy).
using BeltGlyph = void (*)(ui::Painter& p, ui::Vec2 c);
void paint_agent_badge(ui::Painter& p, ui::Vec2 c, CliAgent agent);
std::array<ui::Vec2, 11> mic_arc_points(ui::Vec2 c);
void paint_belt_mic_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba color);
void voice_glyph_muted(ui::Painter& p, ui::Vec2 c);
void paint_changes_glyph(ui::Painter& p, ui::Vec2 c);
void paint_belt_folder_glyph(ui::Painter& p, ui::Vec2 c);
void paint_compose_glyph(ui::Painter& p, ui::Vec2 c);

// One belt button at x (advanced by its width + 4), 22 px high around cy, with the feature card
// of `feature_id`; `belt_left` tells the buttons of two belts apart.
bool belt_button(ui::Painter& p, float& x, float cy, BeltGlyph glyph, std::string_view label,
                 std::optional<std::string_view> shortcut, std::string_view feature_id, float belt_left);
float belt_button_width(std::string_view label, std::optional<std::string_view> shortcut);

using agent::show_tooltip_above;
// The live input level as a small meter filling the rectangle.
void voice_level_meter(float level, ui::Painter& p, ui::Rect rect, ui::Rgba color);
// The dictation indicator over the rectangle.
void dictation_status_text(double time, float level, ui::Painter& p, ui::Rect rect, bool transcribing,
                           std::uint64_t elapsed_secs);

// A framed multi-line editor with hint and send control: 1 when the user sends from the
// focused editor (Enter; Shift+Enter is a new line), 2 when Escape was pressed (taken out of
// the frame's input), 0 otherwise. The text is edited in place.
// The id of the box's editor (for focus checks), in the current id stack.
std::uint32_t compose_field_id(unsigned box_id);
struct ComposeBoxSettings {
  unsigned id = 1;
  std::string_view hint;
  std::string_view send_key;
  int rows = 3;
};
int compose_box(ui::Painter& p, ui::Rect rect, const ComposeBoxSettings& settings, std::string& text,
                bool& focus_request);

}  // namespace drav::pane
