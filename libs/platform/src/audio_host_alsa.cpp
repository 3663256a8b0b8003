// The ALSA host: the "default" PCM for both directions. Each stream runs one thread that polls
// the PCM's descriptors beside a stop eventfd, so a virtual device that holds a read for
// seconds still lets a drop return at once.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "audio_libs.h"
#include "drav/core/thread.h"
#include "drav/platform/audio_host.h"

namespace drav::platform::audio {
namespace {

// The first three kinds carry no message, which leaves the wording to AudioError::text(); other
// codes keep ALSA's own text.
AudioError alsa_error(int err) {
  if (err == -ENOENT || err == -ENODEV || err == -ENXIO) return {AudioErrorKind::DeviceNotAvailable, ""};
  if (err == -EACCES || err == -EPERM) return {AudioErrorKind::PermissionDenied, ""};
  if (err == -EBUSY) return {AudioErrorKind::DeviceBusy, ""};
  return {AudioErrorKind::BackendSpecific, alsa().snd_strerror(err)};
}

// Owns one block of hardware parameters. It cannot be copied, as two owners would free the block
// twice.
struct HwParams {
  snd_pcm_hw_params_t* p = nullptr;
  HwParams() { alsa().snd_pcm_hw_params_malloc(&p); }
  ~HwParams() {
    if (p) alsa().snd_pcm_hw_params_free(p);
  }
  HwParams(const HwParams&) = delete;
  HwParams& operator=(const HwParams&) = delete;
};

// A PCM opened for a short look and closed at the end of the scope. Opening non-blocking makes a
// device in use answer with -EBUSY instead of holding the caller until it is free.
struct Pcm {
  snd_pcm_t* pcm = nullptr;
  Pcm() = default;
  Pcm(const Pcm&) = delete;
  Pcm& operator=(const Pcm&) = delete;
  ~Pcm() {
    if (pcm) alsa().snd_pcm_close(pcm);
  }
  int open(snd_pcm_stream_t dir) { return alsa().snd_pcm_open(&pcm, "default", dir, SND_PCM_NONBLOCK); }
};

// A format with no callback type of its own becomes Other under its ALSA name. alsa_format() does
// not map Other back, so build_stream() refuses such a config.
SampleFormat format_of(snd_pcm_format_t f) {
  switch (f) {
    case SND_PCM_FORMAT_S16_LE:
      return i16_format();
    case SND_PCM_FORMAT_FLOAT_LE:
      return f32_format();
    case SND_PCM_FORMAT_U16_LE:
      return u16_format();
    default: {
      const char* name = alsa().snd_pcm_format_name(f);
      return {SampleKind::Other, name ? name : "unknown"};
    }
  }
}

snd_pcm_format_t alsa_format(SampleKind k) {
  switch (k) {
    case SampleKind::I16:
      return SND_PCM_FORMAT_S16_LE;
    case SampleKind::F32:
      return SND_PCM_FORMAT_FLOAT_LE;
    case SampleKind::U16:
      return SND_PCM_FORMAT_U16_LE;
    case SampleKind::Other:
      break;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

// Settles the format first, then the channel count nearest to 2, then the rate nearest to 48000.
// The order matters, since each setting narrows what the next may choose from: a device with only
// mono yields 1 channel, and the rate is then picked among those it has for mono.
AudioResult<StreamConfig> default_config(snd_pcm_stream_t dir) {
  Pcm pcm;
  if (int err = pcm.open(dir); err < 0) return std::unexpected(alsa_error(err));
  HwParams any;
  if (int err = alsa().snd_pcm_hw_params_any(pcm.pcm, any.p); err < 0) return std::unexpected(alsa_error(err));
  snd_pcm_format_t chosen = SND_PCM_FORMAT_UNKNOWN;
  // In order of preference; the first one the device accepts is taken.
  for (snd_pcm_format_t f : {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_U16_LE})
    if (alsa().snd_pcm_hw_params_test_format(pcm.pcm, any.p, f) == 0) {
      chosen = f;
      break;
    }
  // With none of the callback types on offer, the first format the device does accept is reported,
  // so the caller can at least name it.
  if (chosen == SND_PCM_FORMAT_UNKNOWN)
    for (int f = 0; f <= int(SND_PCM_FORMAT_LAST); ++f)
      if (alsa().snd_pcm_hw_params_test_format(pcm.pcm, any.p, snd_pcm_format_t(f)) == 0) {
        chosen = snd_pcm_format_t(f);
        break;
      }
  if (chosen == SND_PCM_FORMAT_UNKNOWN) return std::unexpected(AudioError{AudioErrorKind::NotSupported, ""});
  // The narrowing is done in a copy, because the set calls change the block they are given.
  HwParams near;
  alsa().snd_pcm_hw_params_copy(near.p, any.p);
  alsa().snd_pcm_hw_params_set_format(pcm.pcm, near.p, chosen);
  unsigned channels = 2;
  if (int err = alsa().snd_pcm_hw_params_set_channels_near(pcm.pcm, near.p, &channels); err < 0)
    return std::unexpected(alsa_error(err));
  unsigned rate = 48000;
  int dir_out = 0;
  if (int err = alsa().snd_pcm_hw_params_set_rate_near(pcm.pcm, near.p, &rate, &dir_out); err < 0)
    return std::unexpected(alsa_error(err));
  return StreamConfig{std::uint16_t(channels), rate, format_of(chosen)};
}

// One configured PCM and what its thread works with. The thread holds it too, so a thread
// still inside a device call when the stream is dropped (a file device waiting on a pipe that
// never delivers) finishes with it on its own and closes the PCM then.
class StreamCore {
 public:
  // Takes over `pcm`, which the destructor closes. The buffer holds one period of the widest
  // sample type: 960 frames of 2 channels take 960 * 2 * 4 = 7680 bytes, which is enough for the
  // 16-bit types as well.
  StreamCore(snd_pcm_stream_t dir, snd_pcm_t* pcm, unsigned channels, snd_pcm_uframes_t period, InputData in,
             OutputData out, ErrorCallback error)
      : dir_(dir), pcm_(pcm), channels_(channels), period_(std::max<snd_pcm_uframes_t>(period, 64)),
        in_(std::move(in)), out_(std::move(out)), error_(std::move(error)) {
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread's buffers are sized once here, so the callbacks never wait on an allocation.
    buffer_.resize(std::size_t(period_) * channels_ * sizeof(float));
    // The PCM's descriptors come first and the stop descriptor last; loop() counts on this order.
    // A negative count is treated as none.
    const int n = alsa().snd_pcm_poll_descriptors_count(pcm_);
    fds_.resize(std::size_t(std::max(n, 0)) + 1);
    if (n > 0) alsa().snd_pcm_poll_descriptors(pcm_, fds_.data(), unsigned(n));
    fds_.back() = {stop_fd_, POLLIN, 0};
  }
  // Runs when both the stream and its thread have let go of the core, so the PCM is not closed
  // under a device call still in progress.
  ~StreamCore() {
    alsa().snd_pcm_drop(pcm_);
    alsa().snd_pcm_close(pcm_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
  }
  StreamCore(const StreamCore&) = delete;
  StreamCore& operator=(const StreamCore&) = delete;

  snd_pcm_stream_t dir() const { return dir_; }
  snd_pcm_t* pcm() const { return pcm_; }
  bool has_stop_fd() const { return stop_fd_ >= 0; }

  // After this no callback runs, wherever the thread is.
  void stop() {
    {
      // Taking the mutex waits for a callback in progress, and later ones are held back by
      // stopped_. The mutex is not recursive, so a stream must not be dropped from inside its own
      // callback.
      std::lock_guard lock(callback_mutex_);
      stopped_ = true;
    }
    if (stop_fd_ >= 0) {
      const std::uint64_t one = 1;
      // Wakes the poll in loop(). Nothing reads the eventfd back, so it stays readable and a later
      // poll sees the stop too.
      [[maybe_unused]] auto w = ::write(stop_fd_, &one, sizeof one);
    }
  }
  // True once the thread has left its loop, waiting up to `limit` for it.
  bool wait_exited(std::chrono::milliseconds limit) {
    // The predicate also covers a thread that left before the wait began.
    std::unique_lock lock(exit_mutex_);
    return exited_cv_.wait_for(lock, limit, [this] { return exited_; });
  }
  // The flag is set however loop() ended, so wait_exited() succeeds for a stream that stopped on
  // an error as well.
  void run() {
    loop();
    {
      std::lock_guard lock(exit_mutex_);
      exited_ = true;
    }
    exited_cv_.notify_all();
  }

 private:
  // Uses the same mutex as the data callbacks, so the error callback neither overlaps them nor
  // runs after stop().
  void report(int err) {
    std::lock_guard lock(callback_mutex_);
    if (!stopped_ && error_) error_(alsa_error(err));
  }

  // False when the stream cannot go on.
  bool recover(int err) {
    // No data or no room yet, which is no failure: the loop just polls again.
    if (err == -EAGAIN) return true;
    if (err == -EPIPE || err == -ESTRPIPE || err == -EINTR) {
      if (int r = alsa().snd_pcm_recover(pcm_, err, 1); r >= 0) {
        // After an overrun, recovery leaves the PCM prepared but not running. Capture would then
        // deliver nothing until started, while playback gets going again from the blocks written
        // to it.
        if (dir_ == SND_PCM_STREAM_CAPTURE) alsa().snd_pcm_start(pcm_);
        return true;
      }
    }
    // Reached by errors with no repair and by failed repairs; in both cases the first error is
    // reported, not the one from the repair.
    report(err);
    return false;
  }

  static constexpr int kIdleRestMs = 4;  // of periods of about 20 ms

  void loop() {
    // Leaves out the stop descriptor, which ALSA knows nothing about.
    const unsigned nfds = unsigned(fds_.size() - 1);
    for (;;) {
      // Running into the 500 ms limit is not an error: with no events set, the code below rests
      // briefly and polls again.
      if (::poll(fds_.data(), fds_.size(), 500) < 0 && errno != EINTR) return;
      // Looked at before the PCM's events, so a stop wins over audio that is waiting.
      if (fds_.back().revents & POLLIN) return;
      unsigned short revents = 0;
      // A plugin's raw descriptor events need not match the stream's direction, so ALSA has to
      // translate them into the PCM's own flags.
      alsa().snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), nfds, &revents);
      // POLLERR does not say what happened, so the PCM's state picks the code: an xrun becomes
      // -EPIPE and a suspend -ESTRPIPE, which recover() tries to repair. Other states become -EIO,
      // which is reported and ends the loop.
      if (revents & POLLERR) {
        const snd_pcm_state_t st = alsa().snd_pcm_state(pcm_);
        const int err = st == SND_PCM_STATE_XRUN ? -EPIPE : st == SND_PCM_STATE_SUSPENDED ? -ESTRPIPE : -EIO;
        if (!recover(err)) return;
        continue;
      }
      if (dir_ == SND_PCM_STREAM_CAPTURE ? !(revents & POLLIN) : !(revents & POLLOUT)) {
        // PulseAudio's plugin can leave its descriptor readable with nothing to read: rest on
        // the stop descriptor a fraction of a period rather than spin (and starve its thread).
        pollfd stop = fds_.back();
        if (::poll(&stop, 1, kIdleRestMs) > 0 && (stop.revents & POLLIN)) return;
        continue;
      }
      // False after a stop or an error that could not be repaired.
      if (!(dir_ == SND_PCM_STREAM_CAPTURE ? read_block() : write_block())) return;
    }
  }

  // One period per wake-up, so the stop descriptor is looked at between any two blocks even
  // when a virtual device always has data.
  bool read_block() {
    const snd_pcm_sframes_t got = alsa().snd_pcm_readi(pcm_, buffer_.data(), period_);
    if (got == -EAGAIN) return true;
    if (got < 0) return recover(int(got));
    if (got == 0) return true;
    // Counted from what arrived, as a read may be short: 480 frames of 2 channels are 960 samples.
    const std::size_t n = std::size_t(got) * channels_;
    // Locked only after the device call, so a read that hangs does not hold up stop().
    std::lock_guard lock(callback_mutex_);
    if (stopped_) return false;
    // The alternative held decides how the bytes are viewed, so the callback's sample type has to
    // agree with the format the PCM was configured with.
    if (auto* f = std::get_if<0>(&in_)) {
      if (*f) (*f)(std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(buffer_.data()), n));
    } else if (auto* g = std::get_if<1>(&in_); *g) {
      (*g)(std::span<const float>(reinterpret_cast<const float*>(buffer_.data()), n));
    }
    return true;
  }

  bool write_block() {
    // Refreshes ALSA's idea of the free space before it is used; an underrun shows here as a
    // negative value and goes to recover().
    snd_pcm_sframes_t avail = alsa().snd_pcm_avail_update(pcm_);
    if (avail < 0) return recover(int(avail));
    if (avail > 0) {
      // With 4800 frames free and a period of 960, this round asks for 960 and leaves the rest to
      // later rounds.
      const auto frames = snd_pcm_uframes_t(std::min<snd_pcm_sframes_t>(avail, snd_pcm_sframes_t(period_)));
      const std::size_t n = std::size_t(frames) * channels_;
      {
        std::lock_guard lock(callback_mutex_);
        if (stopped_) return false;
        if (auto* f = std::get_if<0>(&out_)) {
          if (*f) (*f)(std::span<float>(reinterpret_cast<float*>(buffer_.data()), n));
        } else if (auto* g = std::get_if<1>(&out_)) {
          if (*g) (*g)(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(buffer_.data()), n));
        } else if (auto* h = std::get_if<2>(&out_); *h) {
          (*h)(std::span<std::uint16_t>(reinterpret_cast<std::uint16_t*>(buffer_.data()), n));
        }
      }
      // Outside the callback lock, so a device that holds the write cannot block stop().
      const snd_pcm_sframes_t put = alsa().snd_pcm_writei(pcm_, buffer_.data(), frames);
      if (put == -EAGAIN) return true;
      if (put < 0) return recover(int(put));
    }
    return true;
  }

