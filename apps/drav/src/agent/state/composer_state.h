#pragma once
// What the composer under the transcript keeps in its session between frames: the pending
// cloud task, the command history, the history popup, the slash menu's row, the one-frame
// requests it hands to the pane, and the chip row's carried layout.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drav/core/channel.h"

namespace drav::agent {

// One row of the history popup: kind 0 a command, 1 a prompt; time in Unix seconds.
struct HistoryEntry {
  std::string text;
  std::uint64_t time = 0;
  std::uint8_t kind = 0;
  bool operator==(const HistoryEntry&) const = default;
};

// A prompt box's history popup between frames; `selected` at kHistoryLastRow means the newest row.
inline constexpr std::size_t kHistoryLastRow = static_cast<std::size_t>(-1);
struct HistoryPopupState {
  std::vector<HistoryEntry> entries;  // oldest first
  unsigned tab = 0;                   // 0 All, 1 Commands, 2 Prompts
  std::size_t selected = kHistoryLastRow;
  bool open = false;
};

// What the folder dialog answered: not opened, or the chosen path (empty when closed).
struct FolderDialogAnswer {
  bool opened = false;
  std::filesystem::path chosen;
};

struct CommandRecord {
  std::string text;
  std::uint64_t time = 0;
};

struct ChipNotice {
  std::string text;
  double at = 0;  // UI time it was set
};

struct ComposerState {
  std::optional<std::string> pending_cloud_task;
  // The inputs form of a library prompt sent without them: one value per missing input.
  std::vector<std::string> run_input_values;
  bool run_inputs_focus = false;  // the form's first field takes the keyboard when it opens
  std::vector<CommandRecord> command_history;
  HistoryPopupState history;
  std::size_t slash_menu_state = 0;
  bool pointer_over_slash_menu = false;
  bool slash_menu_shown = false;  // last frame
  // A built-in command the pane's owner carries out ("/conversations", "/prompts", "/drav" …).
  std::optional<std::string> pending_slash_command;
  bool send_requested = false;
  bool compose_focus_requested = false;
  std::optional<std::pair<std::size_t, std::size_t>> pending_cursor;
  bool caret_on_first_row = true;  // as the box was last laid out
  // One-frame requests for the pane's owner.
  bool shortcuts_requested = false;
  bool preview_requested = false;
  bool open_file_requested = false;
  bool conversations_requested = false;
  bool memory_view_requested = false;
  std::optional<std::string> interactive_request;
  std::optional<std::filesystem::path> open_conversation_requested;
  bool adopt_requested = false;  // a full-screen program to open in the pane
  // Chip row.
  std::optional<ChipNotice> chip_notice;
  bool two_row_chips = false;
  float right_group_width = 0;
  std::uint8_t open_popup = 0;  // 6: the folder picker (its list is kept under the chip's id)
  std::optional<core::Receiver<FolderDialogAnswer>> folder_dialog;
  // Footer.
  std::optional<double> turn_started_at;
  std::uint8_t billing = 255;  // 0 credits, 1 own key, 2/3 not metered, 4+ not reported yet
};

// The pane's dictation as the composer's chip shows it.
struct DictationState {
  std::uint64_t elapsed_secs = 0;
  float level = 0;             // input level, 0..1
  std::uint8_t state = 2;      // 0 recording, 1 transcribing, 2 idle
  bool available = false;      // dictation can be used in this pane
};

}  // namespace drav::agent
