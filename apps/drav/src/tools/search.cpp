/*
 * Searches the files under a folder with a child program and shows the hits, grouped by file, in
 * the panel's search tab. Each frame show_search_tab notes edits, then step_search starts a worker
 * thread once typing has paused and poll_search takes in its answer. The worker tries rg and turns
 * to git grep if rg does not start; both run through run_capped, which ends the child at the line
 * limit or when asked to stop. The worker has its own copies of the query and options, and shares
 * just the stop flag and a channel with the interface thread.
 */
#include "tools/search.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "app/chrome/panel_parts.h"
#include "app/settings_view/widgets.h"
#include "drav/core/regex.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::rgb;
using ui::themed;

// What a child that did start left behind; for one that did not, run_capped gives an empty
// optional instead.
struct ProgramRun {
  int exit_code = 0;
  std::string out;
  std::string err;       // the end of standard error, at most 2 * kErrorBytes
  bool stopped = false;  // asked to stop: no result
};

constexpr std::size_t kErrorBytes = 8192;

// The last line names the fault: keep the end of a long complaint.
void keep_error_tail(std::string& err, std::string_view chunk) {
  err.append(chunk);
  // Trimmed only past 16384 bytes, and then down to 8192, so most small chunks cost no erase. With
  // 16000 bytes kept, a chunk of 1000 makes 17000 and the first 8808 go.
  if (err.size() > 2 * kErrorBytes) err.erase(0, err.size() - kErrorBytes);
}

