#pragma once
#include <chrono>
#include <optional>

namespace drav::ui {

// Asks for another frame after the delay; the frame keeps its earliest request.
void request_repaint_after(std::chrono::milliseconds delay);
// The earliest request since the last begin_repaint_frame, if any.
std::optional<std::chrono::milliseconds> repaint_deadline();
// Called by the frame loop as a frame starts.
void begin_repaint_frame();

}  // namespace drav::ui
