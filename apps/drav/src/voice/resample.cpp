/*
 * Brings captured mono floats down to the 16 kHz, 16-bit samples a Recording holds. resample_audio
 * first rejects empty and near-silent input at the captured rate, then passes the rest through
 * resample_to_16k and to_i16. The functions keep no state between calls.
 */
#include "voice/resample.h"

#include <cmath>

namespace drav::voice {

std::vector<float> resample_to_16k(std::span<const float> x, std::uint32_t rate) {
  const std::size_t n = x.size();
  if (n == 0) return {};
  if (rate == kTargetRate || rate == 0) return {x.begin(), x.end()};
  std::vector<float> out;
  // At 48000 Hz k is 3, so 7 samples give 3 outputs, the last one averaging a single sample;
  // dividing by len keeps that short block at its true level.
  if (rate >= kTargetRate && rate % kTargetRate == 0) {
    const std::size_t k = rate / kTargetRate;
    out.reserve((n + k - 1) / k);
    for (std::size_t at = 0; at < n; at += k) {
      const std::size_t len = std::min(k, n - at);
      float sum = 0;
      for (std::size_t i = 0; i < len; ++i) sum += x[at + i];
      out.push_back(sum / float(len));
    }
    return out;
  }
  // At 44100 Hz the step is 2.75625, so output 1 mixes inputs 2 and 3 with weight 0.75625 on the
  // latter.
  const double ratio = double(rate) / double(kTargetRate);
  const std::size_t len = std::size_t(std::uint64_t(n) * kTargetRate / rate);
  out.resize(len);
  for (std::size_t j = 0; j < len; ++j) {
    const double pos = ratio * double(j);
    const std::size_t i = std::size_t(pos);
    const float a = x[std::min(i, n - 1)];
    const float b = x[std::min(i + 1, n - 1)];
    const float frac = float(pos - double(i));
    out[j] = a + (b - a) * frac;
  }
  return out;
}

std::int16_t to_i16(float v) {
  // NaN would make the cast undefined; it reads as silence.
  if (std::isnan(v)) return 0;
  return std::int16_t(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

std::variant<Recording, VoiceError> resample_audio(std::span<const float> samples, std::uint32_t rate,
                                                   bool truncated) {
  if (samples.empty()) return NoSamples{};
  float peak = 0;
  for (float s : samples)
    if (!std::isnan(s)) peak = std::max(peak, std::fabs(s));
  if (peak < 0.005f) return Silence{};
  const std::vector<float> at16k = resample_to_16k(samples, rate);
  Recording r;
  r.pcm.resize(at16k.size());
  for (std::size_t i = 0; i < at16k.size(); ++i) r.pcm[i] = to_i16(at16k[i]);
  r.truncated = truncated;
  return r;
}

}  // namespace drav::voice
