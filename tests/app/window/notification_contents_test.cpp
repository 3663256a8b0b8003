/*
 * Pins the wording of notification ages and the cutting of long text with tables of cases, then
 * draws the notifications panel through the UI harness and clicks on it. Panel holds one
 * notification store and one fixed time, and redraws the panel each frame while noting where its
 * list landed. The panel tests fill the store, set popup_open, draw two frames so that there is a
 * layout to aim at, click, and draw four more before checking the answer and the store.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/chrome/notification_centre_window.h"
#include "app/tabs/agent_panes.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using std::chrono::seconds;

TEST(NotificationContents, Ages) {
  struct Case {
    double s;
    std::string text;
  };
  // Below 5 seconds the text is "just now", and larger units round down: 3599 s is 59 min, not 1h.
  // Hours never turn into days, so two days read "48h ago".
  for (const Case& c : {Case{0, "just now"}, Case{4, "just now"}, Case{4.9, "just now"}, Case{5, "5s ago"}, Case{12, "12s ago"},
                        Case{59, "59s ago"}, Case{60, "1 min ago"}, Case{3599, "59 min ago"}, Case{3600, "1h ago"},
                        Case{2 * 86400, "48h ago"}})
    EXPECT_EQ(notification_age_text(c.s), c.text) << c.s;
}

TEST(TruncateChars, Limits) {
  const std::string s46(46, 'a'), s47(47, 'b');
  struct Case {
    std::string text;
    std::size_t n;
    std::string want;
  };
  // The limit counts characters, not bytes, and the ellipsis uses one of them: 47 letters at 46
  // keep 45, and four two-byte letters at 3 keep two. Non-empty text at limit 0 still gives the
  // ellipsis, while empty text stays empty.
  for (const Case& c : {Case{s46, 46, s46}, Case{s47, 46, std::string(45, 'b') + "\u2026"},
                        Case{"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"}, Case{"x", 0, "\u2026"}, Case{"", 0, ""},
                        Case{"\U0001F600\U0001F600", 2, "\U0001F600\U0001F600"}})
    EXPECT_EQ(truncate_with_ellipsis(c.text, c.n), c.want) << c.text << " " << c.n;
}

Notification entry(std::string title, NotificationKind kind, std::optional<std::uint64_t> pane,
                   NotifyClock::time_point at) {
  Notification n;
  n.title = std::move(title);
  n.body = "detail";
  n.kind = kind;
  n.pane = pane;
  n.raised_at = at;
  return n;
}

// The panel at a fixed anchor; the list's child window and the row heights follow the layout.
struct Panel {
  test::UiHarness h{{.width = 1000, .height = 700}};
  NotificationCenter c;
  NotifyClock::time_point now = NotifyClock::now();
  std::optional<std::uint64_t> answer;
  ImVec2 list_pos{};
  bool list_shown = false;
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i)
      h.run_bare(1, [&] {
        const auto got = show_notifications_panel(c, now, ui::Vec2{300, 40});
        // A click is answered in one frame, so an empty result from a later one must not wipe it.
        if (got) answer = got;
        list_shown = false;
        // ImGui builds a child window's name from its parent's and keeps windows that are no
        // longer drawn, hence the substring search and the Active check.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
          if (std::string_view(w->Name).find("##notifications_list") != std::string_view::npos && w->Active) {
            list_pos = w->Pos;
            list_shown = true;
          }
      });
  }
};

TEST(NotificationContents, ARowClickAnswersItsPaneAndClosesThePanel) {
  Panel p;
  push_notification(p.c, entry("older", NotificationKind::NeedsApproval, 7, p.now - seconds(30)));
  push_notification(p.c, entry("newest", NotificationKind::TaskCompleted, 9, p.now));
  p.c.popup_open = true;
  p.frame(2);
  ASSERT_TRUE(p.list_shown);
  // The newest row is on top: one bold line, 13 + 49 high.
  p.h.click(p.list_pos.x + 200, p.list_pos.y + 20);
  p.frame(4);
  EXPECT_EQ(p.answer, 9u);
  EXPECT_FALSE(p.c.popup_open);
  // Clicking a row changes no read flag.
  EXPECT_FALSE(p.c.notifications.back().read);
}

TEST(NotificationContents, AnAlertRowCannotBeClicked) {
  Panel p;
  push_notification(p.c, entry("Graphics driver is failing", NotificationKind::WindowNotice, std::nullopt, p.now));
  p.c.popup_open = true;
  p.frame(2);
  ASSERT_TRUE(p.list_shown);
  p.h.click(p.list_pos.x + 200, p.list_pos.y + 20);
  p.frame(4);
  EXPECT_FALSE(p.answer);
  EXPECT_TRUE(p.c.popup_open);
  EXPECT_NE(p.h.mouse_cursor(), ImGuiMouseCursor_Hand);
}

TEST(NotificationContents, MarkAllAsReadKeepsThePanelOpen) {
  Panel p;
  push_notification(p.c, entry("a", NotificationKind::NeedsApproval, 1, p.now));
  p.c.popup_open = true;
  p.frame(2);
  // The link sits left of the close button (9 + 22 from the right edge, 8 apart), on the
  // header row 12 below the top.
  float link_right = 0, row_y = 0;
  p.h.run_bare(1, [&] {
    (void)show_notifications_panel(p.c, p.now, ui::Vec2{300, 40});
    ImGuiWindow* w = ImGui::FindWindowByName("##notifications_centre");
    // Inside a lambda a failed ASSERT leaves only the lambda, so the test would go on with both
    // coordinates at 0.
    ASSERT_NE(w, nullptr);
    // 9 + 22 + 8 = 39 from the right is the link's edge; 6 more lands inside it.
    link_right = w->Pos.x + w->Size.x - 9 - 22 - 8 - 6;
    row_y = w->Pos.y + 12 + 11;
  });
  p.h.click(link_right, row_y);
  p.frame(4);
  EXPECT_TRUE(p.c.notifications.back().read);
  EXPECT_TRUE(p.c.popup_open);
}

TEST(NotificationContents, AnEmptyPanelHasNoList) {
  Panel p;
  p.c.popup_open = true;
  p.frame(2);
  EXPECT_FALSE(p.list_shown);
}

}  // namespace
}  // namespace drav::app