// Reads the child's output as it comes and ends its group after `kSearchLineLimit` lines, so
// a query that matches everything costs neither the whole output in memory nor a program
// that keeps running. Standard error is read alongside, so a chatty one never stalls it.
std::optional<ProgramRun> run_capped(platform::Command cmd, const std::atomic<bool>* stop) {
  // The group of its own lets kill_group below end the child together with whatever it started,
  // without touching this program.
  cmd.own_process_group()
      .set_stdin(platform::Stdio::null())
      .set_stdout(platform::Stdio::piped())
      .set_stderr(platform::Stdio::piped());
  auto child = cmd.spawn();
  if (!child) return std::nullopt;
  ProgramRun run;
  std::size_t lines = 0;
  bool capped = false;
  const int fd = child->stdout_pipe.get();
  int err_fd = child->stderr_pipe.get();
  char buf[65536];
  while (!capped) {
    if (stop && stop->load()) {
      run.stopped = true;
      break;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    // The 100 ms limit gets the stop flag looked at even while the child prints nothing. Once
    // standard error has ended it is left out of the set, or its hang-up would wake every poll at
    // once.
    const int ready = ::poll(p, err_fd >= 0 ? 2 : 1, 100);
    // An interrupted poll is no failure: it falls through to the next line and is tried again.
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (err_fd >= 0 && p[1].revents != 0) {
      const ssize_t n = ::read(err_fd, buf, sizeof buf);
      if (n > 0) keep_error_tail(run.err, std::string_view(buf, static_cast<std::size_t>(n)));
      else if (!(n < 0 && errno == EINTR)) err_fd = -1;
    }
    // Any event leads to the read, a hang-up too, so output still in the pipe is taken before the
    // empty read ends the loop.
    if (p[0].revents == 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view chunk(buf, static_cast<std::size_t>(n));
    std::size_t from = 0;
    while (from < chunk.size()) {
      const std::size_t nl = chunk.find('\n', from);
      if (nl == std::string_view::npos) {
        // A line cut by the end of the buffer is kept but not counted; its newline comes with a
        // later chunk and counts then.
        run.out.append(chunk.substr(from));
        break;
      }
      run.out.append(chunk.substr(from, nl + 1 - from));
      from = nl + 1;
      // At the limit the kept output ends right after a newline and the rest of the chunk is
      // dropped, so the parser gets no half line.
      if (++lines == kSearchLineLimit) {
        capped = true;
        break;
      }
    }
  }
  // Comes before the wait below, which would otherwise last until the program had finished its
  // whole search.
  if (capped || run.stopped) (void)platform::kill_group(child->pid());
  // What is left of standard error once the output has ended.
  while (err_fd >= 0 && !capped && !run.stopped) {
    pollfd p{err_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (stop && stop->load()) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(err_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    keep_error_tail(run.err, std::string_view(buf, static_cast<std::size_t>(n)));
  }
  // Closed before the wait: a child still writing then gets a broken pipe instead of blocking on a
  // full one and never ending.
  child->stdout_pipe.reset();
  child->stderr_pipe.reset();
  auto status = child->wait();
  // A capped child was killed, so its own status says nothing and the run counts as a success. A
  // status that cannot be had counts as 2, which the callers treat as a failure.
  run.exit_code = capped ? 0 : status ? status->code() : 2;
  return run;
}

// The line of rg's complaint to show: its last one names the fault (a pattern's "error: …",
// or a file's path and reason).
std::string program_error_text(const ProgramRun& run) {
  // The kept end may begin inside a character.
  const std::string text = core::from_utf8_lossy(run.err);
  // A view into text, which therefore has to outlive it. Blank lines do not replace it, so
  // newlines at the end do no harm.
  std::string_view last;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    if (const std::string_view line = core::trim(std::string_view(text).substr(pos, nl - pos)); !line.empty()) last = line;
    pos = nl + 1;
  }
  if (last.empty()) return "rg failed with exit code " + std::to_string(run.exit_code);
  // Taken off here and put back below, so that lines with and without the prefix come out alike
  // and it is not doubled.
  if (last.starts_with("rg: ")) last.remove_prefix(4);
  // A long path leads, the reason ends the line: a cut keeps the end.
  if (core::char_count(last) > 200) return "rg: \u2026" + std::string(core::tail_chars(last, 200));
  return "rg: " + std::string(last);
}

// The one compiled highlight pattern: every row of a frame, and every frame of an unchanged
// query, use the same (query, flags).
struct MatcherCache {
  std::string query;
  bool case_sensitive = false;
  bool regex = false;
  std::optional<core::Regex> compiled;
  // Tells a cache never used from one that holds an empty query with both flags off.
  bool filled = false;
};

// Gives null if the pattern does not compile. The pointer holds until a call with another query or
// flag, and the static has no lock, so calls must stay on one thread.
const core::Regex* cached_pattern(std::string_view query, bool case_sensitive, bool regex) {
  static MatcherCache cache;
  if (!cache.filled || cache.query != query || cache.case_sensitive != case_sensitive || cache.regex != regex) {
    cache.query = std::string(query);
    cache.case_sensitive = case_sensitive;
    cache.regex = regex;
    // Set before compiling, so a pattern that fails is remembered as well and is not compiled
    // again for each row.
    cache.filled = true;
    cache.compiled.reset();
    // Without the regex flag the query is taken literally: "a.b" does not match "axb".
    std::string pattern = regex ? std::string(query) : core::Regex::escape(query);
    if (!case_sensitive) pattern = "(?i)" + pattern;
    if (auto r = core::Regex::compile(pattern)) cache.compiled = std::move(*r);
  }
  return cache.compiled ? &*cache.compiled : nullptr;
}

ui::Rgba hover_fill() { return themed(rgb(237, 239, 244), rgb(30, 30, 30)); }

void paint_chevron(ui::Painter& p, ui::Vec2 c, bool open, ui::Rgba col) {
  const ui::Stroke s{1.6f, col};
  // Screen y grows downwards, so the middle point's larger y makes the open chevron point down.
  if (open) {
    const ui::Vec2 pts[] = {{c.x - 3.6f, c.y - 1.98f}, {c.x, c.y + 1.98f}, {c.x + 3.6f, c.y - 1.98f}};
    p.polyline(pts, false, s);
  } else {
    const ui::Vec2 pts[] = {{c.x - 1.98f, c.y - 3.6f}, {c.x + 1.98f, c.y}, {c.x - 1.98f, c.y + 3.6f}};
    p.polyline(pts, false, s);
  }
}

// "Aa" and ".*": a click flips the flag and searches again after the pause.
void search_toggle(SearchState& s, int index, const char* label, bool& flag, core::Clock::SteadyTime now) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect r{{at.x, at.y}, {at.x + 24, at.y + 28}};
  // Both toggles use the same button name; the index keeps their toolkit ids apart.
  ImGui::PushID(index);
  ImGui::InvisibleButton("gs_toggle", ImVec2(24, 28));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  ui::DrawListPainter p = ui::window_painter();
  if (hovered)
    p.rect(ui::Rect{{r.min.x + 2, r.min.y + 2}, {r.max.x - 2, r.max.y - 2}}, 4, hover_fill(), ui::Stroke{});
  p.text(r.center(), label, ui::monospace_font(11.5f), flag ? ui::strong_text_color() : ui::muted_text_color());
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
    flag = !flag;
    // The query text has not changed, so step_search would take the search as done; passing true
    // clears last_query and lets it run again.
    note_search_edit(s, now, true);
  }
}

// The grouped hits; at most one click: a group to fold or a hit to open.
std::optional<PanelAction> show_search_results(ToolsPanel& panel, const std::vector<SearchGroup>& groups, float width) {
  SearchState& s = panel.search;
  std::optional<PanelAction> action;
  std::optional<std::string> fold;
  ui::DrawListPainter p = ui::window_painter();
  const ui::FontId mono = ui::monospace_font(11);
  const float m_width = ui::text_width("M", mono);
  const float gap = ImGui::GetStyle().ItemSpacing.y;
  const ImRect view = ImGui::GetCurrentWindow()->ClipRect;
  // A key press that moves the focus scores every row, so it may land on one out of view.
  const bool nav_scoring = ImGui::GetCurrentContext()->NavMoveScoringItems;
  for (const SearchGroup& g : groups) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A file whose rows are all out of view stands in as its height: header, hits and the gap.
    const bool open = !s.folded.contains(g.path);
    // With a gap of 4 and three hits in an open group this is 24 + 4 + 3 × 26 + 4 + 4 = 114. It
    // has to agree with what the drawn group takes up below, or the list would shift as groups
    // scroll in and out of view.
    const float block = 24 + gap + (open ? float(g.hits.size()) * (22 + gap) + 4 + gap : 0);
    if (!nav_scoring && (at.y + block < view.Min.y || at.y > view.Max.y)) {
      // One gap less than the block, because the toolkit adds the spacing after the item itself.
      ImGui::Dummy(ImVec2(width, block - gap));
      continue;
    }
    const ui::Rect head{{at.x, at.y}, {at.x + width, at.y + 24}};
    ImGui::PushID(g.path.c_str());
    ImGui::InvisibleButton("gs_group", ImVec2(width, 24));
    ImGui::PopID();
    if (ImGui::IsItemHovered())
      p.rect(ui::Rect{{head.min.x + 8, head.min.y + 0.5f}, {head.max.x - 8, head.max.y - 0.5f}}, 5, hover_fill(),
             ui::Stroke{});
    paint_chevron(p, ui::Vec2{head.min.x + 16, head.center().y}, open, ui::muted_text_color());
    const fs::path path(g.path);
    const std::string name = path.has_filename() ? path.filename().string() : g.path;
    const ui::FontId name_font = ui::proportional_font(12.5f);
    app::paint_text_left(p, head.min.x + 26, head.center().y, name, name_font, ui::strong_text_color());
    const std::string parent = path.parent_path().string();
    if (!parent.empty())
      app::paint_text_left(p, head.min.x + 26 + ui::text_width(name, name_font) + 6, head.center().y, parent,
                           ui::proportional_font(10.5f), ui::muted_text_color());
    const std::string count = std::to_string(g.hits.size());
    // Grows with the digits: "12" gives 6 × 2 + 14 = 26.
    const float pill_w = 6.0f * count.size() + 14;
    const ui::Rect pill{{head.max.x - 10 - pill_w, head.center().y - 8}, {head.max.x - 10, head.center().y + 8}};
    p.rect(pill, 8, themed(rgb(221, 226, 236), rgb(42, 42, 42)), ui::Stroke{});
    p.text(pill.center(), count, ui::proportional_font(10), ui::muted_text_color());
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) fold = g.path;
    if (!open) continue;
    ImGuiListClipper clipper;
    // With the row height given, the clipper works out the visible range without measuring. Each
    // row must take up exactly 22 plus the gap.
    clipper.Begin(int(g.hits.size()), 22 + gap);
    while (clipper.Step())
      for (int n = clipper.DisplayStart; n < clipper.DisplayEnd; ++n) {
        // Groups hold positions in s.hits, not copies; the position also serves as the row's id.
        const std::size_t i = g.hits[std::size_t(n)];
        const SearchHit& hit = s.hits[i];
        const ImVec2 rat = ImGui::GetCursorScreenPos();
        const ui::Rect row{{rat.x, rat.y}, {rat.x + width, rat.y + 22}};
        ImGui::PushID(static_cast<int>(i));
        ImGui::InvisibleButton("gs_hit", ImVec2(width, 22));
        ImGui::PopID();
        // The clipper can include rows out of view, such as the one with keyboard focus. They need
        // their button but no painting.
        if (!ImGui::IsItemVisible()) continue;
        if (ImGui::IsItemHovered())
          p.rect(ui::Rect{{row.min.x + 8, row.min.y + 0.5f}, {row.max.x - 8, row.max.y - 0.5f}}, 5, hover_fill(),
                 ui::Stroke{});
        const float x0 = row.min.x + 28;
        // Marks the text last searched for, not what is being typed now. After a toggle last_query
        // is empty, so the marks are gone until the new search starts.
        for (const auto& [start, end] : search_line_matcher(hit.text, s.last_query, s.case_sensitive, s.regex)) {
          // Match offsets are bytes, while columns are characters of the same width in this font.
          // In "é = 1" the "1" starts at byte 5 but is character 4, so with an m_width of 7 its
          // mark starts 28 right of x0.
          const float l = x0 + m_width * static_cast<float>(core::char_count(std::string_view(hit.text).substr(0, start)));
          const float r = std::min(row.max.x - 4, x0 + m_width * static_cast<float>(core::char_count(
                                                                  std::string_view(hit.text).substr(0, end))));
          if (r > l)
            p.rect(ui::Rect{{l, row.min.y + 3}, {r, row.max.y - 3}}, 2, themed(rgb(214, 222, 255), rgb(38, 53, 122)),
                   ui::Stroke{});
        }
        app::paint_text_left(p, x0, row.center().y, hit.text, mono, themed(rgb(51, 53, 59), rgb(200, 200, 200)));
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
          action = panel_action::OpenFileInEditor{panel.root / hit.path, hit.line};
      }
    clipper.End();
    // The 4 + gap at the end of block above.
    ImGui::Dummy(ImVec2(1, 4));
  }
  ImGui::Dummy(ImVec2(1, 8));
  // Flips the group: erase gives 0 if the path was not folded, and then it is added. Done after
  // the loop, so the set stays as it is while the groups are drawn from it.
  if (fold && !s.folded.erase(*fold)) s.folded.insert(*fold);
  return action;
}

