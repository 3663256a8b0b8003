#include "app/chrome/window_commands.h"

#include <cmath>

#include "app/window/keybindings.h"
#include "app/chrome/window_openers.h"
#include "drav/core/unicode.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::span<const PaletteCommand> palette_commands() {
  static const std::vector<PaletteCommand> commands{
      {0, "Split Pane Right", "pane", {"⌃", "⇧", "D"}, false},
      {1, "Split Pane Down", "pane", {"⌃", "⇧", "E"}, false},
      {2, "Close Pane", "pane", {"⌃", "⇧", "W"}, false},
      {3, "New Terminal Tab", "session", {"⌃", "⇧", "T"}, true},
      {4, "Next Tab", "session", {"⌃", "Pagedown"}, false},
      {5, "Previous Tab", "session", {"⌃", "Pageup"}, false},
      {8, "Toggle Vertical Tabs", "session", {"⌃", "⇧", "B"}, false},
      {6, "Toggle Tools Panel", "tools", {"⌃", "⇧", "\\"}, false},
      {7, "Global Search", "tools", {"⌃", "⇧", "F"}, true},
      {9, "Open Code Review", "agent", {"⌃", "⇧", "="}, false},
      {11, "Attach Last Command Output", "agent", {"⌃", "↑"}, false},
      {10, "Agent Runs Dashboard", "agent", {"⌃", "⇧", "M"}, false},
      {12, "Continue Last Conversation", "agent", {}, false},
      {13, "Open Conversation", "agent", {"⌃", "⇧", "Y"}, false},
      {17, "Export Conversation", "agent", {}, false},
      {18, "Continue on My Phone", "agent", {}, false},
      {19, "Connectors", "tools", {}, false},
      {20, "Library", "tools", {}, false},
      {21, "Signed-Out Conversations", "agent", {}, false},
      {14, "New Agent Chat", "agent", {}, true},
      {15, "Create a Workflow", "workflow", {}, true},
      {16, "macOS permissions setup", "help", {}, false},
  };
  return commands;
}

bool shortcut_row_matches(const PaletteCommand& entry, std::string_view query, const std::vector<std::string>& chord_text) {
  if (lower(entry.label).find(query) != std::string::npos) return true;
  if (entry.category.find(query) != std::string_view::npos) return true;
  std::string chord;
  for (const auto& part : chord_text) chord += part;
  if (lower(chord).find(query) != std::string::npos) return true;
  for (const auto g : entry.glyphs)
    if (lower(g).find(query) != std::string::npos) return true;
  return false;
}

bool shortcut_row_matches(const PaletteCommand& entry, std::string_view query) {
  return shortcut_row_matches(entry, query, action_shortcut_text(entry.label, entry.glyphs));
}

std::size_t zoom_step_index(float zoom) {
  for (std::size_t i = 0; i < kZoomSteps.size(); ++i)
    if (std::fabs(kZoomSteps[i] - zoom) < 0.01f) return i;
  return 2;
}

float zoom_in_from(float zoom) { return kZoomSteps[std::min(zoom_step_index(zoom) + 1, kZoomSteps.size() - 1)]; }

float zoom_out_from(float zoom) {
  const auto i = zoom_step_index(zoom);
  return kZoomSteps[i == 0 ? 0 : i - 1];
}

bool zoom_change_needed(float stored, float wanted) { return !(std::fabs(stored - wanted) < 0.001f); }

void set_zoom(App&, float value) {
  if (!zoom_change_needed(settings::settings_snapshot()->zoom, value)) return;
  // An open settings window takes the committed record at its next frame.
  settings::update_settings([&](settings::DravSettings& s) { s.zoom = value; });
}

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
