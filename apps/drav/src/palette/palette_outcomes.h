#pragma once
// The command palette's named commands and the small rules the window applies for them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app.h"
#include "palette/command_palette.h"

namespace drav::app {

enum class PaletteCommandId : std::uint8_t {
  SplitPaneRight,
  SplitPaneDown,
  ClosePane,
  NewTerminalTab,
  NextTab,
  PreviousTab,
  ToggleToolsPanel,
  GlobalSearch,
  ToggleVerticalTabs,
  OpenCodeReview,
  AgentRunsDashboard,
  AttachLastCommandOutput,
  ContinueLastConversation,
  OpenConversation,
  NewAgentChat,
  CreateWorkflow,
  PermissionsSetup,
  ExportConversation,
  ContinueOnMyPhone,
  Connectors,
  Library,
  SignedOutConversations,
};
inline constexpr std::size_t kPaletteCommandCount = 22;

// The command of a palette number; none from 22 on.
std::optional<PaletteCommandId> palette_command(std::uint64_t number);
std::string_view palette_command_title(PaletteCommandId c);

// Next and previous tab with wrap-around; none when there are no tabs.
std::optional<std::size_t> next_tab_index(std::size_t active, std::size_t count);
std::optional<std::size_t> previous_tab_index(std::size_t active, std::size_t count);

// The notice for "Continue Last Conversation" when there is nothing: with the device's count
// text when there is one; the labels are those of Ctrl+\ and Ctrl+Enter.
std::string nothing_to_continue_text(const std::optional<std::string>& count_text, std::string_view browse_label,
                                     std::string_view new_label);

// The notice above for this device and account.
std::string nothing_to_continue_text();

// What the window does with a palette outcome, and with one numbered command.
void apply_palette_outcome(App& app, const PaletteOutcome& outcome);
void run_palette_command(App& app, std::uint32_t number);

// The conversation "Continue Last Conversation" reopens in the pane: its own file, else the
// account's last conversation.
std::optional<std::filesystem::path> continue_target_of_pane(const Pane* pane);

// A Drive workflow file's name and command; none for a file that does not read as a workflow.
struct LoadedDriveObject {
  std::string title;
  std::string text;
};
std::optional<LoadedDriveObject> load_drive_workflow(const std::filesystem::path& file);

// The file picked in the palette, for the code review panel's editor: the base folder is the
// focused pane's folder, else the current folder; the panel is rooted at the base folder's
// repository top level when there is one.
void open_palette_file(App& app, const std::string& relative);

}  // namespace drav::app
