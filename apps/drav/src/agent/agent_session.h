#pragma once
// The agent conversation a pane shows: its record, the turn-state cells it shares with the
// turn worker, and what the GUI thread does with the user's sends and the turn's updates.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/harness/agent_event.h"
#include "agent/convo/chat_item.h"
#include "agent/harness/pane_request.h"
#include "agent/relay_client/channel/relay_reach.h"
#include "agent/relay_client/wire/client_frame.h"
#include "agent/relay_client/wire/wire_msg.h"
#include "agent/harness/turn_cells.h"
#include "agent/state/side_panel_item.h"
#include "agent/state/composer_state.h"
#include "agent/state/pane_state.h"
#include "agent/repaint.h"
#include "library/prompt.h"

namespace drav::shell {
class PtySession;
}

namespace drav::agent {

struct ModelChoice;

enum class SessionFlavor : std::uint8_t { Agent, Orchestrator, OrchestratorAgents };

// One worker agent an orchestrator started, in start order.
struct OrchestrationWorker {
  std::string name = {};
  std::string model = {};
  std::string task = {};          // the worker's initial query
  std::string conversation = {};  // id of the worker's own saved conversation, empty when none
  std::uint64_t pane_id = 0;
  std::uint64_t tokens = 0;
  bool restored = false;          // read back from a saved conversation, not yet matched
  bool previous_session = false;  // ran in an earlier run of the program
  std::uint8_t harness = 0;       // 0 drav-agent, 1 claude, 2 codex, 3 shell
  std::uint8_t state = 0;         // 0 in progress, 1 done, 2 blocked, 3 failed
  friend bool operator==(const OrchestrationWorker&, const OrchestrationWorker&) = default;
};

// Token counts a model reply reported.
struct TurnUsage {
  std::uint32_t input = 0;
  std::uint32_t output = 0;
  std::uint32_t cached = 0;
};

// What the window's panels read of one transcript item (kept beside the items for them).
struct TranscriptEntry {
  bool from_user = false;
  std::string text = {};
  std::optional<TurnUsage> usage = {};
  // A notice the window posted (not a model reply), with its label and kind.
  bool notice = false;
  std::string label = {};
  std::uint8_t notice_kind = 0;
};

// An approval request waiting for the user; the summary is the one-line text shown for it.
struct PendingApproval {
  std::optional<std::string> summary = {};
  core::Sender<relay::ApprovalReply> reply = {};
  std::optional<std::string> mirror_id = {};
  std::shared_ptr<std::atomic<bool>> delivered = {};
  std::size_t item = 0;
  std::shared_ptr<const std::string> detail = {};
  std::shared_ptr<const relay::EditPreview> preview = {};  // a file change's diff, for the card
};

// The cloud run that holds a conversation handed to the phone.
struct CloudHandoff {
  std::string job_id = {};
  std::int64_t deadline = 0;  // Unix seconds
  std::optional<std::string> branch = {};
  std::optional<std::string> repo = {};
  std::int64_t started_epoch = 0;
  std::uint64_t cost = 0;
  friend bool operator==(const CloudHandoff&, const CloudHandoff&) = default;
};

// The plan panel's orchestration options: location 0 Cloud, 1 Local; harness 0 Drav Agent,
// 1 coding agents in panes; no base model means the conversation's own.
struct PlanOrchestration {
  bool use = false;
  std::uint8_t location = 1;
  std::uint8_t harness = 0;
  std::optional<std::string> base_model = {};
};

// The plan question's answer arrives here a frame after the card sent it.
struct PlanQuestion {
  core::Receiver<std::string> rx;
  std::size_t item = 0;
};

// A decision the phone made on a mirrored approval; check workers append, the poll drains.
struct PhoneDecision {
  std::string mirror_id = {};
  bool approved = false;
};
struct PhoneDecisions {
  std::mutex m;
  std::vector<PhoneDecision> list;
};

// A message sent to a conversation from the phone.
struct PhoneMessage {
  std::string id = {};
  std::string conversation_id = {};
  std::string text = {};
  std::chrono::steady_clock::time_point received = {};
};

// The cloud job's status as the relay last reported it.
struct CloudJobStatus {
  std::string status = {};
  std::optional<std::string> cost = {};
};
struct CloudStatusSlot {
  std::mutex m;
  std::optional<CloudJobStatus> status;
};

// What the take-back worker answers.
struct TakeBackReturned {
  std::string stop_reason = {};
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t compute_credits = 0;
  std::int64_t model_credits = 0;
  std::uint32_t turns = 0;
  std::optional<std::string> note = {};
  bool reload = false;
};
struct TakeBackUnderWay {};
struct TakeBackFailed {
  std::string text = {};
};
using TakeBackAnswer = std::variant<TakeBackUnderWay, TakeBackReturned, TakeBackFailed>;

// A library skill or prompt that still needs its inputs.
struct LibraryRun {
  bool library_item = true;  // false: a typed text, shown as it is
  std::string name = {};     // the item's name, or the typed text
  std::vector<std::string> missing = {};
};

// A UI texture owned by the session (images in the transcript); handed to the window when
// the pane closes so the GUI thread releases it.
using TextureHandle = std::uint64_t;

// A file attached to the message being composed.
struct ComposerAttachment {
  std::string name = {};
  std::string media_type = {};
  std::vector<std::uint8_t> bytes = {};
  std::string data_b64 = {};   // a prepared attachment's encoded form, sent instead of `bytes`
  std::string thumb_b64 = {};  // its small preview as a PNG, for the transcript
  // What the composer's chip shows: the preview's RGBA pixels and size, or a file's size.
  std::vector<std::uint8_t> rgba = {};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t size = 0;
  bool file = false;
  std::optional<TextureHandle> thumbnail = {};  // made from `rgba` by the first frame that shows it
  friend bool operator==(const ComposerAttachment&, const ComposerAttachment&) = default;
};
// What one attachment read hands back: the files, then the problems and the notes to show.
struct AttachmentRead {
  std::vector<ComposerAttachment> files;
  std::vector<std::string> failures;  // one sentence per file that could not be read
  std::vector<std::string> notes;     // "name: resized …" for images that were scaled
};

// How the last turn of a conversation ended.
struct TurnEnding {
  enum Kind : std::uint8_t {
    Completed, Stopped, Failed, SignInNeeded, OutOfCredits, RateLimited, ContextExceeded, WorkerGone,
    DeadlinePassed,
  };
  Kind kind = Completed;
  std::string text = {};  // Failed only
  bool operator==(const TurnEnding&) const = default;
};
std::string task_end_text(const TurnEnding& ending);

// Absent, or asked for with an optional focus text.
struct CompactionAsk {
  std::optional<std::string> focus = {};
  bool operator==(const CompactionAsk&) const = default;
};

// What the context records last told the model; a record goes only when its aspect changed.
struct ContextTracker {
  std::optional<std::filesystem::path> folder = {};
  std::optional<std::uint64_t> environment = {};
  std::optional<std::uint64_t> project = {};
  std::optional<std::uint64_t> context_text = {};
  std::optional<std::string> model = {};
  std::optional<bool> autonomous = {};
  std::optional<bool> plan_mode = {};
  std::optional<std::uint64_t> rules = {};
  std::optional<std::uint64_t> team = {};
  std::string team_label = {};  // the label the team rules last went with
  bool first_turn_noted = false;
  std::optional<std::uint64_t> mcp = {};
  std::optional<std::uint64_t> library = {};
  bool orchestration_noted = false;
  std::optional<std::uint8_t> credit_state = {};  // 0 none, 1 low, 2 enough
};

// The page the preview panel shows.
struct PreviewSlot {
  std::optional<std::string> url = {};
  std::shared_ptr<std::atomic<bool>> closed = {};
  bool open = false;
  std::uint8_t view[6] = {};
  std::optional<std::string> label = {};
  bool label_changed = false;
};

// A shell command run from the conversation: its output chunks, then its exit code.
struct ShellChunk {
  std::string text = {};
  std::optional<std::int32_t> exit = {};  // the last message
};

// The answer of the account fetch that "/whoami" starts.
struct AccountRecord {
  bool requires_auth = true;
  std::string role = {};
  std::string email = {};
  std::int64_t remaining_today = 0;
  std::int64_t daily_limit = 0;
  std::int64_t used_today = 0;
};
std::string account_notice_text(bool has_token, const std::optional<AccountRecord>& record);

struct AgentSession {
  SessionFlavor flavor = SessionFlavor::Agent;
  std::filesystem::path working_folder = {};
  std::uint64_t pane_id = 0;
  std::optional<std::string> first_prompt = {};

