/*
 * Picks the renderer for this start and carries a graphics crash over to the next one through a
 * marker file. `choose_renderer` reads the environment and the marker, then leaves the verdict to
 * `decide_renderer`, which touches no outside state. After a crash,
 * `relaunch_after_renderer_crash` matches the fault, writes the marker and only then starts a new
 * process, whose own `choose_renderer` finds that marker. Driver errors that do not crash go
 * through `gpu_error_handler`, which writes the same marker at the eighth error. The flags are
 * process-wide atomics, and the stored choice sits behind a mutex.
 */
#include "startup/renderer_choice.h"
#include "drav/core/unicode.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"
#include "drav/core/utf8.h"
#include "drav/platform/arch.h"
#include "drav/platform/child_commands.h"
#include "logsink/events.h"
#include "settings/data_dirs.h"

namespace drav::app {

namespace {
using core::ascii_lower;


// Where the graphics stack lives: the Mesa driver, ImGui's GL3 back-end, GLFW, libGL.
constexpr std::array<std::string_view, 4> kLocationPatterns = {"_dri.so", "imgui_impl_opengl3", "glfw",
                                                               "libGL"};
// Matched as case-sensitive substrings of the panic message, and reached only when no location
// pattern matched.
constexpr std::array<std::string_view, 12> kMessagePatterns = {
    "OpenGL error",          "Error in Queue::submit",        "Error in Surface::",
    "Error in Device::poll", "Error in Queue::",              "Device is lost",
    "Parent device is lost", "Surface is lost",               "Connection to device was lost",
    "DXGI_ERROR_DEVICE_REMOVED", "DXGI_ERROR_DEVICE_HUNG",    ""};

}  // namespace

// Built on first use and shared by the whole process, so callers hold a reference and must not
// copy the flags.
RendererFlags& renderer_flags() {
  static RendererFlags flags;
  return flags;
}

// The order is environment, then marker, then host kind. A value such as "GLOW" is accepted
// because case is folded, while an unknown word falls through as if unset. A marker never moves an
// ARM64 host to the compatibility renderer: it changes only the reason, in line with the warning
// in `renderer_failure_text` that this mode has crashed whole machines of that type.
RendererChoice decide_renderer(std::optional<std::string_view> env_value, bool marker_present,
                               bool arm64_host) {
  if (env_value) {
    auto v = ascii_lower(*env_value);
    if (v == kRendererGpu) return {kRendererGpu, "env"};
    if (v == kRendererCompat) return {kRendererCompat, "env"};
  }
  if (marker_present)
    return arm64_host ? RendererChoice{kRendererGpu, "crash_fallback_arm"}
                      : RendererChoice{kRendererCompat, "crash_fallback"};
  return arm64_host ? RendererChoice{kRendererGpu, "arm64_host"} : RendererChoice{kRendererCompat, "default"};
}

// The location is tested first, so a fault that matches both ways is reported as "location". The
// views in the result point at the constant tables, not at the arguments, and stay valid after the
// panic text is gone.
std::optional<FaultMatch> is_renderer_fault(std::string_view message, std::string_view location) {
  for (auto p : kLocationPatterns)
    if (location.find(p) != std::string_view::npos) return FaultMatch{p, "location"};
  for (auto p : kMessagePatterns)
    if (!p.empty() && message.find(p) != std::string_view::npos) return FaultMatch{p, "message"};
  return std::nullopt;
}

// Walks back over three slashes and keeps what follows the third. "/home/u/src/ui/draw.cpp" gives
// "src/ui/draw.cpp"; a path with fewer than three slashes comes back whole, with only its
// backslashes changed.
std::string short_location(std::string_view location) {
  std::string path(location);
  for (auto& c : path)
    if (c == '\\') c = '/';
  std::size_t cut = path.size();
  for (int parts = 0; parts < 3; ++parts) {
    auto slash = path.rfind('/', cut == 0 ? 0 : cut - 1);
    if (slash == std::string::npos || cut == 0) return path;
    cut = slash;
  }
  return path.substr(cut + 1);
}

std::string renderer_status_text(std::optional<RendererChoice> choice, bool fallback_in_force,
                                 bool graphics_errors_this_session) {
  std::string text;
  bool compat_crash = choice && choice->renderer == kRendererCompat && choice->reason == "crash_fallback";
  // A renderer name that is neither constant is reported like a missing choice, so the branches
  // below deal with just the two known names.
  if (!choice || (choice->renderer != kRendererGpu && choice->renderer != kRendererCompat)) {
    text = "Renderer not yet chosen.";
  } else if (choice->renderer == kRendererCompat) {
    if (choice->reason == "env")
      text = "Compatibility renderer \u2014 set by DRAV_RENDERER.";
    else if (compat_crash)
      text = "Compatibility renderer \u2014 the graphics renderer crashed last time, so Drav switched "
             "automatically.";
    else
      text = "Compatibility renderer.";
  } else {
    if (choice->reason == "env")
      text = "Fast renderer \u2014 set by DRAV_RENDERER.";
    else if (choice->reason == "crash_fallback_arm")
      text = "Fast renderer (GPU) \u2014 Drav restarted after a graphics crash.";
    else
      text = "Fast renderer (GPU).";
  }
  if (graphics_errors_this_session) text += " Your graphics driver has reported errors this session.";
  if (fallback_in_force && !compat_crash)
    text += " Drav will use the compatibility renderer next time it opens.";
  else if (!fallback_in_force && compat_crash)
    text += " The next start will use the fast renderer.";
  return text;
}

// Both variants end with the error details and the log path, or a short note in its place when
// there is no log. The ARM64 one offers the compatibility renderer only as a last resort, while
// the other gives it as the first remedy.
std::string renderer_failure_text(bool arm64_host, std::string_view error,
                                  std::optional<std::string_view> support_log) {
  std::string log = support_log ? std::string(*support_log) : "(support log is off)";
  std::string details = "Details: " + std::string(error);
  if (arm64_host) {
    return "Drav could not start its graphics.\n\n"
           "FIRST, TRY THE FIXES THAT ARE SAFE ON THIS LAPTOP:\n"
           "1. Restart the laptop and open Drav again\n"
           "2. Update your system AND your maker's firmware\n"
           "and graphics drivers, then try Drav again\n\n"
           "LAST RESORT (read this part): setting a variable named\n"
           "DRAV_RENDERER to the value glow will open Drav in a reduced\n"
           "graphics mode \u2014 but on this type of laptop that mode has crashed the ENTIRE machine "
           "under heavy use. If you use it, treat it as temporary: remove the variable after the next "
           "Drav or system update and try normally again.\n\n" +
           details + "\n\nPlease send us this file \u2014 it says exactly why:\n" + log;
  }
  return "Drav could not start.\n\n"
         "TO FIX IT NOW:\n"
         "1. Open a terminal\n"
         "2. Start Drav with:  DRAV_RENDERER=glow drav\n"
         "3. To keep it, add  export DRAV_RENDERER=glow  to ~/.profile\n\n"
         "This is a graphics-driver problem. It is not something you did, and reinstalling will not "
         "help.\n\n" +
         details + "\n\nIf it still will not open, send us this file \u2014 it says why:\n" + log;
}

// Zero stands for "never relaunched" and is not held back. With a relaunch at 1000, a crash at
// 1599 is throttled and one at 1600 is not. If the clock has moved back behind the stored time,
// the elapsed time counts as 0, which throttles instead of wrapping to a huge unsigned number.
bool relaunch_throttled(std::uint64_t relaunched_at, std::uint64_t now) {
  if (relaunched_at == 0) return false;
  std::uint64_t since = now > relaunched_at ? now - relaunched_at : 0;
  return since <= 599;
}


namespace {

// The JSON form of the marker. `crashes` is wider here than in `FallbackMarker`, so an oversized
// count in the file can be read first and clamped afterwards.
struct MarkerRecord {
  std::uint64_t crashes = 0;
  std::string event = "renderer_fallback";
  std::uint64_t relaunched_at = 0;
};

const json::TypeDesc& marker_desc() {
  static const json::TypeDesc d = json::record<MarkerRecord>("RendererFallbackMarker")
                                      .field<&MarkerRecord::crashes>("crashes")
                                      .field<&MarkerRecord::event>("event", json::defaulted)
                                      .field<&MarkerRecord::relaunched_at>("relaunched_at")
                                      .no_array_form()
                                      .done();
  return d;
}

// Guards `g_choice`, which is empty until the first `set_renderer_choice`.
std::mutex g_choice_lock;
std::optional<RendererChoice> g_choice;

// Both stay empty unless `set_relaunch_seams_for_tests` fills them; the real clock and the running
// executable are used then.
std::function<std::uint64_t()> g_now_for_tests;
std::optional<std::filesystem::path> g_program_for_tests;

std::uint64_t unix_now() {
  if (g_now_for_tests) return g_now_for_tests();
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a time
  // far in the future.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

std::filesystem::path fallback_marker_path() { return settings::user_data_root() / "renderer.fallback"; }

// Text that does not fit the record gives no marker at all. The count is capped at the 32-bit
// maximum, so 5000000000 in the file becomes 4294967295 and not a small wrapped number.
std::optional<FallbackMarker> parse_fallback_marker(std::string_view text) {
  MarkerRecord r;
  if (!json::read_text(marker_desc(), text, &r)) return std::nullopt;
  return FallbackMarker{static_cast<std::uint32_t>(std::min<std::uint64_t>(r.crashes, 0xFFFFFFFFu)),
                        r.relaunched_at};
}

std::string fallback_marker_text(const FallbackMarker& m) {
  MarkerRecord r{m.crashes, "renderer_fallback", m.relaunched_at};
  return json::write_text(marker_desc(), &r, false);
}

// An unreadable file and a malformed one both count as no marker, so neither puts the program into
// fallback.
std::optional<FallbackMarker> read_fallback_marker() {
  auto text = core::read_whole_file(fallback_marker_path());
  if (!text) return std::nullopt;
  return parse_fallback_marker(*text);
}

// Replacing the file atomically keeps a start that reads it meanwhile from seeing half a record.
bool write_fallback_marker(std::uint64_t relaunched_at, std::uint32_t crashes) {
  return core::replace_file_atomically(fallback_marker_path(),
                                       fallback_marker_text(FallbackMarker{crashes, relaunched_at}))
      .has_value();
}

// The error code is dropped because having no marker to delete is the usual case.
// `started_in_fallback` is left alone: it tells how this session began, not what the next one will
// do.
void remove_fallback_marker() {
  std::error_code ec;
  std::filesystem::remove(fallback_marker_path(), ec);
  renderer_flags().fallback_in_force = false;
}

bool is_arm64_host() { return platform::native_arch() == std::optional<std::string>("ARM64"); }

RendererChoice choose_renderer() {
  std::optional<std::string> env;
  if (const char* v = std::getenv("DRAV_RENDERER"); v != nullptr && core::is_valid_utf8(v)) env = v;
  std::string lower = env ? ascii_lower(*env) : "";
  bool marker = false;
  // A valid explicit choice ends the crash fallback by deleting the marker, so the fallback does
  // not return once the variable is unset. An unknown value does not count as a choice and leaves
  // the marker in charge.
  if (lower == kRendererGpu || lower == kRendererCompat) {
    remove_fallback_marker();
  } else if (read_fallback_marker()) {
    marker = true;
    renderer_flags().started_in_fallback = true;
    renderer_flags().fallback_in_force = true;
  }
  std::optional<std::string_view> env_view;
  if (env) env_view = *env;
  return decide_renderer(env_view, marker, is_arm64_host());
}

void set_relaunch_seams_for_tests(std::function<std::uint64_t()> now,
                                  std::optional<std::filesystem::path> program) {
  g_now_for_tests = std::move(now);
  g_program_for_tests = std::move(program);
}

// Anything but a graphics fault returns before the marker is touched or an event is logged. The
// other outcomes each log one event at the end.
RelaunchOutcome relaunch_after_renderer_crash(std::string_view message, std::string_view location) {
  auto fault = is_renderer_fault(message, location);
  if (!fault) return RelaunchOutcome::NotRendererFault;
  std::uint64_t now = unix_now();
  std::uint32_t crashes = 1;
  RelaunchOutcome outcome;
  std::string_view action;
  auto marker = read_fallback_marker();
  // The count stops at the 32-bit maximum, since adding one there would wrap it to 0.
  if (marker) crashes = marker->crashes == 0xFFFFFFFFu ? marker->crashes : marker->crashes + 1;
  // A throttled crash keeps the old relaunch time, so repeated crashes do not stretch the wait.
  // After a relaunch at 1000, a crash at 1300 is throttled, yet one at 1600 may relaunch again.
  if (marker && relaunch_throttled(marker->relaunched_at, now)) {
    // Only the count changes: the marker already there keeps the fallback if this write fails.
    (void)write_fallback_marker(marker->relaunched_at, crashes);
    outcome = RelaunchOutcome::Throttled;
    action = "throttled";
  } else if (!write_fallback_marker(now < 2 ? 1 : now, crashes)) {
    // No process is started without a stored marker: the new one would not know about the crash,
    // and nothing would throttle a loop of crashes and relaunches. The time is stored as at least
    // 1 because 0 means "never relaunched".
    outcome = RelaunchOutcome::MarkerFailed;
    action = "marker_failed";
  } else {
    std::error_code ec;
    // `ec` can be set only by the symlink lookup, so a test program always passes the check below.
    std::filesystem::path exe = g_program_for_tests ? *g_program_for_tests
                                                    : std::filesystem::read_symlink("/proc/self/exe", ec);
    bool started = false;
    if (!ec && !exe.empty()) {
      auto cmd = platform::scrubbed_command(exe.string());
      // The child must not inherit DRAV_RENDERER. Its `choose_renderer` would take a valid value
      // as an explicit choice, delete the marker just written and perhaps pick the renderer that
      // crashed.
      cmd.env_remove("DRAV_RENDERER").env_remove("DRAV_RENDERER_SELFTEST").own_process_group();
      cmd.set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::null()).set_stderr(platform::Stdio::null());
      started = cmd.spawn().has_value();
    }
    // A failed spawn leaves the marker and its time in place, so the next start by hand still sees
    // the crash and another within ten minutes is throttled.
    outcome = started ? RelaunchOutcome::Relaunched : RelaunchOutcome::SpawnFailed;
    action = started ? "relaunched" : "spawn_failed";
  }
  logsink::log_renderer_crash_event(action, fault->pattern, fault->where, short_location(location));
  return outcome;
}

void gpu_error_handler(GpuErrorClass error_class) {
  // Indexed by the value of `GpuErrorClass`, so the order here must follow the enum.
  static constexpr std::array<std::string_view, 3> kClass = {"oom", "validation", "internal"};
  auto& f = renderer_flags();
  // The atomic increment gives concurrent callers different numbers, so one of them sees 8 and
  // does the marker step below. Errors past the eighth only raise the counter and set the session
  // flag, which bounds the log.
  std::uint32_t count = f.graphics_error_count.fetch_add(1) + 1;
  f.graphics_errors_this_session = true;
  if (count > 8) return;
  logsink::log_renderer_error_event(kClass[static_cast<std::size_t>(error_class)], count);
  if (count == 8) {
    f.renderer_wedged = true;
    // An existing marker keeps its count and time, because this is not a crash. Without one, zeros
    // are written, and a relaunch time of 0 leaves a later crash free to relaunch at once.
    auto m = read_fallback_marker().value_or(FallbackMarker{});
    bool written = write_fallback_marker(m.relaunched_at, m.crashes);
    // The flag follows the write, so it does not announce a fallback that the next start could not
    // find.
    f.fallback_in_force = written;
    logsink::log_renderer_wedged_event(8, written);
  }
}

// The first choice stays; later calls are ignored without notice.
void set_renderer_choice(RendererChoice choice) {
  std::lock_guard g(g_choice_lock);
  if (!g_choice) g_choice = choice;
}

std::optional<RendererChoice> renderer_choice() {
  std::lock_guard g(g_choice_lock);
  return g_choice;
}

}  // namespace drav::app
