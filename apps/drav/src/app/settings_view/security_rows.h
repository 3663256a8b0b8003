#pragma once
// The framed cards of the Security page's two lists: sign-in history and signed-in devices.
#include <functional>
#include <string_view>

#include "drav/ui/color.h"

namespace drav::app {

// A sign-in history entry counts as failed only for the outcome "failed", byte for byte.
bool login_failed(std::string_view outcome);
// Colours of the frames in the current theme.
struct RowFrameLook {
  ui::Rgba fill, border;
  float margin_x = 14, margin_y = 10;
};
RowFrameLook login_history_frame_look(bool failed);
RowFrameLook active_session_frame_look();
// The colour handed to a failed entry's content.
ui::Rgba login_failure_colour();

// Draws the card `width` wide and runs the content inside it, laid out left to right.
using LoginRowContent = std::function<void(float content_width, bool failed, ui::Rgba status_colour)>;
void login_history_row_frame(std::string_view outcome, float width, const LoginRowContent& content);
using SessionRowContent = std::function<void(float content_width)>;
void active_session_row_frame(float width, const SessionRowContent& content);

}  // namespace drav::app
