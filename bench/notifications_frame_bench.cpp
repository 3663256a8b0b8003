// One headless frame (contents, frame and Render) of the notifications centre holding its 50
// entries of every kind, with the toast of the newest one on screen; beside the toolkit's own
// demo window in the same loop. "allocs_per_frame" counts the allocations of a frame after the
// first.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <functional>
#include <string>

#include "app/chrome/notification_centre_window.h"
#include "app/window/notifications.h"
#include "support/counted_new.h"
#include "support/ui_harness.h"

namespace {

using namespace drav;

void measure(benchmark::State& state, const std::function<void()>& draw) {
  test::UiHarness h;
  // The first frames bake the font sizes the window asks for; then it is settled.
  h.run_bare(5, draw);
  state.counters["allocs_per_frame"] = double(test::allocations_in([&] { h.run_bare(1, draw); }));
  for (auto _ : state) h.run_bare(1, draw);
}

app::NotificationCenter full_centre(app::NotifyClock::time_point now) {
  app::NotificationCenter c;
  for (int i = 0; i < 60; ++i) {
    app::Notification n;
    n.kind = app::NotificationKind(i % 3);
    n.title = "Tab " + std::to_string(i) + " \u00b7 refactor the parser and its tests";
    n.body = i % 3 == 0 ? "Wants to run (cannot be undone): rm -rf build/ && cmake -S . -B build -G Ninja"
                        : "Task completed. The parser now reads nested blocks and the tests pass.";
    n.raised_at = now - std::chrono::seconds(60 * (60 - i));
    if (i % 3 != 2) n.pane = std::uint64_t(i);
    n.read = i % 4 == 0;
    (void)app::push_notification(c, std::move(n));
  }
  c.popup_open = true;
  return c;
}

void BM_CentreAndToast(benchmark::State& state) {
  const auto now = app::NotifyClock::now();
  app::NotificationCenter c = full_centre(now);
  measure(state, [&] {
    c.popup_open = true;
    (void)app::show_notifications_panel(c, now, {900, 50});
    (void)app::show_notification_toasts(c, now, 1e9);
  });
  state.counters["entries"] = double(c.notifications.size());
}
BENCHMARK(BM_CentreAndToast)->Unit(benchmark::kMicrosecond);

// The comparator: the toolkit's demo window, in the same frame loop.
void BM_DemoWindow(benchmark::State& state) {
  measure(state, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
