#pragma once
// One dictation from the microphone to prompt text: record, encode as WAV in memory, and
// transcribe with the local command of DRAV_VOICE_CMD or through the relay.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "voice/dictation_result.h"
#include "voice/dictation_worker.h"

namespace drav::voice {

// 16 kHz mono 16-bit PCM in a 44-byte RIFF header.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples);

// No samples, or none louder than 0.005 of full scale, is not sent anywhere.
std::optional<DictationError> unusable_recording(const std::vector<std::int16_t>& samples);

// The line the shell runs: as given when it refers to a variable ("$" or "%"), else with the
// file's variable appended as the last argument.
std::string voice_command_line(std::string_view command);

using Transcription = std::variant<std::string, DictationError>;
// Runs the command with DRAV_VOICE_WAV naming the file; its trimmed standard output.
Transcription transcribe_via_command(const std::string& command, const std::filesystem::path& wav);
// POSTs the WAV to the relay's transcription endpoint.
Transcription transcribe_via_relay(const std::vector<std::uint8_t>& wav);

// "drav-voice-<pid>-<nanoseconds>.wav" in the temporary folder.
std::filesystem::path voice_temp_path();

// The dictation worker's body: records until the stop flag, transcribes, sends one result
// (none when the pane dropped the job).
void transcribe_recording(DictationWorkerArgs args);

}  // namespace drav::voice
