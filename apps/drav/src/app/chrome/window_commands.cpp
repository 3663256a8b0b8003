/*
 * Holds the palette's fixed command list and turns named actions into settings-window and zoom
 * changes. A zoom step reads the stored zoom, finds its neighbour in kZoomSteps and hands it to
 * set_zoom, which writes the settings only when the value differs enough. No zoom is cached here;
 * it is read from the settings on each call.
 */
#include "app/chrome/window_commands.h"

#include <cmath>

#include "app/window/keybindings.h"
#include "app/chrome/window_openers.h"
#include "drav/core/unicode.h"
#include "settings/settings_store.h"

namespace drav::app {

std::span<const PaletteEntry> palette_registry() {
  // Built on the first call and kept for the program's life, so the returned span stays valid.
  // Codes do not follow row order: Toggle Vertical Tabs is the seventh row but has code 8. An
  // empty key list means no default chord.
  static const std::vector<PaletteEntry> commands{
      {"Split Pane Right", "pane", {"⌃", "⇧", "D"}, 0, false},
      {"Split Pane Down", "pane", {"⌃", "⇧", "E"}, 1, false},
      {"Close Pane", "pane", {"⌃", "⇧", "W"}, 2, false},
      {"New Terminal Tab", "session", {"⌃", "⇧", "T"}, 3, true},
      {"Next Tab", "session", {"⌃", "Pagedown"}, 4, false},
      {"Previous Tab", "session", {"⌃", "Pageup"}, 5, false},
      {"Toggle Vertical Tabs", "session", {"⌃", "⇧", "B"}, 8, false},
      {"Toggle Tools Panel", "tools", {"⌃", "⇧", "\\"}, 6, false},
      {"Global Search", "tools", {"⌃", "⇧", "F"}, 7, true},
      {"Open Code Review", "agent", {"⌃", "⇧", "="}, 9, false},
      {"Attach Last Command Output", "agent", {"⌃", "↑"}, 11, false},
      {"Agent Runs Dashboard", "agent", {"⌃", "⇧", "M"}, 10, false},
      {"Continue Last Conversation", "agent", {}, 12, false},
      {"Open Conversation", "agent", {"⌃", "⇧", "Y"}, 13, false},
      {"Export Conversation", "agent", {}, 17, false},
      {"Continue on My Phone", "agent", {}, 18, false},
      {"Connectors", "tools", {}, 19, false},
      {"Library", "tools", {}, 20, false},
      {"Signed-Out Conversations", "agent", {}, 21, false},
      {"New Agent Chat", "agent", {}, 14, true},
      {"Create a Workflow", "workflow", {}, 15, true},
      {"macOS permissions setup", "help", {}, 16, false},
  };
  return commands;
}

std::size_t zoom_step_index(float zoom) {
  for (std::size_t i = 0; i < kZoomSteps.size(); ++i)
    if (std::fabs(kZoomSteps[i] - zoom) < 0.01f) return i;
  // Index 2 is 1.0, so a zoom off the steps restarts there: 1.4 zooms in to 1.1 and out to 0.9.
  return 2;
}

// Held at the last step: 1.25 goes to 1.5, and 1.5 stays.
float zoom_in_from(float zoom) { return kZoomSteps[std::min(zoom_step_index(zoom) + 1, kZoomSteps.size() - 1)]; }

float zoom_out_from(float zoom) {
  const auto i = zoom_step_index(zoom);
  // The index is unsigned, so 0 is tested before subtracting; 0.8 stays 0.8.
  return kZoomSteps[i == 0 ? 0 : i - 1];
}

// The negated comparison makes a NaN on either side count as a change.
bool zoom_change_needed(float stored, float wanted) { return !(std::fabs(stored - wanted) < 0.001f); }

void set_zoom(App&, float value) {
  if (!zoom_change_needed(settings::settings_snapshot()->zoom, value)) return;
  // An open settings window takes the committed record at its next frame.
  settings::update_settings([&](settings::DravSettings& s) { s.zoom = value; });
}

// A name that matches no branch does nothing.
void run_chrome_window_command(App& app, std::string_view action) {
  const float zoom = settings::settings_snapshot()->zoom;
  if (action == "open_settings") {
    open_settings_window(app, 0);
  } else if (action == "increase_font_size") {
    set_zoom(app, zoom_in_from(zoom));
  } else if (action == "decrease_font_size") {
    set_zoom(app, zoom_out_from(zoom));
  } else if (action == "reset_font_size") {
    set_zoom(app, 1.0f);
  }
}

}  // namespace drav::app
