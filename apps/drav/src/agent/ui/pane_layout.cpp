/*
 * Works out where the agent pane's parts go in one frame from plain numbers, keeping no state
 * between calls. The pane is first split into columns; vertical_layout then fills a column from
 * the composer rows upwards, taking the prompt's height from prompt_box_height. When space runs
 * short, optional parts are left out, and the order of the tests decides which of them gets the
 * space first.
 */
#include "agent/ui/pane_layout.h"

#include <algorithm>
#include <cmath>

namespace drav::agent {

PaneColumns pane_columns(ui::Rect pane, bool plan_shown, float fraction, bool side_panel) {
  PaneColumns out;
  out.column = pane;
  const float width = pane.width();
  if (plan_shown && width >= 2 * kMinColumn) {
    const float f = fraction > 0 ? fraction : kDefaultSplit;
    // The 640-point test above keeps the clamp's limits in order, so both halves stay at least 320
    // wide. A 1000-point pane with fraction 0 splits 520 to 480; a fraction of 0.9 is held to 680.
    const float w = std::clamp(width * f, kMinColumn, std::max(width - kMinColumn, kMinColumn));
    out.column.max.x = pane.min.x + w;
    out.plan = ui::Rect{{pane.min.x + w, pane.min.y}, pane.max};
  }
  // Tested against the column the plan has already narrowed: 520 points would shrink to 210, so
  // the side panel gets no space there.
  if (side_panel && out.column.width() - kSidePanelWidth >= kMinColumn) {
    out.column.max.x -= kSidePanelWidth;
    out.side_reserved = true;
  }
  return out;
}

float status_wrap_width(float column_width) { return std::max(column_width - 54.0f, 80.0f); }

float prompt_box_height(const VerticalFacts& f, float top, float bottom, float rows, float chips) {
  float h = 148.0f;
  if (!f.expanded) h = std::min(std::max(f.content_height, f.row_height) + 20.0f, f.row_height * 10.0f + 20.0f);
  if (!std::isfinite(h)) return 34.0f;
  h = std::min(h, bottom - top - 4.0f - 80.0f - (rows + chips + 7.0f));
  if (!std::isfinite(h)) return 34.0f;
  return std::max(h, 34.0f);
}

VerticalLayout vertical_layout(ui::Rect column, float pane_bottom, const VerticalFacts& f) {
  VerticalLayout v;
  const float top = column.min.y + kHeaderHeight + 1.0f;
  const float bottom = pane_bottom;
  v.top = top;
  v.footer_h = f.turn_running ? 46.0f : 30.0f;
  v.notice_h = (f.turn_running && f.queued_message) || (!f.turn_running && !f.prompt_blank) ? 28.0f : 0.0f;
  if (f.attachments) v.attach_h = 56.0f + (f.notice_below_height ? *f.notice_below_height + 6.0f : 0.0f);
  else if (f.status_text_height) v.attach_h = std::max(*f.status_text_height + 10.0f, 22.0f);
  v.chips_h = f.tall_composer ? 67.0f : 40.0f;
  const float rows = v.footer_h + v.notice_h + v.attach_h;
  v.prompt_h = prompt_box_height(f, top, bottom, rows, v.chips_h);
  // With a column starting at y 0, a bottom of 600 and default facts, top is 36, the prompt is 36
  // high and this gives 600 - 113 = 487. When the rows do not fit, it stops at top and the lower
  // rows run past the bottom.
  v.composer_top = std::max(bottom - (rows + v.prompt_h + 7.0f + v.chips_h), top);
  const float l = column.min.x, r = column.max.x;
  float y = v.composer_top;
  v.notice_row = {{l, y}, {r, y + v.notice_h}};
  y += v.notice_h;
  v.attach_row = {{l, y}, {r, y + v.attach_h}};
  y += v.attach_h + 7.0f;
  v.prompt = {{l, y}, {r, y + v.prompt_h}};
  y += v.prompt_h;
  v.chips = {{l, y}, {r, y + v.chips_h}};
  y += v.chips_h;
  v.footer = {{l, y}, {r, y + v.footer_h}};
  v.transcript = {{l, top}, {r, std::max(v.composer_top - 4.0f, top)}};
  // Strips and cards come out of the transcript only while 80 points of it remain.
  if (f.strip_height && v.transcript.height() - *f.strip_height >= 80.0f) {
    v.strip = ui::Rect{{l, v.transcript.max.y - *f.strip_height}, {r, v.transcript.max.y}};
    v.transcript.max.y -= *f.strip_height;
  }
  if (f.spawn_card && v.transcript.height() - 186.0f >= 80.0f) {
    v.spawn_card = ui::Rect{{l, v.transcript.max.y - 186.0f}, {r, v.transcript.max.y}};
    v.transcript.max.y -= 186.0f;
  }
  // Comes last, so the details column ends above the strip and the card, which keep the full
  // width.
  if (f.run_details && column.width() - 232.0f >= kMinColumn) {
    v.run_details = ui::Rect{{r - 232.0f, v.transcript.min.y}, {r, v.transcript.max.y}};
    v.transcript.max.x -= 232.0f;
  }
  return v;
}

float header_title_room(float left, float right, float w) {
  const float m = (left + right) * 0.5f;
  // A centred title is limited by its tighter side, hence twice the smaller half. Edges 0 and 600
  // with w 30 leave 199.5 and 212, so the room is 375; a narrow header gives a negative result.
  return 2.0f * std::min(m - (left + 54.5f + w + 16.0f), right - 88.0f - m) - 24.0f;
}

HeaderFit header_fit(float width, float label_width) {
  // From the column's left edge: the arrow ends at 24, the cap spans 30..50, the label starts
  // at 54.5; from its right edge: the menu spans 26..6, share 52..32, information 77..59.
  constexpr float kGap = 6.0f, kArrowEnd = 24.0f, kCapEnd = 50.0f, kLabelStart = 54.5f, kShortestLabel = 24.0f;
  HeaderFit f;
  f.menu = kArrowEnd + kGap <= width - 26.0f;
  const float right_start = f.menu ? width - 26.0f : width;
  f.cap = kCapEnd + kGap <= right_start;
  const float left_end = f.cap ? kCapEnd : kArrowEnd;
  f.share = f.menu && left_end + kGap <= width - 52.0f;
  f.info = f.share && left_end + kGap <= width - 77.0f;
  const float right_edge = f.info ? width - 77.0f : f.share ? width - 52.0f : right_start;
  // At width 100 the menu and the cap fit but share does not; the 11.5 points left here are under
  // 24, so the label is dropped.
  const float room = std::min(right_edge - 8.0f - kLabelStart, label_width);
  f.label_room = f.cap && room >= kShortestLabel ? room : 0.0f;
  return f;
}

}  // namespace drav::agent
