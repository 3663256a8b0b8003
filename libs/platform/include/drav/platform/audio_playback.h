#pragma once
// Playing one audio file at a time through the default output device (ALSA), decoded with
// libsndfile: the body of the process's player thread and the record it keeps up to date.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>
#include <mutex>
#include <string>
#include <variant>

#include "drav/core/channel.h"
#include "drav/platform/audio_host.h"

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

inline constexpr const char* kAudioNoDevice = "no audio output device \xE2\x80\x94 nothing to play through";
inline constexpr const char* kAudioNoTrack = "the file has no audio track";

// Runs until every sender of the channel is gone: waits up to 30 ms for a command, then keeps
// two seconds of sound queued for the output device of `host` (the default host when null).
void decode_and_play_audio(core::Receiver<AudioCommand> commands, SharedAudioState& shared,
                           audio::AudioHost* host = nullptr);

// The pieces the player is built from, for tests.
// What a playback shares with the device callback.
struct PlaybackShared {
  std::mutex mutex;
  std::deque<float> queue;  // interleaved, the device's channels and rate
  std::atomic<std::uint64_t> frames_played{0};
  std::atomic<bool> paused{false};
  std::atomic<bool> decode_done{false};
};
void fill_output_f32(PlaybackShared& s, std::span<float> block, unsigned channels);
void fill_output_i16(PlaybackShared& s, std::span<std::int16_t> block, unsigned channels);
void fill_output_u16(PlaybackShared& s, std::span<std::uint16_t> block, unsigned channels);

// Interleaved frames from `from` channels to `to` channels.
void map_channels(std::span<const float> in, unsigned from, unsigned to, std::vector<float>& out);

// Linear rate conversion that carries its position and last frame across blocks.
class RateConverter {
 public:
  RateConverter(std::uint32_t from_rate, std::uint32_t to_rate, unsigned channels);
  // Appends the converted frames of `frames` (interleaved, `channels` wide) to `out`.
  void convert(std::span<const float> frames, std::vector<float>& out);

 private:
  double step_;
  double position_ = 0;
  unsigned channels_;
  std::vector<float> previous_;  // empty before the first block
  std::vector<float> work_;
};

}  // namespace drav::platform
