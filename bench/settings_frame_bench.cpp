// One frame of the settings window headless on Appearance, Profiles, AI and About beside the
// toolkit's demo window in the same program; the allocations of an idle frame of the open
// window; and the page list's filter over the seventeen labels. Prints each figure beside its
// comparator and a line per goal.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/settings_view/mod.h"
#include "support/counted_new.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median milliseconds of one frame of `draw`, after a warm-up.
template <class F>
double frame_ms(drav::test::UiHarness& h, F&& draw, int frames = 300) {
  h.run(30, draw);
  std::vector<double> t;
  t.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    const auto a = Clock::now();
    h.run(1, draw);
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  return median(std::move(t));
}

}  // namespace

int main() {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  SettingsView view = new_settings_view();
  const drav::ui::Rect rect{{0, 0}, {1280, 800}};
  auto window = [&] { (void)show_settings_window(rect, view, false); };
  // The harness's own frame with nothing in it, taken off both sides.
  const double empty = frame_ms(h, [] {});
  struct Page {
    const char* name;
    SettingsPage page;
    double ms = 0;
  } pages[] = {{"Appearance", SettingsPage::Appearance},
               {"Profiles", SettingsPage::Profiles},
               {"AI", SettingsPage::AI},
               {"About", SettingsPage::About}};
  double worst = 0;
  for (Page& p : pages) {
    view.page = p.page;
    p.ms = frame_ms(h, window) - empty;
    worst = std::max(worst, p.ms);
  }
  // Folded, the demo window is a dozen headers; its Help and Widgets sections are opened (once
  // the window exists, through its own state) so that both sides fill a window with widgets.
  drav::test::UiHarness demo_h;
  const double demo = frame_ms(demo_h, [] {
    ImGui::SetNextWindowPos(ImVec2(40, 20));
    ImGui::SetNextWindowSize(ImVec2(700, 760));
    ImGui::ShowDemoWindow();
    if (ImGui::Begin("Dear ImGui Demo")) {
      for (const char* section : {"Help", "Widgets"}) ImGui::GetStateStorage()->SetInt(ImGui::GetID(section), 1);
    }
    ImGui::End();
  }) - empty;
  std::printf("settings_frame median ms: Appearance %.3f, Profiles %.3f, AI %.3f, About %.3f; toolkit demo window %.3f\n",
              pages[0].ms, pages[1].ms, pages[2].ms, pages[3].ms, demo);
  std::printf("settings_frame target median <= 0.4 ms: %s\n", worst <= 0.4 ? "met" : "missed");
  std::printf("settings_frame target within 1.5x of the demo window: %s (%.2fx)\n", worst <= 1.5 * demo ? "met" : "missed",
              demo > 0 ? worst / demo : 0.0);

  // An idle frame of the open window on Appearance.
  view.page = SettingsPage::Appearance;
  h.run(30, window);
  long idle = 0;
  for (int i = 0; i < 100; ++i) {
    h.run(1, [&] { idle += drav::test::allocations_in(window); });
  }
  std::printf("settings_frame allocations per idle frame: %.2f\n", double(idle) / 100);
  std::printf("settings_frame target 0 allocations per idle frame: %s\n", idle == 0 ? "met" : "missed");

  // The page list's filter for a query over the three groups (all seventeen labels).
  const std::string query = settings_query("pro");
  std::size_t listed = 0;
  const int rounds = 20000;
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) {
    const auto a = Clock::now();
    for (const auto& section : drav::agent::settings_sections()) listed += nav_pages_matching(section.pages, query, view).size();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  const double us = median(std::move(t));
  std::printf("settings_nav_filter median us over 17 labels: %.3f (%zu listed)\n", us, listed / rounds);
  std::printf("settings_nav_filter target <= 2 us: %s\n", us <= 2.0 ? "met" : "missed");
  return 0;
}