void paint_empty_state(ui::Rect body) {
  ui::DrawListPainter p = ui::window_painter();
  const ui::Vec2 c{body.center().x, body.min.y + body.height() * 0.42f};
  const ui::Rgba muted = ui::muted_text_color();
  p.circle(ui::Vec2{c.x - 3, c.y - 26}, 11, ui::kNoFill, ui::Stroke{2, muted});
  p.line(ui::Vec2{c.x + 5, c.y - 18}, ui::Vec2{c.x + 13, c.y - 10}, ui::Stroke{2, muted});
  p.text(ui::Vec2{c.x, c.y + 14}, "Global search", ui::proportional_font(14), themed(rgb(85, 88, 95), rgb(162, 162, 162)));
  p.text(ui::Vec2{c.x, c.y + 36}, "Search in files across your current", ui::proportional_font(12), muted);
  p.text(ui::Vec2{c.x, c.y + 52}, "directories.", ui::proportional_font(12), muted);
}

}  // namespace

void note_search_edit(SearchState& s, core::Clock::SteadyTime now, bool toggle) {
  // Each edit starts the pause anew, so a search waits for the last one.
  s.edit_time = now;
  if (toggle) s.last_query.clear();
}

bool step_search(SearchState& s, const fs::path& root, core::Clock::SteadyTime now) {
  if (s.edit_time) {
    if (now - *s.edit_time <= kSearchPause) {
      // Without input there might be no further frame, so one is asked for to notice the end of
      // the pause.
      ui::request_repaint_after(100ms);
      return false;
    }
    s.edit_time.reset();
  }
  const std::string trimmed(core::trim(s.query));
  // Counted in bytes: a lone "a" is too short, but a lone "é" has two bytes and is searched.
  if (trimmed.size() <= 1) {
    s.hits.clear();
    s.error.reset();
    s.last_query.clear();
    return false;
  }
  // Most frames end here. Spaces added around the query change nothing, as the trimmed text is
  // compared.
  if (trimmed == s.last_query) return false;
  s.last_query = trimmed;
  s.searching = true;
  // The older search's program ends; its answer would be dropped anyway.
  if (s.stop) s.stop->store(true);
  // Every search gets a flag of its own. The old one stays true for the older worker, which holds
  // a share of it; setting it back to false would let that search run on.
  s.stop = std::make_shared<std::atomic<bool>>(false);
  // One slot is enough, because the worker sends a single answer.
  auto [tx, rx] = core::make_channel<SearchOutcome>(1);
  s.results = std::move(rx);
  // A refused start closes the channel: the poll stops searching.
  core::spawn_named_or_log("drav-search", [tx = std::move(tx), root, trimmed, cs = s.case_sensitive, re = s.regex,
                                           stop = s.stop]() mutable {
    search_files_worker(std::move(tx), std::move(root), std::move(trimmed), cs, re, std::move(stop));
  });
  return true;
}

