/*
 * Carries keyboard, text and drop input from the window system to the toolkit in arrival order.
 * InputBacklog stores raw events and replays a share of them into FrameInput, which translates
 * keys and adds a Paste or Copy event behind the key press that asks for one. Frame code then
 * looks at or removes events, and deliver_to_imgui queues the remaining keys and characters.
 * begin_frame has to run before a frame's events are recorded, since it empties the lists. The
 * clipboard hook reads the same list, so a Paste event answers the toolkit for as long as it stays
 * there.
 */
#include "app/window/frame_input.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "drav/core/utf8.h"

namespace drav::app {
namespace {

// Super and the lock keys have no place in KeyMods; on_key keeps the full bits in raw_mods.
KeyMods mods_of(int raw) {
  return KeyMods{(raw & GLFW_MOD_CONTROL) != 0, (raw & GLFW_MOD_SHIFT) != 0, (raw & GLFW_MOD_ALT) != 0};
}

int raw_mods_of(KeyMods m) {
  return (m.ctrl ? GLFW_MOD_CONTROL : 0) | (m.shift ? GLFW_MOD_SHIFT : 0) | (m.alt ? GLFW_MOD_ALT : 0);
}

ImGuiKey imgui_key(Key k) {
  // Indexed by the Key value itself, so this order has to match the start of the Key enum up to
  // PageDown. The ranges below likewise rely on digits, letters and function keys being contiguous
  // in both enums.
  static constexpr ImGuiKey kCommand[] = {
      ImGuiKey_DownArrow, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_Escape,
      ImGuiKey_Tab, ImGuiKey_Backspace, ImGuiKey_Enter, ImGuiKey_Space, ImGuiKey_Insert,
      ImGuiKey_Delete, ImGuiKey_Home, ImGuiKey_End, ImGuiKey_PageUp, ImGuiKey_PageDown};
  if (k <= Key::PageDown) return kCommand[int(k)];
  if (k >= Key::Num0 && k <= Key::Num9) return ImGuiKey(ImGuiKey_0 + (int(k) - int(Key::Num0)));
  if (k >= Key::A && k <= Key::Z) return ImGuiKey(ImGuiKey_A + (int(k) - int(Key::A)));
  if (k >= Key::F1 && k <= Key::F24) return ImGuiKey(ImGuiKey_F1 + (int(k) - int(Key::F1)));
  switch (k) {
    case Key::Comma: return ImGuiKey_Comma;
    // Shifted symbols map to the physical key that carries them, because the toolkit names keys
    // and not characters.
    case Key::Backslash: case Key::Pipe: return ImGuiKey_Backslash;
    case Key::Slash: case Key::Questionmark: return ImGuiKey_Slash;
    case Key::OpenBracket: return ImGuiKey_LeftBracket;
    case Key::CloseBracket: return ImGuiKey_RightBracket;
    case Key::Backtick: return ImGuiKey_GraveAccent;
    case Key::Minus: return ImGuiKey_Minus;
    case Key::Period: return ImGuiKey_Period;
    case Key::Plus: case Key::Equals: return ImGuiKey_Equal;
    case Key::Semicolon: case Key::Colon: return ImGuiKey_Semicolon;
    case Key::Quote: return ImGuiKey_Apostrophe;
    default: return ImGuiKey_None;
  }
}

bool is_paste_chord(std::optional<Key> key, KeyMods m) {
  if (!key || m.alt) return false;
  // Ctrl+V counts with or without Shift. Ctrl+Shift+Insert is neither paste nor copy, since each
  // Insert chord excludes the other's modifier.
  return (*key == Key::V && m.ctrl) || (*key == Key::Insert && m.shift && !m.ctrl);
}

bool is_copy_chord(std::optional<Key> key, KeyMods m) {
  if (!key || m.alt) return false;
  return (*key == Key::C && m.ctrl) || (*key == Key::Insert && m.ctrl && !m.shift);
}

}  // namespace

void FrameInput::begin_frame() {
  events_.clear();
  dropped_.clear();
}

void FrameInput::on_key(int raw_key, int scancode, int action, int raw_mods) {
  InputEvent e;
  e.kind = InputEventKind::Key;
  e.key = key_from_glfw(raw_key);
  e.pressed = action != GLFW_RELEASE;
  e.repeat = action == GLFW_REPEAT;
  e.mods = mods_of(raw_mods);
  e.raw_key = raw_key;
  e.raw_scancode = scancode;
  e.raw_action = action;
  e.raw_mods = raw_mods;
  // Copied out because the event is moved into the list before the chord tests need these values.
  const bool press = e.pressed;
  const bool repeat = e.repeat;
  const auto key = e.key;
  const KeyMods mods = e.mods;
  events_.push_back(std::move(e));
  if (!press) return;
  if (is_paste_chord(key, mods)) {
    InputEvent p;
    p.kind = InputEventKind::Paste;
    p.key = key;
    p.repeat = repeat;
    p.mods = mods;
    // The paste's one clipboard read; everyone who handles the paste takes the text from here.
    if (clipboard_) p.text = clipboard_().value_or(std::string());
    // Pushed even when the clipboard gave nothing, with empty text, so handlers still learn that a
    // paste was asked for. A held chord adds one Paste per repeat, each with its own read.
    events_.push_back(std::move(p));
  } else if (is_copy_chord(key, mods)) {
    InputEvent c;
    c.kind = InputEventKind::Copy;
    c.key = key;
    c.repeat = repeat;
    c.mods = mods;
    events_.push_back(std::move(c));
  }
}

void FrameInput::on_char(char32_t codepoint) {
  InputEvent e;
  e.kind = InputEventKind::Text;
  e.codepoint = codepoint;
  e.text = core::encode_utf8(codepoint);
  events_.push_back(std::move(e));
}

void FrameInput::on_drop(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (!p.empty()) dropped_.push_back(p);
}

void InputBacklog::on_key(int raw_key, int scancode, int action, int raw_mods) {
  Raw e;
  e.kind = Raw::Kind::Key;
  e.key = raw_key;
  e.scancode = scancode;
  e.action = action;
  e.mods = raw_mods;
  events_.push_back(std::move(e));
}

void InputBacklog::on_char(char32_t codepoint) {
  Raw e;
  e.kind = Raw::Kind::Char;
  e.codepoint = codepoint;
  events_.push_back(std::move(e));
}

void InputBacklog::on_drop(const std::vector<std::string>& paths) {
  Raw e;
  e.kind = Raw::Kind::Drop;
  // A whole drop stays one event, so its files reach the same frame; empty paths are filtered out
  // on replay.
  e.paths = paths;
  events_.push_back(std::move(e));
}

bool InputBacklog::is_command(std::size_t i) const {
  const Raw& e = events_[i];
  // A last press with nothing after it yet also counts as a command, by the test below.
  if (e.kind != Raw::Kind::Key || e.action == GLFW_RELEASE) return false;
  // The window system reports a key's character right after its press.
  return i + 1 >= events_.size() || events_[i + 1].kind != Raw::Kind::Char;
}

void InputBacklog::replay(const Raw& e, FrameInput& input) const {
  switch (e.kind) {
    case Raw::Kind::Key: input.on_key(e.key, e.scancode, e.action, e.mods); break;
    case Raw::Kind::Char: input.on_char(e.codepoint); break;
    case Raw::Kind::Drop: input.on_drop(e.paths); break;
  }
}

void InputBacklog::release_into(FrameInput& input, bool toolkit_busy) {
  if (events_.empty()) return;
  std::size_t n = 0;
  if (is_command(0)) {
    // Nothing moves while earlier keys are still queued; the caller tries again in a later frame.
    // Input that starts with typing does not wait for this.
    if (toolkit_busy) return;
    // The command and the releases right after it that leave its modifiers held: the toolkit
    // takes the modifiers as they stand after the frame's events, so a Ctrl let go in the frame
    // of Ctrl+A's press would reach it as a bare A.
    n = 1;
    const int mods = events_[0].mods;
    while (n < events_.size() && events_[n].kind == Raw::Kind::Key && events_[n].action == GLFW_RELEASE &&
           !(events_[n].key >= GLFW_KEY_LEFT_SHIFT && events_[n].key <= GLFW_KEY_RIGHT_SUPER) && events_[n].mods == mods)
      ++n;
  } else {
    while (n < events_.size() && !is_command(n)) ++n;
  }
  for (std::size_t i = 0; i < n; ++i) replay(events_[i], input);
  events_.erase(events_.begin(), events_.begin() + std::ptrdiff_t(n));
}

bool toolkit_has_queued_keys() {
  // Mouse events in the queue do not count, and without a context nothing is waiting.
  const ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return false;
  for (const ImGuiInputEvent& e : ctx->InputEventsQueue)
    if (e.Type == ImGuiInputEventType_Key || e.Type == ImGuiInputEventType_Text) return true;
  return false;
}

// Adds just the key event: unlike on_key, a pushed Ctrl+V makes no Paste event.
void FrameInput::push_key_press(Key key, KeyMods mods, bool repeat) {
  InputEvent e;
  e.kind = InputEventKind::Key;
  e.key = key;
  e.pressed = true;
  e.repeat = repeat;
  e.mods = mods;
  e.raw_action = repeat ? GLFW_REPEAT : GLFW_PRESS;
  e.raw_mods = raw_mods_of(mods);
  events_.push_back(std::move(e));
}

void FrameInput::push_key_release(Key key, KeyMods mods) {
  InputEvent e;
  e.kind = InputEventKind::Key;
  e.key = key;
  e.mods = mods;
  e.raw_action = GLFW_RELEASE;
  e.raw_mods = raw_mods_of(mods);
  events_.push_back(std::move(e));
}

void FrameInput::push_text(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const core::DecodedChar d = core::decode_utf8_char(utf8, i);
    InputEvent e;
    e.kind = InputEventKind::Text;
    e.codepoint = d.code_point;
    e.text = std::string(utf8.substr(i, d.length));
    events_.push_back(std::move(e));
    // Advances at least one byte, so a decode of length zero cannot loop forever.
    i += std::max<std::size_t>(1, d.length);
  }
}

