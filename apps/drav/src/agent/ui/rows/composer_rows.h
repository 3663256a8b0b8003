#pragma once
// The rows at the top of the agent pane's composer: the queued-message banner or the
// shell-mode hint, then the attachment chips with the status line, then the composer's rule;
// and the plan split beside the conversation.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "agent/ui/helpers/card_chrome.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;

// ---- queued-message banner ----
struct SendNowLayout {
  float label_width = 0;
  ui::Rect rect;
};
// "Send now" ends 6 points left of `right`, 22 high around `centre_y`.
SendNowLayout layout_send_now_button(float right, float centre_y);
// The room of the queued text between the badge and Send now, at least 60.
float queued_text_room(float send_now_left, float badge_right);
// The queued text on one line (line breaks as spaces), cut in the middle to the room.
std::string queued_banner_line(std::string_view queued, float room);
void draw_queued_banner(AgentSession& s, float row_top, float row_height, float left, float right);

// ---- shell-mode hint ----
// 0 nothing, 1 "!  run command — shell mode", 2 "autodetected shell command".
std::uint8_t shell_hint_kind(std::string_view input, bool autodetect, bool shell_override);
void draw_shell_hint(AgentSession& s, float row_top, float row_height, float left);

// ---- attachment chips and status line ----
// "1023 B", "1.46484375 KB", "1.5 MB".
std::string attachment_size_text(std::uint64_t bytes);
// An image chip is 44 high; its width from the texture's size, never enlarged, at least 24.
float image_chip_width(float texture_width, float texture_height);
// Where the composer notice goes in the attachment row: beside the chips while that leaves it
// a line of a few words, else below them across the composer, so many chips never squeeze it
// into a sliver at the pane's edge. `chips_end`: where the chips end (none without chips).
struct NoticePlace {
  float x = 0;
  float wrap = 0;
  bool below = false;
};
inline constexpr float kNoticeRoomBeside = 200.0f;
NoticePlace attach_notice_place(float left, float right, std::optional<float> chips_end);
// Where the chips drawn from `left` end: the x after the last one and its gap.
float attachment_chips_end(const AgentSession& s, float left);
// The chips and the status line; removes a clicked attachment after the row.
void draw_attachment_row(AgentSession& s, float row_top, float row_height, float left, float right,
                         const TextureUploader& upload = gl_texture_uploader());
// Removes attachment i, retiring its texture; the last one takes the status line with it.
void remove_attachment(AgentSession& s, std::size_t i);
void draw_composer_rule(float composer_top, float left, float right);

// ---- plan split ----
// The divider is the window's; it installs its handle here: (id, area, vertical, position)
// → (dragged, fraction).
using SplitDivider = std::function<std::pair<bool, float>(const std::string& id, ui::Rect area, bool vertical,
                                                          float position)>;
void set_split_divider(SplitDivider divider);
// Draws the plan panel, then the divider; a drag stores the fraction as the plan split.
void draw_plan_split(AgentSession& s, ui::Rect pane, ui::Rect plan, const std::function<void()>& draw_plan_panel);

}  // namespace drav::agent
