/*
 * Answers questions about held modifiers and pressed keys, and lets one caller claim a key press
 * for the rest of the frame.
 */
#include "drav/ui/key_input.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace drav::ui {

int ctrl_modifier() { return ImGuiMod_Ctrl; }
int shift_modifier() { return ImGuiMod_Shift; }
int alt_modifier() { return ImGuiMod_Alt; }
int super_modifier() { return ImGuiMod_Super; }

// Extra Shift or Alt is tolerated, extra Ctrl or Super is not: with Ctrl wanted, Ctrl+Shift
// matches and Ctrl+Super fails.
bool modifiers_match(int held, int wanted) {
  if ((held & wanted) != wanted) return false;
  const int strict = ImGuiMod_Ctrl | ImGuiMod_Super;
  return (held & strict & ~wanted) == 0;
}

int held_modifiers() {
  const ImGuiIO& io = ImGui::GetIO();
  return (io.KeyCtrl ? ImGuiMod_Ctrl : 0) | (io.KeyShift ? ImGuiMod_Shift : 0) | (io.KeyAlt ? ImGuiMod_Alt : 0) |
         (io.KeySuper ? ImGuiMod_Super : 0);
}

bool consume_key(int key, int wanted_modifiers) {
  const ImGuiKey k = ImGuiKey(key);
  if (!ImGui::IsKeyPressed(k, ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat)) return false;
  if (!modifiers_match(held_modifiers(), wanted_modifiers)) return false;
  // The lock makes later checks of this key fail until the next frame, even those passing
  // ImGuiKeyOwner_Any, so one press serves one consumer.
  ImGui::SetKeyOwner(k, ImGui::GetID("##consumed_key"), ImGuiInputFlags_LockThisFrame);
  return true;
}

bool key_pressed(int key) { return ImGui::IsKeyPressed(ImGuiKey(key), ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat); }

std::optional<std::uint32_t> focused_widget_id() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.ActiveId == 0) return std::nullopt;
  return std::uint32_t(g.ActiveId);
}

}  // namespace drav::ui
