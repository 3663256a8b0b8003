#pragma once
// The one message a dictation worker sends back: the transcript or why there is none.
#include <optional>
#include <string>
#include <variant>

namespace drav::voice {

struct NoMicrophone {};
struct MicrophoneAccessOff {};
struct MicrophoneStartFailed {
  std::string detail;
};
struct NoAudio {};
struct Silent {};
struct NotSignedIn {};
struct OtherDictationError {
  std::string message;
};
struct TranscriptionUnreachable {
  std::string detail;
};
struct VoiceCommandFailed {
  std::string detail;
};

using DictationError = std::variant<NoMicrophone, MicrophoneAccessOff, MicrophoneStartFailed, NoAudio, Silent,
                                    NotSignedIn, OtherDictationError, TranscriptionUnreachable, VoiceCommandFailed>;

struct DictationSuccess {
  std::string text;
  bool hit_limit = false;  // cut at the recording limit
};

using DictationResult = std::variant<DictationSuccess, DictationError>;

inline constexpr unsigned kDictationLimitSecs = 120;

// The local transcription command from DRAV_VOICE_CMD, when set.
std::optional<std::string> voice_command();

// The sentence shown for a failed dictation.
std::string dictation_error_text(const DictationError& error);

}  // namespace drav::voice
