#pragma once
// The process-wide audio player: one "drav-audio-player" thread playing one file at a time,
// asked through a command channel, its progress read by every audio card each frame.
#include <string_view>

#include "drav/platform/audio_playback.h"

namespace drav::agent {

using platform::AudioCommand;
using platform::AudioPauseToggle;
using platform::AudioPlayerState;
using platform::AudioStatus;

// play_audio_file (agent/neighbours.h) makes a path current and asks for it.
// Sends to the player thread, starting it on first use; a thread that cannot start leaves
// Failed with "could not start the audio player" and is tried again on the next command.
void send_audio_command(AudioCommand command);
// A copy of the whole record.
AudioPlayerState audio_player_snapshot();

// What an audio card of `path` shows, read in one short lock without copying texts.
struct AudioCardView {
  AudioStatus status = AudioStatus::Idle;
  bool duration_known = false;
  float duration_secs = 0;
  float position_secs = 0;
};
// Idle at 0 unless the player's path is byte for byte `path`.
AudioCardView audio_card_view(std::string_view path);

// Puts a record in place without playing (screenshots show a card mid-play with it).
void show_audio_player_state(AudioPlayerState state);

}  // namespace drav::agent
