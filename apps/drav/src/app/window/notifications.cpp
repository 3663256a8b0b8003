/*
 * Keeps the list of notices and the single toast slot in a NotificationCenter, and draws that
 * toast. Pane rows go through update_pane_notifications, which compares them with the busy and
 * awaiting sets left by its previous call and pushes a notice on a change. The toast slot holds an
 * id and a start time, not a pointer, so an entry may leave the list while its toast is pending;
 * current_toast then clears the slot.
 */
#include "app/window/notifications.h"

#include <imgui.h>

#include <algorithm>

#include "app/chrome/notification_centre_window.h"
#include "app/dialogs/dialog_frame.h"
#include "drav/ui/color.h"

namespace drav::app {
namespace {

// Each narrowing to a byte drops the higher bits: 0xB4FA72 gives B4, FA and 72.
ui::Rgba rgb_of(std::uint32_t hex) {
  return ui::rgb(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex));
}

}  // namespace

// Overwrites whatever id the caller set and returns the new one. A toasting notice takes over the
// slot from a toast still on screen; one without a toast leaves the slot alone. The newest entry
// is at the back, so the cap drops the oldest, read or not.
std::uint64_t push_notification(NotificationCenter& c, Notification n) {
  n.id = c.next_id++;
  if (n.toast) c.toast = std::pair{n.id, n.raised_at};
  const std::uint64_t id = n.id;
  c.notifications.push_back(std::move(n));
  while (c.notifications.size() > kMaxNotifications) c.notifications.pop_front();
  return id;
}

std::uint64_t push_app_notification(NotificationCenter& c, std::string title, std::string body,
                                    NotifyClock::time_point now) {
  Notification n;
  n.title = std::move(title);
  n.body = std::move(body);
  n.raised_at = now;
  n.kind = NotificationKind::WindowNotice;
  n.toast = true;
  return push_notification(c, std::move(n));
}

// Moves the entry to the back as the newest and makes it unread, keeping its id, title, pane and
// kind. Its toast starts again even if the entry was first pushed without one. Answers false and
// changes nothing when the id has already dropped out of the list, so the caller can push a new
// notice.
bool refresh_notification(NotificationCenter& c, std::uint64_t id, std::string body, NotifyClock::time_point now) {
  auto it = std::find_if(c.notifications.begin(), c.notifications.end(),
                         [&](const Notification& n) { return n.id == id; });
  if (it == c.notifications.end()) return false;
  Notification n = std::move(*it);
  c.notifications.erase(it);
  n.body = std::move(body);
  n.raised_at = now;
  n.read = false;
  c.notifications.push_back(std::move(n));
  c.toast = std::pair{id, now};
  return true;
}

// Raises notices on changes, not on states. A pane with markers 1, 2, 2 over three calls gives one
// approval notice, on the second call. Marker 0 gives a completion notice if the pane was busy in
// the previous call or its row says a turn ended.
void update_pane_notifications(NotificationCenter& c, const std::vector<PaneNotificationRow>& rows,
                               std::uint64_t active_tab, NotifyClock::time_point now) {
  std::unordered_set<std::uint64_t> awaiting, busy;
  for (const PaneNotificationRow& r : rows) {
    if (r.marker == 2) awaiting.insert(r.pane);
    if (r.marker == 1) busy.insert(r.pane);
  }
  for (const PaneNotificationRow& r : rows) {
    // In the active tab the row's notify flag decides on a toast; a pane in another tab gets one
    // regardless. The notice is listed in both cases.
    const bool toast = r.tab == active_tab ? r.notify : true;
    if (r.marker == 2 && !c.awaiting_approval.contains(r.pane)) {
      Notification n;
      n.title = r.tab_title;
      n.body = r.approval_summary.value_or("Needs your approval");
      n.raised_at = now;
      n.pane = r.pane;
      n.toast = toast;
      n.kind = NotificationKind::NeedsApproval;
      push_notification(c, std::move(n));
    } else if (r.marker == 0 && (c.busy.contains(r.pane) || r.turn_ended)) {
      Notification n;
      n.title = r.tab_title;
      n.body = r.task_end.value_or("Task completed.");
      n.raised_at = now;
      n.pane = r.pane;
      n.toast = toast;
      n.kind = NotificationKind::TaskCompleted;
      push_notification(c, std::move(n));
    }
  }
  // Replaced only after the loop, which needs the previous sets. A pane without a row this time
  // drops out of both.
  c.awaiting_approval = std::move(awaiting);
  c.busy = std::move(busy);
}

const Notification* find_notification(const NotificationCenter& c, std::uint64_t id) {
  for (const Notification& n : c.notifications)
    if (n.id == id) return &n;
  return nullptr;
}

void mark_all_read(NotificationCenter& c) {
  for (Notification& n : c.notifications) n.read = true;
}

ToastKindLook toast_kind_look(NotificationKind kind) {
  switch (kind) {
    case NotificationKind::NeedsApproval: return {"\u2022", "Needs your approval", 0xB4FA72, 0x0F6E2A};
    case NotificationKind::TaskCompleted: return {"\u2713", "Agent finished", 0xB4FA72, 0x0F6E2A};
    case NotificationKind::WindowNotice: break;
  }
  return {"\u26A0", "Drav", 0xF472B6, 0xAD2166};
}

// Expiry happens here, when the toast is asked for; an age of exactly toast_secs still shows. The
// pointer leads into the deque and must not be kept once that entry may be erased.
const Notification* current_toast(NotificationCenter& c, NotifyClock::time_point now, double toast_secs) {
  if (!c.toast) return nullptr;
  const Notification* n = find_notification(c, c.toast->first);
  if (!n) {
    c.toast.reset();
    return nullptr;
  }
  if (std::chrono::duration<double>(now - c.toast->second).count() > toast_secs) {
    c.toast.reset();
    return nullptr;
  }
  return n;
}

// Dismissing wins over opening and reports no click. Either one ends the toast only: the notice
// stays in the list and its read flag is untouched.
ToastClick show_notification_toasts(NotificationCenter& c, NotifyClock::time_point now, double toast_secs) {
  const Notification* n = current_toast(c, now, toast_secs);
  if (!n) return {};
  const ToastKindLook look = toast_kind_look(n->kind);
  const ui::Rgba colour = rgb_of(ui::is_light_theme() ? look.light : look.dark);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  bool dismissed = false, open_clicked = false;
  const bool has_pane = n->pane.has_value();
  DialogFrameStyle style = dialog_frame_style(DialogKind::NotificationToast);
  const ui::Rgba outline = toast_outline_color(colour);
  style.outline = {outline, outline};
  // Placed from the right edge of the main viewport: with a left edge of 0 and a width of 1280, x
  // is 1280 - 320 - 16 = 944.
  const DialogArea area{"##notification_toast", DialogLayer::Tooltip,
                        {vp->Pos.x + vp->Size.x - 320.0f - 16.0f, vp->Pos.y + 60.0f}, {}};
  ToastEnv env;
  env.glyph = look.glyph;
  env.colour = colour;
  env.heading = look.heading;
  env.title = n->title;
  env.detail = n->body;
  env.offer_open = has_pane;
  show_styled_window(area, style, [&] { notification_toast_contents(env); });
  dismissed = env.dismiss;
  open_clicked = env.open;
  ToastClick out;
  if (dismissed) {
    c.toast.reset();
  } else if (open_clicked) {
    out = {true, n->pane};
    c.toast.reset();
  }
  return out;
}

}  // namespace drav::app
