#pragma once
// Recording from the default capture device (ALSA) as 16 kHz mono 16-bit samples, until the
// caller says stop or the length limit is reached. Blocking: run it on a worker.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace drav::platform {

struct CaptureNoDevice {};
struct CapturePermissionDenied {};
struct CaptureDeviceFailed {
  std::string text;
};
using CaptureError = std::variant<CaptureNoDevice, CapturePermissionDenied, CaptureDeviceFailed>;

struct CaptureStopped {};  // cancel was set: nothing to hand on

struct Captured {
  std::vector<std::int16_t> samples;
  bool hit_limit = false;
};

using CaptureOutcome = std::variant<Captured, CaptureStopped, CaptureError>;

inline constexpr unsigned kCaptureRate = 16000;

// Records until `stop` is set (then the samples so far) or `cancelled` answers true (then
// CaptureStopped),
// or `limit` is reached (hit_limit). `level` gets each 50 ms block's loudness, 0 to 1.
CaptureOutcome record_speech(const std::atomic<bool>& stop, const std::function<bool()>& cancelled,
                             std::atomic<float>& level, std::chrono::seconds limit);

}  // namespace drav::platform
