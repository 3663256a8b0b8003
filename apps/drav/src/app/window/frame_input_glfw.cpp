#include "app/window/frame_input_glfw.h"

#include <GLFW/glfw3.h>

#include "startup/clipboard_capture.h"

#include <chrono>
#include <string>
#include <vector>

#include "drav/ui/repaint.h"

namespace drav::app {
namespace {

// GLFW callbacks carry no user data besides the window pointer, which the toolkit's glue
// already uses; the window's input list is therefore kept here.
FrameInput* g_input = nullptr;
InputBacklog g_arrived;
GLFWkeyfun g_toolkit_key = nullptr;
GLFWcharfun g_toolkit_char = nullptr;

void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
  if (g_input) g_arrived.on_key(key, scancode, action, mods);
}

void on_char(GLFWwindow*, unsigned int codepoint) {
  if (g_input) g_arrived.on_char(char32_t(codepoint));
}

void on_drop(GLFWwindow*, int count, const char** paths) {
  if (!g_input) return;
  std::vector<std::string> list;
  for (int i = 0; i < count; ++i)
    if (paths[i]) list.emplace_back(paths[i]);
  g_arrived.on_drop(list);
}

}  // namespace

void attach_frame_input(GLFWwindow* window, FrameInput* input) {
  g_input = input;
  input->set_clipboard_reader([window]() -> std::optional<std::string> {
    // Inside the clipboard scope, so a failed read reaches the paste-failure capture.
    const char* text = read_clipboard_text(window);
    if (!text) return std::nullopt;
    return std::string(text);
  });
  g_toolkit_key = glfwSetKeyCallback(window, on_key);
  g_toolkit_char = glfwSetCharCallback(window, on_char);
  glfwSetDropCallback(window, on_drop);
}

void take_arrived_input(FrameInput& input) {
  if (g_arrived.empty()) return;
  g_arrived.release_into(input, toolkit_has_queued_keys());
  // What is left goes in the next frames, which come at once.
  if (!g_arrived.empty()) ui::request_repaint_after(std::chrono::milliseconds(0));
}

void deliver_frame_input(GLFWwindow* window, const FrameInput& input) {
  serve_toolkit_clipboard_from(&input);
  const auto& events = input.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    if (e.kind == InputEventKind::Key && e.raw_key >= 0 && g_toolkit_key) {
      // The character a key press typed goes first: the toolkit takes a key change and text
      // in separate frames, and the glyph should not wait a frame behind its key.
      if (e.raw_action != GLFW_RELEASE && i + 1 < events.size() && events[i + 1].kind == InputEventKind::Text &&
          g_toolkit_char) {
        g_toolkit_char(window, unsigned(events[i + 1].codepoint));
        g_toolkit_key(window, e.raw_key, e.raw_scancode, e.raw_action, e.raw_mods);
        ++i;
        continue;
      }
      g_toolkit_key(window, e.raw_key, e.raw_scancode, e.raw_action, e.raw_mods);
    } else if (e.kind == InputEventKind::Text && g_toolkit_char) {
      g_toolkit_char(window, unsigned(e.codepoint));
    }
  }
}

}  // namespace drav::app
