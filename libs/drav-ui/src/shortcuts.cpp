/*
 * Builds the display text of keyboard shortcuts: modifiers come out in the fixed order Ctrl,
 * Shift, Alt, and Mac key symbols become PC key names.
 */
#include "drav/ui/shortcuts.h"

namespace drav::ui {

std::string shortcut_label(std::string_view key, bool ctrl, bool shift, bool alt) {
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (shift) out += "Shift+";
  if (alt) out += "Alt+";
  out += key;
  return out;
}

std::string ctrl_shortcut_label(std::string_view key, bool shift, bool alt) {
  return shortcut_label(key, true, shift, alt);
}

std::string modifier_label(std::string_view p) {
  // The Command and the Control symbol both become Ctrl, so a Command, K chord reads Ctrl+K.
  if (p == "\u2318" || p == "\u2303") return "Ctrl";
  if (p == "\u21E7") return "Shift";
  if (p == "\u2325") return "Alt";
  if (p == "\u21E5") return "Tab";
  return std::string(p);
}

std::string chord_text(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '+';
    out += modifier_label(parts[i]);
  }
  return out;
}

}  // namespace drav::ui
