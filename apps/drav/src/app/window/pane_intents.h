#pragma once
// The one-shot intents panes leave while they are drawn, collected over every tab after the
// central panel and carried out in a fixed order, and the other small steps around them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/services/text_into_panes.h"

namespace drav::app {

inline constexpr float kTitleBarHeight = 35.0f;

struct PromptLaunch {
  std::uint64_t pane = 0;
  std::string prompt;
  std::string name;                 // the prompt's name, for "/name"
  std::vector<std::string> inputs;  // the inputs the launcher asks for
  bool insert = false;              // paste into the pane instead of running it
};

struct PaneIntents {
  bool open_sign_in = false;
  bool sign_out = false;
  std::optional<std::uint64_t> export_pane;
  std::optional<std::uint64_t> handoff_pane;
  std::optional<PromptLaunch> prompt_launcher;
  std::optional<std::uint64_t> session_details;
  std::optional<std::string> code_review_folder;
  bool files_tab = false;
  bool preview_tab = false;
  bool adopt_conversations = false;
  bool open_palette = false;
  bool drive_tab = false;
  std::optional<std::string> drive_object;
  bool shortcuts_window = false;
  bool conversation_switcher = false;
  std::optional<std::string> text_for_focused_pane;
  std::optional<std::string> memory_tab;
  bool permissions_page = false;
  bool ai_page = false;
  // Panes that asked for an agent session, started after the window's effects; the ask stays
  // on the pane until then.
  std::vector<std::uint64_t> agent_starts;
};

// Walks every tab (first child before second), taking and clearing each pane's flags; for
// intents with a value the last pane visited wins.
PaneIntents take_pane_intents(App& app);
// The nineteen effects, in their order.
void apply_pane_intents(App& app, const PaneIntents& intents);

// Opens the tools panel on a tab and stores the state in the settings.
void open_tools_panel_on(App& app, std::uint32_t tab, bool persist = true);
void track_focused_pane_in_tools_panel(App& app);

// The leaf holding the pane, found by one descent through the tree.
Pane* find_pane_guided(PaneTree& tree, std::uint64_t id);

void open_conversation_path_in_tab(App& app, const std::filesystem::path& path);
// Activates the tab holding the pane and focuses it.
bool focus_pane_anywhere(App& app, std::uint64_t pane);

// The drop overlay while files are dragged over the window (drop_overlay.cpp).
void draw_drop_overlay(App& app, int files);

}  // namespace drav::app
