#pragma once
// The one-line input at the foot of a terminal pane.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "drav/ui/painter.h"
#include "drav/ui/text_editor.h"
#include "pane/pane.h"
#include "pane/pane_ui.h"
#include "settings/settings_record.h"

namespace drav::pane {

inline constexpr const char* kPromptHint = "Type a command, or describe a task for Drav";

// Prompt text size: `font_size` clamped to 12..20, less 2.
float prompt_text_size(float font_size);
// The box's height: a row for each row of its text (`text_height`, as laid out last frame), so
// none of what Enter runs is out of sight, while the prompt area stays within half the pane;
// past that the box scrolls with its caret. At least one row.
float prompt_box_height(float font_size, float text_height, float pane_height);

// What the prompt reads of the settings and the clock; tests fill it.
struct PromptEnv {
  float font_size = 15.0f;
  settings::CursorShape cursor = settings::CursorShape::Bar;
  bool show_input_hints = true;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // The local suggestion; the real one unless a test swaps it.
  std::function<std::optional<std::string>(const Pane&)> suggest;
};
PromptEnv current_prompt_env();

struct PromptResult {
  bool slash_menu_open = false;
  ui::TextEditorOutput box;
  std::optional<std::string> ghost;  // the ghost text shown this frame
};

// Consumes an ArrowUp pressed without Ctrl or Super; true when it took one.
bool history_key_pressed(std::uint32_t owner);

// The editor id of a pane's prompt ("pane_input" salted with the pane id).
std::uint32_t prompt_editor_id(std::uint64_t pane_id);

PromptResult draw_prompt(Pane& pane, bool focused, const ui::Rect& prompt_area, PaneUi& ui, const PromptEnv& env);

}  // namespace drav::pane
