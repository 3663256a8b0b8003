/*
 * Opens the command palette or the conversation switcher by setting state in app.window, then
 * hands the keys to the field about to appear. A pane's folder is absent when the pane is null or
 * its path empty.
 */
#include "app/window/window_requests.h"

#include "drav/ui/focus_handover.h"

namespace drav::app {

void request_command_palette(App& app, const std::optional<std::filesystem::path>& folder) {
  FrameWindowState& w = app.window;
  w.palette_open = true;
  w.palette_has_keyboard = true;
  w.palette_folder = folder ? std::optional(folder->string()) : std::nullopt;
  w.palette_request = folder;
  ui::hand_keys_to_coming_field();
}

void open_conversation_switcher(App& app) {
  SwitcherState& s = app.window.switcher;
  // Asking again while it is open keeps the query and selection.
  if (s.open) return;
  s.open = true;
  s.query.clear();
  s.selected = 0;
  s.tab = SwitcherTab::All;
  s.scroll_to_selected = true;
  s.focus_request = true;
  ui::hand_keys_to_coming_field();
}

std::optional<std::filesystem::path> pane_folder(const pane::Pane* pane) {
  if (!pane || pane->cwd.empty()) return std::nullopt;
  return pane->cwd;
}

}  // namespace drav::app
