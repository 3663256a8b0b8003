// The model panel in a headless frame (the full row list, three team profiles, a hovered
// row) beside the toolkit's demo window in the same context; the composer's thumbnail uploads
// over repeated frames; the account refresh while it is throttled.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>

#include "agent/relay_client/account/account_cache.h"
#include "agent/agent_session.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/ui/rows/composer_rows.h"
#include "agent/ui_menu/model_panel.h"
#include "drav/core/json/value.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

// Replaces the process-wide team snapshot with three profiles. The snapshot is filled in
// completely before it is published, and the panel benchmark publishes null at its end so that
// later benchmarks don't see them.
void publish_profiles() {
  auto m = std::make_shared<drav::relay::TeamSharedSnapshot>();
  for (const char* name : {"Builders", "Reviewers", "Night shift"}) {
    drav::relay::Item it;
    it.id = name;
    it.kind = "agent_profile";
    it.name = name;
    it.body = *drav::json::parse_value(R"({"model":"o3","edits":"agent_decides"})");
    m->mirror.items.push_back(std::move(it));
  }
  drav::relay::publish_team_shared_items(std::move(m));
}

void BM_ModelPanelFrame(benchmark::State& state) {
  publish_profiles();
  drav::test::UiHarness h;
  AgentSession s;
  s.model = "claude-5-sonnet";
  // The panel is drawn from an open menu state. The frame lambda sets it again whenever it is
  // empty, so that each timed frame has an open menu to draw.
  s.model_menu = ModelMenuState{};
  auto frame = [&] {
    if (!s.model_menu) s.model_menu = ModelMenuState{};
    draw_model_panel(s, 760, 0, 900);
  };
  // A row under the pointer: the list runs from 446 to 689 on this panel.
  h.move_mouse(120, 560);
  // Ten untimed frames let the layout and hover settle after the mouse move; the demo window gets
  // the same ten.
  h.run(10, frame);
  for (auto _ : state) h.run(1, frame);
  state.counters["rows"] = double(build_model_menu_rows("", s.model, s.model_mode, std::nullopt).size());
  state.counters["profiles"] = double(team_agent_profiles().size());
  drav::relay::publish_team_shared_items(nullptr);
}
BENCHMARK(BM_ModelPanelFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  h.run(10, [] { ImGui::ShowDemoWindow(); });
  for (auto _ : state) h.run(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ComposerTenImages(benchmark::State& state) {
  drav::test::UiHarness h;
  AgentSession s;
  for (int i = 0; i < 10; ++i) {
    ComposerAttachment a;
    a.name = "image.png";
    a.width = 96;
    a.height = 64;
    // Four bytes a pixel: 96 * 64 * 4 = 24,576 bytes for each image.
    a.rgba.assign(96 * 64 * 4, 128);
    s.attachments.push_back(std::move(a));
  }
  // Counts the uploads and supplies the texture ids, which start at 1 and never repeat.
  std::atomic<int> uploads{0};
  TextureUploader upload = [&](const std::string&, int, int, std::span<const std::uint8_t>) {
    return std::optional<std::uint64_t>(std::uint64_t(++uploads));
  };
  h.run(1, [&] { draw_attachment_row(s, 600, 56, 0, 1280, upload); });
  // Taken after one untimed frame, so the later count covers the timed frames alone: 10 uploads
  // here and 10 at the end would give later_uploads 0.
  const int first = uploads.load();
  for (auto _ : state) h.run(1, [&] { draw_attachment_row(s, 600, 56, 0, 1280, upload); });
  state.counters["first_frame_uploads"] = first;
  state.counters["later_uploads"] = uploads.load() - first;
}
BENCHMARK(BM_ComposerTenImages)->Unit(benchmark::kMicrosecond);

void BM_RefreshThrottled(benchmark::State& state) {
  // An empty fetch keeps real account work out of the timing. The reset must come before the first
  // refresh, so that this refresh uses up the allowed start and the loop measures the throttled
  // path.
  set_account_fetch([] {});
  reset_account_cache();
  refresh_account_in_background();  // the one start of this minute
  for (auto _ : state) refresh_account_in_background();
  set_account_fetch({});
}
BENCHMARK(BM_RefreshThrottled)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
