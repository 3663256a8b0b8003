#include "app/window/frame_input_glfw.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "startup/clipboard_capture.h"

#include <chrono>
#include <string>
#include <vector>

#include "drav/ui/focus_handover.h"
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

bool is_modifier(ImGuiKey k) {
  return (k & ImGuiMod_Mask_) != 0 || (k >= ImGuiKey_LeftCtrl && k <= ImGuiKey_RightSuper);
}

// While a text field takes the typing, the key changes of keys that typed a character (the
// character comes right before its key's press) mean nothing more to the toolkit, which takes
// one key change a frame: left in, a burst typed while the window was busy (at start) trails
// in over three frames a character. Chords with Ctrl, Alt or Super type nothing and stay.
void drop_typing_key_changes() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx || !ctx->IO.WantTextInput) return;
  ImVector<ImGuiInputEvent>& q = ctx->InputEventsQueue;
  bool ctrl = ctx->IO.KeyCtrl, alt = ctx->IO.KeyAlt, super = ctx->IO.KeySuper;
  bool after_text = false;
  std::vector<bool> drop;
  for (int i = 0; i < q.Size; ++i) {
    const ImGuiInputEvent& e = q[i];
    if (e.Type == ImGuiInputEventType_Text) {
      after_text = true;
      continue;
    }
    if (e.Type != ImGuiInputEventType_Key) {
      after_text = false;
      continue;
    }
    const ImGuiKey k = e.Key.Key;
    if (k == ImGuiMod_Ctrl) ctrl = e.Key.Down;
    if (k == ImGuiMod_Alt) alt = e.Key.Down;
    if (k == ImGuiMod_Super) super = e.Key.Down;
    if (is_modifier(k)) continue;
    if (!after_text || !e.Key.Down || ctrl || alt || super) {
      after_text = false;
      continue;
    }
    after_text = false;
    int up = -1;
    for (int j = i + 1; j < q.Size && up < 0; ++j)
      if (q[j].Type == ImGuiInputEventType_Key && q[j].Key.Key == k) up = j;
    // A key still held stays in, so the toolkit never sees a release it did not see pressed.
    if (up < 0 || q[up].Key.Down) continue;
    if (drop.empty()) drop.assign(std::size_t(q.Size), false);
    drop[std::size_t(i)] = drop[std::size_t(up)] = true;
  }
  if (drop.empty()) return;
  int out = 0;
  for (int i = 0; i < q.Size; ++i)
    if (!drop[std::size_t(i)]) q[out++] = q[i];
  q.resize(out);
}

bool is_modifier_key(int glfw_key) { return glfw_key >= GLFW_KEY_LEFT_SHIFT && glfw_key <= GLFW_KEY_RIGHT_SUPER; }

// The toolkit's glue takes Ctrl, Shift, Alt and Super from the keyboard as it is now, but a key
// handed on in a later frame than it came (the backlog) may have come with others held: a
// Ctrl+L whose Ctrl is up by then reached the toolkit as a bare L. The modifiers the glue put
// in front of the key it just queued are replaced by the key's own.
void hold_key_modifiers(int raw_mods) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return;
  ImVector<ImGuiInputEvent>& q = ctx->InputEventsQueue;
  if (q.empty() || q.back().Type != ImGuiInputEventType_Key) return;
  ImGuiInputEvent key = q.back();
  q.pop_back();
  while (!q.empty() && q.back().Type == ImGuiInputEventType_Key && (q.back().Key.Key & ImGuiMod_Mask_) != 0)
    q.pop_back();
  ImGuiIO& io = ctx->IO;
  io.AddKeyEvent(ImGuiMod_Ctrl, (raw_mods & GLFW_MOD_CONTROL) != 0);
  io.AddKeyEvent(ImGuiMod_Shift, (raw_mods & GLFW_MOD_SHIFT) != 0);
  io.AddKeyEvent(ImGuiMod_Alt, (raw_mods & GLFW_MOD_ALT) != 0);
  io.AddKeyEvent(ImGuiMod_Super, (raw_mods & GLFW_MOD_SUPER) != 0);
  key.EventId = ctx->InputEventsNextEventId++;
  q.push_back(key);
}

// The toolkit's key glue, then the key's own modifiers; a modifier key's own change keeps the
// glue's state, which is the one after it.
void hand_key(GLFWwindow* window, const InputEvent& e) {
  g_toolkit_key(window, e.raw_key, e.raw_scancode, e.raw_action, e.raw_mods);
  if (!is_modifier_key(e.raw_key)) hold_key_modifiers(e.raw_mods);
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
  // Keys typed after an input that opened a field asking for the keyboard are that field's:
  // they wait until it holds the keyboard, however many frames it takes to come.
  if (ui::keys_wait_for_field(std::chrono::steady_clock::now())) {
    ui::request_repaint_after(std::chrono::milliseconds(0));
    return;
  }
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
        hand_key(window, e);
        ++i;
        continue;
      }
      hand_key(window, e);
    } else if (e.kind == InputEventKind::Text && g_toolkit_char) {
      g_toolkit_char(window, unsigned(e.codepoint));
    }
  }
  drop_typing_key_changes();
}

}  // namespace drav::app
