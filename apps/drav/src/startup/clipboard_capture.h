#pragma once
// GLFW reports clipboard failures only through its error callback. These turn its
// errors into leveled-log records ("glfw", or "glfw::clipboard" while a clipboard read
// runs on this thread), where the paste-error capture picks up failed pastes.
#include <string>
#include <string_view>

struct GLFWwindow;

namespace drav::app {

// Installs the GLFW error callback; safe before glfwInit.
void install_glfw_error_capture();

// The callback itself.
void glfw_error_to_log(int code, const char* description);

// The record text for a GLFW error: an unavailable clipboard format reads
// "paste error: <text> (requested format is not available)".
std::string glfw_error_message(int code, std::string_view description);

// Marks the current thread as reading the clipboard while it lives.
class ClipboardReadScope {
 public:
  ClipboardReadScope();
  ~ClipboardReadScope();
  ClipboardReadScope(const ClipboardReadScope&) = delete;
  ClipboardReadScope& operator=(const ClipboardReadScope&) = delete;

 private:
  bool outer_;
};
bool clipboard_read_running();

// glfwGetClipboardString inside a ClipboardReadScope; null when nothing is pasteable.
const char* read_clipboard_text(GLFWwindow* window);

}  // namespace drav::app
