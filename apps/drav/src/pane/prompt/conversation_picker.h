#pragma once
// The saved-conversation picker that opens above the prompt box.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/convo/saved_conversation.h"
#include "drav/ui/painter.h"
#include "pane/pane.h"
#include "pane/prompt/shared_widgets.h"

namespace drav::pane {

inline constexpr float kPickerWidth = 520.0f;
inline constexpr float kPickerRowHeight = 26.0f;
inline constexpr std::size_t kPickerMostRows = 14;
inline constexpr std::size_t kPickerConsidered = 50;

// Where a saved conversation came from.
using agent::ConversationSource;

// One entry of the account's cached conversation list.
struct ConversationListEntry {
  std::string id;
  std::uint8_t flag = 0;
  std::string title;
  std::chrono::system_clock::time_point updated;
  ConversationSource source = ConversationSource::App;
  std::string folder = {};  // may be empty
  std::string model = {};   // may be empty
  std::uint32_t turns = 0;
  std::uint32_t tokens = 0;
  std::uint64_t run_time_ms = 0;
  std::filesystem::path file = {};  // empty when not known
};
// The account's conversation list from the store's cache, newest first; a list set for a test
// stands in for it.
std::vector<ConversationListEntry> conversation_list_snapshot();
// The same list, shared: a frame that only reads it copies nothing.
using ConversationListShared = std::shared_ptr<const std::vector<ConversationListEntry>>;
ConversationListShared conversation_list_shared();
void set_conversation_list_snapshot(std::vector<ConversationListEntry> entries);

struct PickerRow {
  std::string id;
  std::uint8_t flag = 0;
  std::string title;
  std::string age;
};

// Keeps rows whose lower-cased title contains the (already lower-cased) query.
std::vector<PickerRow> filter_conversation_rows(std::vector<PickerRow> rows, std::string_view query);

struct PickerPick {
  std::size_t index = 0;
  bool split = false;
};
// The picker's keys over n rows; Enter, Shift+Enter and Escape are taken from the frame.
std::optional<PickerPick> picker_list_keys(std::size_t n, std::size_t& selected, std::uint32_t owner);

struct PickerEnv {
  std::vector<ConversationListEntry> list;
  OutsideConversationCounts counts;
  std::chrono::system_clock::time_point now;
};
PickerEnv current_picker_env();

// What one frame of the picker showed, for tests and the pane.
struct PickerFrame {
  bool dismissed = false;
  std::size_t matches = 0;
  std::size_t rows_shown = 0;
  std::string message;  // the empty-list message
  std::string footer;
  ui::Rect rect;
};

PickerFrame run_conversation_picker(Pane& pane, const ui::Rect& anchor, const PickerEnv& env);
PickerFrame run_conversation_picker(Pane& pane, const ui::Rect& anchor);

// True when the user pressed outside the popup's last rectangle.
bool popup_backdrop_clicked(std::string_view popup_id);

}  // namespace drav::pane
