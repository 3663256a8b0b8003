/*
 * Records one utterance by sharing a CaptureShared between the device callbacks and a polling
 * loop. record_utterance picks a stream format, starts the stream and then looks every 50 ms for a
 * finish, a cancel, a full buffer or a device error. The callbacks mix to mono at the stream's own
 * rate, and resample_audio runs once at the end on the whole buffer. The stream has to be gone
 * before the samples are copied out, so that the last block and any late error are included.
 */
#include "voice/capture.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "voice/resample.h"

namespace drav::voice {
namespace {

namespace audio = platform::audio;

// Mixes each frame to one sample and appends it while there is room; one pass, no allocation.
template <class T, class Convert>
void append_block(CaptureShared& s, std::span<const T> block, Convert convert) {
  // Held for the whole block. The recorder takes this mutex only once the stream is gone, so the
  // callback does not wait for it while recording.
  std::lock_guard lock(s.mutex);
  if (s.samples.size() >= s.capacity) {
    s.full.store(true, std::memory_order_seq_cst);
    return;
  }
  double squares = 0;
  std::size_t appended = 0;
  for (std::size_t at = 0; at < block.size(); at += s.chunk) {
    if (s.samples.size() >= s.capacity) {
      s.full.store(true, std::memory_order_seq_cst);
      break;
    }
    // Samples are interleaved, so one step of chunk is one frame. Stereo 0.2 and 0.6 give 0.4; a
    // short last frame is averaged over the samples it has.
    const std::size_t n = std::min(s.chunk, block.size() - at);
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += convert(block[at + i]);
    const float mono = sum / float(n);
    s.samples.push_back(mono);  // within the reserved capacity
    squares += double(mono) * double(mono);
    ++appended;
  }
  // Set as soon as the last slot is taken, so the recorder can stop without waiting for another
  // block.
  if (s.samples.size() >= s.capacity) s.full.store(true, std::memory_order_seq_cst);
  // An empty block reports 0 instead of dividing by zero. Relaxed is enough because no other data
  // is read on the strength of this value.
  s.level->store(appended ? float(std::sqrt(squares / double(appended))) : 0.0f, std::memory_order_relaxed);
}

std::optional<VoiceError> take_error(CaptureShared& s) {
  std::lock_guard g(s.error_mutex);
  return std::exchange(s.error, std::nullopt);
}

bool accepted(const audio::SampleFormat& f) {
  return f.kind == audio::SampleKind::I16 || f.kind == audio::SampleKind::F32;
}

}  // namespace

// Indexed by the variant's position, so kNames must keep the order of VoiceError's alternatives; a
// new alternative needs its name at the same place.
std::string_view outcome_name(const VoiceError& e) {
  static constexpr std::string_view kNames[] = {"no_device", "permission_denied", "device_failed",
                                                "no_samples", "silence",           "not_signed_in",
                                                "refused",   "network",           "local_cmd_failed"};
  return kNames[e.index()];
}

VoiceError voice_error_of(const audio::AudioError& e) {
  switch (e.kind) {
    case audio::AudioErrorKind::DeviceNotAvailable:
    case audio::AudioErrorKind::HostUnavailable:
      return NoDevice{};
    case audio::AudioErrorKind::PermissionDenied:
      return PermissionDenied{};
    default:
      return DeviceFailed{e.text()};
  }
}

// chunk must not be 0, because append_block advances by it and would never finish. Reserving here
// keeps push_back from allocating inside the audio callback.
CaptureShared::CaptureShared(std::size_t capacity_samples, std::size_t channels, InputLevel& level_cell)
    : capacity(capacity_samples), level(&level_cell), chunk(std::max<std::size_t>(channels, 1)) {
  samples.reserve(capacity);
}

void capture_callback_i16(CaptureShared& shared, std::span<const std::int16_t> block) {
  append_block(shared, block, [](std::int16_t s) { return float(s) / 32767.0f; });
}

void capture_callback_f32(CaptureShared& shared, std::span<const float> block) {
  append_block(shared, block, [](float s) { return s; });
}

// The first error is kept and later ones are dropped until take_error empties the slot.
void capture_error_callback(CaptureShared& shared, const audio::AudioError& error) {
  std::lock_guard g(shared.error_mutex);
  if (!shared.error) shared.error = voice_error_of(error);
}

RecordOutcome record_utterance(const DictationControl& control, InputLevel& level, unsigned max_secs) {
  std::unique_ptr<audio::AudioDevice> device = audio::default_host().default_input_device();
  if (!device) return NoDevice{};
  std::optional<audio::StreamConfig> config;
  if (auto ranges = device->supported_input_configs()) {
    const audio::ConfigRange* taken = nullptr;
    auto holds_16k = [](const audio::ConfigRange& r) { return r.min_rate <= kTargetRate && r.max_rate >= kTargetRate; };
    // First choice is a mono range that holds the target rate; the second pass accepts any channel
    // count, which append_block mixes down.
    for (const auto& r : *ranges)
      if (accepted(r.format) && r.channels == 1 && holds_16k(r)) {
        taken = &r;
        break;
      }
    if (!taken)
      for (const auto& r : *ranges)
        if (accepted(r.format) && holds_16k(r)) {
          taken = &r;
          break;
        }
    if (taken) config = audio::StreamConfig{taken->channels, kTargetRate, taken->format};
  }
  // Also reached when the ranges could not be listed. The default may have another rate, and its
  // format is only checked when the callback is chosen below.
  if (!config) {
    auto def = device->default_input_config();
    if (!def) return voice_error_of(def.error());
    config = *def;
  }
  // Capacity counts mono samples, so channels do not matter: 120 s at 48000 Hz is 5,760,000.
  auto shared = std::make_shared<CaptureShared>(std::size_t(max_secs) * std::max<std::uint32_t>(config->rate, 1),
                                                config->channels, level);
  audio::InputData data;
  if (config->format.kind == audio::SampleKind::I16)
    data = std::function<void(std::span<const std::int16_t>)>(
        [shared](std::span<const std::int16_t> b) { capture_callback_i16(*shared, b); });
  else if (config->format.kind == audio::SampleKind::F32)
    data = std::function<void(std::span<const float>)>(
        [shared](std::span<const float> b) { capture_callback_f32(*shared, b); });
  else
    return DeviceFailed{"unsupported sample format " + config->format.name};
  auto built = device->build_input_stream(
      *config, std::move(data), [shared](const audio::AudioError& e) { capture_error_callback(*shared, e); });
  if (!built) return voice_error_of(built.error());
  std::unique_ptr<audio::AudioStream> stream = std::move(*built);
  if (auto started = stream->start(); !started) return voice_error_of(started.error());
  for (;;) {
    // The control cell is read before the error slot, so a cancel wins over a device error.
    const std::uint8_t c = control.load(std::memory_order_acquire);
    if (c == kFinishRecording) break;
    if (c == kCancelRecording) return Cancelled{};
    if (shared->full.load(std::memory_order_acquire)) break;
    if (auto e = take_error(*shared)) return *e;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stream.reset();  // no callback runs after this
  // Catches an error that arrived together with the finish or the full buffer; it discards the
  // samples.
  if (auto e = take_error(*shared)) return *e;
  std::vector<float> samples;
  {
    std::lock_guard lock(shared->mutex);
    samples = shared->samples;
  }
  auto done = resample_audio(samples, config->rate, shared->full.load(std::memory_order_acquire));
  if (auto* e = std::get_if<VoiceError>(&done)) return std::move(*e);
  return std::get<Recording>(std::move(done));
}

}  // namespace drav::voice
