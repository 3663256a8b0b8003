/*
 * Holds the plain value types that a session exchanges with an editor, with no behaviour beyond
 * encoding and decoding. Outgoing data is built as one of the ev structs, wrapped in IdeEvent and
 * turned into a line by write(); transcript content travels inside events as IdeItem. Incoming
 * lines go through Request::read, which gives one of the req structs or an error text. The enums
 * and the order of Request's alternatives are tied by position to tables in ide_wire.cpp, so the
 * two must change together.
 */
#pragma once
// The editor session's wire: the events and transcript items written to the editor, one
// compact JSON object per line, and the requests read from it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/relay_client/wire/records/turn_context.h"
#include "drav/core/json/error.h"
#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::agent::ide {

// Sent as the default "protocol" of the Ready event.
inline constexpr std::uint32_t PROTOCOL_VERSION = 2;
inline constexpr std::size_t MAX_REQUEST_BYTES = 4'194'304;

// The enumerators' values index the word tables in ide_wire.cpp, here and for the enums below up
// to IdeTaskState. A new one needs its word at the same place in its table, or it goes out as an
// empty or wrong word.
enum class IdeEndReason : std::uint8_t {
  Completed, Stopped, Failed, AuthRequired, CreditsExhausted, RateLimited, ContextExceeded, Vanished, Deadline, Ended,
};
enum class IdeToolStatus : std::uint8_t { Running, Ok, Failed, Denied };
enum class IdeApprovalKind : std::uint8_t { Command, Background, Edit, Connector };
enum class IdeApprovalOption : std::uint8_t { Allow, Deny, AllowForConversation };
enum class IdeSettledOutcome : std::uint8_t { Approved, Denied, Answered, Abandoned };
enum class IdeNoticeKind : std::uint8_t { Info, Summary, Worker, Toast };
enum class IdeArtifactKind : std::uint8_t { Pdf, Audio };
enum class IdeLibraryKind : std::uint8_t { Skill, Prompt, Mcp };
enum class IdeLibrarySource : std::uint8_t { BuiltIn, User, Project, Workspace };
enum class IdeTaskState : std::uint8_t { Pending, InProgress, Done };

struct IdeModelChoice {
  std::string id, label;
  // Two choices are equal when both id and label match, so a changed label alone makes them
  // differ.
  bool operator==(const IdeModelChoice&) const = default;
};
struct IdeConversationEntry {
  std::string id, title, cwd, ago;
  std::uint64_t updated = 0;
  std::string model;
  std::uint32_t turns = 0;
};
struct IdePromptInput {
  std::string name;
  std::optional<std::string> description;
  bool required = false;
  // Goes out under the key "default", which C++ does not allow as a member name.
  std::optional<std::string> default_value;
};
struct IdeLibraryItem {
  IdeLibraryKind kind = IdeLibraryKind::Skill;
  std::string name;
  std::optional<std::string> title;
  std::string description;
  IdeLibrarySource source = IdeLibrarySource::BuiltIn;
  bool enabled = true;
  std::vector<IdePromptInput> inputs;
  std::optional<std::string> imported_from;
};
struct IdeQuestion {
  std::string question;
  std::vector<std::string> options;
};
struct IdeTask {
  std::string text;
  IdeTaskState state = IdeTaskState::Pending;
};
struct IdeDiffLine {
  // Written as a signed number, not as a character.
  std::int8_t op = 0;
  std::string text;
};
struct IdeUsage {
  std::string model;
  std::uint32_t prompt_tokens = 0, completion_tokens = 0, cached_tokens = 0, tool_calls = 0, files_changed = 0;
  std::uint64_t total_ms = 0;
  // Written as null when it is not finite, so a reader must accept null here.
  float context_used_pct = 0;
};