  snd_pcm_stream_t dir_;
  snd_pcm_t* pcm_;
  unsigned channels_;
  snd_pcm_uframes_t period_;
  InputData in_;
  OutputData out_;
  ErrorCallback error_;
  // Stays negative when the eventfd could not be made; AlsaStream::start() then refuses to run, as
  // the thread could not be woken.
  int stop_fd_ = -1;
  std::vector<unsigned char> buffer_;
  std::vector<pollfd> fds_;
  // Guards stopped_ and is held for the whole of each callback, which is what makes stop() final.
  std::mutex callback_mutex_;
  bool stopped_ = false;
  // Guards exited_ alone, so waiting for the thread's end does not compete with a callback.
  std::mutex exit_mutex_;
  std::condition_variable exited_cv_;
  bool exited_ = false;
};

class AlsaStream final : public AudioStream {
 public:
  explicit AlsaStream(std::shared_ptr<StreamCore> core) : core_(std::move(core)) {}
  // stop() has to come before the wait: it silences the callbacks and wakes the thread, which
  // otherwise would have no reason to leave its loop.
  ~AlsaStream() override {
    core_->stop();
    // A stream that was never started has no thread to set exited_, and the wait would run its
    // full 20 ms for nothing.
    if (!thread_.joinable()) return;
    // A thread held inside a device call is left to end by itself with its own share.
    if (core_->wait_exited(std::chrono::milliseconds(20)))
      thread_.join();
    else
      thread_.detach();
  }