bool FrameInput::peek(const Predicate& match) const {
  return std::any_of(events_.begin(), events_.end(), match);
}

int FrameInput::consume(const Predicate& match) {
  const auto before = events_.size();
  std::erase_if(events_, match);
  return int(before - events_.size());
}

bool FrameInput::key_pressed(Key key, KeyMods mods) const {
  return peek([&](const InputEvent& e) { return e.is_press() && e.key == key && e.mods == mods; });
}

bool FrameInput::consume_key(Key key, KeyMods mods) {
  // Removes all matching presses of the frame, so a repeat cannot trigger the same action again.
  return consume([&](const InputEvent& e) { return e.is_press() && e.key == key && e.mods == mods; }) > 0;
}

bool FrameInput::escape_pressed() const {
  return peek([](const InputEvent& e) { return e.is_press() && e.key == Key::Escape; });
}

// An empty string means a paste without text, while nullopt means no paste at all.
std::optional<std::string> FrameInput::peek_paste() const {
  for (const InputEvent& e : events_)
    if (e.kind == InputEventKind::Paste) return e.text;
  return std::nullopt;
}

std::optional<std::string> FrameInput::take_paste() {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->kind != InputEventKind::Paste) continue;
    // The text is moved out before the erase destroys its event. Later Paste events stay in the
    // list.
    std::string text = std::move(it->text);
    events_.erase(it);
    return text;
  }
  return std::nullopt;
}

