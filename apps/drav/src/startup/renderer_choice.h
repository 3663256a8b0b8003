#pragma once
// Which renderer draws the window, why, and what happens after a graphics crash.
#include <atomic>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drav::app {

// "wgpu" is the fast (OpenGL 3.3 core) renderer, "glow" the compatibility (OpenGL 2.1) one.
inline constexpr std::string_view kRendererGpu = "wgpu";
inline constexpr std::string_view kRendererCompat = "glow";

struct RendererChoice {
  std::string_view renderer;  // kRendererGpu or kRendererCompat
  std::string_view reason;    // "env", "arm64_host", "default", "crash_fallback_arm", "crash_fallback"
  bool operator==(const RendererChoice&) const = default;
};

struct FallbackMarker {
  std::uint32_t crashes = 0;
  std::uint64_t relaunched_at = 0;
  bool operator==(const FallbackMarker&) const = default;
};

// Process-wide renderer flags, read by the frame loop and the settings page.
struct RendererFlags {
  std::atomic<bool> fallback_in_force{false};
  std::atomic<bool> started_in_fallback{false};
  std::atomic<bool> graphics_errors_this_session{false};
  std::atomic<bool> renderer_wedged{false};
  std::atomic<std::uint32_t> graphics_error_count{0};
};
RendererFlags& renderer_flags();

// The decision itself, given DRAV_RENDERER, whether a marker exists and the host kind.
RendererChoice decide_renderer(std::optional<std::string_view> env_value, bool marker_present,
                               bool arm64_host);

struct FaultMatch {
  std::string_view pattern;
  std::string_view where;  // "location" or "message"
  bool operator==(const FaultMatch&) const = default;
};
std::optional<FaultMatch> is_renderer_fault(std::string_view message, std::string_view location);

// The path's last three parts, with backslashes turned into slashes.
std::string short_location(std::string_view location);

std::string renderer_status_text(std::optional<RendererChoice> choice, bool fallback_in_force,
                                 bool graphics_errors_this_session);

// The start-up failure text; `support_log` is the path or none when the log is off.
std::string renderer_failure_text(bool arm64_host, std::string_view error,
                                  std::optional<std::string_view> support_log);

// Whether a relaunch `now` seconds after the last one is held back.
bool relaunch_throttled(std::uint64_t relaunched_at, std::uint64_t now);

}  // namespace drav::app

#include <filesystem>

namespace drav::app {

// The marker in the data root that carries a graphics crash over to the next starts.
std::filesystem::path fallback_marker_path();
std::optional<FallbackMarker> read_fallback_marker();
std::optional<FallbackMarker> parse_fallback_marker(std::string_view text);
std::string fallback_marker_text(const FallbackMarker& m);
bool write_fallback_marker(std::uint64_t relaunched_at, std::uint32_t crashes);
void remove_fallback_marker();

// Reads DRAV_RENDERER and the marker, sets the flags, and gives the choice.
RendererChoice choose_renderer();
bool is_arm64_host();

enum class RelaunchOutcome { NotRendererFault = 0, Throttled, MarkerFailed, Relaunched, SpawnFailed };
// Called for every panic: after a graphics-stack fault, relaunch once per ten minutes.
RelaunchOutcome relaunch_after_renderer_crash(std::string_view message, std::string_view location);
// Test seam: the clock and the program started by the relaunch.
void set_relaunch_seams_for_tests(std::function<std::uint64_t()> now,
                                  std::optional<std::filesystem::path> program);

enum class GpuErrorClass { oom, validation, internal };
void gpu_error_handler(GpuErrorClass error_class);

// The process-wide choice, set once before the window starts.
void set_renderer_choice(RendererChoice choice);
std::optional<RendererChoice> renderer_choice();

}  // namespace drav::app
