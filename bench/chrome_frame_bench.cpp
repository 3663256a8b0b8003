// One headless frame of the window chrome (title bar with badge, dots and update pill, the
// central layout with sidebar, tools and a docked review, the account menu open, the
// notification centre with 50 entries and the cloud jobs panel with 200 jobs) beside the
// toolkit's demo window, both built and rendered in the same harness.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/account/account_menu.h"
#include "app/chrome/central_layout.h"
#include "app/chrome/cloud_jobs.h"
#include "app/chrome/notification_centre_window.h"
#include "app/chrome/title_bar.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

struct NoShell final : WindowShell {
  void start_move() override {}
  void begin_resize(ResizeDirection) override {}
  bool maximized_or_fullscreen() const override { return false; }
};

void BM_ChromeFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  NoShell shell;
  CloudJobsPanel panel;
  for (int i = 0; i < 200; ++i)
    panel.jobs.push_back({"job-" + std::to_string(i), i % 3 ? "running" : "queued", "Task number " + std::to_string(i),
                          "drav", ""});
  panel.last_fetch = 1;  // fresh: no fetch starts during the run
  const auto now = NotifyClock::now();
  NotificationCenter centre;
  centre.popup_open = true;
  for (int i = 0; i < 50; ++i) {
    Notification n;
    n.title = "Agent finished " + std::to_string(i);
    n.body = "The turn ended after editing 3 files.";
    n.raised_at = now - std::chrono::minutes(i);
    n.id = std::uint64_t(i + 1);
    n.read = i % 4 != 0;
    centre.notifications.push_back(std::move(n));
  }
  bool menu_open = true;
  const AccountMenuView view{.email = "dana@example.com", .display_name = "Dana Rivers", .update = {},
                             .last_checked = "just now"};
  const TitleBarFacts facts{.sidebar_open = true, .tools_open = true, .unread = 50, .update_available = true,
                            .open_cloud_jobs = 200, .cloud_jobs_open = true, .initials = "DR"};
  const CentralLayoutInputs in{.review = ReviewPlacement::docked, .review_width_ratio = 0.5f, .tools_panel_width = 300,
                               .use_vertical_tabs = true, .tools_panel_open = true};
  const auto frame = [&] {
    benchmark::DoNotOptimize(show_title_bar(facts, &shell));
    show_window_edges(&shell);
    benchmark::DoNotOptimize(layout_central_area(drav::ui::Rect{{0, 35}, {1280, 800}}, in));
    benchmark::DoNotOptimize(cloud_jobs_panel_step(panel, 2, {}));
    benchmark::DoNotOptimize(show_account_menu({menu_open, {1012, 43}}, false, view));
    benchmark::DoNotOptimize(show_notifications_panel(centre, now, {700, 41}));
  };
  // The same frame first, so every font size it asks for is baked before timing starts (the
  // popups draw from their second frame).
  ui.run_bare(4, frame);
  for (auto _ : state) ui.run_bare(1, frame);
  if (!menu_open || !centre.popup_open) state.SkipWithError("a popup closed during the run");
}
BENCHMARK(BM_ChromeFrame)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  ui.run_bare(3, [] { ImGui::ShowDemoWindow(); });
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