  // ---- identity and content ----
  std::string folder_display = {};
  std::optional<std::filesystem::path> turn_folder = {};
  ContextTracker context;
  std::uint64_t created = 0;
  std::string title = "New conversation";
  std::string owner = {};
  std::vector<ChatItem> items = {};
  std::vector<relay::stored::WireMsg> history = {};
  std::vector<relay::Reminder> pending_records = {};
  bool scroll_to_latest = false;  // one-shot: the pane brings the newest item into view

  // ---- model, modes and permissions ----
  std::string model = "auto";  // an id or "auto"
  std::string model_mode = "responsive";
  std::optional<std::string> one_turn_model = {};
  std::optional<std::string> reasoning_variant = {};
  SharedFlag plan_flag = make_flag();
  std::optional<SidePanelItem> plan = {};
  std::uint8_t perm_edits = 0;
  std::uint8_t perm_commands = 0;
  bool autonomous = false;
  bool readonly_rule = true;
  bool auto_approve_edits = false;
  bool auto_approve_commands = false;
  bool orchestrate_with_panes = false;
  bool orchestrate_with_agents = false;
  bool worker_mark = false;
  std::optional<std::vector<std::string>> allowed_tools = {};
  std::optional<std::filesystem::path> review_root = {};
  bool handoff_bypass = false;
  std::optional<std::string> context_text = {};
  RatioCell token_ratio = std::make_shared<std::atomic<std::uint32_t>>(0);

