#pragma once
// A scripted sound host for tests: devices with chosen ranges, defaults and failures, and
// streams whose callbacks a script drives on the stream's own thread, as a device would.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "drav/core/thread.h"
#include "drav/platform/audio_host.h"

namespace drav::platform::audio {

// What a started fake stream's script is handed.
class FakeFeed {
 public:
  bool stopping() const { return stop_->load(std::memory_order_acquire); }
  // Blocks until the stream is dropped.
  void wait_for_stop() const;
  void i16(std::span<const std::int16_t> block) const;
  void f32(std::span<const float> block) const;
  void error(const AudioError& e) const;
  // Asks the output callback for `samples` samples and returns them as floats (I16 and U16
  // as their raw values).
  std::vector<double> pull(std::size_t samples) const;

 private:
  friend class FakeStream;
  const std::atomic<bool>* stop_ = nullptr;
  std::mutex* mutex_ = nullptr;
  std::condition_variable* cv_ = nullptr;
  const InputData* in_ = nullptr;
  OutputData* out_ = nullptr;
  const ErrorCallback* err_ = nullptr;
};

struct FakeDeviceSetup {
  std::optional<AudioError> ranges_error;
  std::vector<ConfigRange> ranges;
  AudioResult<StreamConfig> default_config = std::unexpected(AudioError{AudioErrorKind::NotSupported, ""});
  std::optional<AudioError> build_error;
  std::optional<AudioError> start_error;
  std::function<void(const FakeFeed&)> script;  // runs once on the stream thread after start
};

class FakeStream final : public AudioStream {
 public:
  FakeStream(std::function<void(const FakeFeed&)> script, std::optional<AudioError> start_error, InputData in,
             OutputData out, ErrorCallback err);
  ~FakeStream() override;
  AudioResult<void> start() override;

 private:
  std::function<void(const FakeFeed&)> script_;
  std::optional<AudioError> start_error_;
  InputData in_;
  OutputData out_;
  ErrorCallback err_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  core::JoinedThread thread_;
};

class FakeHost final : public AudioHost {
 public:
  std::optional<FakeDeviceSetup> input;   // none: no default input device
  std::optional<FakeDeviceSetup> output;  // none: no default output device
  // Every configuration a stream was built with, in order.
  std::vector<StreamConfig> built() const;

  std::unique_ptr<AudioDevice> default_input_device() override;
  std::unique_ptr<AudioDevice> default_output_device() override;

 private:
  friend class FakeDevice;
  mutable std::mutex mutex_;
  std::vector<StreamConfig> built_;
};

// Puts a host in as the default for one scope.
class ScopedHost {
 public:
  explicit ScopedHost(AudioHost& host) : previous_(set_default_host(&host)) {}
  ~ScopedHost() { set_default_host(previous_); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  AudioHost* previous_;
};

}  // namespace drav::platform::audio
