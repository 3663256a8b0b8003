// One headless frame of the Account page, signed in as Pro, Telegram linked and 50 trigger
// tokens listed, beside the toolkit's demo window in the same program. Thread CPU time per
// frame; prints both and the goal.
#include <imgui.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_view/account_page.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/account_view.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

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
  const double empty = frame_ms(h, [] {});
  const double ms = frame_ms(h, [&] { drav::app::account_section(view, action); }) - empty;
  drav::test::UiHarness demo_h;
  // The harness renders every frame, on both sides.
  const double demo = frame_ms(demo_h, [] {
    ImGui::SetNextWindowPos(ImVec2(40, 20));
    ImGui::SetNextWindowSize(ImVec2(700, 760));
    ImGui::ShowDemoWindow();
  }) - empty;
  std::printf("account_page frame median CPU ms: page %.3f; toolkit demo window + Render %.3f\n", ms, demo);
  std::printf("account_page target median <= 0.3 ms and no slower than the demo window: %s\n",
              ms <= 0.3 && ms <= demo ? "met" : "missed");
  return 0;
}
