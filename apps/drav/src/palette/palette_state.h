#pragma once
// What the window keeps of the command palette between frames.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/drive/drive_objects.h"
#include "drav/core/channel.h"
#include "pane/prompt/conversation_picker.h"

namespace drav::app {

inline constexpr std::size_t kPaletteConversations = 30;

using PaletteFileList = std::vector<std::string>;

enum class PaletteHitKind : std::uint8_t { Command, Conversation, DriveObject, File, Prompt };
struct PaletteHit {
  PaletteHitKind kind;
  std::size_t index;  // into the registry or the kind's list
  bool operator==(const PaletteHit&) const = default;
};

// The last ranking, so a frame where nothing changed ranks nothing, and the files every match
// of its query, which are the only ones a longer query can still match.
struct PaletteHitCache {
  bool valid = false;
  std::string query;  // trimmed
  std::optional<std::string> category;
  std::uint64_t generation = 0;
  std::vector<PaletteHit> hits;
  std::vector<std::size_t> file_matches;
};

struct PalettePrompt {
  std::string name;   // run as "/name"
  std::string title;  // "Run prompt: " and the prompt's title on one line; matched
  bool operator==(const PalettePrompt&) const = default;
};

struct PaletteState {
  std::string query;
  std::optional<std::string> category;  // a chip's filter: commands of this category only
  std::optional<std::size_t> selected;  // none: the first row
  bool focus_request = false;
  std::size_t rows_shown = 0;
  std::size_t picks = 0;
  std::vector<pane::ConversationListEntry> conversations;
  std::vector<std::string> conversation_ages;  // "5 mins ago", one per conversation
  std::vector<agent::DriveObject> drive_objects;  // all five kinds, with their kind labels
  std::vector<PalettePrompt> prompts;             // the folder's library prompts
  std::optional<std::filesystem::path> folder;   // the files' base folder
  PaletteFileList files;                         // relative to `folder`
  std::optional<core::Receiver<PaletteFileList>> files_rx;
  std::uint64_t generation = 0;  // bumped whenever a candidate list is replaced
  PaletteHitCache cache;
};

}  // namespace drav::app
