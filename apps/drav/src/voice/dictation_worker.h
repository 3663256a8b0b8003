#pragma once
// What a dictation worker is given: where to send the result, when to stop, where to put the
// input level, and the local transcription command.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "drav/core/channel.h"
#include "voice/dictation_result.h"

namespace drav::voice {

struct DictationWorkerArgs {
  core::Sender<DictationResult> tx;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<float>> level;
  std::optional<std::string> local_command;
};

}  // namespace drav::voice
