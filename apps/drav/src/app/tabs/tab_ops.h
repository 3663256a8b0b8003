#pragma once
// Creating, splitting, focusing, renaming and closing tabs and panes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/app.h"

namespace drav::app {

using pane::NewSessionKind;

struct NewSessionRequest {
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> prompt;
  NewSessionKind kind = NewSessionKind::Agent;
};

std::filesystem::path new_session_folder(const App& app);
// The active tab's focused pane, or null.
Pane* focused_pane(App& app);

void add_tab(App& app, const std::optional<std::filesystem::path>& folder);
void add_plain_tab(App& app);
void open_tab(App& app, const NewSessionRequest& request);
void open_agent_tab(App& app);
void split_focused_pane(App& app, bool down);
void close_pane(App& app, std::uint64_t id);
void close_focused_pane(App& app);
void begin_rename_pane(App& app, std::uint64_t id);
void activate_pane(App& app, std::uint64_t tab_index, std::uint64_t id);
// Asks the active tab's focused pane to take the keyboard again (after a modal card).
void refocus_active_pane(App& app);
std::pair<std::uint64_t, bool> resolve_pane_alias(const App& app, std::uint64_t id);
void toggle_code_review(App& app);
void open_code_review(App& app, const std::string& folder);
// A review panel whose first refresh found no repository (or no git) closes, and the window's
// notice says why; true when it closed.
bool close_refused_review(App& app);

// The tab strip's title: its own title, else the focused pane's.
std::string tab_title(const Tab& tab);
// A pane's default label: its folder with the home folder as "~".
std::string pane_folder_label(const Pane& pane);

}  // namespace drav::app
