#pragma once
// A conversation being handed to the cloud: the repository-context worker, the hand-off
// worker's messages, and the banner the frame shows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "agent/agent_session.h"
#include "app/services/handoff_git.h"
#include "drav/core/channel.h"

namespace drav::app {

using Handoff = agent::CloudHandoff;

struct HandoffError {
  std::string message;
  // The message is only the reason of "could not start (…)".
  bool reason_only = false;
};
inline constexpr const char* kHandoffStoppedUnexpectedly = "the hand-off stopped unexpectedly";
std::string handoff_error_text(const HandoffError& e);

struct HandoffProgress {
  std::uint8_t step = 0;
};
using HandoffMessage = std::variant<HandoffProgress, Handoff, HandoffError>;

struct HandoffSourceTexts {
  std::filesystem::path folder;
  std::optional<std::string> title;
  std::optional<std::string> model;
};

struct HandoffState {
  std::uint64_t pane_id = 0;
  std::string conversation_id;
  HandoffSourceTexts source;
  std::optional<std::uint64_t> credits_per_hour;
  std::uint8_t step = 0;
  std::optional<core::Receiver<RepositoryContext>> context_rx;
  std::optional<RepositoryContext> context;
  std::optional<core::Receiver<HandoffMessage>> progress_rx;
  std::optional<Handoff> record;
};

// Local "%H:%M" of Unix seconds.
std::string format_clock_hhmm(std::int64_t unix_seconds);

// Starts the repository-context worker for the source folder.
HandoffState start_cloud_handoff(std::uint64_t pane_id, const std::filesystem::path& conversation_path,
                                 HandoffSourceTexts source, std::optional<std::uint64_t> credits_per_hour);
void set_handoff_progress_receiver(HandoffState& state, core::Receiver<HandoffMessage> rx);

// Once a frame: stores what arrived and returns the last banner text made, if any.
std::optional<std::string> cloud_handoff_banner(HandoffState& state);

}  // namespace drav::app