bool FrameInput::copy_requested() const {
  return peek([](const InputEvent& e) { return e.kind == InputEventKind::Copy; });
}

bool FrameInput::take_copy() {
  return consume([](const InputEvent& e) { return e.kind == InputEventKind::Copy; }) > 0;
}

std::vector<std::string> FrameInput::take_dropped_paths() {
  std::vector<std::string> out;
  // The swap leaves the list empty, so a second call in the frame gets nothing.
  out.swap(dropped_);
  return out;
}

namespace {

struct ToolkitClipboard {
  // Not owned: the list has to outlive its use here, or be replaced with null first.
  const FrameInput* input = nullptr;
  const char* (*read)(void*) = nullptr;  // the toolkit's own reader, for reads without a paste
  void* read_data = nullptr;
};
ToolkitClipboard g_clipboard;

const char* clipboard_for_toolkit(void*) {
  if (g_clipboard.input) {
    const auto& events = g_clipboard.input->events();
    // Searches from the back, so the newest paste answers. The returned pointer belongs to that
    // event and holds only until the event is changed or removed.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->kind == InputEventKind::Paste) return it->text.c_str();
  }
  return g_clipboard.read ? g_clipboard.read(g_clipboard.read_data) : nullptr;
}

}  // namespace

void serve_toolkit_clipboard_from(const FrameInput* input) {
  ImGuiIO& io = ImGui::GetIO();
  g_clipboard.input = input;
  // Hooks in once. Saving the reader when it is already this hook would make the fallback call
  // itself without end.
  if (io.GetClipboardTextFn != clipboard_for_toolkit) {
    g_clipboard.read = io.GetClipboardTextFn;
    g_clipboard.read_data = io.ClipboardUserData;
    io.GetClipboardTextFn = clipboard_for_toolkit;
  }
}

void deliver_to_imgui(const FrameInput& input) {
  ImGuiIO& io = ImGui::GetIO();
  for (const InputEvent& e : input.events()) {
    if (e.kind == InputEventKind::Text) {
      io.AddInputCharacter(unsigned(e.codepoint));
      continue;
    }
    // Paste and Copy events are skipped because their key press is in the list as well and the
    // toolkit acts on that.
    if (e.kind != InputEventKind::Key || !e.key) continue;
    const ImGuiKey k = imgui_key(*e.key);
    if (k == ImGuiKey_None) continue;
    // Modifiers are queued ahead of the key, so the toolkit already knows them when the key
    // changes.
    io.AddKeyEvent(ImGuiMod_Ctrl, e.mods.ctrl);
    io.AddKeyEvent(ImGuiMod_Shift, e.mods.shift);
    io.AddKeyEvent(ImGuiMod_Alt, e.mods.alt);
    io.AddKeyEvent(k, e.pressed);
  }
}

}  // namespace drav::app