  // ---- turn state ----
  bool turn_running = false;
  // A turn ended since the window's notification step last looked: a turn that starts and
  // ends between two of its looks still raises its notice.
  bool turn_end_unseen = false;
  bool closing = false;
  std::uint64_t turn_counter = 0;
  std::optional<std::chrono::steady_clock::time_point> turn_started = {};
  std::optional<std::string> turn_key = {};
  std::optional<EventReceiver> updates = {};
  std::optional<CompactionAsk> compaction = {};
  std::optional<CompactionAsk> last_compaction = {};
  std::optional<TurnEnding> last_end = {};
  std::optional<std::string> last_error = {};
  std::optional<std::string> status_note = {};
  std::optional<std::string> queued_message = {};
  std::optional<std::string> follow_up_suggestion = {};
  std::uint32_t continuations = 0;
  bool context_retried = false;
  std::optional<std::size_t> current_tasks_item = {};
  std::vector<relay::RecalledMemory> memories = {};
  std::filesystem::path memories_folder = {};
  bool memory_enabled = true;
  bool memories_changed = false;
  std::uint32_t saved_memories = 0;
  SharedFlag stop_flag = make_flag();
  SharedFlag fast_forward_flag = make_flag();
  std::shared_ptr<SteeringCell> steering = std::make_shared<SteeringCell>();
  std::shared_ptr<FinalHistoryCell> final_history = std::make_shared<FinalHistoryCell>();
  relay::BillingSubject billing = relay::BillingSubject::Metered;
  std::uint64_t tools_size = 0;
  std::vector<std::string> skills_used = {};
  std::uint64_t skills_turn = 0;
  std::uint64_t skill_uses = 0;
  std::optional<event::SpawnRequest> pending_spawn = {};
  core::Sender<std::string> question_reply = {};
  std::optional<std::size_t> question_item = {};
  std::vector<event::WorkerPane> worker_panes = {};

  // ---- composer and input ----
  std::string input_text = {};
  bool focus_input = false;  // one-shot: the prompt box takes the keyboard
  std::vector<ComposerAttachment> attachments = {};
  std::optional<core::Receiver<AttachmentRead>> attach_job = {};  // at most one read at a time
  std::vector<std::pair<std::string, std::string>> sent_attachments = {};  // (kind, path)
  std::optional<std::string> last_library_prompt = {};
  std::optional<std::string> pending_cd = {};  // a cd the agent ran in its own shell
  bool sign_in_request = false;
  bool sign_out_request = false;
  bool sign_in_card = false;

  // ---- background state ----
  std::uint8_t relay_state = 2;  // 0 offline, 1 online, 2 connecting
  std::optional<core::Receiver<bool>> relay_probe = {};
  // The relay outcomes (relay_reach.h) this session has taken into `relay_state`, and the
  // count when its probe started: a later outcome outranks the probe's failure.
  std::uint64_t relay_reach_seen = relay::relay_reach().serial;
  std::uint64_t relay_probe_from = 0;
  PreviewSlot preview;
  std::optional<EventReceiver> memory_channel = {};
  struct PromptLoad {
    core::Receiver<library::SlashPromptResult> rx;
    std::string name = {};
    std::filesystem::path folder = {};
  };
  std::optional<PromptLoad> prompt_load = {};
  struct ShellStream {
    core::Receiver<ShellChunk> rx;
    std::size_t item = 0;
  };
  std::optional<ShellStream> shell_stream = {};
  struct ShellRun {
    std::string command = {};
    std::shared_ptr<shell::PtySession> session = {};
    std::optional<std::int32_t> exit = {};
  };
  std::optional<ShellRun> shell_run = {};
  std::optional<core::Receiver<std::string>> account_fetch = {};  // "/whoami" on its own thread

