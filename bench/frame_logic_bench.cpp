// The non-drawing work of one frame on 8 tabs of 16 panes (walks, supervision of 20
// workers, 37 chord checks, notification update, pane intents), beside the toolkit's demo
// window frame on the headless context.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/window/frame_loop.h"
#include "app/window/keybindings.h"
#include "app/window/notifications.h"
#include "app/window/pane_intents.h"
#include "app/window/pane_walks.h"
#include "app/tabs/tab_ops.h"
#include "support/app_window.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

using drav::test::window_of;

// Sets up the app, workers, chords and one key press untimed, then runs the frame steps in a fixed
// order: the pane snapshot and the set of live ids come first because the worker checks take them
// as input. The app, workers and notification centre live outside the loop, so each pass starts
// from the state the former one left.
void BM_FrameLogic_8x16(benchmark::State& state) {
  App app = window_of(8, 16);
  std::vector<OrchestratedWorker> workers(20);
  for (std::size_t i = 0; i < workers.size(); ++i) {
    // Pane ids run from 1 to 20 and the harness alternates: i = 0 gives pane 1 with DravAgent, i =
    // 1 gives pane 2 with ClaudeCli.
    workers[i].pane = i + 1;
    workers[i].harness = i % 2 ? WorkerHarness::ClaudeCli : WorkerHarness::DravAgent;
  }
  std::set<std::uint64_t> harness;
  for (const auto& w : workers) harness.insert(w.pane);
  std::vector<std::vector<KeyChord>> chords;
  // Resolved once here, so the loop times only the matching of chords against the input.
  for (const ActionRow& row : action_registry()) chords.push_back(effective_chords(row.id, {}));
  NotificationCenter centre;
  FrameInput input;
  input.push_key_press(Key::K, {true, false, false});
  for (auto _ : state) {
    PaneSnapshot snap = snapshot_pane_activity(app, harness);
    std::set<std::uint64_t> live;
    for (const Tab& t : app.tabs)
      for (std::uint64_t id : collect_pane_ids(t)) live.insert(id);
    flag_stale_workers(workers, {}, live);
    benchmark::DoNotOptimize(check_worker_panes(0, workers, snap));
    int hits = 0;
    for (const auto& c : chords) hits += shortcut_peek(input, c);
    benchmark::DoNotOptimize(hits);
    std::vector<PaneNotificationRow> rows;
    // The rows of all eight tabs gather in one vector, so the centre gets a single update per
    // pass.
    for (std::size_t i = 0; i < app.tabs.size(); ++i) collect_pane_notification_rows(app.tabs[i], i, rows);
    update_pane_notifications(centre, rows, 0, NotifyClock::now());
    PaneIntents intents = take_pane_intents(app);
    apply_pane_intents(app, intents);
  }
}
BENCHMARK(BM_FrameLogic_8x16)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui;
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
