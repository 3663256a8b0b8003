#pragma once
// Loads the GL driver's libraries on a worker while the window system starts, so making the
// window's GL context finds them loaded and relocated instead of loading them itself.
#include <filesystem>
#include <optional>
#include <string>

namespace drav::app {

struct GlPreloadInputs {
  bool display = false;          // an X display to draw on
  bool user_steers_gl = false;   // the user chose the GL vendor or driver through the environment
  std::optional<std::filesystem::path> vendor_library;  // where the loaded libGLX_mesa.so.0 lives
  bool other_vendor_installed = false;  // NVIDIA's libGLX sits beside it and serves the screen
};

// The DRI driver to load ahead, or none: Mesa's drivers are one file under several names, so
// any of them brings the one the context will use.
std::optional<std::filesystem::path> dri_driver_to_preload(const GlPreloadInputs& in);

// Starts the worker (window mode only) and returns at once: whether it started. Failures
// change nothing: the context loads what it needs itself.
bool start_gl_preload();

}  // namespace drav::app
