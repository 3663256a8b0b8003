#pragma once
// Where the agent pane's regions go in one frame: columns, header, composer rows and the
// transcript. Pure, so the numbers can be checked without a window.
#include <optional>

#include "drav/ui/painter.h"

namespace drav::agent {

inline constexpr float kHeaderHeight = 35.0f;
inline constexpr float kSidePanelWidth = 310.0f;
inline constexpr float kMinColumn = 320.0f;
inline constexpr float kDefaultSplit = 0.52f;

struct PaneColumns {
  ui::Rect column;                  // the conversation, header included
  std::optional<ui::Rect> plan;     // the plan panel beside it
  bool side_reserved = false;       // 310 points given up on the right
};

// `plan_shown`: a plan is held and not hidden.
PaneColumns pane_columns(ui::Rect pane, bool plan_shown, float fraction, bool side_panel);

struct VerticalFacts {
  bool turn_running = false;
  bool queued_message = false;
  bool prompt_blank = true;
  bool attachments = false;
  std::optional<float> status_text_height;  // the status line laid out, when there is one
  std::optional<float> notice_below_height;  // the notice laid out below the chips, when it goes there
  bool tall_composer = false;
  bool expanded = false;
  float content_height = 0;  // what the prompt box measured last frame
  float row_height = 16;     // of the prompt font
  std::optional<float> strip_height;  // cloud strip or follow-up banner wanted
  bool spawn_card = false;
  bool run_details = false;  // worker mark and items
};

struct VerticalLayout {
  float top = 0;
  float footer_h = 0, notice_h = 0, attach_h = 0, chips_h = 0, prompt_h = 0;
  ui::Rect notice_row, attach_row, prompt, chips, footer;
  float composer_top = 0;
  ui::Rect transcript;
  std::optional<ui::Rect> strip, spawn_card, run_details;
};

// The status line's wrap width: the column less 54, at least 80.
float status_wrap_width(float column_width);

float prompt_box_height(const VerticalFacts& f, float top, float bottom, float rows, float chips);
VerticalLayout vertical_layout(ui::Rect column, float pane_bottom, const VerticalFacts& f);

// The header title's room between the escape button (label width w) and the icon buttons.
float header_title_room(float left, float right, float escape_label_width);

// The header's controls a column of this width holds, the most needed first: the back arrow
// (always), the menu, the ESC cap, the share button, the information button, then the label
// in the room the others leave (label_room 0: no label).
struct HeaderFit {
  bool menu = false, cap = false, share = false, info = false;
  float label_room = 0;
};
HeaderFit header_fit(float width, float label_width);

}  // namespace drav::agent
