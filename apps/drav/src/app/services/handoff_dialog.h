#pragma once
// The window that hands a conversation to a cloud run steered from the phone: the record the
// main window keeps while it is open, its states, the errors of the hand-off with their texts,
// and the window's answers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "agent/agent_session.h"
#include "app/services/handoff_git.h"
#include "drav/core/channel.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::app {

using Handoff = agent::CloudHandoff;
// The folder facts the window's check gathers.
using RepoCheck = RepositoryContext;
// Both a repository and a branch: the cloud run starts from a clone.
bool has_github_repo(const RepoCheck& check);

namespace handoff_error {
struct SaveFailed {
  std::string detail;
};
struct NewerCopyElsewhere {};
struct WriterBusy {};
struct SyncOff {};
struct SendFailed {
  std::string detail;
};
struct Refused {};
struct OneAtATime {};
struct NotEnoughCredits {
  std::int64_t need = 0;
  std::int64_t have = 0;
};
struct TelegramTermsPending {};
struct PhoneNotLinked {};
struct TooManyRuns {};
struct Other {
  std::string detail;
};
struct BookingStatus {
  long status = 0;
  std::string body;
};
struct BookingUnreachable {
  std::string detail;
};
struct GitHubAppMissing {
  std::string repo;
};
struct NotAvailable {};
struct AlreadyStarted {};
struct TimedOut {};
struct LaunchStatus {
  long status = 0;
  std::string body;
};
struct LaunchUnreachable {
  std::string detail;
};
}  // namespace handoff_error
using HandoffError =
    std::variant<handoff_error::SaveFailed, handoff_error::NewerCopyElsewhere, handoff_error::WriterBusy,
                 handoff_error::SyncOff, handoff_error::SendFailed, handoff_error::Refused, handoff_error::OneAtATime,
                 handoff_error::NotEnoughCredits, handoff_error::TelegramTermsPending, handoff_error::PhoneNotLinked,
                 handoff_error::TooManyRuns, handoff_error::Other, handoff_error::BookingStatus,
                 handoff_error::BookingUnreachable, handoff_error::GitHubAppMissing, handoff_error::NotAvailable,
                 handoff_error::AlreadyStarted, handoff_error::TimedOut, handoff_error::LaunchStatus,
                 handoff_error::LaunchUnreachable>;

// The message of an error, in the dialog and in the window's notice.
std::string handoff_error_text(const HandoffError& error);
inline constexpr const char* kHandoffStoppedUnexpectedly = "the hand-off stopped unexpectedly";

// What the hand-off worker sends: steps, then one last word.
namespace handoff_message {
struct Progress {
  std::uint8_t step = 0;
};
struct Done {
  Handoff record;
};
struct Failed {
  HandoffError error;
};
}  // namespace handoff_message
using HandoffMessage = std::variant<handoff_message::Progress, handoff_message::Done, handoff_message::Failed>;

namespace handoff_state {
struct Form {};
struct Running {
  core::Receiver<HandoffMessage> receiver;
  std::uint8_t step = 0;
};
struct Failed {
  HandoffError error;
};
struct Done {
  Handoff record;
};
}  // namespace handoff_state
using HandoffState = std::variant<handoff_state::Form, handoff_state::Running, handoff_state::Failed, handoff_state::Done>;

struct HandoffDialog {
  std::optional<std::uint64_t> cloud_rate;  // credits per hour, when known
  std::optional<RepoCheck> repo_check;      // none while the folder check runs
  std::optional<core::Receiver<RepoCheck>> repo_receiver;
  HandoffState state;
  std::string title;
  std::string conversation_id;
  std::filesystem::path working_folder;
  std::string carried_text;  // the pane's model, passed on as it is
  std::string until_text;
  int duration_choice = 1;  // 0: 30 minutes, 1: 2 hours, 2: until `until_text`
  bool just_opened = true;
  // Where the conversation is: its pane, and the saved file the worker uploads.
  std::uint64_t pane_id = 0;
  std::filesystem::path conversation_file;
};

