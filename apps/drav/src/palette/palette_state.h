#pragma once
// What the window keeps of the command palette between frames.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/channel.h"
#include "pane/prompt/conversation_picker.h"

namespace drav::app {

inline constexpr std::size_t kPaletteConversations = 30;

using PaletteFileList = std::vector<std::string>;

struct PaletteState {
  std::string query;
  std::optional<std::string> category;  // a chip's filter: commands of this category only
  std::optional<std::size_t> selected;  // none: the first row
  bool focus_request = false;
  std::size_t rows_shown = 0;
  std::size_t picks = 0;
  std::vector<pane::ConversationListEntry> conversations;
  std::vector<std::filesystem::path> workflows;  // Drive workflow files
  std::vector<std::string> prompts;              // library prompt names, run as slash commands
  std::optional<std::filesystem::path> folder;   // the files' base folder
  PaletteFileList files;                         // relative to `folder`
  std::optional<core::Receiver<PaletteFileList>> files_rx;
};

}  // namespace drav::app
