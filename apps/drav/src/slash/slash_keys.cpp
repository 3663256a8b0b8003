#include "slash/slash_keys.h"

#include <imgui.h>

#include "drav/ui/key_input.h"

namespace drav::slash {

namespace {
// Only with nothing held: Shift+Down and Ctrl+Up belong to the prompt's own editing.
bool take_bare(ImGuiKey key) { return ui::held_modifiers() == 0 && ui::consume_key(key, 0); }
}  // namespace

void slash_menu_keys(std::size_t count, std::size_t& selected, bool& close) {
  if (count > 0) {
    if (take_bare(ImGuiKey_DownArrow)) selected = (selected + 1) % count;
    if (take_bare(ImGuiKey_UpArrow)) selected = (selected + count - 1) % count;
  }
  if (take_bare(ImGuiKey_Escape)) close = true;
}

}  // namespace drav::slash