  // ---- what the window's panels and hand-overs read ----
  bool shows_terminal = false;  // also the background flag: set while a running turn was sent away
  std::optional<std::filesystem::path> conversation_file = {};
  // The owner's file while its reference is hidden (signed out, or another account signed in).
  std::optional<std::filesystem::path> hidden_conversation_file = {};
  std::optional<std::string> conversation_title = {};  // the title once the first send fixed it
  bool shell_command_running = false;
  std::vector<TextureHandle> textures = {};
  std::optional<std::string> conversation_id = {};  // fixed at the first send
  std::uint8_t id_flag = 0;
  std::optional<std::string> remote_label = {};
  std::optional<std::string> ssh_host = {};
  std::vector<std::string> ssh_args = {};
  bool maximized = false;
  bool plan_mode = false;  // mirrors plan_flag for the panels
  bool on_phone = false;   // the conversation was handed to the user's phone
  bool folder_picker_open = false;
  std::size_t transcript_items = 0;
  std::shared_ptr<shell::PtySession> cli_session = {};
  std::optional<std::string> auto_picked_model = {};  // what the automatic mode chose
  std::int64_t started_at = 0;
  std::string run_id = {};  // a worker's run, shown in its run details
  std::vector<TranscriptEntry> transcript = {};
  std::optional<PendingApproval> pending_approval = {};
  std::optional<std::string> pending_question = {};
  std::optional<std::uint8_t> handoff_state = {};
  std::optional<CloudHandoff> handoff = {};
  std::vector<OrchestrationWorker> workers = {};
  std::vector<PaneRequest> pane_requests = {};

  bool waits_for_user() const { return pending_approval || pending_question; }
  // One line for what the waiting approval wants; none when nothing waits.
  std::optional<std::string> pending_approval_summary() const;
  std::optional<std::string> take_pending_cd() { return std::exchange(pending_cd, std::nullopt); }

  // ---- the agent pane's own state ----
  std::uint64_t session_key = next_session_key();  // widget ids of this pane
  bool menu_open = false;
  bool info_requested = false;
  bool export_requested = false;
  bool handoff_requested = false;
  bool leave_requested = false;   // the landing page's hint asks to go back
  // What the interactive session view asked of the pane's owner this frame.
  bool explorer_requested = false;
  bool code_review_requested = false;
  bool dictation_toggle_requested = false;
  bool permissions_settings_requested = false;  // an approval card's settings link
  bool side_panel = false;        // the window's side panel is attached to this pane
  float plan_split = 0;           // not above 0: the default share
  float prompt_content_height = 0;
  bool composer_expanded = false;
  bool tasks_popover_open = false;
  bool shell_override = false;
  std::optional<ModelMenuState> model_menu = {};
  bool default_models_requested = false;  // one-shot: the model panel's "Default models"
  std::optional<SelectTextWindow> select_text_window = {};
  PlanPanelState plan_panel;
  std::optional<std::string> drive_open_request = {};  // a Drive object the window is asked to open
  TranscriptFollow follow;
  HeightCache height_cache;
  std::optional<ComposerNotice> composer_notice = {};
  QuestionCursor question_cursor;
  std::vector<PlanSaveJob> pending_plan_saves = {};
  std::optional<std::string> drive_attach_request = {};  // a saved plan the active session is to attach
  std::vector<TextureHandle> retired_textures = {};
  std::vector<SettledGesture> pending_settled = {};
  std::vector<ConversationRule> rules = {};  // settled by past turns, or proposed by the agent
  static std::uint64_t next_session_key();
  void set_status_line(std::uint8_t kind, std::string text);
  std::string model_label() const;
  void set_model(const ModelChoice& choice);

  // Calls of the save hook; the hash of the text it last wrote; its notice posted.
  std::uint32_t saves = 0;
  std::optional<std::uint64_t> save_fingerprint = {};
  bool save_warning = false;
  std::optional<std::uint8_t> ended_with = {};
  std::uint32_t cloud_task_requests = 0;
  ComposerState composer;