  AudioResult<void> start() override {
    // Starting a stream that already has a thread changes nothing.
    if (thread_.joinable()) return {};
    if (!core_->has_stop_fd()) return std::unexpected(AudioError{AudioErrorKind::Other, "no stop descriptor"});
    // Capture yields no data to poll for until the PCM runs. Playback needs no start here: once
    // prepared it has room, and the thread begins by writing.
    if (core_->dir() == SND_PCM_STREAM_CAPTURE)
      if (int err = alsa().snd_pcm_start(core_->pcm()); err < 0) return std::unexpected(alsa_error(err));
    // The lambda holds a share of the core and not `this`, since the thread may outlive the
    // AlsaStream.
    auto t = core::spawn_joined(core_->dir() == SND_PCM_STREAM_CAPTURE ? "drav-audio-in" : "drav-audio-out",
                                [core = core_] { core->run(); });
    if (!t)
      return std::unexpected(AudioError{AudioErrorKind::Other, std::generic_category().message(t.error().os_code)});
    thread_ = std::move(*t);
    return {};
  }

 private:
  std::shared_ptr<StreamCore> core_;
  core::JoinedThread thread_;
};

// Opens and configures a PCM of its own and hands it to a StreamCore, without starting it. The
// exact format, channel count and rate of `config` are required; only the buffer and period times
// may be moved by the device.
AudioResult<std::unique_ptr<AudioStream>> build_stream(snd_pcm_stream_t dir, const StreamConfig& config,
                                                       InputData in, OutputData out, ErrorCallback error) {
  const snd_pcm_format_t format = alsa_format(config.format.kind);
  if (format == SND_PCM_FORMAT_UNKNOWN) return std::unexpected(AudioError{AudioErrorKind::NotSupported, ""});
  snd_pcm_t* pcm = nullptr;
  if (int err = alsa().snd_pcm_open(&pcm, "default", dir, SND_PCM_NONBLOCK); err < 0)
    return std::unexpected(alsa_error(err));
  // For failures between the open and the hand-over to StreamCore, while nothing else would close
  // the PCM.
  auto fail = [&](int err) -> AudioResult<std::unique_ptr<AudioStream>> {
    alsa().snd_pcm_close(pcm);
    return std::unexpected(alsa_error(err));
  };
  HwParams hw;
  if (int err = alsa().snd_pcm_hw_params_any(pcm, hw.p); err < 0) return fail(err);
  // With resampling allowed, set_rate below can accept a rate that the hardware itself lacks.
  alsa().snd_pcm_hw_params_set_rate_resample(pcm, hw.p, 1);
  if (int err = alsa().snd_pcm_hw_params_set_access(pcm, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED); err < 0) return fail(err);
  if (int err = alsa().snd_pcm_hw_params_set_format(pcm, hw.p, format); err < 0) return fail(err);
  if (int err = alsa().snd_pcm_hw_params_set_channels(pcm, hw.p, config.channels); err < 0) return fail(err);
  if (int err = alsa().snd_pcm_hw_params_set_rate(pcm, hw.p, config.rate, 0); err < 0) return fail(err);
  // The host's own default: 100 ms of buffer in periods of about 20 ms.
  unsigned buffer_us = 100000, period_us = 20000;
  int d = 0;
  alsa().snd_pcm_hw_params_set_buffer_time_near(pcm, hw.p, &buffer_us, &d);
  alsa().snd_pcm_hw_params_set_period_time_near(pcm, hw.p, &period_us, &d);
  if (int err = alsa().snd_pcm_hw_params(pcm, hw.p); err < 0) return fail(err);
  // Read back only once the parameters are installed, because the device may have settled on
  // another period than asked for. At 48000 Hz, 20 ms would be 960 frames.
  snd_pcm_uframes_t period = 0;
  alsa().snd_pcm_hw_params_get_period_size(hw.p, &period, &d);
  if (int err = alsa().snd_pcm_prepare(pcm); err < 0) return fail(err);
  return std::make_unique<AlsaStream>(std::make_shared<StreamCore>(dir, pcm, config.channels, period, std::move(in),
                                                                   std::move(out), std::move(error)));
}

// Keeps no PCM open: each query and each build opens "default" afresh, so an answer holds for that
// moment and a later build may still fail.
class AlsaDevice final : public AudioDevice {
 public:
  explicit AlsaDevice(snd_pcm_stream_t dir) : dir_(dir) {}

