#pragma once
// A frameless, word-wrapped text field over styled runs: the text editor with its height
// taken from the laid-out text, focus requests that place the cursor or a selection, and the
// facts a block editor needs to decide whether a key leaves the field (caret row, row count,
// a paste holding a line break, a swallowed Tab).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/text_editor.h"

namespace drav::ui {

struct RichTextFieldOptions {
  std::uint32_t id = 0;            // fixed widget id (the caller builds it from its own names)
  std::string_view hint;           // shown while the text is empty and the field has focus
  TextFormat format;               // the plain look: hint, caret metrics, text without runs
  const std::vector<TextSection>* runs = nullptr;  // byte ranges of exactly this text
  float width = 0;                 // 0: the available width
  Rgba hint_color = rgb(155, 155, 155);
  Rgba caret_color = rgb(230, 230, 230);
  float caret_width = 1.0f;
  Rgba selection_color = Rgba{129, 147, 255, 90};
  bool read_only = false;
};

struct RichTextFieldOutput {
  std::uint32_t id = 0;
  bool changed = false;
  bool has_focus = false;
  bool pasted_line_break = false;
  bool tab_swallowed = false;  // Tab or Shift+Tab reached the field and changed nothing
  std::size_t cursor = 0, anchor = 0;  // characters
  std::size_t cursor_row = 0;
  std::size_t row_count = 1;
  Rect rect;
  Vec2 text_origin;
  Rect caret;  // the character cell at the cursor, screen space
};

// Gives the field the keyboard focus the next time it is drawn, with the cursor range
// [from, to] in characters (the cursor at `to`).
void focus_rich_text_field(std::uint32_t id, std::size_t from, std::size_t to);

RichTextFieldOutput rich_text_field(std::string& text, const RichTextFieldOptions& options);

// The height the field takes for this text (served from the layout cache when drawn after).
float rich_text_field_height(std::string_view text, const RichTextFieldOptions& options);

}  // namespace drav::ui
