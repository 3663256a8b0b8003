#pragma once
// The Memory tab: the project's shared notes on the relay, the notes recalled for the last
// turn, and the workers that list, change, clear and export them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/relay_client/wire/records/memory.h"
#include "agent/relay_client/wire/status_frame.h"
#include "drav/core/channel.h"
#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;
struct MemoryEvent;

struct MemoryRow {
  std::string id = {};
  std::string note = {};
  std::string preview = {};
  std::string search_key = {};
  std::string author = {};
  std::string age = {};
  std::string kind = {};
  bool pinned = false;
};
MemoryRow memory_row_from_item(const relay::MemoryItem& item);

namespace memory_action {
struct Delete { std::string id; };
struct Update {
  std::string id;
  std::optional<std::string> content;
  std::optional<bool> pinned;
};
}  // namespace memory_action
using MemoryAction = std::variant<memory_action::Delete, memory_action::Update>;

struct MemoryTabState {
  bool memory_switch = true;
  bool memory_switch_flipped = false;
  std::vector<relay::RecalledMemory> recalled;
  std::vector<MemoryRow> rows;
  bool loading = false;
  std::string filter;
  bool context_open = true;
  bool notes_open = true;
  std::optional<std::string> editing;
  std::string edit_text;
  bool confirm_clear = false;
};

std::filesystem::path memory_consent_path();
bool has_memory_consent();
void write_memory_consent();

// What "ALL NOTES" says instead of rows, if anything.
std::optional<std::string> all_notes_empty_line(bool loading, bool any_row, bool signed_in);
// Positions of the rows whose note holds the filter (lower-cased, not trimmed), pinned first.
std::vector<std::size_t> shown_memory_rows(const std::vector<MemoryRow>& rows, std::string_view filter);

// The relay calls.
struct DeleteAnswer {
  bool ok = false;
  std::uint32_t deleted = 0;
  bool delete_conversations = false;
};
DeleteAnswer delete_project_memory(std::string_view compact_body);
void update_project_memory(const memory_action::Update& update);
// The note id as one path segment: every byte outside the unreserved set percent-encoded.
std::string memory_id_segment(std::string_view id);
// One compact line per note, keys in byte order, each ended by LF.
std::string memories_jsonl(const std::vector<relay::MemoryItem>& items);

// Worker bodies.
void project_identity_worker(core::Sender<MemoryEvent> reply, std::filesystem::path folder);
void memory_action_worker(core::Sender<MemoryEvent> reply, std::string project_id, MemoryAction action);
void clear_memory_worker(core::Sender<MemoryEvent> reply);
void export_memories_jsonl(core::Sender<MemoryEvent> reply, std::string project_id);

// Draws the Memory tab (or its consent card) into `body`.
std::optional<PanelAction> show_memory_body(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
