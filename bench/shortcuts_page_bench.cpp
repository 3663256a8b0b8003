// One frame of the Keyboard shortcuts page headless (176 rows; the empty query and "ctrl
// shift") beside the toolkit's demo window in the same program; and the rows' filter, sort and
// conflict map as the page keeps them beside the literal rebuild of all three every frame.
// Prints each figure beside its comparator and a line per goal.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_view/mod.h"
#include "app/settings_view/shortcuts_page.h"
#include "drav/core/unicode.h"
#include "median_time.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;
using Clock = std::chrono::steady_clock;
using drav::bench::frame_ms;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double call_us(F&& f, int runs = 400) {
  for (int i = 0; i < 20; ++i) f();
  std::vector<double> t;
  t.reserve(runs);
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  return median(std::move(t));
}

// The rows as a page that keeps nothing would find them: each row's label and chord words
// folded again for every query.
std::vector<ShortcutRow> literal_matching_rows(std::string_view query) {
  std::vector<ShortcutRow> out;
  auto keep = [&](const ShortcutRow& r) {
    std::string words;
    if (const auto chord = shortcut_row_chord(r))
      for (const std::string& part : format_key_chord(*chord)) words += (words.empty() ? "" : " ") + part;
    const std::string texts[] = {shortcut_search_fold(r.label), shortcut_search_fold(words)};
    if (shortcut_row_matches(query, texts)) out.push_back(r);
  };
  for (const ActionRow& a : action_registry()) keep({a.id, a.label, nullptr});
  for (const ReferenceShortcut& ref : reference_shortcuts()) keep({ref.name, ref.name, &ref});
  return out;
}

}  // namespace

int main() {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  SettingsView view = new_settings_view();
  view.page = SettingsPage::KeyboardShortcuts;
  const drav::ui::Rect rect{{0, 0}, {1280, 800}};
  auto window = [&] { (void)show_settings_window(rect, view, false); };
  const double empty = frame_ms(h, [] {});
  h.run(2, window);
  view.shortcuts->search = "";
  const double all = frame_ms(h, window) - empty;
  view.shortcuts->search = "ctrl shift";
  const double chords = frame_ms(h, window) - empty;
  drav::test::UiHarness demo_h;
  const double demo = frame_ms(demo_h, [] {
    ImGui::SetNextWindowPos(ImVec2(40, 20));
    ImGui::SetNextWindowSize(ImVec2(700, 760));
    ImGui::ShowDemoWindow();
  }) - empty;
  std::printf("shortcuts_page frame median ms: empty query %.3f, \"ctrl shift\" %.3f; toolkit demo window %.3f\n", all,
              chords, demo);
  std::printf("shortcuts_page target median <= 0.3 ms: %s\n", std::max(all, chords) <= 0.3 ? "met" : "missed");

  // The page's way: rows sorted once, filtered per frame, the conflict map kept until the
  // bindings or the recorded chord change (so a frame reuses it).
  // Results land here so the work is not optimised away.
  volatile std::size_t sink = 0;
  for (const char* q : {"", "ctrl shift"}) {
    const double cached = call_us([&] {
      auto rows = sorted_shortcut_rows(q);
      sink = sink + rows.size();
    });
    const double literal = call_us([&] {
      auto rows = literal_matching_rows(q);
      std::ranges::stable_sort(rows, [](const ShortcutRow& a, const ShortcutRow& b) {
        return drav::core::to_lower(a.label) < drav::core::to_lower(b.label);
      });
      auto map = chord_usage_map(std::nullopt);
      std::erase_if(map, [](const auto& e) { return e.second.size() < 2; });
      sink = sink + rows.size() + map.size();
    });
    std::printf("shortcuts_rows \"%s\" median us: cached %.1f, literal rebuild %.1f (%.1fx)\n", q, cached, literal,
                cached > 0 ? literal / cached : 0.0);
    std::printf("shortcuts_rows \"%s\" target >= 5x faster than the rebuild: %s\n", q,
                literal >= 5 * cached ? "met" : "missed");
  }
  return 0;
}