// Gives true only while an answer is still awaited.
bool poll_search(SearchState& s) {
  if (!s.results) return false;
  auto got = s.results->try_recv();
  if (!got) {
    if (got.error() == core::TryRecvError::Empty) {
      // The worker does not wake the interface itself, so frames are asked for until the answer is
      // there.
      ui::request_repaint_after(100ms);
      return true;
    }
    // The sender is gone without an answer. The search counts as over and the earlier hits stay.
    s.searching = false;
    s.results.reset();
    return false;
  }
  // Only now do the earlier hits go, so the list stays filled while a new search runs.
  s.hits = std::move(got->hits);
  s.error = std::move(got->error);
  // Folds belong to the earlier results; the new ones start with every group open.
  s.folded.clear();
  s.searching = false;
  s.results.reset();
  return false;
}

std::vector<SearchGroup> group_hits(const std::vector<SearchHit>& hits) {
  std::vector<SearchGroup> groups;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    // Only neighbours are joined: paths a, a, b, a give three groups. This relies on the program
    // printing a file's lines together.
    if (groups.empty() || groups.back().path != hits[i].path) groups.push_back(SearchGroup{hits[i].path, {}});
    groups.back().hits.push_back(i);
  }
  return groups;
}

std::string results_header(std::size_t hits, std::size_t groups) {
  // run_capped stops reading at kSearchLineLimit, so a count that gets there may not be the whole
  // number and shows a "+".
  return std::to_string(hits) + (hits >= kSearchLineLimit ? "+" : "") + " results in " + std::to_string(groups) +
         " files";
}

