/*
 * Records mono 16-bit sound from the default ALSA device in blocking reads of at most 50 ms.
 * Between two reads the loop looks at the cancel callback, the stop flag and the length limit, in
 * that order. Each block read is appended to the result and its loudness published through an
 * atomic.
 */
#include "drav/platform/audio_capture.h"

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>

#include "audio_libs.h"

namespace drav::platform {
namespace {

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { alsa().snd_pcm_close(pcm); }
};

CaptureError mapped(int err) {
  if (err == -ENOENT || err == -ENODEV || err == -ENXIO) return CaptureNoDevice{};
  if (err == -EACCES || err == -EPERM) return CapturePermissionDenied{};
  return CaptureDeviceFailed{alsa().snd_strerror(err)};
}

// Root mean square scaled to 0..1: a block whose samples are all 16384 gives 16384 / 32768 = 0.5.
float loudness(const std::int16_t* s, std::size_t n) {
  if (n == 0) return 0.0f;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += double(s[i]) * double(s[i]);
  return float(std::min(1.0, std::sqrt(sum / double(n)) / 32768.0));
}

}  // namespace

CaptureOutcome record_speech(const std::atomic<bool>& stop, const std::function<bool()>& cancelled, std::atomic<float>& level,
                             std::chrono::seconds limit) {
  std::string problem;
  // Has to come first, because alsa() dereferences the table this call checks for.
  if (!alsa_calls(&problem)) return CaptureDeviceFailed{problem};
  snd_pcm_t* raw = nullptr;
  if (int err = alsa().snd_pcm_open(&raw, "default", SND_PCM_STREAM_CAPTURE, 0); err < 0) return mapped(err);
  std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
  // ALSA converts and resamples to what we ask for when the device cannot give it.
  if (int err = alsa().snd_pcm_set_params(raw, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kCaptureRate,
                                          1, 200000);
      err < 0)
    return mapped(err);
  constexpr std::size_t kBlock = kCaptureRate / 20;  // 50 ms
  const std::size_t max_samples = std::size_t(limit.count()) * kCaptureRate;
  Captured out;
  std::int16_t block[kBlock];
  for (;;) {
    // Cancelling discards the recording, while a stop keeps what was read so far.
    if (cancelled && cancelled()) return CaptureStopped{};
    if (stop.load(std::memory_order_acquire)) break;
    if (out.samples.size() >= max_samples) {
      out.hit_limit = true;
      break;
    }
    // Shortens the last read so that the recording ends exactly at max_samples.
    const auto want = snd_pcm_uframes_t(std::min(kBlock, max_samples - out.samples.size()));
    snd_pcm_sframes_t got = alsa().snd_pcm_readi(raw, block, want);
    // An overrun, a suspend or a signal is repaired and reading goes on with the samples already
    // kept.
    if (got == -EPIPE || got == -ESTRPIPE || got == -EINTR) {
      if (int err = alsa().snd_pcm_recover(raw, int(got), 1); err < 0) return mapped(err);
      continue;
    }
    if (got < 0) return mapped(int(got));
    out.samples.insert(out.samples.end(), block, block + got);
    level.store(loudness(block, std::size_t(got)), std::memory_order_relaxed);
  }
  return out;
}

}  // namespace drav::platform