  AudioResult<std::vector<ConfigRange>> supported_input_configs() override {
    Pcm pcm;
    if (int err = pcm.open(SND_PCM_STREAM_CAPTURE); err < 0) return std::unexpected(alsa_error(err));
    HwParams hw;
    if (int err = alsa().snd_pcm_hw_params_any(pcm.pcm, hw.p); err < 0) return std::unexpected(alsa_error(err));
    unsigned cmin = 0, cmax = 0, rmin = 0, rmax = 0;
    int d = 0;
    alsa().snd_pcm_hw_params_get_channels_min(hw.p, &cmin);
    alsa().snd_pcm_hw_params_get_channels_max(hw.p, &cmax);
    alsa().snd_pcm_hw_params_get_rate_min(hw.p, &rmin, &d);
    alsa().snd_pcm_hw_params_get_rate_max(hw.p, &rmax, &d);
    std::vector<ConfigRange> out;
    for (snd_pcm_format_t f : {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_FLOAT_LE}) {
      if (alsa().snd_pcm_hw_params_test_format(pcm.pcm, hw.p, f) != 0) continue;
      // One range for each format and channel count: 1 to 2 channels in both formats give four
      // entries. The cap of 8 keeps the list short for virtual devices that claim very many
      // channels.
      for (unsigned c = std::max(cmin, 1u); c <= std::min(cmax, 8u); ++c)
        out.push_back({std::uint16_t(c), rmin, rmax, format_of(f)});
    }
    return out;
  }
  AudioResult<StreamConfig> default_input_config() override { return default_config(SND_PCM_STREAM_CAPTURE); }
  AudioResult<StreamConfig> default_output_config() override { return default_config(SND_PCM_STREAM_PLAYBACK); }
  AudioResult<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config, InputData data,
                                                               ErrorCallback error) override {
    return build_stream(SND_PCM_STREAM_CAPTURE, config, std::move(data), {}, std::move(error));
  }
  AudioResult<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config, OutputData data,
                                                                ErrorCallback error) override {
    return build_stream(SND_PCM_STREAM_PLAYBACK, config, {}, std::move(data), std::move(error));
  }

 private:
  [[maybe_unused]] snd_pcm_stream_t dir_;
};

