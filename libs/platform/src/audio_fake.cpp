/*
 * Plays the part of an audio host without any device: a script runs on a thread of its own and
 * drives the callbacks that a stream was built with. The host hands out devices, which log each
 * requested config with it and build streams from a copied setup. When started, a stream lends its
 * script a FakeFeed of pointers to the stream's own members, so a feed must not be used after its
 * stream is gone.
 */
#include "drav/platform/audio_fake.h"

namespace drav::platform::audio {

// The predicate is tested before sleeping, so a stop that came earlier is not missed.
void FakeFeed::wait_for_stop() const {
  std::unique_lock lock(*mutex_);
  cv_->wait(lock, [&] { return stopping(); });
}

void FakeFeed::i16(std::span<const std::int16_t> block) const {
  if (auto* f = std::get_if<0>(in_); f && *f) (*f)(block);
}

void FakeFeed::f32(std::span<const float> block) const {
  if (auto* f = std::get_if<1>(in_); f && *f) (*f)(block);
}

void FakeFeed::error(const AudioError& e) const {
  if (*err_) (*err_)(e);
}

// Values are widened to double without scaling: an i16 of 16384 comes back as 16384.0 and a float
// of 0.5 as 0.5. With no callback set the result is all zeros.
std::vector<double> FakeFeed::pull(std::size_t samples) const {
  std::vector<double> out(samples);
  if (auto* f = std::get_if<0>(out_); f && *f) {
    std::vector<float> b(samples);
    (*f)(b);
    for (std::size_t i = 0; i < samples; ++i) out[i] = b[i];
  } else if (auto* g = std::get_if<1>(out_); g && *g) {
    std::vector<std::int16_t> b(samples);
    (*g)(b);
    for (std::size_t i = 0; i < samples; ++i) out[i] = b[i];
  } else if (auto* h = std::get_if<2>(out_); h && *h) {
    std::vector<std::uint16_t> b(samples);
    (*h)(b);
    for (std::size_t i = 0; i < samples; ++i) out[i] = b[i];
  }
  return out;
}

FakeStream::FakeStream(std::function<void(const FakeFeed&)> script, std::optional<AudioError> start_error,
                       InputData in, OutputData out, ErrorCallback err)
    : script_(std::move(script)), start_error_(std::move(start_error)), in_(std::move(in)), out_(std::move(out)),
      err_(std::move(err)) {}

FakeStream::~FakeStream() {
  {
    // Setting the flag under the mutex keeps it from falling between a waiter's test and its
    // sleep, where the notify would be lost. The join below waits for the script, so a script has
    // to return once the stream is stopping.
    std::lock_guard g(mutex_);
    stop_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
  thread_.join();
}

AudioResult<void> FakeStream::start() {
  if (start_error_) return std::unexpected(*start_error_);
  // A second start, or one without a script, succeeds and starts no thread.
  if (thread_.joinable() || !script_) return {};
  auto t = core::spawn_joined("drav-fake-audio", [this] {
    FakeFeed feed;
    feed.stop_ = &stop_;
    feed.mutex_ = &mutex_;
    feed.cv_ = &cv_;
    feed.in_ = &in_;
    feed.out_ = &out_;
    feed.err_ = &err_;
    script_(feed);
  });
  if (!t) return std::unexpected(AudioError{AudioErrorKind::Other, t.error().message});
  thread_ = std::move(*t);
  return {};
}

class FakeDevice final : public AudioDevice {
 public:
  FakeDevice(FakeHost& host, FakeDeviceSetup setup) : host_(host), setup_(std::move(setup)) {}
  AudioResult<std::vector<ConfigRange>> supported_input_configs() override {
    if (setup_.ranges_error) return std::unexpected(*setup_.ranges_error);
    return setup_.ranges;
  }
  AudioResult<StreamConfig> default_input_config() override { return setup_.default_config; }
  AudioResult<StreamConfig> default_output_config() override { return setup_.default_config; }
  AudioResult<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config, InputData data,
                                                               ErrorCallback error) override {
    return build(config, std::move(data), {}, std::move(error));
  }
  AudioResult<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config, OutputData data,
                                                                ErrorCallback error) override {
    return build(config, {}, std::move(data), std::move(error));
  }

 private:
  AudioResult<std::unique_ptr<AudioStream>> build(const StreamConfig& config, InputData in, OutputData out,
                                                  ErrorCallback error) {
    {
      // Logged before build_error is looked at, so built() lists refused requests too.
      std::lock_guard g(host_.mutex_);
      host_.built_.push_back(config);
    }
    if (setup_.build_error) return std::unexpected(*setup_.build_error);
    return std::make_unique<FakeStream>(setup_.script, setup_.start_error, std::move(in), std::move(out),
                                        std::move(error));
  }
  // A plain reference: the host has to outlive the devices it handed out.
  FakeHost& host_;
  FakeDeviceSetup setup_;
};

std::vector<StreamConfig> FakeHost::built() const {
  std::lock_guard g(mutex_);
  return built_;
}

std::unique_ptr<AudioDevice> FakeHost::default_input_device() {
  if (!input) return nullptr;
  return std::make_unique<FakeDevice>(*this, *input);
}

std::unique_ptr<AudioDevice> FakeHost::default_output_device() {
  if (!output) return nullptr;
  return std::make_unique<FakeDevice>(*this, *output);
}

}  // namespace drav::platform::audio
