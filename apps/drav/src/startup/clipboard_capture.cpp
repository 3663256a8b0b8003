/*
 * Sends GLFW errors to the log, under a separate target when they arise during a clipboard read. A
 * per-thread flag, set for the length of the read, tells the two apart. That works because GLFW
 * runs the error callback on the thread that caused the error.
 */
#include "startup/clipboard_capture.h"

#include <GLFW/glfw3.h>

#include "drav/core/log.h"
#include "drav/core/log_clipboard.h"

namespace drav::app {

namespace {
thread_local bool t_reading_clipboard = false;
}  // namespace

// Remembers the former value, so the end of a nested scope leaves the outer one marked.
ClipboardReadScope::ClipboardReadScope() : outer_(t_reading_clipboard) {
  t_reading_clipboard = true;
}
ClipboardReadScope::~ClipboardReadScope() { t_reading_clipboard = outer_; }

bool clipboard_read_running() { return t_reading_clipboard; }

std::string glfw_error_message(int code, std::string_view description) {
  if (code == GLFW_FORMAT_UNAVAILABLE) {
    return "paste error: " + std::string(description) + " (requested format is not available)";
  }
  return std::string(description);
}

void glfw_error_to_log(int code, const char* description) {
  std::string_view text = description != nullptr ? description : "";
  std::string_view target = t_reading_clipboard ? core::kClipboardLogTarget : "glfw";
  log::record(log::Level::Error, target, glfw_error_message(code, text));
}

void install_glfw_error_capture() { glfwSetErrorCallback(&glfw_error_to_log); }

// GLFW owns the returned text, so copy it before the next clipboard call; it is null on failure.
const char* read_clipboard_text(GLFWwindow* window) {
  ClipboardReadScope scope;
  return glfwGetClipboardString(window);
}

}  // namespace drav::app
