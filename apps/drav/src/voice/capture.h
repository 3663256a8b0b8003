#pragma once
// One utterance from the default microphone, as 16 kHz mono 16-bit samples. The owner steers
// it through the control cell and watches the level cell; everything else lives in the call.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "drav/platform/audio_host.h"

namespace drav::voice {

// 0 keep recording, 1 finish, 2 cancel.
using DictationControl = std::atomic<std::uint8_t>;
inline constexpr std::uint8_t kKeepRecording = 0;
inline constexpr std::uint8_t kFinishRecording = 1;
inline constexpr std::uint8_t kCancelRecording = 2;
// The RMS level of the latest device block.
using InputLevel = std::atomic<float>;

struct NoDevice {};
struct PermissionDenied {};
struct DeviceFailed {
  std::string text;
};
struct NoSamples {};
struct Silence {};
struct NotSignedIn {};
struct Refused {
  std::string code;
  std::string message;
};
struct Network {
  std::string text;
};
struct LocalCmdFailed {
  std::string text;
};
using VoiceError = std::variant<NoDevice, PermissionDenied, DeviceFailed, NoSamples, Silence, NotSignedIn, Refused,
                                Network, LocalCmdFailed>;

// "no_device", "permission_denied", ... as the diagnostic line names them.
std::string_view outcome_name(const VoiceError& e);

struct Recording {
  std::vector<std::int16_t> pcm;  // mono, 16 kHz
  bool truncated = false;
};
struct Cancelled {};
using RecordOutcome = std::variant<Recording, Cancelled, VoiceError>;

VoiceError voice_error_of(const platform::audio::AudioError& e);

// Blocks until the control cell says finish or cancel, the buffer holds max_secs of sound, or
// the device fails.
RecordOutcome record_utterance(const DictationControl& control, InputLevel& level, unsigned max_secs);

// What the device callbacks share with the recorder. The buffer is sized before the stream
// starts and never grows.
struct CaptureShared {
  std::mutex mutex;
  std::vector<float> samples;
  std::size_t capacity = 0;
  std::atomic<bool> full{false};
  InputLevel* level = nullptr;
  std::size_t chunk = 1;  // the stream's channel count, at least 1

  std::mutex error_mutex;
  std::optional<VoiceError> error;

  CaptureShared(std::size_t capacity_samples, std::size_t channels, InputLevel& level_cell);
};

void capture_callback_i16(CaptureShared& shared, std::span<const std::int16_t> block);
void capture_callback_f32(CaptureShared& shared, std::span<const float> block);
void capture_error_callback(CaptureShared& shared, const platform::audio::AudioError& error);

}  // namespace drav::voice
