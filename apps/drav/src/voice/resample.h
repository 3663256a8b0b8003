#pragma once
// Captured mono floats to what the transcription takes: 16 kHz, 16-bit.
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "voice/capture.h"

namespace drav::voice {

inline constexpr std::uint32_t kTargetRate = 16000;

// Block average for whole multiples of 16 kHz, linear interpolation for other rates.
std::vector<float> resample_to_16k(std::span<const float> x, std::uint32_t rate);

// clamp to [-1, 1], times 32767, truncated toward zero.
std::int16_t to_i16(float v);

// NoSamples, Silence (peak below 0.005), or the Recording.
std::variant<Recording, VoiceError> resample_audio(std::span<const float> samples, std::uint32_t rate,
                                                   bool truncated);

}  // namespace drav::voice
