#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace drav::ui {

// Asks for another frame after the delay; the frame keeps its earliest request.
void request_repaint_after(std::chrono::milliseconds delay);
// Asks for a frame after the delay that may come up to `slack` later, so that a change nobody
// times to the millisecond (a caret blink) rides on a frame another request makes anyway.
void request_repaint_within(std::chrono::milliseconds delay, std::chrono::milliseconds slack);
// How late a caret blink may come: a quarter of a second keeps it steady to the eye.
inline constexpr std::chrono::milliseconds kCaretBlinkSlack{250};
// The earliest request since the last begin_repaint_frame, if any.
std::optional<std::chrono::milliseconds> repaint_deadline();
// How many requests of either kind were made so far (a stretch drawn between two reads that
// differ asked for a later frame).
std::uint64_t repaint_request_count();
// Called by the frame loop as a frame starts.
void begin_repaint_frame();

// The frame's layout changed after parts of it were placed (a row took its height only once
// drawn): the frame is not shown, and the next one, laid out with the new heights, follows at
// once. The frame loop honours it for one frame in a row, so a layout that keeps changing is
// still shown.
void redraw_before_showing();
// Taken by the frame loop once a frame has run: whether it asked to be drawn again unseen.
bool take_redraw_request();

}  // namespace drav::ui
