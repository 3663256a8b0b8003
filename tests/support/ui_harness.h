#pragma once
// A headless toolkit context for behaviour tests: real font atlas, no GL, fixed display size
// and frame time, scripted input, a fake clipboard, and the results of each frame.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;
struct ImDrawData;
struct ImGuiWindow;

namespace drav::test {

struct HarnessOptions {
  float width = 1280.0f;
  float height = 800.0f;
  float frame_seconds = 1.0f / 60.0f;
  bool light = false;
  float font_size = 15.0f;
};

class UiHarness {
 public:
  explicit UiHarness(HarnessOptions options = {});
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  ImGuiContext* context() const { return ctx_; }

  // Runs n frames; draw is called inside a full-display window "##harness".
  void run(int frames, const std::function<void()>& draw);
  // One frame whose draw also runs outside any window (the caller begins its own).
  void run_bare(int frames, const std::function<void()>& draw);

  // Runs in every frame after the scripted step and before the toolkit's frame starts (the
  // place where a frame loop hands its remaining input to the toolkit).
  void set_before_new_frame(std::function<void()> hook) { before_new_frame_ = std::move(hook); }

  // Scripted input, delivered one step per frame in order.
  void move_mouse(float x, float y);
  void click(float x, float y);       // move, press, release over three frames
  void click_button(float x, float y, int button);  // the same with button 0, 1 or 2
  void double_click(float x, float y);              // two primary clicks, five frames
  void chord(int key_chord);          // press in one frame, release in the next
  void type_text(const std::string& utf8);
  // A key that types: the press and its characters in one frame, the release in the next.
  void typed_key(int key, const std::string& utf8);
  void paste(const std::string& text);  // puts text on the clipboard, then Ctrl+V
  void wheel(float dy, int mods = 0);
  // One mouse button goes down or up in one frame.
  void mouse_button(int button, bool down);
  // Modifier keys (ImGuiMod_* bits) held down or let go in one frame.
  void modifiers(int mods, bool down);

  const std::string& clipboard() const { return clipboard_; }
  void set_clipboard(std::string s) { clipboard_ = std::move(s); }

  // Results of the last frame.
  ImDrawData* draw_data() const;
  int mouse_cursor() const;
  std::optional<std::chrono::milliseconds> repaint_deadline() const;
  int pending_steps() const { return int(steps_.size()); }
  // The id that owned the key at the end of the last frame (0: nobody), so tests see which
  // widget consumed a key.
  unsigned key_owner(int key) const;

 private:
  void frame(const std::function<void()>& draw, bool bare);

  ImGuiContext* ctx_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  HarnessOptions options_;
  std::deque<std::function<void()>> steps_;
  std::string clipboard_;
  std::optional<std::chrono::milliseconds> deadline_;
  int cursor_ = 0;
  std::map<int, unsigned> owners_;
  std::function<void()> before_new_frame_;
};

// The child window of a named window whose name holds `part` (its last frame's position and
// size), or null.
ImGuiWindow* child_window(const char* window, std::string_view part);

}  // namespace drav::test
