#pragma once
// The window that hands a conversation to a cloud run followed on the phone: its choices,
// the worker that asks the relay to start the run, and the window's answers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "agent/handoff.h"
#include "app/services/handoff_state.h"
#include "drav/core/channel.h"

namespace drav::app {

// The first three phases mean a hand-off is in progress.
enum class HandoffPhase : std::uint8_t { Preparing = 0, Uploading = 1, Launching = 2, Choosing, Live, Failed };

struct HandoffDialogState {
  HandoffState handoff;
  std::filesystem::path conversation_file;
  int duration_choice = 1;      // 0: 30 minutes, 1: 2 hours, 2: until `until_text`
  std::string until_text;
  bool include_changes = true;  // uncommitted changes travel with the run
  HandoffPhase phase = HandoffPhase::Choosing;
  std::optional<std::string> error;
  std::optional<std::string> job_link;
  bool ignore_backdrop_click = true;
  bool close_request = false;
};

HandoffDialogState make_handoff_dialog(std::uint64_t pane_id, const std::filesystem::path& conversation_file,
                                       HandoffSourceTexts source, std::optional<std::uint64_t> credits_per_hour);

// What the worker sends to the relay.
struct HandoffRequest {
  std::string conversation_id;
  std::filesystem::path conversation_file;
  std::optional<std::string> title;
  std::optional<std::string> model;
  std::optional<std::string> repo;
  std::optional<std::string> branch;
  std::filesystem::path cwd;
  std::uint64_t duration_secs = 7200;
  bool include_changes = false;
};
HandoffRequest handoff_request_of(const HandoffDialogState& state, std::uint64_t duration_secs, bool include_changes);

relay::HandoffSpec handoff_spec_of(const HandoffRequest& request);
// The relay's hand-off worker; blocks. Progress steps, then the run's record or an error.
void run_handoff(const HandoffRequest& request, const std::function<void(HandoffMessage)>& send);
// Starts run_handoff on its own thread; its messages arrive on the returned receiver.
core::Receiver<HandoffMessage> spawn_handoff_worker(HandoffRequest request);

// Moves the dialog's phase along what the banner stored this frame.
void note_handoff_progress(HandoffDialogState& state, const std::optional<std::string>& banner);

enum class HandoffAnswerKind : std::uint8_t { KeepOpen, Close, Start, Dismiss, OpenAccountSettings, OpenLink };
struct HandoffAnswer {
  HandoffAnswerKind kind = HandoffAnswerKind::KeepOpen;
  std::uint64_t duration_secs = 0;  // Start
  bool include_changes = false;
  std::string link;            // OpenLink
};
HandoffAnswer show_handoff_window(HandoffDialogState& state);

}  // namespace drav::app
