// One frame of the review panel on 40 changed files of 400 lines each, their syntax colours in
// and the rows laid out once (a warm cache), beside the same panel frame with its rows in plain
// text, and beside the visible rows alone as plain toolkit text through the toolkit's list
// clipper. Goals: at most twice the plain panel frame, at most 2 ms of CPU, and only the
// visible rows laid out. First, in a fresh program, a cold open as the user meets it: 10 files of
// 500 lines arrive with no colours worked out and no grammar loaded; every frame from the
// first until the last file's colours show stays within 16 ms.
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "review/highlight.h"
#include "drav/ui/font_atlas.h"
#include "review/mod.h"
#include "support/ui_harness.h"
#include "target_line.h"

namespace {
using namespace drav;

double cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::vector<review::ChangedFile> files(int count = 40, std::uint32_t lines = 400) {
  std::vector<review::ChangedFile> out;
  for (int f = 0; f < count; ++f) {
    review::ChangedFile file;
    file.path = "src/module" + std::to_string(f) + ".rs";
    review::DiffHunk h;
    for (std::uint32_t l = 1; l <= lines; ++l) {
      const auto kind = l % 7 == 0 ? review::DiffLineKind::Removed
                        : l % 5 == 0 ? review::DiffLineKind::Added
                                     : review::DiffLineKind::Context;
      h.lines.push_back({"    let value_" + std::to_string(l) + ": u32 = compute(\"input\", " + std::to_string(l) +
                             "); // note",
                         l, kind});
    }
    file.hunks.push_back(std::move(h));
    file.added = 80;
    file.removed = 57;
    out.push_back(std::move(file));
  }
  return out;
}

// The mean CPU time of one frame over `n` frames, after `warm` frames.
template <class F>
double frame_ms(test::UiHarness& ui, F&& draw, int warm, int n) {
  ui.run(warm, draw);
  const double t0 = cpu_ms();
  ui.run(n, draw);
  return (cpu_ms() - t0) / n;
}

double wall_ms(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

bool all_coloured(const review::ReviewPanel& panel) {
  if (!panel.diff_colours) return false;
  for (std::size_t f = 0; f < panel.files.size(); ++f)
    if (!review::file_colours_ready(*panel.diff_colours, f)) return false;
  return true;
}

// The cold open: frames at 60 Hz from the list's arrival until every file's colours are in.
void cold_open(const ui::Rect& rect) {
  test::UiHarness ui{test::HarnessOptions{.width = 1280, .height = 800}};
  ui.run(2, [] {});
  ui::set_background_font_builds(ui.context(), true);  // as the window does
  review::ReviewPanel panel;
  panel.root = "/nonexistent/bench";
  panel.is_repo = true;
  panel.branch = "main";
  panel.language_enabled = true;
  panel.file_list_open = false;
  ui.move_mouse(10, 10);
  const auto opened = std::chrono::steady_clock::now();
  panel.files = files(10, 500);
  double first = 0, longest = 0, first_coloured = -1, all_in = -1;
  int frames = 0;
  auto next = opened;
  while (wall_ms(opened) < 20000) {
    const auto t0 = std::chrono::steady_clock::now();
    ui.run(1, [&] { (void)panel.show(rect); });
    const double ms = wall_ms(t0);
    if (frames++ == 0) first = ms;
    longest = std::max(longest, ms);
    if (first_coloured < 0 && panel.diff_colours && review::file_colours_ready(*panel.diff_colours, 0))
      first_coloured = wall_ms(opened);
    if (all_coloured(panel)) {
      all_in = wall_ms(opened);
      break;
    }
    next += std::chrono::microseconds(16'667);
    std::this_thread::sleep_until(next);
  }
  std::printf("review panel cold open of 10 files x 500 lines: first frame %.1f ms, longest frame %.1f ms over %d "
              "frames; first file coloured after %.0f ms, all after %.0f ms\n",
              first, longest, frames, first_coloured, all_in);
  char figures[96];
  std::snprintf(figures, sizeof figures, "first %.1f ms, longest %.1f ms", first, longest);
  drav::bench::report_target("review panel cold open, every frame until coloured <= 16 ms",
                             all_in >= 0 && longest <= 16.0, figures);
}

}  // namespace

int main() {
  test::UiHarness ui{test::HarnessOptions{.width = 1280, .height = 800}};
  const ui::Rect rect{{680, 0}, {1280, 800}};
  cold_open(rect);
  review::ReviewPanel panel;
  panel.root = "/nonexistent/bench";
  panel.is_repo = true;
  panel.branch = "main";
  panel.files = files();
  panel.language_enabled = true;  // no language bar; hover needs the pointer, which is away
  panel.file_list_open = false;   // the cards start at the top of the view
  panel.diff_colours = std::make_shared<review::DiffColours>(review::colour_diff(panel.files, review::review_code_theme()));
  panel.colours_theme = std::string(review::review_code_theme());
  ui.move_mouse(10, 10);
  const double ours = frame_ms(ui, [&] { (void)panel.show(rect); }, 20, 300);
  const std::size_t laid_out = panel.diff_colours->laid_out;

  // The comparator: the same rows as plain text, the visible ones only.
  std::vector<const std::string*> rows;
  for (const auto& f : panel.files)
    for (const auto& h : f.hunks)
      for (const auto& l : h.lines) rows.push_back(&l.text);
  const auto plain = [&] {
    ImGui::SetCursorScreenPos(ImVec2(rect.min.x, rect.min.y + 81));
    ImGui::BeginChild("##plain_rows", ImVec2(rect.width(), rect.height() - 81), false);
    ImGuiListClipper clip;
    clip.Begin(int(rows.size()), 21.0f);
    while (clip.Step())
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
        ImGui::SetCursorPosY(21.0f * float(i));
        ImGui::TextUnformatted(rows[std::size_t(i)]->c_str());
      }
    ImGui::EndChild();
  };
  const double bare = frame_ms(ui, plain, 20, 300);
  // The same panel without colours: every visible row is plain text.
  panel.diff_colours.reset();
  const double base = frame_ms(ui, [&] { (void)panel.show(rect); }, 20, 300);
  const double empty = frame_ms(ui, [] {}, 20, 300);

  std::printf("review panel frame: %.3f ms CPU; the panel with plain rows: %.3f ms; the visible rows alone as plain "
              "text: %.3f ms; empty frame: %.3f ms; rows laid out: %zu of %zu\n",
              ours, base, bare, empty, laid_out, rows.size());
  char figures[160];
  std::snprintf(figures, sizeof figures, "%.3f ms vs %.3f ms with plain rows", ours, base);
  bool ok = bench::report_target("review frame within 2x the frame with plain rows", ours <= 2 * base, figures);
  std::snprintf(figures, sizeof figures, "%.3f ms", ours);
  ok &= bench::report_target("review frame within 2 ms CPU", ours <= 2.0, figures);
  std::snprintf(figures, sizeof figures, "%zu rows of %zu", laid_out, rows.size());
  ok &= bench::report_target("only visible rows laid out", laid_out > 0 && laid_out < 60, figures);
  return ok ? 0 : 1;
}
