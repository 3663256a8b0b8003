/*
 * Tests the notification store from pane states to the toast on screen. Each update compares a
 * pane's marker with its previous one and raises a notification on certain changes; the list holds
 * at most 50, and one toast at a time refers to its notification by id. Times are passed in rather
 * than read from the clock, so a toast's expiry is tested without waiting. The last test draws the
 * toast window, measures it and clicks its button.
 */
#include "app/window/notifications.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/ui_harness.h"

namespace drav::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Markers as these tests use them: 0 is idle, 1 busy, 2 needs approval. The default tab 0 is also
// the active tab passed to the updates below.
PaneNotificationRow row(std::uint8_t marker, std::uint64_t pane, std::uint64_t tab = 0, bool notify = true) {
  PaneNotificationRow r;
  r.marker = marker;
  r.pane = pane;
  r.tab = tab;
  r.tab_title = "tab " + std::to_string(tab);
  r.notify = notify;
  return r;
}

TEST(Notifications, OneApprovalNoticePerEntryIntoNeedsAttention) {
  NotificationCenter c;
  const auto t = NotifyClock::now();
  // Only the first of the five updates is a change of state, so one notification results.
  for (int i = 0; i < 5; ++i) update_pane_notifications(c, {row(2, 4)}, 0, t);
  ASSERT_EQ(c.notifications.size(), 1u);
  EXPECT_EQ(c.notifications[0].body, "Needs your approval");
  EXPECT_EQ(c.notifications[0].kind, NotificationKind::NeedsApproval);
  EXPECT_EQ(c.notifications[0].pane, 4u);
  update_pane_notifications(c, {row(0, 4)}, 0, t);  // needs approval straight to idle: nothing
  EXPECT_EQ(c.notifications.size(), 1u);
  // The idle update in between makes this a new entry into needs-approval. The summary replaces
  // the default body.
  PaneNotificationRow again = row(2, 4);
  again.approval_summary = "Run `rm -rf build`?";
  update_pane_notifications(c, {again}, 0, t);
  ASSERT_EQ(c.notifications.size(), 2u);
  EXPECT_EQ(c.notifications[1].body, "Run `rm -rf build`?");
}

TEST(Notifications, FinishedTasksToastUnlessSeenInTheActiveTab) {
  NotificationCenter c;
  const auto t = NotifyClock::now();
  // Both panes must be seen busy first; the finish is recognised by the change from 1 to 0.
  update_pane_notifications(c, {row(1, 1, 0, false), row(1, 2, 1, false)}, 0, t);
  PaneNotificationRow done = row(0, 2, 1, false);
  done.task_end = "Built the docs.";
  update_pane_notifications(c, {row(0, 1, 0, false), done}, 0, t);
  ASSERT_EQ(c.notifications.size(), 2u);
  EXPECT_EQ(c.notifications[0].body, "Task completed.");
  EXPECT_FALSE(c.notifications[0].toast);  // active tab, notify off
  EXPECT_EQ(c.notifications[1].body, "Built the docs.");
  EXPECT_TRUE(c.notifications[1].toast);  // background tab
  EXPECT_EQ(c.toast->first, c.notifications[1].id);
  // Busy turning to needs-approval raises only the approval.
  update_pane_notifications(c, {row(1, 3)}, 0, t);
  update_pane_notifications(c, {row(2, 3)}, 0, t);
  EXPECT_EQ(c.notifications.back().kind, NotificationKind::NeedsApproval);
  // Panes 1 and 2 are absent from the last two updates, and that adds nothing.
  EXPECT_EQ(c.notifications.size(), 3u);
}

TEST(Notifications, TheFiftyFirstDropsTheFirstAndItsToast) {
  NotificationCenter c;
  const auto t = NotifyClock::now();
  const std::uint64_t first = push_app_notification(c, "Drav", "first", t);
  // Fills the list to exactly 50. With toast off, these leave the first notification's toast in
  // place.
  for (int i = 0; i < 49; ++i) {
    Notification n;
    n.body = std::to_string(i);
    n.toast = false;
    push_notification(c, n);
  }
  EXPECT_EQ(c.notifications.size(), 50u);
  EXPECT_NE(current_toast(c, t, 6.0), nullptr);
  Notification n;
  n.toast = false;
  // The oldest entry makes room, and the toast that referred to it must go too rather than keep a
  // dead id.
  push_notification(c, n);
  EXPECT_EQ(c.notifications.size(), 50u);
  EXPECT_EQ(find_notification(c, first), nullptr);
  EXPECT_EQ(current_toast(c, t, 6.0), nullptr);
  EXPECT_FALSE(c.toast);
}

