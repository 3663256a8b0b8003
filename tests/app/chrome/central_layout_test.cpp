/*
 * Covers two separate things: how the central area is divided into regions, and how the number of
 * cloud jobs is kept current. The layout is worked out from a rectangle and plain inputs, and a
 * region without room is an empty optional. The job count is polled with a made-up clock and a
 * source of callbacks; a worker lists the jobs and its answer comes back through a receiver, so
 * tests keep polling until the receiver is gone. Started runs are counted in one value shared by
 * the process.
 */
#include "app/chrome/central_layout.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace drav::app {
namespace {

// The panel starts at y 35, so its lower edge is 35 plus the height.
ui::Rect panel(float w, float h = 600) { return ui::Rect{{0, 35}, {w, 35 + h}}; }
// A missing region gives -1, which a region with room cannot have as its width.
float width(const std::optional<ui::Rect>& r) { return r ? r->width() : -1; }

TEST(CentralLayout, RegionWidthsAcrossPanelWidths) {
  struct Case {
    const char* what;
    float panel;
    CentralLayoutInputs in;
    float sidebar, tools, drive, panes, review;
  };
  // The numbers after the inputs are the widths of sidebar, tools, drive editor, panes and review.
  // In the third case 600 is asked for the tools, but 1000 less the sidebar's 250 and 320 for the
  // panes leaves 430. A docked review of 800 * 0.95 = 760 is cut to 580, which leaves the panes
  // 220, and 800 * 0.1 = 80 is raised to 380.
  const Case cases[] = {
      {"sidebar fits at 300", 300, {.use_vertical_tabs = true}, 180, -1, -1, 120, -1},
      {"no sidebar at 299", 299, {.use_vertical_tabs = true}, -1, -1, -1, 299, -1},
      {"sidebar and wide tools", 1000, {.tools_panel_width = 600, .use_vertical_tabs = true, .tools_panel_open = true},
       250, 430, -1, 320, -1},
      {"tools below minimum width grows to 200", 800, {.tools_panel_width = 50, .tools_panel_open = true}, -1, 200, -1,
       600, -1},
      {"tools need 520", 519, {.tools_panel_width = 300, .tools_panel_open = true}, -1, -1, -1, 519, -1},
      {"drive editor without room for tools", 450,
       {.tools_panel_width = 300, .tools_panel_open = true, .drive_editor_open = true}, -1, -1, 280, 170, -1},
      {"docked review at half", 800, {.review = ReviewPlacement::docked, .review_width_ratio = 0.5f}, -1, -1, -1, 400,
       400},
      {"docked review upper bound", 800, {.review = ReviewPlacement::docked, .review_width_ratio = 0.95f}, -1, -1, -1,
       220, 580},
      {"docked review lower bound", 800, {.review = ReviewPlacement::docked, .review_width_ratio = 0.1f}, -1, -1, -1,
       420, 380},
      {"narrow docked review takes all", 499, {.review = ReviewPlacement::docked, .review_width_ratio = 0.5f}, -1, -1,
       -1, -1, 499},
      {"expanded review fills even with sidebar", 1000, {.review = ReviewPlacement::fills_area, .use_vertical_tabs = true},
       -1, -1, -1, -1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto l = layout_central_area(panel(c.panel), c.in);
    EXPECT_FLOAT_EQ(width(l.tab_sidebar), c.sidebar);
    EXPECT_FLOAT_EQ(width(l.tools), c.tools);
    EXPECT_FLOAT_EQ(width(l.drive_editor), c.drive);
    EXPECT_FLOAT_EQ(width(l.panes), c.panes);
    EXPECT_FLOAT_EQ(width(l.review), c.review);
  }
}

TEST(CentralLayout, RegionsTileThePanelLeftToRight) {
  // The panel is 1800 wide, enough for all five regions, and starts at x 10, so a layout that
  // counted from zero would fail.
  const ui::Rect r{{10, 35}, {1810, 700}};
  const auto l = layout_central_area(r, {.review = ReviewPlacement::docked,
                                         .review_width_ratio = 0.5f,
                                         .tools_panel_width = 300,
                                         .use_vertical_tabs = true,
                                         .tools_panel_open = true,
                                         .drive_editor_open = true});
  ASSERT_TRUE(l.tab_sidebar && l.tools && l.drive_editor && l.panes && l.review);
  EXPECT_FLOAT_EQ(l.tab_sidebar->min.x, 10);
  EXPECT_FLOAT_EQ(l.tools->min.x, l.tab_sidebar->max.x);
  EXPECT_FLOAT_EQ(l.drive_editor->min.x, l.tools->max.x);
  EXPECT_FLOAT_EQ(l.panes->min.x, l.drive_editor->max.x);
  EXPECT_FLOAT_EQ(l.review->min.x, l.panes->max.x);
  EXPECT_FLOAT_EQ(l.review->max.x, 1810);
  for (const auto& reg : {l.tab_sidebar, l.tools, l.drive_editor, l.panes, l.review}) {
    EXPECT_FLOAT_EQ(reg->min.y, 35);
    EXPECT_FLOAT_EQ(reg->max.y, 700);
  }
}

TEST(CentralLayout, EmptyPanelHasNoRegions) {
  // The last rectangle has its right edge left of its left edge. A negative width counts as empty,
  // even for a review that would fill the area.
  for (const auto& r : {ui::Rect{{0, 0}, {0, 100}}, ui::Rect{{0, 0}, {100, 0}}, ui::Rect{{50, 0}, {10, 100}}}) {
    const auto l = layout_central_area(r, {.review = ReviewPlacement::fills_area});
    EXPECT_FALSE(l.review || l.panes || l.tab_sidebar || l.tools || l.drive_editor);
  }
}

TEST(CentralLayout, ToolsPanelWithoutRoomClosesWithNotice) {
  bool open = true;
  // One pixel below the 520 the tools need. The layout leaves them out while the flag still says
  // open; that mismatch closes the panel and gives the notice.
  auto l = layout_central_area(panel(519), {.tools_panel_width = 300, .tools_panel_open = true});
  EXPECT_EQ(close_tools_panel_without_room(l, open), std::optional<std::string>("Window too narrow for the tools panel"));
  EXPECT_FALSE(open);
  open = true;
  l = layout_central_area(panel(520), {.tools_panel_width = 300, .tools_panel_open = true});
  EXPECT_EQ(close_tools_panel_without_room(l, open), std::nullopt);
  EXPECT_TRUE(open);
}

TEST(CentralLayout, ReviewPlacementAndBorderDrags) {
  // The first argument false gives none. Otherwise the second alone is enough to fill the area,
  // while the third and fourth must both be true; either one by itself leaves the review docked.
  EXPECT_EQ(review_placement(false, true, true, true), ReviewPlacement::none);
  EXPECT_EQ(review_placement(true, true, false, false), ReviewPlacement::fills_area);
  EXPECT_EQ(review_placement(true, false, true, true), ReviewPlacement::fills_area);
  EXPECT_EQ(review_placement(true, false, false, true), ReviewPlacement::docked);
  EXPECT_EQ(review_placement(true, false, true, false), ReviewPlacement::docked);
  // The review is on the right, so its share is one minus the pointer's position, held between
  // 0.25 and 0.85: 0.05 gives 0.95 and is cut to 0.85.
  EXPECT_FLOAT_EQ(review_ratio_from_drag(0.05f), 0.85f);
  EXPECT_FLOAT_EQ(review_ratio_from_drag(0.9f), 0.25f);
  EXPECT_FLOAT_EQ(review_ratio_from_drag(0.4f), 0.6f);
  // The width is position times panel width, at least 200 and at most the panel less 320: 880
  // becomes 680. In a panel of 300 that upper limit would be negative, and the minimum of 200
  // wins.
  EXPECT_FLOAT_EQ(tools_width_from_drag(0.5f, 1000), 500);
  EXPECT_FLOAT_EQ(tools_width_from_drag(0.88f, 1000), 680);
  EXPECT_FLOAT_EQ(tools_width_from_drag(0.12f, 1000), 200);
  EXPECT_FLOAT_EQ(tools_width_from_drag(0.5f, 300), 200);
}

class CloudJobCountPoll : public ::testing::Test {
 protected:
  // The counter is shared by the process, so it is cleared before and after each test to keep runs
  // from leaking into the next one.
  void SetUp() override { cloud_runs_started().store(0); }
  void TearDown() override { cloud_runs_started().store(0); }

  // Polls until the worker's answer was taken in.
  static void settle(CloudJobCount& jobs, double now, const CloudJobSource& src) {
    // The deadline is in real time, while the polled time stands still. A worker that does not
    // answer makes the later checks fail instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (jobs.receiver && std::chrono::steady_clock::now() < deadline) {
      poll_cloud_job_count(jobs, now, src);
      std::this_thread::yield();
    }
  }
};

TEST_F(CloudJobCountPoll, WithoutTokenCountIsZeroAndNoWorkerStarts) {
  int listed = 0;
  CloudJobSource src{[] { return std::nullopt; }, [&](const std::string&) {
                       ++listed;
                       return CloudJobList(std::vector<CloudJob>{});
                     }};
  CloudJobCount jobs;
  jobs.count = 4;
  poll_cloud_job_count(jobs, 100, src);
  EXPECT_EQ(jobs.count, 0u);
  EXPECT_FALSE(jobs.receiver);
  // The refresh time moves on even without a token, and the old count of 4 is dropped to zero.
  EXPECT_EQ(jobs.last_refresh, 100);
  EXPECT_EQ(listed, 0);
}

TEST_F(CloudJobCountPoll, RefreshesEveryFifteenSecondsAndKeepsCountOnError) {
  // Both values are atomic because the listing callback runs on the worker while the test reads
  // and changes them.
  std::atomic<int> listed = 0;
  std::atomic<bool> failing = false;
  CloudJobSource src{[] { return std::optional<std::string>("tok"); }, [&](const std::string& token) -> CloudJobList {
                       EXPECT_EQ(token, "tok");
                       ++listed;
                       if (failing) return fail("relay down");
                       return std::vector<CloudJob>(3);
                     }};
  CloudJobCount jobs;
  poll_cloud_job_count(jobs, 100, src);
  ASSERT_TRUE(jobs.receiver);
  settle(jobs, 100, src);
  EXPECT_EQ(jobs.count, 3u);
  EXPECT_EQ(jobs.last_refresh, 100);
  // 14.9 seconds after the last refresh nothing starts; at 115 the full fifteen have passed.
  poll_cloud_job_count(jobs, 114.9, src);
  EXPECT_FALSE(jobs.receiver);
  EXPECT_EQ(listed, 1);
  failing = true;
  poll_cloud_job_count(jobs, 115, src);
  ASSERT_TRUE(jobs.receiver);
  settle(jobs, 116, src);
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(jobs.count, 3u);
  // The time is taken when the answer arrives, not when the listing started at 115, and a failed
  // listing moves it on as well.
  EXPECT_EQ(jobs.last_refresh, 116);
}

TEST_F(CloudJobCountPoll, StartedRunsRaiseTheCountAndRefreshAtOnce) {
  CloudJobSource src{[] { return std::optional<std::string>("tok"); },
                     [](const std::string&) { return CloudJobList(std::vector<CloudJob>(7)); }};
  CloudJobCount jobs;
  jobs.count = 2;
  // Only one second has passed at the poll, so the interval alone would not start a listing.
  jobs.last_refresh = 100;
  cloud_runs_started().store(2);
  poll_cloud_job_count(jobs, 101, src);
  // The poll takes the started runs and resets the counter, so they are added once: 2 + 2 = 4
  // until the listing replaces it with 7.
  EXPECT_EQ(cloud_runs_started().load(), 0u);
  EXPECT_EQ(jobs.count, 4u);
  ASSERT_TRUE(jobs.receiver);  // the refresh became due at once
  settle(jobs, 102, src);
  EXPECT_EQ(jobs.count, 7u);

  // A listing in flight stops the poll right after the saturating add.
  auto [tx, rx] = core::unbounded_channel<CloudJobList>();
  // The sender is kept in scope so that the listing still looks pending. Adding 5 to one below the
  // maximum would wrap around; the count stops at the maximum.
  CloudJobCount full{.receiver = std::move(rx), .count = std::numeric_limits<std::uint64_t>::max() - 1};
  cloud_runs_started().store(5);
  poll_cloud_job_count(full, 101, src);
  EXPECT_EQ(full.count, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(full.last_refresh, 0);
}

TEST_F(CloudJobCountPoll, NoSecondListingWhileOneIsInFlight) {
  std::atomic<int> listed = 0;
  std::atomic<bool> release = false;
  CloudJobSource src{[] { return std::optional<std::string>("tok"); }, [&](const std::string&) {
                       // The worker is held inside the listing, so the polls at 200 and 300 are
                       // long overdue and yet find the receiver still set.
                       ++listed;
                       while (!release) std::this_thread::yield();
                       return CloudJobList(std::vector<CloudJob>(1));
                     }};
  CloudJobCount jobs;
  poll_cloud_job_count(jobs, 100, src);
  poll_cloud_job_count(jobs, 200, src);
  poll_cloud_job_count(jobs, 300, src);
  // The worker must be let go before settling, or the loop would poll until its deadline.
  release = true;
  settle(jobs, 300, src);
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(jobs.count, 1u);
}

}  // namespace
}  // namespace drav::app
