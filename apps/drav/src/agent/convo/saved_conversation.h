#pragma once
// The saved conversation record: one conversation as it lies in `<id>.json`, inside a
// checkpoint and in an export bundle, with the same keys in the same order everywhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/convo/chat_item.h"
#include "drav/core/json/error.h"
#include "drav/core/json/record.h"

namespace drav::agent {

enum class ConversationSource : std::uint8_t { App = 0, Orchestrator = 1, Worker = 2, Remote = 3 };
const json::TypeDesc& json_desc(json::Tag<ConversationSource>);

struct SavedWorker {
  std::uint64_t pane = 0;
  std::string name = {};
  std::string harness = {};  // "drav", "claude", "codex" or "shell"
  std::string model = {};
  std::string task = {};
  std::string convo = {};
  bool operator==(const SavedWorker&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<SavedWorker>);

struct SavedPlan {
  std::string title = {};
  std::string markdown = {};
  std::string prompt = {};
  std::string status = {};  // "awaiting_approval", "in_progress", "completed", "abandoned"
  std::string file = {};
  bool operator==(const SavedPlan&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<SavedPlan>);

struct SavedConversation {
  std::string title = {};
  std::uint64_t created_epoch = 0;
  ConversationSource source = ConversationSource::App;
  std::string cwd = {};
  std::uint64_t updated_at = 0;
  bool orchestrator = false;
  std::vector<SavedWorker> worker_panes = {};
  std::string owner_uid = {};
  bool plan_mode = false;
  std::optional<SavedPlan> plan = {};
  float token_ratio = 0;
  bool auto_approve_edits = false;
  bool auto_approve_commands = false;
  std::uint32_t token_ratio_epoch = 0;
  std::optional<Handoff> handoff = {};
  std::vector<ChatItem> items = {};
  // The conversation's model choice ("o3", "o3:high", "auto:genius"); empty in records
  // written before it was kept, which reopen on the settings' default model.
  std::string model = {};
  bool operator==(const SavedConversation&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<SavedConversation>);

// One file moved into the account by adoption: bare file names, not paths.
struct AdoptedFile {
  std::string from = {};
  std::string to = {};
  bool operator==(const AdoptedFile&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<AdoptedFile>);

// Pretty text (two-space indent, no final newline); only `model` follows `items`, and only
// when it is not empty.
Result<std::string> write_saved_conversation(const SavedConversation& c);
// Compact form, as a checkpoint's `convo` holds it.
void write_saved_conversation_compact(const SavedConversation& c, std::string& out);

// Whole-text readers: only whitespace may follow the record. The error's category tells
// text that is not JSON (Syntax, Eof) from JSON that does not fit (Data), with its position.
// Text is taken as valid UTF-8; bytes (an export's, of unknown encoding) have every string
// and key they keep checked.
json::ReadResult<SavedConversation> read_saved_conversation(std::string_view text);
json::ReadResult<SavedConversation> read_saved_conversation_bytes(std::string_view bytes);
json::ReadResult<SavedWorker> read_saved_worker(std::string_view text);
json::ReadResult<SavedPlan> read_saved_plan(std::string_view text);
json::ReadResult<Handoff> read_handoff(std::string_view text);
json::ReadResult<AdoptedFile> read_adopted_file(std::string_view text);
json::ReadResult<std::optional<Handoff>> read_option_handoff(std::string_view text);
json::ReadResult<ConversationSource> read_conversation_source(std::string_view text);

std::string write_adopted_files(const std::vector<AdoptedFile>& files);
json::ReadResult<std::vector<AdoptedFile>> read_adopted_files_text(std::string_view text);

}  // namespace drav::agent
