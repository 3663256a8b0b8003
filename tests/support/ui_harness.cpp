/*
 * Drives an ImGui context without a window, from a queue of input steps. The input methods only
 * append steps; each frame runs at most one of them, draws, and then records the cursor, the key
 * owners and the repaint deadline for the test to read. Nothing queued reaches ImGui until frames
 * run, so a gesture needs at least as many frames as it has steps. The context that was current at
 * construction is noted and made current again at destruction.
 */
#include "support/ui_harness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/ui/color.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"
#include "drav/ui/theme.h"

namespace drav::test {
namespace {

const char* read_clipboard(void* user) { return static_cast<std::string*>(user)->c_str(); }
void write_clipboard(void* user, const char* text) { *static_cast<std::string*>(user) = text ? text : ""; }

}  // namespace

UiHarness::UiHarness(HarnessOptions options) : options_(options) {
  previous_ = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  // With a file name set, ImGui would load and save window layout in the working folder, and one
  // run could change the next.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(options.width, options.height);
  io.DeltaTime = options.frame_seconds;
  // ImGui keeps this pointer to the harness's own string, so the harness must stay at the same
  // address while the context lives.
  io.ClipboardUserData = &clipboard_;
  io.GetClipboardTextFn = read_clipboard;
  io.SetClipboardTextFn = write_clipboard;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ui::keyboard_follows_focus_ring(ctx_);
  ui::set_theme_mode(options.light ? 1 : 0);
  ui::apply_style(ctx_, options.font_size);
  ui::rebuild_fonts_if_needed(ctx_);
}

UiHarness::~UiHarness() {
  // Comes before DestroyContext, while ctx_ still points to a live context.
  ui::forget_font_state(ctx_);
  ImGui::DestroyContext(ctx_);
  ImGui::SetCurrentContext(previous_ == ctx_ ? nullptr : previous_);
}

void UiHarness::frame(const std::function<void()>& draw, bool bare) {
  // Another harness may have made its own context current since the last frame.
  ImGui::SetCurrentContext(ctx_);
  ui::rebuild_fonts_if_needed(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(options_.width, options_.height);
  io.DeltaTime = options_.frame_seconds;
  if (!steps_.empty()) {
    // Taken off the queue before it runs, so pending steps no longer include it. One step per
    // frame puts press and release in different frames: a click moves in the first, presses in the
    // second and releases in the third.
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step();
  }
  if (before_new_frame_) before_new_frame_();
  ImGui::NewFrame();
  ui::begin_repaint_frame();
  if (bare) {
    if (draw) draw();
  } else {
    // The host window covers the whole display, and NoBringToFrontOnFocus keeps a click in it from
    // raising it over windows that `draw` opens.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##harness", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (draw) draw();
    ImGui::End();
  }
  // Read after drawing, since NewFrame sets the cursor back to the arrow and the widgets choose
  // theirs while they are drawn.
  cursor_ = ImGui::GetMouseCursor();
  // Rebuilt every frame; a key without an owner gets no entry, and key_owner then answers 0.
  owners_.clear();
  for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
    const ImGuiKeyOwnerData* d = ImGui::GetKeyOwnerData(ctx_, ImGuiKey(k));
    if (d->OwnerCurr != ImGuiKeyOwner_None) owners_[k] = d->OwnerCurr;
  }
  deadline_ = ui::repaint_deadline();
  ImGui::Render();
}

void UiHarness::run(int frames, const std::function<void()>& draw) {
  for (int i = 0; i < frames; ++i) frame(draw, false);
}

void UiHarness::run_bare(int frames, const std::function<void()>& draw) {
  for (int i = 0; i < frames; ++i) frame(draw, true);
}

void UiHarness::move_mouse(float x, float y) {
  steps_.push_back([x, y] { ImGui::GetIO().AddMousePosEvent(x, y); });
}

void UiHarness::click(float x, float y) {
  move_mouse(x, y);
  steps_.push_back([] { ImGui::GetIO().AddMouseButtonEvent(0, true); });
  steps_.push_back([] { ImGui::GetIO().AddMouseButtonEvent(0, false); });
}

void UiHarness::click_button(float x, float y, int button) {
  move_mouse(x, y);
  steps_.push_back([button] { ImGui::GetIO().AddMouseButtonEvent(button, true); });
  steps_.push_back([button] { ImGui::GetIO().AddMouseButtonEvent(button, false); });
}

// Five steps, with the second press two frames after the first. That gap must stay below ImGui's
// double-click time, 0.30 s by default, so frame_seconds has to be under 0.15.
void UiHarness::double_click(float x, float y) {
  click(x, y);
  steps_.push_back([] { ImGui::GetIO().AddMouseButtonEvent(0, true); });
  steps_.push_back([] { ImGui::GetIO().AddMouseButtonEvent(0, false); });
}

namespace {
void send_mods(ImGuiIO& io, int chord, bool down) {
  if (chord & ImGuiMod_Ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, down);
  if (chord & ImGuiMod_Shift) io.AddKeyEvent(ImGuiMod_Shift, down);
  if (chord & ImGuiMod_Alt) io.AddKeyEvent(ImGuiMod_Alt, down);
  if (chord & ImGuiMod_Super) io.AddKeyEvent(ImGuiMod_Super, down);
}
}  // namespace

// Modifiers go down before the key and come up after it, so the key is never seen without them.
// Ctrl+V splits into the key V and the modifier Ctrl, and takes two frames.
void UiHarness::chord(int key_chord) {
  const ImGuiKey key = ImGuiKey(key_chord & ~ImGuiMod_Mask_);
  steps_.push_back([key_chord, key] {
    ImGuiIO& io = ImGui::GetIO();
    send_mods(io, key_chord, true);
    io.AddKeyEvent(key, true);
  });
  steps_.push_back([key_chord, key] {
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(key, false);
    send_mods(io, key_chord, false);
  });
}

void UiHarness::type_text(const std::string& utf8) {
  // The text is copied into the step, because the step runs after this call has returned.
  steps_.push_back([utf8] { ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str()); });
}

