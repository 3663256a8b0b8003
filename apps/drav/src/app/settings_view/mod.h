#pragma once
// The settings window: opening it, one frame of it over the central area, the page list and
// its search, the page dispatch, the commit of the working copy and the account data.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_view/settings_view.h"
#include "drav/ui/painter.h"

namespace drav::app {

struct App;

// Settings read from the file (not the snapshot), page Account, nothing loaded.
SettingsView new_settings_view();
// Replaces any open window by a fresh one on the page.
void open_settings_window(App& app, SettingsPage page);
void open_settings_window(App& app, std::uint32_t page);
// While the window is open it covers the pane area.
bool settings_page_covers_panes(const App& app);

// One frame over `rect`; `escape` is this frame's Escape press, seen whoever has the focus.
std::optional<SettingsAction> show_settings_window(ui::Rect rect, SettingsView& view, bool escape);
std::optional<SettingsAction> draw_settings_nav(ui::Rect column, SettingsView& view);

// The lower-cased, trimmed query of a search text ("" for blanks).
std::string settings_query(std::string_view search);
// The group's pages to list, in group order.
std::vector<SettingsPage> nav_pages_matching(std::span<const SettingsPage> group, std::string_view query,
                                             const SettingsView& view);
// True when the query is not empty and no page label of the seventeen holds it.
bool settings_nav_no_match(std::string_view query);

// The body's width for a page area: max(width − 72, 120) − 10.
float settings_content_width(float page_area_width);
void settings_page_body(ui::Rect page_area, SettingsView& view, bool& changed, std::optional<SettingsAction>& action);

// Writes the fields where the copy differs from its base onto the newest record; copy and base
// then become the committed record.
void commit_settings_view(SettingsView& view);
// A record committed elsewhere becomes both copy and base.
void adopt_settings_snapshot(SettingsView& view);

// Texts of the laid-out pages.
std::string_view theme_description(settings::ThemePreference theme, std::optional<bool> system_light);
std::string voice_description(std::optional<std::int64_t> allowance_seconds, bool voice_enabled);
std::string_view update_channel_label(bool beta);
std::string about_version_line(std::string_view version, bool beta);
std::string about_copy_text(std::string_view version, bool beta, std::string_view arch);

// The account data of the five account pages, driven at the start of each frame.
void drive_account_data(SettingsView& view);
void refresh_account_data(SettingsView& view);
bool is_account_page(SettingsPage page);
std::string account_error_text(std::uint16_t status);
// The daily voice allowance of the last fetch, none before it and after a sign-in change.
std::optional<std::int64_t> cached_voice_allowance();
void ensure_team_fetch(SettingsView& view);

// Pages that later land hook into the window's Escape: the library review dialog and the
// shortcut capture. None is set until they land, so nothing counts as open.
struct SettingsWindowHooks {
  bool (*library_review_open)(const SettingsView&) = nullptr;
  void (*close_library_review)(SettingsView&, bool switch_on) = nullptr;
  bool (*shortcut_capturing)(const SettingsView&) = nullptr;
};
void set_settings_window_hooks(SettingsWindowHooks hooks);
// The hooks in force, so a page can set its own slots and keep the others'.
const SettingsWindowHooks& settings_window_hooks();

}  // namespace drav::app
