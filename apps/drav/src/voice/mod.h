#pragma once
// One dictation from the microphone to prompt text: record, encode as WAV in memory, and
// transcribe with the local command of DRAV_VOICE_CMD or through the relay.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/channel.h"
#include "drav/ui/painter.h"
#include "voice/capture.h"

namespace drav::voice {

struct Transcript {
  std::string text;        // trimmed, never empty
  bool truncated = false;  // cut at the recording limit
};
using DictationResult = std::variant<Transcript, VoiceError>;

inline constexpr unsigned kDictationLimitSecs = 120;

// What a dictation worker is given: where to send the result, the owner's control and level
// cells, and the local transcription command.
struct DictationWorkerArgs {
  core::Sender<DictationResult> tx;
  std::shared_ptr<DictationControl> control;
  std::shared_ptr<InputLevel> level;
  std::optional<std::string> local_command;
};

// DRAV_VOICE_CMD trimmed, when that leaves something.
std::optional<std::string> voice_command();

// The sentence shown for a failed dictation.
std::string dictation_error_text(const VoiceError& error);

// 16 kHz mono 16-bit PCM in a 44-byte RIFF header.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples);

// The line the shell runs: as given when it contains "$" or "%", else with the file's
// variable appended as the last argument.
std::string voice_command_line(std::string_view command);

using Transcription = std::variant<std::string, VoiceError>;
// Runs the command with DRAV_VOICE_WAV naming the file; its trimmed standard output.
Transcription transcribe_via_command(const std::string& command, const std::filesystem::path& wav);
// POSTs the WAV to the relay's transcription endpoint.
Transcription transcribe_via_relay(const std::vector<std::uint8_t>& wav);

// The dictation worker's body: records until told, transcribes, sends one result (none when
// cancelled).
void transcribe_recording(DictationWorkerArgs args);

// "Listening…  1:07" / "Transcribing…  0:05".
std::string dictation_indicator_text(bool transcribing, std::uint64_t elapsed_secs);
// The pulse's radius in points: the input level while listening, a 4 Hz-ish swell while
// transcribing.
float dictation_pulse_radius(bool transcribing, double time, float level);

// Paints a dictation in flight centred on the rectangle: a pulsing dot above the text, and
// asks for the next frame in 33 ms so the pulse and the clock move without input.
void draw_dictation_indicator(ui::Painter& p, ui::Rect rect, bool transcribing, std::uint64_t elapsed_secs,
                              double time, float level);

}  // namespace drav::voice
