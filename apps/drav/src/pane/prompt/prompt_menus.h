#pragma once
// Popups and key tests the prompt shares with the agent composer: the slash menu, the custom
// caret and the suggestion accept key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "drav/ui/text_editor.h"
#include "settings/settings_record.h"

namespace drav::pane {

// Where the floating area with this id was last shown.
std::optional<ui::Rect> popup_area_rect(std::string_view area_id);
void remember_popup_area(std::string_view area_id, const ui::Rect& rect);

// ArrowRight pressed (any modifiers), or Tab with none of Ctrl, Super, Shift and Alt. Not consumed.
bool suggestion_accept_key();

// The block or underline caret over the editor's cell at the cursor; nothing for the bar.
void paint_custom_caret(const ui::TextEditorOutput& box, ui::Rgba caret, settings::CursorShape shape);
// The colour of the block caret: each channel of the (opaque) caret colour × 0.55, as straight alpha.
ui::Rgba block_caret_color(ui::Rgba caret);

// The prompt's built-in slash words.
const std::vector<std::string>& pane_slash_words();

struct SlashChoice {
  bool builtin = false;
  std::string text;  // the word ("/conversations") or the entry text
};
struct SlashMenuResult {
  bool open = false;
  bool clear_prompt = false;
  std::optional<SlashChoice> choice;
  std::vector<std::string> matches;
};
// Matches of a lower-cased query: words starting with it first, then words containing it,
// each group in byte order; extra entries after the words.
std::vector<std::string> slash_matches(std::string_view query, const std::vector<std::string>& extra);
// The "/" list above `anchor` (the prompt box's row), kept inside `room`, its pane.
SlashMenuResult show_slash_menu(const ui::Rect& anchor, std::uint64_t pane_id, std::string_view query,
                                const std::vector<std::string>& extra, std::size_t& selected, bool enter,
                                const ui::Rect& room);

}  // namespace drav::pane