TEST(Notifications, RefreshMovesToTheEndUnreadAndToasts) {
  NotificationCenter c;
  const auto t = NotifyClock::now();
  Notification quiet;
  quiet.body = "old";
  quiet.toast = false;
  const std::uint64_t id = push_notification(c, quiet);
  push_app_notification(c, "Drav", "later", t);
  // Everything is read before the refresh, so the unread flag checked below can only come from it.
  mark_all_read(c);
  EXPECT_TRUE(refresh_notification(c, id, "new body", t + seconds(1)));
  EXPECT_EQ(c.notifications.back().id, id);
  EXPECT_EQ(c.notifications.back().body, "new body");
  EXPECT_FALSE(c.notifications.back().read);
  // The refresh shows a toast even though the notification's own toast flag stays off.
  EXPECT_FALSE(c.notifications.back().toast);
  EXPECT_EQ(c.toast->first, id);
  EXPECT_FALSE(refresh_notification(c, 999, "x", t));
}

TEST(Notifications, ToastLivesForTheConfiguredSeconds) {
  NotificationCenter c;
  const auto t = NotifyClock::now();
  push_app_notification(c, "Shell environment unavailable",
                        "Commands may not find tools installed via your shell profile.", t);
  // The limit is inclusive: at exactly 6 s the toast is still there, 1 ms later it is gone.
  EXPECT_NE(current_toast(c, t + seconds(6), 6.0), nullptr);
  EXPECT_EQ(current_toast(c, t + seconds(6) + milliseconds(1), 6.0), nullptr);
  EXPECT_EQ(toast_kind_look(NotificationKind::WindowNotice).heading, std::string("Drav"));
  EXPECT_EQ(toast_kind_look(NotificationKind::TaskCompleted).glyph, std::string("\u2713"));
}

TEST(Notifications, ToastWindowSitsTopRightAndOpensThePane) {
  test::UiHarness h({.width = 1200, .height = 800});
  NotificationCenter c;
  const auto t = NotifyClock::now();
  Notification n;
  n.title = "build";
  n.body = "Needs your approval";
  n.pane = 5;
  n.kind = NotificationKind::NeedsApproval;
  n.raised_at = t;
  push_notification(c, n);
  ToastClick got;
  ImVec2 pos, size;
  ImVec2 button;
  bool kind_outline = false;
  // The position and size kept are those of the second frame, once the first has laid the window
  // out.
  h.run_bare(2, [&] {
    got = show_notification_toasts(c, t, 6.0);
    if (ImGuiWindow* w = ImGui::FindWindowByName("##notification_toast")) {
      pos = w->Pos;
      size = w->Size;
      // The dark theme's green RGB(180,250,114) at 60 % as the outline: premultiplied
      // 114 × 0.6 + 0.5 truncates to 68, which is 113 again in straight alpha 153.
      for (const ImDrawVert& v : w->DrawList->VtxBuffer) kind_outline |= v.col == IM_COL32(180, 250, 113, 153);
    }
  });
  EXPECT_TRUE(kind_outline);
  // Placed at (W − 336, 60) with 320-wide contents inside margins of 12: the screen keeps its
  // right edge in.
  EXPECT_FLOAT_EQ(size.x, 12 + 320 + 12);
  // Unadjusted, 1200 − 336 = 864 plus the width of 344 would end at 1208, 8 past the screen, so
  // the window moves left to 856.
  EXPECT_FLOAT_EQ(pos.x, 1200 - 344);
  EXPECT_FLOAT_EQ(pos.y, 60);
  // The "Open conversation" button is the last item: click its centre.
  h.run_bare(1, [&] {
    show_notification_toasts(c, t, 6.0);
    ImGuiWindow* w = ImGui::FindWindowByName("##notification_toast");
    button = ImVec2(w->Pos.x + 60, w->Pos.y + w->Size.y - 16);
  });
  h.click(button.x, button.y);
  // Stops at the first frame that reports the click, so a later empty result cannot replace it.
  for (int i = 0; i < 4 && !got.clicked; ++i) h.run_bare(1, [&] {
    const ToastClick r = show_notification_toasts(c, t, 6.0);
    if (r.clicked) got = r;
  });
  EXPECT_TRUE(got.clicked);
  EXPECT_EQ(got.pane, 5u);
  EXPECT_FALSE(c.toast);
}

}  // namespace
}  // namespace drav::app
