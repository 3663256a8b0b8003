#pragma once
// The sound device layer: the default host's input and output devices, what they support,
// and streams that call back on a thread of their own. ALSA in the product; tests swap in a
// host of their own (audio_fake.h).
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace drav::platform::audio {

enum class SampleKind : std::uint8_t { I16, F32, U16, Other };

struct SampleFormat {
  SampleKind kind = SampleKind::Other;
  std::string name;  // the device's own name for it ("S16_LE", "FLOAT_LE", "S24_LE")
  friend bool operator==(const SampleFormat&, const SampleFormat&) = default;
};
SampleFormat i16_format();
SampleFormat f32_format();
SampleFormat u16_format();

enum class AudioErrorKind : std::uint8_t {
  DeviceNotAvailable,
  HostUnavailable,
  PermissionDenied,
  DeviceBusy,
  InvalidArgument,
  NotSupported,
  BackendSpecific,
  Other,
};

struct AudioError {
  AudioErrorKind kind = AudioErrorKind::Other;
  std::string message;  // empty when the kind says it all
  // The message, else the kind's standard description.
  std::string text() const;
};

template <class T>
using AudioResult = std::expected<T, AudioError>;

struct ConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  SampleFormat format;
};

struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  SampleFormat format;
};

// Data callbacks get one block of interleaved samples at a time.
using InputData = std::variant<std::function<void(std::span<const std::int16_t>)>,
                               std::function<void(std::span<const float>)>>;
using OutputData = std::variant<std::function<void(std::span<float>)>, std::function<void(std::span<std::int16_t>)>,
                                std::function<void(std::span<std::uint16_t>)>>;
using ErrorCallback = std::function<void(const AudioError&)>;

// Dropping a stream stops it: no callback runs once the destructor has returned.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual AudioResult<void> start() = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual AudioResult<std::vector<ConfigRange>> supported_input_configs() = 0;
  virtual AudioResult<StreamConfig> default_input_config() = 0;
  virtual AudioResult<StreamConfig> default_output_config() = 0;
  virtual AudioResult<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config, InputData data,
                                                                       ErrorCallback error) = 0;
  virtual AudioResult<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config, OutputData data,
                                                                        ErrorCallback error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // Null when there is none (or the sound library is missing).
  virtual std::unique_ptr<AudioDevice> default_input_device() = 0;
  virtual std::unique_ptr<AudioDevice> default_output_device() = 0;
};

// ALSA's "default" PCM.
AudioHost& alsa_host();
// The host recording and playback use: ALSA unless a test put another in.
AudioHost& default_host();
// Replaces the default host (nullptr restores ALSA); returns the previous replacement.
AudioHost* set_default_host(AudioHost* host);

}  // namespace drav::platform::audio