std::optional<GitGrepRun> run_git_grep(bool case_sensitive, bool regex, std::string_view query, const fs::path& folder,
                                       std::string_view extra, const std::atomic<bool>* stop) {
  platform::Command cmd = platform::git_command_in_group(folder);
  // The options ask for line numbers and leave out binary files.
  cmd.arg("grep").arg("-nI").arg(std::string(extra));
  if (!case_sensitive) cmd.arg("-i");
  // The -e makes git take the next argument as the pattern even if it begins with a dash.
  cmd.arg(regex ? "-E" : "-F").arg("-e").arg(std::string(query));
  auto run = run_capped(std::move(cmd), stop);
  // A run that did not start and one that was stopped look the same to the caller: no result.
  if (!run || run->stopped) return std::nullopt;
  return GitGrepRun{run->exit_code, std::move(run->out)};
}

SearchOutcome ripgrep_search(const fs::path& root, std::string_view query, bool case_sensitive, bool regex,
                             const std::atomic<bool>* stop) {
  platform::Command rg = platform::command_for_program("rg");
  rg.current_dir(root).args({"--line-number", "--no-heading", "--with-filename", "--color", "never"});
  if (!case_sensitive) rg.arg("-i");
  if (!regex) rg.arg("-F");
  // After "--" a query such as "-v" is text and not an option. Naming "." makes rg walk the folder
  // rather than consider its standard input.
  rg.arg("--").arg(std::string(query)).arg(".");
  if (auto run = run_capped(std::move(rg), stop)) {
    if (run->stopped) return {};
    // rg exits with 1 when nothing matched, which is an empty result and not an error; from 2 on
    // something failed, though there may be hits as well.
    SearchOutcome out{relay::parse_search_output(run->out), std::nullopt};
    // An unreadable file among many is no reason to hide what the others matched.
    if (run->exit_code >= 2) out.error = program_error_text(*run);
    return out;
  }
  // Reached only if rg could not be started. A search already given up does not go on to start
  // git.
  if (stop && stop->load()) return {};
  auto git = run_git_grep(case_sensitive, regex, query, root, "--untracked", stop);
  // Outside a repository the first form fails, and --no-index searches the folder as plain files.
  // A first run ended by the stop flag also comes here; the second then ends on the same flag at
  // its first check.
  if (!git || git->exit_code >= 2) git = run_git_grep(case_sensitive, regex, query, root, "--no-index", stop);
  if (!git) return {};
  return {relay::parse_search_output(git->out), std::nullopt};
}