  // ---- around the turn ----
  PlanOrchestration orchestration;
  std::optional<PlanQuestion> plan_question = {};
  std::optional<std::chrono::steady_clock::time_point> last_checkpoint = {};
  std::shared_ptr<PhoneDecisions> phone_decisions = std::make_shared<PhoneDecisions>();
  std::optional<std::chrono::steady_clock::time_point> phone_check_at = {};
  std::shared_ptr<std::atomic<bool>> phone_check_busy = std::make_shared<std::atomic<bool>>(false);
  std::vector<PhoneMessage> phone_queue = {};
  std::shared_ptr<CloudStatusSlot> cloud_status = std::make_shared<CloudStatusSlot>();
  std::shared_ptr<std::atomic<bool>> cloud_probe_busy = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::chrono::steady_clock::time_point> cloud_probe_at = {};
  std::uint8_t job_state = 0;  // 0 running or unknown, 1 awaiting approval, 2 finished
  std::optional<core::Receiver<TakeBackAnswer>> take_back = {};
  bool take_back_asked = false;
  std::uint8_t take_back_flag = 0;
  bool cloud_hold_seen = false;
  std::optional<LibraryRun> pending_library_run = {};
  // A refresh from another device that arrived during a turn, applied at its end.
  bool remote_refresh_waiting = false;
  // A session read back from the file that should take this one's place in the pane.
  std::shared_ptr<AgentSession> replacement = {};

  // ---- plan mode ----
  void offer_plan_approval();
  bool set_plan(std::string title, std::string markdown, std::string prompt, std::uint8_t status);
  void carry_out_approved_plan();
  // The plan question's reply, a frame after the card or typed answer sent it.
  void poll_plan_question();

  // ---- approvals ----
  // decision: 0 approve once, 1 approve always, 2 deny; source: 0 phone deny, 1 phone approve, 2 desktop.
  void apply_phone_approval(relay::ApprovalReply decision, std::uint8_t source);
  void post_phone_message(std::string text, const std::filesystem::path& folder);
  void mirror_pending_approval(std::uint8_t kind, UiContext& ui);
  void poll_phone(UiContext& ui, std::chrono::steady_clock::time_point now);

  // ---- side jobs ----
  void note_harness_event(const relay::SessionEvent& e);
  void note_harness_nudge(std::optional<std::uint8_t> kind, std::string_view text);
  void checkpoint_during_turn();
  void start_memory_refresh();
  void take_back_from_cloud(bool asked);
  TurnEnding end_task_on_deadline();
  void poll_cloud(UiContext& ui);
  void poll_cloud(UiContext& ui, std::chrono::steady_clock::time_point now);

  // ---- skills, workers ----
  void offer_library_run(LibraryRun run);
  // Fills the "/name" prompt on a worker; the poll sends what comes back as the user's turn.
  // Without items the worker reads the folder's library itself.
  void start_prompt_load(library::SlashPromptRequest request, const std::filesystem::path& folder);
  void add_worker_note(std::string name, std::string text, WorkerNoteKind status);
  void note_created_pdf(const std::filesystem::path& path, std::string worker, chat::Pdf pdf);

  // ---- construction and reading ----
  AgentSession() = default;
  // Out of line: the session's members (queues, channels, the transcript) make its move and
  // destroy code slow to compile, and every file that reads this header would build it again.
  AgentSession(AgentSession&&) noexcept;
  AgentSession& operator=(AgentSession&&) noexcept;
  ~AgentSession();
  static AgentSession make(const std::filesystem::path& folder, std::optional<std::string> prompt,
                           std::uint64_t pane_id);
  // "status: {state}\n{last answer}" for an orchestrator reading this conversation.
  std::string status_line(bool job_style) const;
  std::string current_conversation_id() const;
  void set_preview_page(const std::string& url, std::optional<std::string> label, bool refresh_only,
                        std::shared_ptr<std::atomic<bool>> closed);

  // ---- sending ----
  void send_or_queue(std::string text, bool direct, const std::filesystem::path& folder, bool join);
  void submit_input(std::string text, const std::filesystem::path& folder);
  void queue_message(std::string text);
  void join_running_turn(std::string text);
  void return_queued_to_input();
  void send_input_box(const std::filesystem::path& folder);
  void dispatch_queued_message(std::string copy, std::string text, const std::filesystem::path& folder);
  void start_cloud_task();
  // The composer's send: `steer` joins a running turn instead of queueing.
  void send_input_box(const std::filesystem::path& folder, bool steer);
  void run_as_shell_command(std::string display, std::string command, const std::filesystem::path& folder);

