#pragma once
// Playing one audio file at a time through the default output device (ALSA), decoded with
// libsndfile: the body of the process's player thread and the record it keeps up to date.
#include <functional>
#include <mutex>
#include <string>
#include <variant>

#include "drav/core/channel.h"

namespace drav::platform {

enum class AudioStatus : std::uint8_t { Idle, Loading, Playing, Paused, Finished, Failed };

struct AudioPlayerState {
  std::string path;
  AudioStatus status = AudioStatus::Idle;
  std::string message;  // why it failed, with Failed
  bool duration_known = false;
  float duration_secs = 0;
  float position_secs = 0;
};

struct AudioPauseToggle {};
// A path to play, or the pause toggle.
using AudioCommand = std::variant<std::string, AudioPauseToggle>;

struct SharedAudioState {
  std::mutex mutex;
  AudioPlayerState state;
  // Called under the lock after every status change (tests follow the transitions with it).
  std::function<void(const AudioPlayerState&)> on_status;
};

inline constexpr const char* kAudioNoDevice = "no audio output device \xE2\x80\x94 nothing to play through!";
inline constexpr const char* kAudioNoTrack = "the file has no audio track";

// Runs until every sender of the channel is gone. Waits at most 30 ms for a command while
// sound plays, and writes the sound between commands.
void decode_and_play_audio(core::Receiver<AudioCommand> commands, SharedAudioState& shared,
                           const char* device = "default");

}  // namespace drav::platform