class AlsaHost final : public AudioHost {
 public:
  std::unique_ptr<AudioDevice> default_input_device() override { return device(SND_PCM_STREAM_CAPTURE); }
  std::unique_ptr<AudioDevice> default_output_device() override { return device(SND_PCM_STREAM_PLAYBACK); }

 private:
  static std::unique_ptr<AudioDevice> device(snd_pcm_stream_t dir) {
    // The devices and streams use alsa() unchecked; they can, because a device is made only after
    // this test has passed.
    if (!alsa_calls()) return nullptr;
    // A "default" that names no usable device means there is none; other errors (busy, say)
    // surface when the device is used.
    Pcm probe;
    if (int err = probe.open(dir); err == -ENOENT || err == -ENODEV || err == -ENXIO) return nullptr;
    return std::make_unique<AlsaDevice>(dir);
  }
};

// Holds the host set in place of ALSA, or null for none. It is not owned.
std::atomic<AudioHost*>& replacement() {
  static std::atomic<AudioHost*> host{nullptr};
  return host;
}

}  // namespace

SampleFormat i16_format() { return {SampleKind::I16, "S16_LE"}; }
SampleFormat f32_format() { return {SampleKind::F32, "FLOAT_LE"}; }
SampleFormat u16_format() { return {SampleKind::U16, "U16_LE"}; }