  // ---- the turn ----
  void start_turn(const std::filesystem::path& folder);
  void poll();
  void poll(UiContext& ui);
  void apply_updates(UiContext& ui, std::vector<AgentEvent>& batch);
  void open_streaming_item();
  void update_streaming_item(std::optional<UsageView> final_usage);
  float context_fill() const;

  // ---- the pane's operations ----
  // Ends a running turn; true when something the agent waited on was dismissed.
  bool end_turn(std::uint8_t reason);
  // Ends the turn as stopped, whoever stopped it, and says so: the last end reads as a stop
  // wherever it is shown.
  void end_turn_stopped();
  void answer_pending(std::string reply);
  std::string compose_plan_feedback(const std::string& reply) const;
  void accept_spawn_request(std::vector<std::string> workers);
  // Every worker the waiting spawn request proposes, by name.
  std::vector<std::string> proposed_worker_names() const;
  void reject_spawn_request();
  void enter_plan_mode();
  void leave_plan_mode(bool approved);
  void fast_forward();
  void restore_input(std::string text);
  void send_queued_now();
  void save_conversation();
  // `why`: the user's words for the cause (the file's name and what stood in the way); none
  // says the stage and the kind.
  void report_save_failure(std::string_view stage, std::string_view kind, std::uint64_t bytes, std::string why = {});
  // Where a conversation without a file gets one: its fixed id's name, else a free name.
  std::filesystem::path new_conversation_path();
  void always_ask();
  void push_notice_item(std::string label, std::uint8_t kind, std::string text);

  // ---- helpers of the turn road ----
  // Adds an item at the transcript's end; while the turn's answer has not begun, above it.
  void push_item(ChatItem item);
  void notice(std::string text);
  std::string model_for_notice() const;

  // Gathers what changed since the last report into the pending context records.
  void gather_context_records(const std::filesystem::path& folder);

 private:
  void apply_compaction_request(const std::string& focus);
  void apply_ending(UiContext& ui, AgentEvent& u);
  void worker_gone();
  // Per message: file count, file bytes and the PDF estimate made of them.
  mutable std::vector<std::uint64_t> fill_cache_ = {};
};

// A worker agent session whose first prompt is the task.
AgentSession start_worker_agent(const std::filesystem::path& folder, std::uint64_t pane_id, std::string model,
                                std::string task);

AgentSession start_orchestrator(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id);
AgentSession start_orchestrator_agents(const std::filesystem::path& folder,
                                       std::optional<std::string> prompt, std::uint64_t pane_id);

// A session holding the saved conversation at `path`, or none when it cannot be read.
std::optional<AgentSession> restore_conversation(const std::filesystem::path& path,
                                                 const std::filesystem::path& folder,
                                                 std::uint64_t pane_id);

// ---- texts and bounded growth ----
// Appends within 256,000 bytes, cut on a character boundary, with one note ("answer",
// "reasoning", "output").
void append_capped_output(std::string& target, std::string_view text, std::string_view what);
// Text over 8,000 bytes keeps its last 6,000 bytes.
void keep_output_tail(std::string& output, bool note);
// The notice line of a code; its placeholders take `args` in order.
std::string turn_end_text(std::uint8_t code, const std::vector<std::string>& args = {});
std::string model_placeholder_label();

// ---- turn start ----
struct CompactionForTurn {
  std::string summary = {};
  bool forced = false;
  std::optional<CompactionAsk> request = {};
};
std::optional<CompactionForTurn> compaction_summary_for_turn(std::optional<CompactionAsk> request,
                                                             std::size_t history_len, const AgentSession& s);
std::string build_compaction_summary(const AgentSession& s, const std::optional<std::string>& focus);
void earlier_conversation_header(std::vector<std::string>& lines, std::vector<relay::stored::WireMsg>& history);
std::string join_lines_or_none(const std::vector<std::string>& lines);
// The pane's rule edits as the turn's settled events: each one the user's own, confirmed
// decision (an empty text drops the rule), stamped `at` milliseconds.
std::vector<relay::SettledEvent> settled_events_of(const std::vector<SettledGesture>& gestures, std::uint64_t at);
std::string one_line_clip(std::string_view text, std::size_t chars);

// The processor name the frame pacing reads ("ARM64" slows it); tests may replace it.
const std::string& native_arch();
void set_native_arch_for_tests(std::optional<std::string> arch);

}  // namespace drav::agent
