#pragma once
// The window's notification centre: a bounded list of notices about agent panes and the
// window itself, the pane transitions that raise them, and the one toast on screen.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace drav::app {

using NotifyClock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxNotifications = 50;

enum class NotificationKind : std::uint8_t { NeedsApproval = 0, TaskCompleted = 1, WindowNotice = 2 };

struct Notification {
  std::string title;
  std::string body;
  NotifyClock::time_point raised_at{};
  std::uint64_t id = 0;
  std::optional<std::uint64_t> pane;
  bool read = false;
  bool toast = true;
  NotificationKind kind = NotificationKind::WindowNotice;
};

struct NotificationCenter {
  std::deque<Notification> notifications;  // oldest first
  std::uint64_t next_id = 1;
  std::optional<std::pair<std::uint64_t, NotifyClock::time_point>> toast;
  std::unordered_set<std::uint64_t> awaiting_approval;
  std::unordered_set<std::uint64_t> busy;
  // The notifications popup of the title bar.
  bool popup_open = false;
  float anchor_x = 900.0f;
  float anchor_y = 50.0f;
};

// One agent pane's state for this frame.
struct PaneNotificationRow {
  std::uint8_t marker = 0;  // 0 idle, 1 busy, 2 needs the user
  std::uint64_t pane = 0;
  std::string tab_title;
  std::uint64_t tab = 0;
  std::optional<std::string> approval_summary;
  std::optional<std::string> task_end;
  bool notify = false;
  // Idle with a turn ended since the last frame, seen busy or not.
  bool turn_ended = false;
};

std::uint64_t push_notification(NotificationCenter& c, Notification n);
std::uint64_t push_app_notification(NotificationCenter& c, std::string title, std::string body,
                                    NotifyClock::time_point now);
bool refresh_notification(NotificationCenter& c, std::uint64_t id, std::string body, NotifyClock::time_point now);
void update_pane_notifications(NotificationCenter& c, const std::vector<PaneNotificationRow>& rows,
                               std::uint64_t active_tab, NotifyClock::time_point now);
const Notification* find_notification(const NotificationCenter& c, std::uint64_t id);
void mark_all_read(NotificationCenter& c);

struct ToastKindLook {
  const char* glyph;
  const char* heading;
  std::uint32_t dark;   // 0xRRGGBB
  std::uint32_t light;
};
ToastKindLook toast_kind_look(NotificationKind kind);

// The toast to show this frame, after dropping one whose entry is gone or whose time ran out
// (seconds from `notif_toast_secs`).
const Notification* current_toast(NotificationCenter& c, NotifyClock::time_point now, double toast_secs);

struct ToastClick {
  bool clicked = false;
  std::optional<std::uint64_t> pane;
};
// Draws the newest toast in the top-right corner; a click answers the entry's pane.
ToastClick show_notification_toasts(NotificationCenter& c, NotifyClock::time_point now, double toast_secs);

}  // namespace drav::app
