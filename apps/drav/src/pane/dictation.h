#pragma once
// The pane's side of dictation: starting and stopping it, what the views draw, and putting
// the words where the user was typing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/clock.h"
#include "pane/pane.h"
#include "voice/mod.h"

namespace drav::pane {

struct VoiceBeltState {
  std::uint64_t elapsed_secs = 0;
  float level = 0.0f;
  std::uint8_t phase = 2;  // 0 recording, 1 transcribing, 2 idle
  bool voice_enabled = true;
  friend bool operator==(const VoiceBeltState&, const VoiceBeltState&) = default;
};

VoiceBeltState voice_belt_state(const Pane& pane, const core::Clock& clock = core::system_clock());

// Fills the pane's dictation fields and starts the recording worker.
void start_dictation(Pane& pane, std::optional<std::string> local_command,
                     const core::Clock& clock = core::system_clock());

// What actually records: given the worker's ends (result sender, stop flag, level cell) and
// the local command. Tests put a channel of their own here.
using DictationWorkerArgs = voice::DictationWorkerArgs;
using DictationWorker = std::function<void(DictationWorkerArgs)>;
// Replaces the worker; an empty function restores the default. Returns the previous one.
DictationWorker set_dictation_worker(DictationWorker worker);

void toggle_pane_dictation(Pane& pane, const core::Clock& clock = core::system_clock());

// Sends text to a running program as a paste; escape bytes are removed so the text cannot
// end the paste early or inject control sequences.
void send_text_to_session(shell::PtySession& session, std::string_view text);

// The run-loop step: a finished dictation delivered, or its failure shown.
void deliver_dictation(Pane& pane);

}  // namespace drav::pane
