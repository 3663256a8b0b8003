/*
 * Checks a toast's path from push to screen: pushes gather in a queue shared by all threads, each
 * frame takes them out, a WindowNotice keeps the last text, and that text stays visible for three
 * seconds. Time is passed in as a value, so the timing tests never sleep. The queue outlives a
 * test, so those that push begin by emptying it. The last tests cover the wrap width and the drawn
 * window.
 */
#include "app/window/toasts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <thread>

#include "support/ui_harness.h"

namespace drav::app {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One frame's toast steps, as the frame loop runs them.
std::optional<std::string> frame(WindowNotice& n, Clock::time_point now) {
  // The order matters: a text has to be absorbed into the notice before it can be promoted, and
  // promoted before it is visible in the same frame.
  absorb_toasts(n, take_toasts());
  promote_notice(n, now);
  return visible_window_toast(n, now);
}

TEST(Toasts, OnlyTheLastOfAFramesPushesIsShownForThreeSeconds) {
  take_toasts();
  push_toast("first");
  push_toast_text("second");
  push_toast("third");
  WindowNotice n;
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(frame(n, t0), "third");
  // The limit is inclusive: at 3000 ms the text still stands, one millisecond later it is gone.
  EXPECT_EQ(frame(n, t0 + milliseconds(3000)), "third");
  EXPECT_EQ(frame(n, t0 + milliseconds(3001)), std::nullopt);
  EXPECT_EQ(frame(n, t0 + milliseconds(9000)), std::nullopt);
}

TEST(Toasts, ANewTextReplacesTheShownOneAndStartsItsTimeAnew) {
  take_toasts();
  WindowNotice n;
  const Clock::time_point t0 = Clock::now();
  push_toast("Selection copied");
  EXPECT_EQ(frame(n, t0), "Selection copied");
  n.set("Export failed.");  // frame code may set the notice directly
  // First seen at 2500 ms, the new text lasts until 5500: shown at 5400, gone at 5600. On the old
  // text's clock it would have ended at 3000.
  EXPECT_EQ(frame(n, t0 + milliseconds(2500)), "Export failed.");
  EXPECT_EQ(frame(n, t0 + milliseconds(5400)), "Export failed.");
  EXPECT_EQ(frame(n, t0 + milliseconds(5600)), std::nullopt);
}

TEST(Toasts, PushesFromOtherThreadsAllArrive) {
  take_toasts();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int j = 0; j < 100; ++j) push_toast("x");
    });
  for (auto& t : threads) t.join();
  // Four threads times 100 pushes: equal texts are not merged, and the next call shows that taking
  // empties the queue.
  EXPECT_EQ(take_toasts().size(), 400u);
  EXPECT_TRUE(take_toasts().empty());
}

TEST(Toasts, WrapWidth) {
  // 550 is 55% of 1000, while the same share of 300 would be 165, less than the 220 expected.
  EXPECT_FLOAT_EQ(window_toast_wrap_width(1000), 550);
  EXPECT_FLOAT_EQ(window_toast_wrap_width(300), 220);
}

TEST(Toasts, LongTextWrapsInsideTheToastWindowAndAsksForARepaint) {
  test::UiHarness h({.width = 1000, .height = 700});
  std::string text;
  for (int i = 0; i < 120; ++i) text += "word ";
  ImVec2 size, pos;
  h.run_bare(2, [&] {
    draw_window_toast(text);
    ImGuiWindow* w = ImGui::FindWindowByName("##window_toast");
    ASSERT_NE(w, nullptr);
    size = w->Size;
    pos = w->Pos;
  });
  EXPECT_LE(size.x, 550 + 2 * 14 + 2);
  EXPECT_GT(size.y, 40);  // several lines
  EXPECT_NEAR(pos.y, 48, 0.5);
  EXPECT_NEAR(pos.x + size.x / 2, 500, 1.0);
  EXPECT_EQ(h.repaint_deadline(), milliseconds(250));
}

}  // namespace
}  // namespace drav::app
