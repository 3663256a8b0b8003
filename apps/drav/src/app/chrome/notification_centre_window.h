#pragma once
// The notification centre under the title bar's inbox: a click outside closes it; a chosen
// notification answers its pane and closes it; "Mark all as read" keeps it open.
#include <cstdint>
#include <optional>
#include <string>

#include "app/window/notifications.h"
#include "drav/ui/painter.h"

namespace drav::app {

inline constexpr float kNotificationCentreWidth = 330.0f;

// Nothing while closed (`popup_open` of the centre).
std::optional<std::uint64_t> show_notifications_panel(NotificationCenter& centre, NotifyClock::time_point now,
                                                      ui::Vec2 anchor);

std::size_t unread_notifications(const NotificationCenter& centre);
// "now", "{n}m", "{n}h", "{n}d".
std::string notification_age_text(double seconds);

}  // namespace drav::app
