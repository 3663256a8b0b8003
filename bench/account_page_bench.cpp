// One headless frame of the Account page, signed in as Pro, Telegram linked and 50 trigger
// tokens listed, beside the toolkit's demo window in the same program. Thread CPU time per
// frame, the median of several rounds that take turns; prints both and the goals. The two sit
// within microseconds of each other, so "no slower" allows the wider spread of the two sides'
// rounds (at least 10 %), which one side's noise alone does not cross.
#include <imgui.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_view/account_page.h"
#include "median_time.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/account_view.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "target_line.h"

namespace {

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <class F>
double frame_ms(drav::test::UiHarness& h, F&& draw, int frames = 300) {
  h.run(30, draw);
  std::vector<double> t;
  t.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    const double a = cpu_ms();
    h.run(1, draw);
    t.push_back(cpu_ms() - a);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  drav::test::TempHome home;
  home.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  (void)drav::settings::save_session("tok-bench", "ada@example.com");
  drav::settings::update_settings(
      [](drav::settings::DravSettings& s) { s.tg_link_consent = drav::settings::ConsentRecord{1700000000, 2}; });
  drav::app::SettingsView view = drav::test::signed_in_account_view(true);
  std::optional<drav::app::SettingsAction> action;

  drav::test::UiHarness h;
  drav::test::UiHarness demo_h;
  constexpr int kRounds = 7;
  std::vector<double> page_rounds, demo_rounds;
  for (int round = 0; round < kRounds; ++round) {
    const double empty = frame_ms(h, [] {});
    page_rounds.push_back(frame_ms(h, [&] { drav::app::account_section(view, action); }) - empty);
    // The harness renders every frame, on both sides.
    demo_rounds.push_back(frame_ms(demo_h, [] {
      ImGui::SetNextWindowPos(ImVec2(40, 20));
      ImGui::SetNextWindowSize(ImVec2(700, 760));
      ImGui::ShowDemoWindow();
    }) - empty);
  }
  const double ms = drav::bench::median(page_rounds), demo = drav::bench::median(demo_rounds);
  const auto [low, high] = std::minmax_element(demo_rounds.begin(), demo_rounds.end());
  const auto [page_low, page_high] = std::minmax_element(page_rounds.begin(), page_rounds.end());
  // Both sit near 10 us, where a round of either side moves by a few tenths of one: the margin is
  // the wider of the two sides' spreads, and at least a tenth of the demo's figure.
  const double margin = std::max({*high - *low, *page_high - *page_low, 0.1 * demo});
  std::printf("account_page frame median CPU ms over %d rounds: page %.3f; toolkit demo window + Render %.3f (rounds %.3f-%.3f)\n",
              kRounds, ms, demo, *low, *high);
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.3f ms", ms);
  drav::bench::report_target("account_page median <= 0.3 ms", ms <= 0.3, figures);
  std::snprintf(figures, sizeof figures, "%.3f ms beside %.3f ms, margin %.3f ms", ms, demo, margin);
  drav::bench::report_target("account_page no slower than the demo window", ms <= demo + margin, figures);
  return 0;
}
