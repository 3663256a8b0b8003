#include "app/chrome/notification_centre_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "app/account/account_menu.h"
#include "app/chrome/panel_parts.h"
#include "drav/ui/color.h"

namespace drav::app {
namespace {

using ui::rgb;

struct PanelAnswer {
  bool mark_all_read = false;
  bool close = false;
  std::optional<std::uint64_t> chosen;  // a notification's id
};

PanelAnswer notifications_panel_contents(const NotificationCenter& c, std::size_t unread, NotifyClock::time_point now) {
  PanelAnswer out;
  ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
  ImGui::TextUnformatted("Notifications");
  ImGui::PopStyleColor();
  // Small buttons right-aligned: the close control at the edge, "Mark all as read" before it.
  const float pad = ImGui::GetStyle().FramePadding.x * 2, gap = ImGui::GetStyle().ItemSpacing.x;
  const float close_x = ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize("\u00D7").x - pad;
  if (unread > 0) {
    ImGui::SameLine(close_x - gap - ImGui::CalcTextSize("Mark all as read").x - pad);
    if (ImGui::SmallButton("Mark all as read##notifications")) out.mark_all_read = true;
  }
  ImGui::SameLine(close_x);
  if (ImGui::SmallButton("\u00D7##notifications_close")) out.close = true;
  ImGui::Separator();
  if (c.notifications.empty()) {
    ImGui::TextDisabled("No notifications yet");
    return out;
  }
  ImGui::BeginChild("##notifications_list", ImVec2(0, std::min(380.0f, 58.0f * float(c.notifications.size()))));
  for (auto it = c.notifications.rbegin(); it != c.notifications.rend(); ++it) {
    const Notification& n = *it;
    ImGui::PushID(static_cast<int>(n.id));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    if (ImGui::InvisibleButton("##notification_row", ImVec2(w, 52.0f)) && !out.chosen) out.chosen = n.id;
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (hovered) {
      dl->AddRectFilled(at, ImVec2(at.x + w, at.y + 52.0f), ui::themed(rgb(232, 233, 236), rgb(24, 24, 26)).packed(), 4);
      if (n.pane) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    if (!n.read) dl->AddCircleFilled(ImVec2(at.x + 8, at.y + 14), 3.5f, ui::accent_color().packed());
    const double age = std::chrono::duration<double>(now - n.raised_at).count();
    const std::string when = notification_age_text(age);
    dl->AddText(ImVec2(at.x + 18, at.y + 6), ui::strong_text_color().packed(), n.title.c_str());
    const float when_w = ImGui::CalcTextSize(when.c_str()).x;
    dl->AddText(ImVec2(at.x + w - when_w - 6, at.y + 6), ui::muted_text_color().packed(), when.c_str());
    ImGui::PushClipRect(at, ImVec2(at.x + w - 6, at.y + 52.0f), true);
    dl->AddText(ImVec2(at.x + 18, at.y + 27), ui::muted_text_color().packed(), n.body.c_str());
    ImGui::PopClipRect();
    ImGui::PopID();
  }
  ImGui::EndChild();
  return out;
}

}  // namespace

std::size_t unread_notifications(const NotificationCenter& c) {
  return std::size_t(std::count_if(c.notifications.begin(), c.notifications.end(),
                                   [](const Notification& n) { return !n.read; }));
}

std::string notification_age_text(double s) {
  if (!(s >= 60)) return "now";
  const auto n = static_cast<std::uint64_t>(s);
  if (n < 3600) return std::to_string(n / 60) + "m";
  if (n < 86400) return std::to_string(n / 3600) + "h";
  return std::to_string(n / 86400) + "d";
}

std::optional<std::uint64_t> show_notifications_panel(NotificationCenter& c, NotifyClock::time_point now,
                                                      ui::Vec2 anchor) {
  if (!c.popup_open) return std::nullopt;
  const bool outside = popup_click_catcher("##notifications_catcher");
  if (outside) {
    c.popup_open = false;
    return std::nullopt;
  }

  const std::size_t unread = unread_notifications(c);
  ImGui::SetNextWindowPos(ImVec2(anchor.x, anchor.y));
  ImGui::SetNextWindowSizeConstraints(ImVec2(kNotificationCentreWidth, 0), ImVec2(kNotificationCentreWidth, FLT_MAX));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::panel_fill_color().packed());
  PanelAnswer answer;
  if (ImGui::Begin("##notifications_centre", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    answer = notifications_panel_contents(c, unread, now);
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();

  if (answer.mark_all_read) mark_all_read(c);
  std::optional<std::uint64_t> pane;
  if (answer.chosen) {
    if (const Notification* n = find_notification(c, *answer.chosen)) pane = n->pane;
    for (Notification& n : c.notifications)
      if (n.id == *answer.chosen) n.read = true;
  }
  if (answer.chosen || answer.close) c.popup_open = false;
  return pane;
}

}  // namespace drav::app