namespace item {
struct User { std::string text; };
struct Assistant {
  std::string text, thinking;
  bool done = false;
  // Left out of the item while empty.
  std::optional<IdeUsage> usage;
};
struct Tool {
  std::string title, detail;
  IdeToolStatus status = IdeToolStatus::Running;
  std::string output;
};
struct Shell {
  std::string command, output;
  // Empty means that no exit code is known, which is not the same as 0.
  std::optional<std::int32_t> exit;
};
struct Diff {
  std::string path;
  std::uint32_t adds = 0, dels = 0;
  std::vector<IdeDiffLine> lines;
};
struct Approval {
  IdeApprovalKind kind = IdeApprovalKind::Command;
  std::string text;
  // Three states: no member at all, true or false.
  std::optional<bool> decided;
};
struct Question {
  std::string question;
  std::vector<std::string> options;
  std::optional<std::string> answer, abandoned;
};
struct Tasks { std::vector<IdeTask> items; };
struct Notice {
  IdeNoticeKind kind = IdeNoticeKind::Info;
  std::string text;
};
struct Artifact {
  IdeArtifactKind kind = IdeArtifactKind::Pdf;
  std::string path, title;
};
struct Images { std::uint32_t count = 0; };
// Carries no data but still takes its entry in a list of items, as {"item":"hidden"}.
struct Hidden {};
}  // namespace item

// The inherited constructors let any of the item structs convert to an IdeItem. The writer picks
// by type and not by position, so the order here matters only for a default-made item, which is an
// empty User.
struct IdeItem : std::variant<item::User, item::Assistant, item::Tool, item::Shell, item::Diff, item::Approval,
                              item::Question, item::Tasks, item::Notice, item::Artifact, item::Images, item::Hidden> {
  using variant::variant;
};

namespace ev {
struct Ready {
  std::uint32_t protocol = PROTOCOL_VERSION;
  std::string app_version;
  bool signed_in = false;
  std::vector<IdeModelChoice> models;
  IdeModelChoice model;
};
struct Opened {
  std::optional<std::string> conversation_id;
  std::string title, cwd;
  IdeModelChoice model;
  std::vector<IdeItem> items;
  bool running = false;
};
struct Conversations { std::vector<IdeConversationEntry> items; };
struct Library { std::vector<IdeLibraryItem> items; };
struct Model { IdeModelChoice model; };
struct Route { std::string model; };
struct TurnStart { std::string turn_id; };
struct TurnEnd {
  std::string turn_id;
  // Defaults to the last reason, so an end without a stated cause reads "ended".
  IdeEndReason reason = IdeEndReason::Ended;
  std::string text;
  std::optional<std::string> follow_up, conversation_id;
};
struct User { std::uint32_t index = 0; std::string text; };
struct Item { std::uint32_t index = 0; IdeItem item; };
struct Truncate { std::uint32_t len = 0; };
struct AssistantDelta { std::uint32_t index = 0; std::string text; };
struct ThinkingDelta { std::uint32_t index = 0; std::string text; };
struct ToolStart { std::string id; std::uint32_t index = 0; std::string title, detail; };
struct ToolOutput { std::string id, text; };
// Starts as Ok, whereas the transcript's item::Tool starts as Running; both use the same words.
struct ToolEnd { std::string id; IdeToolStatus outcome = IdeToolStatus::Ok; std::string preview; };
struct SkillUsed { std::string name; };
struct Diff {
  std::uint32_t index = 0;
  std::string path;
  std::uint32_t adds = 0, dels = 0;
  std::vector<IdeDiffLine> lines;
  std::optional<std::string> before, after;
};
struct Approval {
  std::string id;
  std::uint32_t index = 0;
  IdeApprovalKind kind = IdeApprovalKind::Command;
  std::string text;
  std::vector<IdeApprovalOption> options;
};
struct Question { std::string id; std::uint32_t index = 0; std::vector<IdeQuestion> questions; };
struct Settled { std::string id; IdeSettledOutcome outcome = IdeSettledOutcome::Approved; std::optional<std::string> text; };
// The index is optional here, unlike in the other events that have one.
struct Notice { IdeNoticeKind kind = IdeNoticeKind::Info; std::string text; std::optional<std::uint32_t> index; };
struct Tasks { std::uint32_t index = 0; std::vector<IdeTask> items; };
struct Usage { std::uint32_t index = 0; IdeUsage usage; };
struct Artifact { std::uint32_t index = 0; IdeArtifactKind kind = IdeArtifactKind::Pdf; std::string path, title; };
// An empty text leaves just {"type":"queued"}; Steer below behaves the same way.
struct Queued { std::optional<std::string> text; };
struct Steer { std::optional<std::string> text; };
struct Returned { std::string text; };
struct Plan { bool mode = false; std::optional<std::string> title, markdown; };
struct Preview { std::optional<std::string> url; };
struct Error { std::string code, text; };
}  // namespace ev

