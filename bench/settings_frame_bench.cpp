// One frame of the settings window headless on Appearance, Profiles, AI and About beside the
// toolkit's demo window in the same program; the allocations of an idle frame of the open
// window; and the page list's filter over the seventeen labels. Prints each figure beside its
// comparator and a line per goal.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

double ms_of(drav::test::UiHarness& h, const std::function<void()>& draw) {
  const auto a = Clock::now();
  h.run(1, draw);
  return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

struct Medians {
  double empty = 0, window = 0, demo = 0;
};

// One frame of each in turn, so a shared machine's changing load falls on all three alike:
// the harness's own empty frame, the window's frame and the demo's; medians after a warm-up.
Medians interleaved_ms(drav::test::UiHarness& h, const std::function<void()>& window, drav::test::UiHarness& demo_h,
                       const std::function<void()>& demo, int frames = 600) {
  h.run(30, window);
  demo_h.run(30, demo);
  std::vector<double> e, w, d;
  for (int i = 0; i < frames; ++i) {
    e.push_back(ms_of(h, [] {}));
    w.push_back(ms_of(h, window));
    d.push_back(ms_of(demo_h, demo));
  }
  return {median(std::move(e)), median(std::move(w)), median(std::move(d))};
}

}  // namespace

int main() {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  SettingsView view = new_settings_view();
  const drav::ui::Rect rect{{0, 0}, {1280, 800}};
  auto window = [&] { (void)show_settings_window(rect, view, false); };
  // Folded, the demo window is a dozen headers; its Help and Widgets sections are opened (once
  // the window exists, through its own state) so that both sides fill a window with widgets.
  drav::test::UiHarness demo_h;
  auto demo = [] {
    ImGui::SetNextWindowPos(ImVec2(40, 20));
    ImGui::SetNextWindowSize(ImVec2(700, 760));
    ImGui::ShowDemoWindow();
    if (ImGui::Begin("Dear ImGui Demo")) {
      for (const char* section : {"Help", "Widgets"}) ImGui::GetStateStorage()->SetInt(ImGui::GetID(section), 1);
    }
    ImGui::End();
  };
  struct Page {
    const char* name;
    SettingsPage page;
    double ms = 0, demo = 0;
  } pages[] = {{"Appearance", SettingsPage::Appearance},
               {"Profiles", SettingsPage::Profiles},
               {"AI", SettingsPage::AI},
               {"About", SettingsPage::About}};
  // The harness's own frame with nothing in it is taken off both sides.
  double worst = 0, worst_ratio = 0;
  for (Page& p : pages) {
    view.page = p.page;
    const Medians m = interleaved_ms(h, window, demo_h, demo);
    p.ms = m.window - m.empty;
    p.demo = m.demo - m.empty;
    worst = std::max(worst, p.ms);
    worst_ratio = std::max(worst_ratio, p.demo > 0 ? p.ms / p.demo : 0.0);
  }
  std::printf("settings_frame median ms beside the toolkit demo window:");
  for (const Page& p : pages)
    std::printf(" %s %.3f / %.3f (%.2fx)%s", p.name, p.ms, p.demo, p.demo > 0 ? p.ms / p.demo : 0.0,
                &p == &pages[3] ? "\n" : ",");
  std::printf("settings_frame target median <= 0.4 ms: %s\n", worst <= 0.4 ? "met" : "missed");
  std::printf("settings_frame target within 1.5x of the demo window: %s (%.2fx)\n", worst_ratio <= 1.5 ? "met" : "missed",
              worst_ratio);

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
