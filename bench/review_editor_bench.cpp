// A keystroke frame of the review editor in a 10,000-line, 1 MB Rust file (the typed word offers
// completions), beside the toolkit's own multi-line text field on the same buffer, with the same
// key in the same frame loop, over several rounds. Goals: at most 1.5 times the toolkit's field,
// at most 4 ms of CPU.
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "review/editor.h"
#include "review/mod.h"
#include "support/ui_harness.h"
#include "target_line.h"

namespace {
using namespace drav;
namespace fs = std::filesystem;

double cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string source() {
  std::string s;
  for (int i = 0; s.size() < 1'000'000 || i < 10'000; ++i)
    s += "    let format_value_" + std::to_string(i) + " = compute_total(\"input\", " + std::to_string(i) +
         ", &mut state); // a note of some length here ......\n";
  return s;
}

// Mean CPU time of a frame that receives one typed character, over `n` keystrokes.
template <class F>
double keystroke_ms(test::UiHarness& ui, F&& draw, int n) {
  ui.run(5, draw);
  double total = 0;
  for (int i = 0; i < n; ++i) {
    // "fo", then it is taken back: every other keystroke offers the file's "format_value_…".
    if (i % 2) ui.chord(ImGuiKey_Backspace);
    else ui.type_text("o");
    const double t0 = cpu_ms();
    ui.run(1, draw);
    total += cpu_ms() - t0;
    ui.run(1, draw);  // the frame after, as the window draws it too
  }
  return total / n;
}

struct Round {
  double ours = 0, base = 0;
  std::size_t offered = 0;
};

// One round: a fresh window, the panel's editor on the file, then the toolkit's field on the
// same text.
Round measure_round(const fs::path& dir, const std::string& text) {
  test::UiHarness ui{test::HarnessOptions{.width = 1280, .height = 800}};
  const ui::Rect rect{{0, 0}, {1280, 800}};
  review::ReviewPanel panel;
  panel.root = dir;
  panel.open_in_editor(dir / "big.rs", 5000);
  // The read runs on a worker; frames take it once it is in.
  for (int i = 0; i < 3000 && !panel.editor; ++i) ui.run(1, [&] { (void)panel.show(rect); });
  ui.run(3, [&] { (void)panel.show(rect); });
  ui.type_text("f");  // the cursor is at the start of line 5000
  Round r;
  r.ours = keystroke_ms(ui, [&] { (void)panel.show(rect); }, 40);
  ui.type_text("o");
  ui.run(2, [&] { (void)panel.show(rect); });
  r.offered = panel.editor ? panel.editor->completions.size() : 0;

  // The comparator: the toolkit's field on the same buffer, focused once.
  std::string buffer = text;
  buffer.reserve(text.size() + 1024);
  bool focus = true;
  const auto field = [&] {
    if (focus) ImGui::SetKeyboardFocusHere();
    focus = false;
    ImGui::InputTextMultiline("##plain", buffer.data(), buffer.capacity() + 1, ImVec2(1280, 760));
  };
  r.base = keystroke_ms(ui, field, 40);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "drav-review-editor-bench";
  fs::create_directories(dir);
  const std::string text = source();
  std::ofstream(dir / "big.rs", std::ios::binary) << text;
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';

  // The field's own figure moves by more than half from one run to the next: each side is
  // the median of several rounds, taken in turn.
  constexpr int kRounds = 5;
  std::vector<double> ours_rounds, base_rounds;
  std::size_t offered = 0;
  for (int i = 0; i < kRounds; ++i) {
    const Round r = measure_round(dir, text);
    ours_rounds.push_back(r.ours);
    base_rounds.push_back(r.base);
    offered = r.offered;
  }
  fs::remove_all(dir);
  const double ours = median(ours_rounds), base = median(base_rounds);

  std::printf("review editor keystroke: %.3f ms CPU (%zu completions offered); toolkit field: %.3f ms; medians of %d "
              "rounds; %zu lines, %zu bytes\n",
              ours, offered, base, kRounds, lines, text.size());
  char figures[160];
  std::snprintf(figures, sizeof figures, "%.3f ms vs %.3f ms", ours, base);
  bool ok = bench::report_target("review editor keystroke within 1.5x the toolkit's field", ours <= 1.5 * base, figures);
  std::snprintf(figures, sizeof figures, "%.3f ms", ours);
  ok &= bench::report_target("review editor keystroke within 4 ms CPU", ours <= 4.0, figures);
  return ok ? 0 : 1;
}