// A message given with the error takes precedence over the wording for its kind.
std::string AudioError::text() const {
  if (!message.empty()) return message;
  switch (kind) {
    case AudioErrorKind::DeviceNotAvailable:
      return "The requested device is no longer available. For example, it has been unplugged.";
    case AudioErrorKind::HostUnavailable:
      return "The requested host is not available.";
    case AudioErrorKind::PermissionDenied:
      return "Permission to use the device was denied.";
    case AudioErrorKind::DeviceBusy:
      return "The device is busy: another program is using it.";
    case AudioErrorKind::InvalidArgument:
      return "An invalid argument was given to the device.";
    case AudioErrorKind::NotSupported:
      return "The requested stream configuration is not supported by the device.";
    case AudioErrorKind::BackendSpecific:
      return "The audio backend reported an error.";
    case AudioErrorKind::Other:
      break;
  }
  return "An unknown audio error occurred.";
}

AudioHost& alsa_host() {
  static AlsaHost host;
  return host;
}

// The replacement is used by reference, so it has to stay alive while callers work with it.
AudioHost& default_host() {
  AudioHost* h = replacement().load(std::memory_order_acquire);
  return h ? *h : alsa_host();
}

// Returns the replacement that was set before, or null, so a caller can put it back later; passing
// null brings the ALSA host back.
AudioHost* set_default_host(AudioHost* host) { return replacement().exchange(host, std::memory_order_acq_rel); }

}  // namespace drav::platform::audio
