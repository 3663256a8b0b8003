/*
 * Reads or takes this frame's key presses for the pane, so a widget that should lose a key to
 * these calls must run after them.
 */
#include "agent/ui/helpers/pane_keys.h"

#include <imgui.h>

#include <algorithm>

#include "drav/ui/key_input.h"

namespace drav::agent {

bool plain_enter_pressed() { return ui::held_modifiers() == 0 && ui::key_pressed(ImGuiKey_Enter); }

bool consume_plain_enter() { return ui::consume_key(ImGuiKey_Enter, 0); }

MenuNavKeys read_menu_nav_keys() {
  MenuNavKeys k;
  const int held = ui::held_modifiers();
  k.ctrl_shift = (held & ImGuiMod_Ctrl) && (held & ImGuiMod_Shift);
  // The arrows are taken only without modifiers, whereas Enter and Escape are read whatever is
  // held, so the caller can combine them with ctrl_shift.
  k.up = ui::consume_key(ImGuiKey_UpArrow, 0);
  k.down = ui::consume_key(ImGuiKey_DownArrow, 0);
  k.enter = ui::key_pressed(ImGuiKey_Enter);
  k.escape = ui::key_pressed(ImGuiKey_Escape);
  k.shift_tab = ui::consume_key(ImGuiKey_Tab, ImGuiMod_Shift);
  return k;
}

std::optional<int> take_digit_key(int max) {
  // Read as the typed character: the toolkit hands it over a frame after the key's press.
  if ((ui::held_modifiers() & (ui::ctrl_modifier() | ui::super_modifier() | ui::alt_modifier())) != 0) return std::nullopt;
  ImVector<ImWchar>& chars = ImGui::GetIO().InputQueueCharacters;
  for (int i = 0; i < chars.Size; ++i) {
    const int d = int(chars[i]) - '0';
    // With max 2, a typed "3" is skipped and stays queued for others; a max of 12 still stops at
    // 9.
    if (d < 1 || d > std::min(max, 9)) continue;
    chars.erase(chars.Data + i);
    return d;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> focused_widget_id() { return ui::focused_widget_id(); }

}  // namespace drav::agent
