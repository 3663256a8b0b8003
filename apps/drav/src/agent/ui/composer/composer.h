#pragma once
// What the agent pane draws below its transcript: the prompt box (or the compose editor), the
// chip row, the footer, and the landing page above an empty conversation.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/ui/helpers/ui_memory.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;
struct DictationState;

// `room`: the pane's body, which the menus over the box keep inside.
void draw_prompt_box(AgentSession& s, ui::Rect r, ui::Rect room, const std::filesystem::path& folder, bool active);
void draw_composer_chips(AgentSession& s, ui::Rect r, const std::filesystem::path& folder,
                         const std::optional<std::string>& branch, const DictationState& dictation);
void draw_agent_footer(AgentSession& s, ui::Rect r);
void draw_landing_page(AgentSession& s, ui::Rect area, const std::filesystem::path& folder);

// 0 nothing, 1 send, 2 close.
struct ComposeEditor {
  std::string_view id;
  std::string_view placeholder;
  std::string_view action;
};
std::uint8_t draw_compose_editor(ui::Rect r, const ComposeEditor& d, std::string& text, bool& focus_request);

// Replaces the field's selection (or inserts at its cursor) with one line break.
void insert_newline_at_cursor(std::uint32_t id, std::string& text);
// Puts `text` in the box with the cursor after it and asks for the focus.
void set_input_text(AgentSession& s, std::uint32_t id, std::string text);
// The prompt field's id, the same wherever it is asked for.
std::uint32_t prompt_box_id(const AgentSession& s);
// Takes the key only with exactly these modifiers held (Ctrl+Shift+I is not Ctrl+I).
bool consume_exact(int key, int modifiers);

void paint_chip_frame(ui::Painter& p, ui::Rect r);
void paint_expand_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba colour);
// Five level bars standing in the box, lit from the left by the input level (0..1).
void paint_level_meter(ui::Painter& p, ui::Rect box, ui::Rgba colour, float level);
// Draws a footer-style key cap; returns its right edge.
float draw_key_cap(ui::Painter& p, std::string_view key, float left, float cy, float text_size, float height,
                   float pad);

// The slash menu above the prompt, kept inside `room` (its pane's body): what was picked,
// whether it showed, whether it was dismissed.
struct SlashMenuResult {
  std::optional<std::string> picked;
  bool shown = false;
  bool dismissed = false;
  bool pointer_over = false;
};
struct SlashEntry;
SlashMenuResult show_slash_menu(std::uint64_t salt, std::string_view query, const std::vector<SlashEntry>& extra,
                                std::size_t& selected, bool enter, ui::Rect prompt, ui::Rect room);

// The attach chip's click: the file dialog worker, or a refusal in the composer notice.
void attach_click(AgentSession& s);

}  // namespace drav::agent
