#pragma once
// What the palette and the prompt helpers' popups share: a row of choice chips, taking Enter
// and Escape before any widget drawn later sees them, and dropping a value kept under an id.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "drav/ui/temp_memory.h"

namespace drav::chips {

struct ChoiceChip {
  std::string label;
  std::string key;
  std::optional<std::string> hint;
};
// Draws the chips in the caller's row; a clicked chip's key becomes the current key. Answers the
// clicked chip's index, so a caller can tell a click on the current chip from none.
std::optional<std::size_t> draw_choice_chips(std::span<const ChoiceChip> choices, std::string& current_key);

struct ConfirmKeys {
  bool enter = false;
  bool escape = false;
};
// Takes Enter, then Escape, each with no modifier asked (Shift and Alt may be held).
ConfirmKeys take_confirm_keys();

// Drops the value of type T under the id; nothing when there is none.
template <class T>
void forget_temp_entry(std::uint32_t id) {
  ui::temp_remove<T>(id);
}

}  // namespace drav::chips