bool handoff_running(const HandoffDialog& dialog);

struct HandoffRequest {
  std::optional<std::string> repo;
  std::optional<std::string> branch;
  std::optional<std::filesystem::path> root;
  std::string conversation_id;
  std::string working_folder;
  std::string carried_text;
  std::uint64_t duration_secs = 0;
  friend bool operator==(const HandoffRequest&, const HandoffRequest&) = default;
};
HandoffRequest build_handoff_request(const HandoffDialog& dialog, std::uint64_t seconds);

enum class HandoffActionKind : std::uint8_t { None, Close, Start, OpenTelegramSettings, OpenUrl };
struct HandoffAction {
  HandoffActionKind kind = HandoffActionKind::None;
  HandoffRequest request;  // Start
  std::string url;         // OpenUrl
};

// Where a user installs Drav's GitHub App on a repository.
inline constexpr const char* kGitHubAppInstallUrl = "https://github.com/apps/drav/installations/new";

// The folder check on a worker thread; its one answer arrives on `repo_receiver`.
core::Receiver<RepoCheck> start_repo_check(const std::filesystem::path& folder);

// A new record in `Form` with its folder check started.
struct HandoffOpening {
  std::uint64_t pane_id = 0;
  std::filesystem::path conversation_file;
  std::filesystem::path working_folder;
  std::string title;
  std::string carried_text;
  std::optional<std::uint64_t> cloud_rate;
};
HandoffDialog open_handoff_dialog(HandoffOpening opening);

// The worker: runs on its own thread with the request and the conversation's file and sends
// its messages; every run ends with Done or Failed. Tests put a fake in its place.
using HandoffWorker =
    std::function<void(const HandoffRequest&, const std::filesystem::path&, core::Sender<HandoffMessage>&)>;
void relay_handoff_worker(const HandoffRequest& request, const std::filesystem::path& conversation_file,
                          core::Sender<HandoffMessage>& send);
void set_handoff_worker_for_tests(HandoffWorker worker);
// `state` becomes Running at step 0 with the worker's receiver.
void start_handoff(HandoffDialog& dialog, const HandoffRequest& request);

// Once a frame: the folder check's answer, then every waiting worker message. The notice to
// show and the record to store on the conversation, when the worker said its last word.
struct HandoffPoll {
  std::optional<std::string> notice;
  std::optional<Handoff> done;
};
HandoffPoll poll_handoff_dialog(HandoffDialog& dialog);

// The pieces of the window; each draws its part.
bool handoff_primary_button(std::string_view label, bool enabled);
bool handoff_secondary_button(std::string_view label);
void handoff_choice_radio(int& choice, int value, std::string_view label);
void handoff_duration_choice(int& choice, std::string& until_text);
void handoff_form_buttons(std::optional<std::uint64_t> seconds, const HandoffDialog& dialog, HandoffAction& action);
HandoffAction handoff_dialog(HandoffDialog& dialog);
void handoff_step_row(std::string_view mark, ui::Rgba mark_colour, std::uint8_t row, std::uint8_t step);
void handoff_progress_steps(std::uint8_t step, const HandoffDialog& dialog);
void handoff_failed_buttons(const HandoffError& error, HandoffAction& action);
HandoffAction handoff_failed_view(const HandoffError& error);
HandoffAction handoff_done_view(const Handoff& record);
void handoff_window(HandoffDialog& dialog, HandoffAction& action);
// The veil, the framed window at the screen's centre and the closing rules; `escape` is this
// frame's Escape press, taken early by the frame.
HandoffAction show_handoff_window(HandoffDialog& dialog, bool escape);

// Where the last frame drew the buttons of the window (tests click them).
struct HandoffButtons {
  ui::Rect primary, secondary, until_field;
  bool primary_enabled = false;
};
HandoffButtons handoff_buttons_drawn();

}  // namespace drav::app
