/*
 * Compares the sentence dictation_error_text gives for a table of voice errors with the wanted
 * wording.
 */
#include <gtest/gtest.h>

#include "voice/mod.h"

namespace drav::voice {
namespace {

TEST(DictationText, EveryFailureHasItsSentence) {
  struct Case {
    VoiceError error;
    std::string want;
  };
  // Errors with a detail end their sentence with it, as "device busy" does. Refused is different:
  // its second field is the whole sentence, so an empty one gives an empty text, and the first
  // field does not show.
  const Case cases[] = {
      {NoDevice{}, "No microphone found \xE2\x80\x94 connect one and try dictating again."},
      {PermissionDenied{},
       "Microphone access is off for Drav \xE2\x80\x94 turn it on in Settings \xE2\x96\xB8 Privacy & security "
       "\xE2\x96\xB8 Microphone."},
      {DeviceFailed{"device busy"}, "The microphone could not be started: device busy"},
      {NoSamples{}, "The microphone produced no audio at all \xE2\x80\x94 check it is still connected."},
      {Silence{}, "Nothing was heard \xE2\x80\x94 the microphone is running but silent (check it isn't muted)."},
      {NotSignedIn{}, "Sign in to Drav to use voice input, or set $DRAV_VOICE_CMD to transcribe locally."},
      {Refused{"voice_quota", "already worded."}, "already worded."},
      {Refused{"x", ""}, ""},
      {Network{"timed out"}, "Voice transcription could not reach Drav: timed out"},
      {LocalCmdFailed{"exit 2"}, "$DRAV_VOICE_CMD did not transcribe the recording: exit 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(dictation_error_text(c.error), c.want);
}

}  // namespace
}  // namespace drav::voice