void search_files_worker(core::Sender<SearchOutcome> reply, fs::path root, std::string query,
                         bool case_sensitive, bool regex, std::shared_ptr<std::atomic<bool>> stop) {
  // The bare pointer stays valid for the whole call, because this function holds a share of the
  // flag.
  auto hits = ripgrep_search(root, query, case_sensitive, regex, stop.get());
  (void)reply.send(std::move(hits));  // a newer search dropped the receiver
}

std::vector<std::pair<std::size_t, std::size_t>> search_line_matcher(std::string_view line, std::string_view query,
                                                                     bool case_sensitive, bool regex) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  // An empty query would be found at the same place again and again, and the loop below would not
  // end.
  if (query.empty()) return out;
  if (!regex && case_sensitive) {
    // Goes on after the end of each match, so matches do not overlap: "aa" in "aaa" gives only
    // bytes 0 to 2.
    for (std::size_t at = line.find(query); at != std::string_view::npos; at = line.find(query, at + query.size()))
      out.emplace_back(at, at + query.size());
    return out;
  }
  const core::Regex* re = cached_pattern(query, case_sensitive, regex);
  // The search program may accept a pattern that this regex library does not; the hits then show
  // without marks.
  if (!re) return out;
  re->for_each(line, [&](const core::Match& m) {
    out.emplace_back(m.start(), m.end());
    return true;
  });
  return out;
}

