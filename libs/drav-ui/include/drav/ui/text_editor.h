#pragma once
// A word-wrapping text editor drawn with TextLayout: UTF-8 text, cursor and anchor counted in
// characters, edit state kept per widget id, keys read through the toolkit's key ownership so
// a key another widget took this frame never reaches it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "drav/ui/text_layout.h"

namespace drav::ui {

enum class CaretStyle : std::uint8_t { Bar, Hidden };

// What the editor remembers of one widget between frames.
struct TextEditState {
  std::size_t cursor = 0;  // character index
  std::size_t anchor = 0;  // the other end of the selection; equal to cursor when none
  float scroll_y = 0;
  bool operator==(const TextEditState&) const = default;
};

// A non-editable run drawn after the text (the ghost of a suggestion, a key cap's gap).
struct TrailingSpan {
  std::string text;
  TextFormat format;
};

// Code mode's runs of one line, asked only for the lines the editor lays out: byte ranges of
// `line`, which holds its line feed (all lines but the last).
class LineSectionSource {
 public:
  virtual ~LineSectionSource() = default;
  virtual void line_sections(std::size_t line, std::string_view text, std::vector<TextSection>& out) const = 0;
};

struct TextEditorOptions {
  std::string_view id;   // hashed in the current id stack
  std::uint32_t fixed_id = 0;  // used as it is in place of `id` when not 0
  std::string_view hint; // shown while the text is empty
  TextFormat format;     // the text's look
  Rgba hint_color = rgb(105, 105, 105);
  Rgba caret_color = rgb(230, 230, 230);
  float caret_width = 1.0f;
  Rgba selection_color = Rgba{129, 147, 255, 90};
  float width = 0;   // 0: the available width
  float height = 0;  // 0: one row of the text's line height
  // Points beside (x) and above and below (y) the box that take the pointer as the text does: a
  // margin that belongs to the text area. Nothing is drawn there.
  Vec2 reach{0, 0};
  CaretStyle caret = CaretStyle::Bar;
  // Enter inserts a line feed (Ctrl+Enter still does nothing); otherwise Enter, alone or with
  // Shift or Alt, ends editing and gives up the focus.
  bool enter_inserts_newline = false;
  // ArrowUp/ArrowDown move between rows; otherwise the editor leaves them to others.
  bool vertical_keys = false;
  // Source code: lines never wrap, Tab types a tab (unless a widget took the key first), and
  // PageUp/PageDown move the cursor by `page_height` (the view it scrolls in).
  bool code = false;
  float page_height = 0;
  // The text can be selected and copied but not changed (no typing, paste, cut, undo or Enter).
  bool read_only = false;
  // A secret: each character shows as a bullet, nothing is copied or cut, and no undo step
  // keeps the text once it is taken out.
  bool masked = false;
  // Runs that style the text itself (byte ranges of exactly this text), in place of `format`,
  // which still gives the hint and the caret's metrics.
  const std::vector<TextSection>* text_sections = nullptr;
  // Code mode: the runs line by line, in place of text_sections, so no run list of the whole
  // text is built.
  const LineSectionSource* line_sections = nullptr;
  std::vector<TrailingSpan> trailing;
};

struct TextEditorOutput {
  std::uint32_t id = 0;
  bool changed = false;
  bool has_focus = false;     // at the end of the frame
  bool gained_focus = false;
  bool lost_focus = false;    // had it at the start of the frame, not at the end
  bool enter_pressed = false; // an Enter press reached the editor while it had focus
  bool pasted_line_break = false;  // this frame's paste held a line feed
  Rect rect;                  // the widget, screen space
  Vec2 text_origin;           // where the galley's top-left was drawn
  std::shared_ptr<const Galley> galley;  // text plus trailing spans
  std::size_t char_count = 0;            // of the text alone
  TextEditState state;
  Rect caret_cell;  // screen rectangle of the character cell at the cursor
  bool caret_on = false;        // the caret is lit this frame (while focused)
  bool caret_blinking = false;  // it still blinks: it stops a while after the last input
};

// The id the editor uses for `id` in the current id stack.
std::uint32_t text_editor_id(std::string_view id);

// Stored edit state of a widget; a fresh state when none was stored.
TextEditState load_text_edit_state(std::uint32_t id);
void store_text_edit_state(std::uint32_t id, const TextEditState& state);

// Gives the editor the keyboard focus the next time it is drawn.
void request_text_editor_focus(std::uint32_t id);
// Takes the focus away from the editor if it has it.
void clear_text_editor_focus(std::uint32_t id);
bool text_editor_has_focus(std::uint32_t id);

// Text as a paste puts it into the editor: a carriage return, alone or before a line feed,
// becomes one line feed; tabs stay; other control characters are left out; bad UTF-8 replaced.
std::string clean_pasted_text(std::string_view text);

// Draws the editor at the cursor position and edits `text` in place.
TextEditorOutput text_editor(std::string& text, const TextEditorOptions& options);

}  // namespace drav::ui
