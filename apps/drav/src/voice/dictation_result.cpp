/*
 * Reads the local transcription command from the environment and turns each DictationError
 * alternative into the sentence the user sees.
 */
#include "voice/dictation_result.h"

#include <cstdlib>

namespace drav::voice {

// Only an unset variable gives nullopt; a variable set to nothing comes back as an engaged, empty
// string. The value is copied because getenv's storage can change with the environment.
std::optional<std::string> voice_command() {
  const char* v = std::getenv("DRAV_VOICE_CMD");
  if (!v) return std::nullopt;
  return std::string(v);
}

namespace {
// Merges the call operators of several lambdas into one visitor, so std::visit picks the lambda by
// alternative.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

// A new alternative without a lambda here fails to compile. The literal cases spell out
// std::string because std::visit needs the same return type from every lambda.
std::string dictation_error_text(const DictationError& error) {
  return std::visit(
      Overload{
          [](const NoMicrophone&) -> std::string {
            return "No microphone found \u2014 connect one and try dictating again.";
          },
          [](const MicrophoneAccessOff&) -> std::string {
            return "Microphone access is off for Drav \u2014 turn it on in Settings \u25B8 Privacy & security "
                   "\u25B8 Microphone.";
          },
          [](const MicrophoneStartFailed& e) { return "The microphone could not be started: " + e.detail; },
          [](const NoAudio&) -> std::string {
            return "The microphone produced no audio at all \u2014 check it is still connected.";
          },
          [](const Silent&) -> std::string {
            return "Nothing was heard \u2014 the microphone is running but silent (check it isn't muted).";
          },
          [](const NotSignedIn&) -> std::string {
            return "Sign in to Drav to use voice input, or set $DRAV_VOICE_CMD to transcribe locally.";
          },
          [](const OtherDictationError& e) { return e.message; },
          [](const TranscriptionUnreachable& e) {
            return "Voice transcription could not reach Drav: " + e.detail;
          },
          [](const VoiceCommandFailed& e) {
            return "$DRAV_VOICE_CMD did not transcribe the recording: " + e.detail;
          },
      },
      error);
}

}  // namespace drav::voice