// A new event needs its alternative here and a branch in write_event. The writer goes by type, so
// the place in this list does not reach the wire.
struct IdeEvent
    : std::variant<ev::Ready, ev::Opened, ev::Conversations, ev::Library, ev::Model, ev::Route, ev::TurnStart,
                   ev::TurnEnd, ev::User, ev::Item, ev::Truncate, ev::AssistantDelta, ev::ThinkingDelta,
                   ev::ToolStart, ev::ToolOutput, ev::ToolEnd, ev::SkillUsed, ev::Diff, ev::Approval, ev::Question,
                   ev::Settled, ev::Notice, ev::Tasks, ev::Usage, ev::Artifact, ev::Queued, ev::Steer, ev::Returned,
                   ev::Plan, ev::Preview, ev::Error> {
  using variant::variant;
  // The event's line without its line end; never fails (an unwritable event becomes the
  // "encode" error line).
  std::string write() const;
};

// Writers of the nested records into an event being encoded; false when a text is not UTF-8.
bool write_transcript_item(std::string& out, const IdeItem& item);
// Appends to out without clearing it. After a false result out holds incomplete JSON, so the
// caller must drop the whole event.
bool write_model_choice(std::string& out, const IdeModelChoice& c);
bool write_ide_usage(std::string& out, const IdeUsage& u);
// The line that stands for an event that could not be written.
std::string encode_error_line(std::string_view description);

// ---- requests ----
enum class IdeApproveScope : std::uint8_t { Once, Conversation };

namespace req {
struct Hello {
  std::string client, client_version;
  std::uint32_t protocol = 0;
};
struct Open {
  std::string cwd;
  std::optional<std::string> conversation_id;
};
struct Prompt {
  std::string text;
  std::vector<relay::ContextItem> context;
};
struct SendNow { std::string text; };
// The empty structs among the requests are told by their tag alone, as in {"type":"stop"}.
struct Stop {};
struct Approve {
  std::string id;
  bool allow = false;
  // Starts at the narrower scope, so an approval that does not name one covers a single use.
  IdeApproveScope scope = IdeApproveScope::Once;
};
struct Answer {
  std::string id;
  std::vector<std::string> answers;
};
struct SetModel { std::string model; };
struct ListConversations {};
struct Resume { std::string conversation_id; };
struct LeavePlanMode {};
struct ListLibrary {};
struct RunPrompt {
  std::string name;
  // Holds one value for each input name, ordered by name and not by the order in the request.
  std::map<std::string, std::string> inputs;
};
}  // namespace req

// The order matters, unlike in IdeEvent: the descriptor in ide_wire.cpp binds each tag to an
// alternative by its position, so a new request is best added at the end with the next number.
struct Request : std::variant<req::Hello, req::Open, req::Prompt, req::SendNow, req::Stop, req::Approve, req::Answer,
                              req::SetModel, req::ListConversations, req::Resume, req::LeavePlanMode,
                              req::ListLibrary, req::RunPrompt> {
  using variant::variant;
  // One request line; the failure is the reader's message with its line and column.
  static Result<Request> read(std::string_view line);
};
// The descriptor that json::from_json<Request> reads by; those of the single requests are defined
// in ide_wire.cpp and not declared here.
const json::TypeDesc& json_desc(json::Tag<Request>);

}  // namespace drav::agent::ide