void UiHarness::typed_key(int key, const std::string& utf8) {
  steps_.push_back([key, utf8] {
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey(key), true);
    io.AddInputCharactersUTF8(utf8.c_str());
  });
  steps_.push_back([key] { ImGui::GetIO().AddKeyEvent(ImGuiKey(key), false); });
}

void UiHarness::paste(const std::string& text) {
  // The clipboard is filled when the step runs, not when paste is called, so two pastes queued in
  // a row each deliver their own text. With the chord this makes three steps.
  steps_.push_back([this, text] { clipboard_ = text; });
  chord(ImGuiMod_Ctrl | ImGuiKey_V);
}

void UiHarness::wheel(float dy, int mods) {
  steps_.push_back([dy, mods] {
    ImGuiIO& io = ImGui::GetIO();
    send_mods(io, mods, true);
    io.AddMouseWheelEvent(0.0f, dy);
  });
  // The modifiers are released one frame later, so they still count as held in the frame that
  // handles the wheel.
  steps_.push_back([mods] { send_mods(ImGui::GetIO(), mods, false); });
}

void UiHarness::mouse_button(int button, bool down) {
  steps_.push_back([button, down] { ImGui::GetIO().AddMouseButtonEvent(button, down); });
}

void UiHarness::modifiers(int mods, bool down) {
  steps_.push_back([mods, down] { send_mods(ImGui::GetIO(), mods, down); });
}

ImDrawData* UiHarness::draw_data() const { return ImGui::GetDrawData(); }
int UiHarness::mouse_cursor() const { return cursor_; }
unsigned UiHarness::key_owner(int key) const {
  auto it = owners_.find(key);
  return it == owners_.end() ? 0u : it->second;
}
std::optional<std::chrono::milliseconds> UiHarness::repaint_deadline() const { return deadline_; }

// ImGui builds a child's full name from its parent's name and its own id, so `part` is matched
// anywhere in the name and the first match wins. Null means that either the window or such a child
// was not found.
ImGuiWindow* child_window(const char* window, std::string_view part) {
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return nullptr;
  for (ImGuiWindow* c : w->DC.ChildWindows)
    if (std::string_view(c->Name).find(part) != std::string_view::npos) return c;
  return nullptr;
}

}  // namespace drav::test