std::optional<PanelAction> show_search_tab(ToolsPanel& panel, ui::Rect body) {
  SearchState& s = panel.search;
  const auto now = panel.clock->steady_now();
  const float width = body.width();
  ui::DrawListPainter p = ui::window_painter();
  app::paint_text_left(p, body.min.x + 12, body.min.y + 6 + 9, "Search", ui::proportional_font(13.5f),
                       ui::strong_text_color());
  ImGui::SetCursorScreenPos(ImVec2(body.min.x + 10, body.min.y + 6 + 18 + 6));
  // The 76 covers the left margin of 10, a gap of 4 and two toggles of 24, which leaves 14 at the
  // right edge.
  const auto field =
      app::focus_text_field("gs_query", s.query, "Search in files", true, panel.focus_request, width - 76);
  settle_focus_request(panel, field.focused);
  if (field.changed) note_search_edit(s, now, false);
  // Kept because placing the toggles beside the field moves the cursor; it is put back under the
  // field afterwards.
  const ImVec2 below = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(field.rect.max.x + 4, field.rect.min.y + 1));
  search_toggle(s, 0, "Aa", s.case_sensitive, now);
  ImGui::SetCursorScreenPos(ImVec2(field.rect.max.x + 4 + 24, field.rect.min.y + 1));
  search_toggle(s, 1, ".*", s.regex, now);
  ImGui::SetCursorScreenPos(ImVec2(below.x, std::max(below.y, field.rect.max.y)));
  ImGui::Dummy(ImVec2(1, 8));

  // After the field and the toggles, so an edit of this frame already holds the search back.
  // Polling comes second, so a search started here is waited for from this frame on.
  step_search(s, panel.root, now);
  poll_search(s);

  std::optional<PanelAction> action;
  const float x = body.min.x;
  // The search program's complaint stands above whatever it found.
  const auto error_row = [&] {
    // While a search runs, the stored error still belongs to the one before it.
    if (!s.error || s.searching) return;
    app::paint_text_left(p, x + 12, ImGui::GetCursorScreenPos().y + 7, *s.error, ui::proportional_font(11),
                         ui::error_color());
    ImGui::Dummy(ImVec2(1, 14 + 4));
  };
  // Hits come before the searching state, so earlier results stay on screen until the new answer
  // replaces them.
  if (!s.hits.empty()) {
    const auto groups = group_hits(s.hits);
    error_row();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    app::paint_text_left(p, x + 12, at.y + 7, results_header(s.hits.size(), groups.size()), ui::proportional_font(11),
                         ui::muted_text_color());
    ImGui::Dummy(ImVec2(1, 14 + 4));
    const float top = ImGui::GetCursorScreenPos().y;
    // The toolkit takes a height of 0 or less as a share of the space left, so a body with no room
    // still asks for 1.
    ImGui::BeginChild("gs_results", ImVec2(width, std::max(1.0f, body.max.y - top)), false, ImGuiWindowFlags_NoBackground);
    action = show_search_results(panel, groups, width);
    ImGui::EndChild();
  } else if (s.searching) {
    app::paint_text_left(p, x + 14, ImGui::GetCursorScreenPos().y + 8, "Searching\u2026", ui::proportional_font(12),
                         ui::muted_text_color());
  } else if (!s.last_query.empty()) {
    // A failed search without hits also ends here, and its message then stands above "No matches".
    error_row();
    app::paint_text_left(p, x + 14, ImGui::GetCursorScreenPos().y + 8, "No matches", ui::proportional_font(12),
                         ui::muted_text_color());
  } else {
    paint_empty_state(body);
  }
  return action;
}

}  // namespace drav::tools
