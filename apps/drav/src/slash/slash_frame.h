#pragma once
// The frame that both prompts' "/" lists hang in, so the terminal's and the agent's look alike.
#include "drav/ui/painter.h"

namespace drav::slash {

// From the frame's edge to its rows.
inline constexpr float kSlashFrameMargin = 7.0f;
// Between a list and its prompt below, and between a list and the top of its pane.
inline constexpr float kSlashListGap = 8.0f;

// The menu fill, a 1 pt outline and corners of radius 8 around `area`.
void paint_slash_frame(ui::Painter& p, const ui::Rect& area);

// Where a list `width` wide from `left` and `wanted` tall hangs above a prompt whose top is
// `prompt_top`, inside `room` (its pane): as tall as fits between the gap under the room's top
// and the gap above the prompt, though never less than `least`, and cut at the room's right.
ui::Rect slash_list_area(const ui::Rect& room, float left, float width, float wanted, float least, float prompt_top);

// The scroll of a view `view` tall, now at `scroll`, that brings the span [top, bottom) of its
// content into view by the least move.
float scroll_to_show(float scroll, float top, float bottom, float view);

}  // namespace drav::slash
