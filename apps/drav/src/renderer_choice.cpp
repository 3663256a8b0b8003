/*
 * Picks the renderer the app starts with, recognises graphics faults from an error's message and
 * location, and words the outcome for the user. A choice pairs a renderer with a reason string,
 * and the status text branches on that reason, so the strings set in decide_renderer and those
 * compared later must change together. Apart from one shared flags object, the functions work only
 * from their arguments: the caller supplies the environment value, crash marker, host type and
 * times.
 */
#include "renderer_choice.h"

#include <array>

namespace drav::app {

namespace {

// Changes only A to Z, so the result doesn't depend on the locale and bytes of multi-byte
// characters pass through untouched.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Where the graphics stack lives: the Mesa driver, ImGui's GL3 back-end, GLFW, libGL.
constexpr std::array<std::string_view, 4> kLocationPatterns = {"_dri.so", "imgui_impl_opengl3", "glfw",
                                                               "libGL"};
// Order decides which pattern is reported: "Error in Queue::submit" must precede "Error in
// Queue::", which would otherwise match first. Matching is case-sensitive.
constexpr std::array<std::string_view, 12> kMessagePatterns = {
    "OpenGL error",          "Error in Queue::submit",        "Error in Surface::",
    "Error in Device::poll", "Error in Queue::",              "Device is lost",
    "Parent device is lost", "Surface is lost",               "Connection to device was lost",
    "DXGI_ERROR_DEVICE_REMOVED", "DXGI_ERROR_DEVICE_HUNG",    ""};

}  // namespace

RendererFlags& renderer_flags() {
  static RendererFlags flags;
  return flags;
}

// A recognised environment value beats the crash marker. An unrecognised or empty one is ignored
// and the choice falls through to the marker and host type.
RendererChoice decide_renderer(std::optional<std::string_view> env_value, bool marker_present,
                               bool arm64_host) {
  if (env_value) {
    auto v = ascii_lower(*env_value);
    if (v == kRendererGpu) return {kRendererGpu, "env"};
    if (v == kRendererCompat) return {kRendererCompat, "env"};
  }
  // On arm64 a crash marker changes only the reason, not the renderer; elsewhere it selects the
  // compatibility renderer.
  if (marker_present)
    return arm64_host ? RendererChoice{kRendererGpu, "crash_fallback_arm"}
                      : RendererChoice{kRendererCompat, "crash_fallback"};
  return arm64_host ? RendererChoice{kRendererGpu, "arm64_host"} : RendererChoice{kRendererCompat, "default"};
}

std::optional<FaultMatch> is_renderer_fault(std::string_view message, std::string_view location) {
  for (auto p : kLocationPatterns)
    if (location.find(p) != std::string_view::npos) return FaultMatch{p, "location"};
  // An empty pattern has to be skipped, since find reports it at position 0 of any message and
  // everything would count as a fault.
  for (auto p : kMessagePatterns)
    if (!p.empty() && message.find(p) != std::string_view::npos) return FaultMatch{p, "message"};
  return std::nullopt;
}

// Keeps the last three path components: "a\b\c\d.cpp" becomes "b/c/d.cpp". A path with fewer comes
// back whole, with its slashes converted.
std::string short_location(std::string_view location) {
  std::string path(location);
  for (auto& c : path)
    if (c == '\\') c = '/';
  std::size_t cut = path.size();
  for (int parts = 0; parts < 3; ++parts) {
    // Searching from cut - 1 steps past the slash just found; the zero case keeps the unsigned
    // subtraction from wrapping.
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
  // These two sentences exclude each other, and neither is added when the fallback flag and
  // compat_crash agree.
  if (fallback_in_force && !compat_crash)
    text += " Drav will use the compatibility renderer next time it opens.";
  else if (!fallback_in_force && compat_crash)
    text += " The next start will use the fast renderer.";
  return text;
}

std::string renderer_failure_text(bool arm64_host, std::string_view error,
                                  std::optional<std::string_view> support_log) {
  // With no log, this note stands where the file's path would end the message.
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

// Zero means no earlier relaunch. With relaunched_at 1000, a time of 1599 is throttled and 1600 is
// not.
bool relaunch_throttled(std::uint64_t relaunched_at, std::uint64_t now) {
  if (relaunched_at == 0) return false;
  // If the clock has moved back, the elapsed time counts as 0 and the relaunch stays throttled; a
  // plain unsigned subtraction would wrap to a huge value and let it through.
  std::uint64_t since = now > relaunched_at ? now - relaunched_at : 0;
  return since <= 599;
}

}  // namespace drav::app
