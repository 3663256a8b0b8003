/*
 * Draws the rounded, bordered frames around session and sign-in rows and picks their colours. The
 * two public row functions choose a look and pass the caller's content to framed, which runs it at
 * once and then paints the background to fit.
 */
#include "app/settings_view/security_rows.h"

#include <imgui.h>

#include <algorithm>

#include "drav/ui/painter.h"

namespace drav::app {
namespace {

// A frame 1 point bordered, corners 10, its content inset by the margins; the fill goes under
// the content through a second draw-list channel.
template <class F>
void framed(const RowFrameLook& look, float width, F&& content) {
  // The frame's height is known only after the content is drawn, so content goes into channel 1
  // and the fill into channel 0, which the merge puts underneath. Content must not split this draw
  // list itself, since Dear ImGui does not support nested splits.
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(top.x + look.margin_x, top.y + look.margin_y));
  ImGui::BeginGroup();
  // With a margin_x of 14, a width of 400 leaves 372; a very narrow row gets 0, not a negative
  // width.
  content(std::max(0.0f, width - 2 * look.margin_x));
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + look.margin_y;
  list->ChannelsSetCurrent(0);
  ui::DrawListPainter p(list);
  p.rect({{top.x, top.y}, {top.x + width, bottom}}, 10, look.fill, {1, look.border});
  list->ChannelsMerge();
  // Claims the whole frame as one item, so the next row starts below the border and not below the
  // text.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(width, bottom - top.y));
}

}  // namespace

// An exact, case-sensitive match; any other outcome, even an empty one, gets the ordinary look.
bool login_failed(std::string_view outcome) { return outcome == "failed"; }

RowFrameLook login_history_frame_look(bool failed) {
  using ui::rgb;
  using ui::themed;
  if (failed) return {themed(rgb(253, 236, 236), rgb(28, 16, 16)), themed(rgb(240, 196, 196), rgb(82, 42, 42)), 14, 10};
  return {themed(rgb(247, 248, 250), rgb(18, 18, 18)), themed(rgb(216, 217, 220), rgb(30, 30, 30)), 14, 10};
}

RowFrameLook active_session_frame_look() {
  RowFrameLook look = login_history_frame_look(false);
  look.margin_y = 12;
  return look;
}

ui::Rgba login_failure_colour() { return ui::themed(ui::rgb(168, 57, 60), ui::rgb(208, 106, 106)); }

void login_history_row_frame(std::string_view outcome, float width, const LoginRowContent& content) {
  const bool failed = login_failed(outcome);
  framed(login_history_frame_look(failed), width, [&](float w) {
    if (content) content(w, failed, login_failure_colour());
  });
}

void active_session_row_frame(float width, const SessionRowContent& content) {
  framed(active_session_frame_look(), width, [&](float w) {
    if (content) content(w);
  });
}

}  // namespace drav::app
