/*
 * Checks the cloud jobs panel as plain lookups and geometry, as a fetch cycle driven by hand-fed
 * times, and as a drawn window. poll_cloud_jobs runs the lister away from the calling thread and
 * later moves its answer into the panel. GatedLister holds that answer behind a shared flag, so a
 * test can look at the panel while it loads. The answer must be set before fn() is called, because
 * the returned function carries its own copy.
 */
#include "app/chrome/cloud_jobs.h"

#include <imgui.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/window/toasts.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

TEST(CloudJobs, StatusMarks) {
  struct Case {
    const char* status;
    const char* dot;
  };
  // Matching is case-sensitive: "running" gets the filled mark, while "Running" falls to the same
  // small dot as "done".
  for (const auto& c : {Case{"queued", "▷"}, Case{"pending", "▷"}, Case{"created", "▷"}, Case{"running", "●"},
                        Case{"launching", "●"}, Case{"claimed", "●"}, Case{"Running", "·"}, Case{"done", "·"}}) {
    EXPECT_EQ(job_status_dot(c.status), c.dot) << c.status;
  }
  EXPECT_EQ(job_status_colour("running"), job_status_colour("claimed"));
  EXPECT_NE(job_status_colour("running"), job_status_colour("Running"));
  EXPECT_FLOAT_EQ(cloud_jobs_panel_rect(ui::Rect{{0, 0}, {700, 500}}).width(), 280);
  EXPECT_FLOAT_EQ(cloud_jobs_panel_rect(ui::Rect{{0, 0}, {1000, 680}}).width(), 320);
  // The panel hugs the right edge: 1000 - 320 = 680 is its left side, and it starts at y 35.
  EXPECT_EQ(cloud_jobs_panel_rect(ui::Rect{{0, 0}, {1000, 680}}), (ui::Rect{{680, 35}, {1000, 680}}));
}

// A lister the test releases by hand.
struct GatedLister {
  // Shared pointers, because the function is copied to the fetching thread and must still reach
  // the same flag and count.
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  CloudJobList answer;
  CloudJobLister fn() {
    return [open = open, calls = calls, answer = answer] {
      // Counted before the wait, so a call still held at the gate is already in the total.
      ++*calls;
      while (!*open) std::this_thread::yield();
      return answer;
    };
  }
};

// Polls with a fixed time until the fetch ends. The 20-second limit turns a stuck worker into a
// failed expectation instead of a hung test.
void wait_result(CloudJobsPanel& p, double now, const CloudJobLister& l) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.fetch && std::chrono::steady_clock::now() < deadline) {
    poll_cloud_jobs(p, now, l);
    std::this_thread::yield();
  }
}

TEST(CloudJobs, RefetchEveryEightSecondsAndErrorsKeepTheList) {
  GatedLister ok;
  ok.answer = std::vector<CloudJob>(3);
  CloudJobsPanel p;
  poll_cloud_jobs(p, 100, ok.fn());
  EXPECT_TRUE(p.loading);
  wait_result(p, 100, ok.fn());
  EXPECT_FALSE(p.loading);
  EXPECT_EQ(p.jobs.size(), 3u);
  EXPECT_EQ(p.last_fetch, 100);
  // 7.9 seconds after the last fetch nothing starts; at 108, exactly eight seconds, the next one
  // does.
  poll_cloud_jobs(p, 107.9, ok.fn());
  EXPECT_FALSE(p.fetch);
  GatedLister bad;
  bad.answer = fail("sign in to Drav to see cloud jobs");
  poll_cloud_jobs(p, 108, bad.fn());
  ASSERT_TRUE(p.fetch);
  wait_result(p, 109, bad.fn());
  EXPECT_EQ(p.error, std::optional<std::string>("sign in to Drav to see cloud jobs"));
  EXPECT_EQ(p.jobs.size(), 3u);
  // The time of arrival counts, not the start at 108, and a failed fetch moves it too.
  EXPECT_EQ(p.last_fetch, 109);
  EXPECT_EQ(*ok.calls, 1);
}

class CloudJobsPanelUi : public ::testing::Test {
 protected:
  // This size puts the panel at x 680 to 1000, so the card click at (800, 173) lands inside it.
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  double now = 100;
  bool open = true;
  // Stops stepping the panel once it has answered false, so a closed panel is not drawn again.
  void frames(int n, const CloudJobLister& lister) {
    ui.run_bare(n, [&] {
      if (open) open = cloud_jobs_panel_step(panel, now, lister);
    });
  }
  CloudJobsPanel panel;
};

TEST_F(CloudJobsPanelUi, LoadingThenCardsAndAClickCopiesTheId) {
  GatedLister l;
  *l.open = false;
  l.answer = std::vector<CloudJob>{{"job-7", "running", "Port the parser", "drav", ""}};
  frames(2, l.fn());
  EXPECT_TRUE(panel.loading);
  EXPECT_TRUE(panel.jobs.empty());
  *l.open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (panel.jobs.empty() && std::chrono::steady_clock::now() < deadline) frames(1, l.fn());
  ASSERT_EQ(panel.jobs.size(), 1u);
  (void)take_toasts();
  // The first card sits under the header (40), the blurb and the gaps.
  ui.click(800, 35 + 12 + 40 + 2 + 12 + 30 + 12 + 30);
  frames(4, l.fn());
  EXPECT_EQ(ui.clipboard(), "job-7");
  const auto toasts = take_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], "Job id copied: job-7 — progress also arrives on Telegram");
  EXPECT_TRUE(open);
}

TEST_F(CloudJobsPanelUi, EscapeClosesDuringAFetchAndTheLateResultIsDropped) {
  GatedLister l;
  *l.open = false;
  // Five jobs wait behind the closed gate, so an empty list later shows that none were delivered.
  l.answer = std::vector<CloudJob>(5);
  frames(2, l.fn());
  ASSERT_TRUE(panel.fetch);
  ui.chord(ImGuiKey_Escape);
  frames(2, l.fn());
  EXPECT_FALSE(open);
  EXPECT_TRUE(panel.jobs.empty());
  panel = CloudJobsPanel{};  // the frame loop drops the panel; the worker's send then fails unnoticed
  *l.open = true;
  EXPECT_EQ(*l.calls, 1);
}

}  // namespace
}  // namespace drav::app
