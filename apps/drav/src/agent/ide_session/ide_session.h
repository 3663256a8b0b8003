#pragma once
// `drav ide serve`: one editor connection driving one agent conversation at a time over
// standard input and output.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/agent_session.h"
#include "agent/ide_session/ide_wire.h"

namespace drav::agent::ide {

// What the session remembers of one reported transcript item.
struct ItemFingerprint {
  enum Kind : std::uint8_t { Fixed, Message, ToolRun, ShellRun, Question, Approval, Hashed };
  Kind kind = Fixed;
  std::uint8_t flag = 0;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const ItemFingerprint&) const = default;
  bool settled() const;
};
ItemFingerprint ide_item_kind(const ChatItem& item);
// SipHash-1-3 over at most the first 128 bytes (cut to a character boundary) and one 0xff.
std::uint64_t text_head_hash(std::string_view text);
std::string tool_output_preview(std::string_view output);
IdeUsage usage_of(const UsageView& u);
// The before text of a diff rebuilt from the file's text, or none when the change is not
// found in it exactly once.
std::optional<std::string> diff_before_text(const std::vector<DiffLine>& lines, std::string_view file_text);

// Editor kind and whether "conversation" scope may apply, by the approval card's kind name.
struct ApprovalKindInfo {
  IdeApprovalKind editor = IdeApprovalKind::Command;
  std::string_view detailed;  // empty for an unknown card
  bool conversation_ok = false;
};
ApprovalKindInfo approval_kind_from_name(std::string_view name);

// The prompt text with the editor's attachments appended.
std::string prompt_with_context(std::string text, const std::vector<relay::ContextItem>& context);

// Where events go: one locked line per event, flushed at once; write errors are ignored.
class IdeOutput {
 public:
  explicit IdeOutput(int fd);
  void operator()(const IdeEvent& e) const;

 private:
  struct Shared {
    std::mutex lock;
    int fd = 1;
  };
  std::shared_ptr<Shared> shared_;
};

// Why a library prompt could not be expanded.
struct PromptLoadFailure {
  enum Kind : std::uint8_t { Unknown, Disabled, Missing, Unreadable };
  Kind kind = Unknown;
  std::vector<std::string> missing = {};
};
using PromptLoad = std::variant<std::string, PromptLoadFailure>;

// The desktop services the session uses; tests replace them.
struct IdeHost {
  virtual ~IdeHost() = default;
  virtual bool signed_in();
  virtual std::vector<std::string> take_pending();
  virtual std::vector<IdeLibraryItem> library_items(const std::filesystem::path& folder);
  virtual PromptLoad load_prompt(const std::filesystem::path& folder, std::string_view name,
                                 const std::map<std::string, std::string>& inputs);
  // "just now", "5 mins ago": the window's wording, which lives above this layer.
  virtual std::string relative_age(std::chrono::system_clock::time_point stamp) = 0;
};

struct IdeSessionTimings {
  std::chrono::milliseconds busy_wait{20};
  std::chrono::milliseconds idle_wait{200};
  std::chrono::milliseconds worker_drain{3000};
  std::chrono::milliseconds checkpoint_drain{500};
  std::chrono::milliseconds child_reap{2000};
};

struct IdeSession {
  std::optional<AgentSession> session;
  std::filesystem::path folder = ".";
  std::vector<ItemFingerprint> sent_items;
  std::string turn_id;
  std::string last_model;
  std::optional<std::string> last_route, last_queued, last_steer, last_preview;
  bool last_plan_mode = false;
  std::optional<std::string> last_plan;
  std::uint64_t last_turn_generation = 0;
  std::uint64_t skills_seen = 0;
  bool turn_open = false;
  std::shared_ptr<IdeHost> host;
  IdeOutput output;
  std::shared_ptr<UiContext> ui_context;
  std::uint64_t turn_counter = 0;
  std::uint32_t client_protocol = 0;
  bool stop_requested = false;

  IdeSession(std::shared_ptr<IdeHost> h, IdeOutput out);

  void dispatch(Request r);
  void run_prompt_turn();
  void emit(std::string code, std::string text);
  void open_conversation(const std::filesystem::path& folder, std::optional<std::string> id);
  void send_opened();
  void handle_prompt(std::string text, bool send_now);
  void send_prompt(std::string text, bool send_now);
  IdeItem encode_item(const ChatItem& item) const;
  void report_new_item(std::size_t i, const ChatItem& item, std::vector<IdeEvent>& out);
  void sync_transcript(std::vector<IdeEvent>& out);
  IdeModelChoice model_label_of() const;
  std::optional<std::string> conversation_id_of() const;

 private:
  std::filesystem::path conversation_folder() const;
  std::optional<ev::Diff> diff_event(std::size_t i, const chat::Diff& d) const;
};

// `drav ide serve` once its words are checked: the exit code.
int serve_ide_session(std::shared_ptr<IdeHost> host);
// The session over given descriptors and host, to its end.
int run_ide_session_on(int in_fd, int out_fd, std::shared_ptr<IdeHost> host, const IdeSessionTimings& t);

}  // namespace drav::agent::ide
