#pragma once
// The process-wide toast list and the window's own toast: any thread queues a short text;
// each frame the newest queued text becomes the window notice, which is shown at the top
// centre for three seconds.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace drav::app {

inline constexpr std::chrono::milliseconds kWindowToastLife{3000};

// Any thread. The list is the one the platform openers already report through.
void push_toast(std::string text);
void push_toast_text(std::string_view text);
// Takes every queued text, oldest first, leaving the list empty.
std::vector<std::string> take_toasts();

// Frame step after the central area: each taken text in order replaces the pending notice,
// so only the frame's last one is kept.
void absorb_toasts(WindowNotice& notice, std::vector<std::string> texts);
// Near the frame's end: a pending notice becomes the shown toast, timed from now.
void promote_notice(WindowNotice& notice, std::chrono::steady_clock::time_point now);
// The toast to draw this frame; one shown more than 3.0 s ago is removed first.
std::optional<std::string> visible_window_toast(WindowNotice& notice,
                                                std::chrono::steady_clock::time_point now);
// Wrap width of the toast text for a window width: max(0.55 × width, 220).
float window_toast_wrap_width(float window_width);

// Draws the toast on its own foreground layer and asks for a frame after 250 ms.
void draw_window_toast(std::string_view text);

}  // namespace drav::app
