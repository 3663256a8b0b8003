#pragma once
// The transcript of a conversation: one ChatItem per prompt, answer, card or notice, and the
// one JSON form they are saved in (compact inside checkpoints, pretty in conversation files).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/json/error.h"
#include "drav/core/json/record.h"
#include "drav/core/shared_text.h"

namespace drav::json {
class Writer;
}

namespace drav::agent {

// The usage figures of the turn that produced one answer.
struct UsageView {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
  std::uint32_t cached_tokens = 0;
  std::uint32_t legs = 0;
  std::string route_reason = {};
  std::uint32_t tool_calls = 0;
  std::string model = {};
  float context_used_pct = 0;
  std::uint32_t files_changed = 0;
  std::uint32_t diff_adds = 0;
  std::uint32_t diff_dels = 0;
  std::uint32_t commands_executed = 0;
  std::uint64_t time_to_first_token_ms = 0;
  std::uint64_t total_ms = 0;
  bool budget_capped = false;
  std::uint64_t ended_at_epoch = 0;
  bool operator==(const UsageView&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<UsageView>);

// A conversation handed to a cloud run that the user steers from the phone.
struct Handoff {
  std::string job_id = {};
  std::uint64_t deadline = 0;
  std::string branch = {};
  std::string repo = {};
  std::uint64_t started_epoch = 0;
  std::optional<std::string> cost = {};
  bool operator==(const Handoff&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Handoff>);

enum class ToolStatus : std::uint8_t { Running, Ok, Failed, Denied };
const json::TypeDesc& json_desc(json::Tag<ToolStatus>);

enum class WorkerNoteKind : std::uint8_t { Started, Working, Complete, Blocked, Resumed, Failed };
const json::TypeDesc& json_desc(json::Tag<WorkerNoteKind>);

enum TaskState : std::uint8_t { kTaskPending = 0, kTaskInProgress = 1, kTaskDone = 2 };

// Heavy texts (pictures, answers, outputs) are shared by copies, so a snapshot of the
// transcript copies handles, not bytes.
struct ImageThumb {
  std::string media_type = {};
  core::SharedText data_b64 = {};
  bool operator==(const ImageThumb&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<ImageThumb>);

// Written as [state, text].
struct TaskEntry {
  std::uint8_t state = kTaskPending;
  std::string text = {};
  bool operator==(const TaskEntry&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<TaskEntry>);

// op: 1 added, -1 removed, anything else unchanged.
struct DiffLine {
  std::int8_t op = 0;
  std::string text = {};
  bool operator==(const DiffLine&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<DiffLine>);

namespace chat {
struct Images {
  std::vector<ImageThumb> thumbs = {};
  bool operator==(const Images&) const = default;
};
struct Assistant {
  core::SharedText text = {};
  core::SharedText thinking = {};
  bool done = false;
  std::optional<UsageView> usage = {};
  std::optional<bool> feedback = {};
  float think_secs = 0;
  // View state, not saved: the thinking is shown open.
  bool thinking_open = false;
  bool operator==(const Assistant& o) const {
    return text == o.text && thinking == o.thinking && done == o.done && usage == o.usage &&
           feedback == o.feedback && think_secs == o.think_secs;
  }
};
struct Tasks {
  std::vector<TaskEntry> items = {};
  bool operator==(const Tasks&) const = default;
};
// A background job's end as its registry records it, read by the card that started it: the
// code is stored before the flag is set.
struct JobWatch {
  std::shared_ptr<const std::atomic<bool>> finished = {};
  std::shared_ptr<const std::atomic<std::int32_t>> exit_code = {};
};
struct Tool {
  std::string title = {};
  std::string detail = {};
  ToolStatus status = ToolStatus::Running;
  core::SharedText output = {};
  std::optional<std::string> card = {};
  // View state, not saved: the job this card started, while this process runs it.
  std::optional<JobWatch> job = {};
  bool operator==(const Tool& o) const {
    return title == o.title && detail == o.detail && status == o.status && output == o.output && card == o.card;
  }
};
struct Shell {
  std::string command = {};
  core::SharedText output = {};
  std::optional<std::int32_t> exit = {};
  bool operator==(const Shell&) const = default;
};
struct Question {
  std::string question = {};
  std::vector<std::string> options = {};
  std::optional<std::string> answer = {};
  std::optional<std::string> abandoned = {};
  bool operator==(const Question&) const = default;
};
struct Approval {
  std::string command = {};
  std::string kind = "command";
  std::optional<bool> decided = {};
  std::optional<std::string> abandoned = {};
  std::string host = {};  // where an MCP server at an address sends the request
  bool operator==(const Approval&) const = default;
};
struct Diff {
  std::string path = {};
  std::uint32_t adds = 0;
  std::uint32_t dels = 0;
  std::vector<DiffLine> lines = {};
  bool operator==(const Diff&) const = default;
};
struct Pdf {
  std::string path = {};
  std::string backend = {};
  core::SharedText markdown = {};
  std::string title = {};
  bool operator==(const Pdf&) const = default;
};
struct Audio {
  std::string path = {};
  std::string voice = {};
  std::string model = {};
  std::uint64_t chars = 0;
  std::uint64_t bytes = 0;
  float seconds_est = 0;
  bool operator==(const Audio&) const = default;
};
struct WorkerNote {
  std::string name = {};
  WorkerNoteKind kind = WorkerNoteKind::Started;
  std::string detail = {};
  bool operator==(const WorkerNote&) const = default;
};
struct Summary {
  core::SharedText text = {};
  bool operator==(const Summary&) const = default;
};
}  // namespace chat

// Positions of the variants; User and Notice both carry a bare text.
enum ChatKind : std::size_t {
  kUser = 0, kImages, kAssistant, kTasks, kTool, kShell, kQuestion, kApproval, kDiff, kPdf, kAudio,
  kNotice, kWorkerNote, kSummary,
};

struct ChatItem : std::variant<core::SharedText, chat::Images, chat::Assistant, chat::Tasks, chat::Tool, chat::Shell,
                               chat::Question, chat::Approval, chat::Diff, chat::Pdf, chat::Audio, core::SharedText,
                               chat::WorkerNote, chat::Summary> {
  using variant::variant;
  static ChatItem user(core::SharedText text) { return ChatItem(std::in_place_index<kUser>, std::move(text)); }
  static ChatItem notice(core::SharedText text) { return ChatItem(std::in_place_index<kNotice>, std::move(text)); }
  std::size_t kind() const { return index(); }
  bool is_user() const { return index() == kUser; }
  bool is_notice() const { return index() == kNotice; }
  // The text of a User or Notice item; empty for the others.
  std::string_view plain_text() const;
  template <class T>
  T* as() { return std::get_if<T>(this); }
  template <class T>
  const T* as() const { return std::get_if<T>(this); }
};
const json::TypeDesc& json_desc(json::Tag<ChatItem>);

// Appends one item in compact form.
void write_chat_items(const ChatItem& item, std::string& out);
// Writes the `items` member of an enclosing pretty object: separator, indentation, key, list.
void write_chat_items_pretty(json::Writer& w, const std::vector<ChatItem>& items);
// Reads one item from JSON text (the whole text is the item).
json::ReadResult<ChatItem> read_chat_item(std::string_view text);
// The same from bytes of unknown encoding (an export): a string or key that is not UTF-8 fails
// as malformed input.
json::ReadResult<ChatItem> read_chat_item_bytes(std::string_view bytes);

// The stored floats stay finite: a reader refuses the null a non-finite float is written as.
float finite_or_zero(float v);

}  // namespace drav::agent
