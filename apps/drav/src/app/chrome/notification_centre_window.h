#pragma once
// The notification centre under the title bar's inbox and the contents of its rows and of the
// toast: a click outside closes it; a chosen notification answers its pane and closes it;
// "Mark all as read" keeps it open.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/notifications.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::app {

inline constexpr float kNotificationCentreWidth = 420.0f;

// Nothing while closed (`popup_open` of the centre).
std::optional<std::uint64_t> show_notifications_panel(NotificationCenter& centre, NotifyClock::time_point now,
                                                      ui::Vec2 anchor);

std::size_t unread_notifications(const NotificationCenter& centre);
// "just now", "12s ago", "5 min ago", "3h ago".
std::string notification_age_text(double seconds);

struct NotificationsPanelEnv {
  bool close = false;
  std::size_t unread = 0;
  bool mark_all_read = false;
  const std::deque<Notification>* items = nullptr;
  NotifyClock::time_point now{};
  std::optional<std::uint64_t> clicked_pane;
  bool clicked = false;
};
void notifications_panel_contents(NotificationsPanelEnv& env);
// One row; true when a clickable row was clicked. Alerts never are.
bool notification_row(const Notification& n, NotifyClock::time_point now);

struct ToastEnv {
  float width = 320.0f;
  const char* glyph = "";
  ui::Rgba colour;
  const char* heading = "";
  bool dismiss = false;
  std::string_view title, detail;
  bool offer_open = false;
  bool open = false;
};
void notification_toast_contents(ToastEnv& env);

}  // namespace drav::app
