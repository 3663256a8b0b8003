#pragma once
// Geometry and small operations of the secondary windows: what's new, the tab config
// launcher, the permissions acknowledgement, the tools panel's stored state, typed folders.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drav/ui/painter.h"
#include "settings/settings_record.h"

namespace drav::app {

struct App;

// The settings window's working state: its own copy of the settings file, the signed-in
// e-mail and the page shown.
struct SettingsView {
  settings::DravSettings edited;
  std::optional<std::string> email;
  std::uint32_t page = 0;
};
// The settings page has no drawing yet, so its open flag covers no pane: panes stay on
// screen, and drops and pastes still reach them.
bool settings_page_covers_panes(const App& app);
// Read from the file anew (not the shared snapshot), first page, nothing edited yet.
SettingsView new_settings_view();
// Replaces any open settings window by a fresh one on the page, so unsaved edits are dropped.
void open_settings_window(App& app, std::uint32_t page);

// Width min(360, 42 % of the screen), right edge on the screen's, top 35 below its top.
ui::Rect whats_new_rect(ui::Rect screen);
// Width 460, centred, top max(40, 18 % of the height).
ui::Rect tab_config_launcher_rect(ui::Rect screen);

// "conversations", "explorer", "search", "drive", "memory", "preview"; others empty.
std::string_view tools_view_name(std::uint32_t tab);
// Stores the tools panel's visibility and tab; commits only when one changed.
void persist_tools_panel_state(bool open, std::uint32_t tab);

// Trimmed; empty → base; "~" → home; "~/rest" → home/rest; absolute → itself; else base/text.
std::filesystem::path expand_home_path(std::string_view text, const std::filesystem::path& base,
                                       const std::filesystem::path& home);
std::filesystem::path expand_home_path(std::string_view text, const std::filesystem::path& base);

// Writes "1" to permissions_ack in the folder (parents made); errors are ignored.
void write_permissions_ack(const std::filesystem::path& config_folder);

}  // namespace drav::app
