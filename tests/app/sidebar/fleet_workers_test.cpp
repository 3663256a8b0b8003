/*
 * Checks the text line on a worker's card and a click on a chip in the workers strip. The strip
 * test builds its rows from an App, draws them through the ImGui harness and collects what the
 * drawing returns, so it covers the path from worker data to focus outcome.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/sidebar/fleet.h"
#include "sidebar_fixtures.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using namespace testing;

TEST(WorkersPanel, CardMetaLine) {
  WorkerRow w;
  w.harness = "codex";
  w.model = "auto";
  // The model "auto" is left out of the line, as is a token count of 0; a part that is missing
  // takes its separator with it.
  EXPECT_EQ(worker_card_meta_line(w), "harness codex");
  w.model = "gpt-x";
  const std::pair<std::uint64_t, const char*> cases[] = {
      {999, "harness codex · gpt-x · 999 tokens"},
      {1500, "harness codex · gpt-x · 1.5k tokens"},
      {2'500'000, "harness codex · gpt-x · 2.5M tokens"},
      {0, "harness codex · gpt-x"},
  };
  for (auto [tokens, text] : cases) {
    w.tokens = tokens;
    EXPECT_EQ(worker_card_meta_line(w), text);
  }
}

agent::OrchestrationWorker fleet_worker(std::string name, std::uint64_t pane) {
  agent::OrchestrationWorker w;
  w.name = std::move(name);
  w.pane_id = pane;
  return w;
}

TEST(WorkersPanel, ChipClicksInTheStrip) {
  App app;
  Pane lead = agent_pane(0, std::string("Lead"));
  lead.agent->workers = {fleet_worker("alpha", 1), fleet_worker("beta", 2)};
  app.tabs.push_back(make_tab(std::move(lead)));
  const auto rows = build_worker_rows(app, Orchestration{0, 0});
  test::UiHarness ui;
  std::vector<WorkersPanelOutcome> outs;
  // The strip is 34 high, from 100 to 134, so the click at 117 is on its middle line. Frames are
  // drawn before the click because ImGui tests the mouse against windows it has already laid out.
  auto draw = [&] {
    if (auto o = draw_workers_panel(ScreenRect{0, 100, 1280, 134}, rows, 0)) outs.push_back(*o);
  };
  ui.run(2, draw);
  ui.click(20, 117);  // the orchestrator's chip starts at the inset
  ui.run(4, draw);
  // Four frames follow the click, and still one outcome is expected: the chip reports a click once
  // and not for each frame drawn after it.
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0], WorkersPanelOutcome(workers_outcome::FocusWorker{0, 0}));
}

}  // namespace
}  // namespace drav::app
