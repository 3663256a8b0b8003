/*
 * Turns TextMate tokens into coloured byte runs, and those into text sections, for the diff rows
 * and for the editor. On the diff side a worker colours file by file and sends each result over a
 * channel; poll_diff_colours moves what arrived into the panel's shared DiffColours, from which
 * diff_row_galley lays out rows on demand and caches them. The editor side works on the calling
 * thread: EditorColours remembers each line's tokeniser states, so a plain edit costs only the
 * lines whose text or start state changed.
 */
#include "review/highlight.h"

#include <algorithm>
#include <system_error>

#include "agent/ui/markdown_view/highlight.h"
#include "drav/core/textmate.h"
#include "drav/core/thread.h"
#include "drav/ui/font_id.h"
#include "review/lang.h"
#include "review/mod.h"

namespace drav::review {
namespace textmate = core::textmate;

namespace {

// Tokens that touch and share colour and slant become one run: [0,3) and [3,5) give [0,5). A
// skipped plain token leaves a gap, which append_sections fills.
std::vector<ColourRun> runs_of(const std::vector<textmate::TokenRun>& runs, textmate::Rgb foreground) {
  std::vector<ColourRun> out;
  out.reserve(runs.size());
  for (const auto& r : runs) {
    // The theme's plain foreground stays uncoloured, so the row's primary colour shows.
    if (r.color == foreground && !(r.font_style & textmate::kItalic)) continue;
    const ui::Rgba c = agent::recolor_code_color(ui::rgb(r.color.r, r.color.g, r.color.b));
    const bool italic = (r.font_style & textmate::kItalic) != 0;
    if (!out.empty() && out.back().end == r.begin && out.back().color == c && out.back().italic == italic) {
      out.back().end = static_cast<std::uint32_t>(r.end);
      continue;
    }
    out.push_back(ColourRun{static_cast<std::uint32_t>(r.begin), static_cast<std::uint32_t>(r.end), c, italic});
  }
  return out;
}

ui::TextFormat run_format(const ui::TextFormat& plain, const ColourRun& run) {
  ui::TextFormat f = plain;
  f.color = run.color;
  if (run.italic) agent::set_italic(f);
  return f;
}

// Sections covering `text` whole: runs where coloured, `plain` between them.
void append_sections(std::vector<ui::TextSection>& out, std::size_t base, std::size_t length,
                     const std::vector<ColourRun>& runs, const ui::TextFormat& plain) {
  // Joins onto the last section when it touches and looks the same, even one left by an earlier
  // call, so a section may span several lines of the editor's text.
  auto push = [&](std::size_t b, std::size_t e, const ui::TextFormat& f) {
    if (b >= e) return;
    if (!out.empty() && out.back().byte_end == b && out.back().format == f) {
      out.back().byte_end = e;
      return;
    }
    out.push_back(ui::TextSection{b, e, f});
  };
  std::size_t at = 0;
  for (const auto& r : runs) {
    // Runs count from the line's start, sections from the whole text's. Base 100, length 10 and a
    // run [2,5) give [100,102) plain, [102,105) coloured and [105,110) plain. A run that is empty
    // after the cut to `length`, or begins before `at`, is dropped, so sections stay in order
    // without overlap.
    const std::size_t b = std::min<std::size_t>(r.begin, length), e = std::min<std::size_t>(r.end, length);
    if (b < at || b >= e) continue;
    push(base + at, base + b, plain);
    push(base + b, base + e, run_format(plain, r));
    at = e;
  }
  push(base + at, base + length, plain);
}

}  // namespace

std::string_view review_code_theme() { return agent::code_theme_name(ui::is_light_theme()); }

// Each line is tokenised from a fresh state, so a comment opened on one row does not colour the
// next; rows of a diff need not be neighbours in the file.
std::vector<std::vector<ColourRun>> colour_lines(const std::vector<std::string_view>& lines, std::string_view syntax,
                                                 std::string_view theme_name) {
  // Sized before the lookups: an unknown syntax or theme still has to give one (empty) entry per
  // line.
  std::vector<std::vector<ColourRun>> out(lines.size());
  const textmate::Grammar* grammar = textmate::builtin_grammars().find(syntax);
  const auto theme = textmate::builtin_theme(theme_name);
  if (!grammar || !theme) return out;
  std::vector<textmate::TokenRun> runs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    runs.clear();
    (void)textmate::tokenize_line(*grammar, *theme, lines[i], {}, &runs);
    out[i] = runs_of(runs, theme->foreground());
  }
  return out;
}

// Lines are numbered through all hunks together, the index diff_row_galley expects: after a first
// hunk of 3 lines, the second hunk starts at 3.
std::vector<std::vector<ColourRun>> colour_file(const ChangedFile& file, std::string_view theme) {
  std::vector<std::string_view> lines;
  for (const auto& h : file.hunks)
    for (const auto& l : h.lines) lines.push_back(l.text);
  return colour_lines(lines, syntax_of_path(file.path), theme);
}

DiffColours colour_diff(const std::vector<ChangedFile>& files, std::string_view theme) {
  DiffColours out;
  out.theme = std::string(theme);
  out.runs.reserve(files.size());
  for (const auto& f : files) out.runs.push_back(colour_file(f, theme));
  out.ready.assign(files.size(), 1);
  return out;
}

bool file_colours_ready(const DiffColours& colours, std::size_t file) {
  return file < colours.ready.size() && colours.ready[file] != 0;
}

void colour_files(core::Sender<FileColours>& tx, const std::vector<ChangedFile>& files, const std::string& theme) {
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!tx.send(FileColours{f, theme, colour_file(files[f], theme)})) return;  // the panel moved on
    wake_window_from_worker();
  }
}

// A new object, not a cleared one, so the cached row layouts go too. Until a file's ready flag is
// set, diff_row_galley returns null for its rows.
void reset_diff_colours(ReviewPanel& panel) {
  auto fresh = std::make_shared<DiffColours>();
  fresh->runs.resize(panel.files.size());
  fresh->ready.assign(panel.files.size(), 0);
  panel.diff_colours = std::move(fresh);
}

// Dropping the old receiver makes an earlier worker's next send fail, which stops it. With an
// unchanged file count the present colours stay in use until new ones replace them file by file.
void start_diff_colours(ReviewPanel& panel) {
  panel.colours_rx.reset();
  if (!panel.diff_colours || panel.diff_colours->runs.size() != panel.files.size()) reset_diff_colours(panel);
  // One slot per file: the worker never waits for the GUI thread.
  auto [tx, rx] = core::make_channel<FileColours>(std::max<std::size_t>(panel.files.size(), 1));
  // The worker gets its own copy of the lines: the panel may replace its list meanwhile.
  auto files = std::make_shared<const std::vector<ChangedFile>>(panel.files);
  std::string theme(review_code_theme());
  // Recorded even if no thread starts: poll_diff_colours compares it with the current theme and
  // would otherwise try again at each poll.
  panel.colours_theme = theme;
  if (!core::spawn_named("review-colours", [tx = std::move(tx), files, theme = std::move(theme)]() mutable {
        colour_files(tx, *files, theme);
      }))
    return;  // rows stay in the plain colour
  panel.colours_rx = std::move(rx);
}

// Takes what has arrived without waiting; true when at least one file got new colours. Cached rows
// are keyed by {file, line}, so colours for file 3 drop the keys from {3, 0} up to but not
// including {4, 0}.
bool poll_diff_colours(ReviewPanel& panel) {
  // The colours of a list still on its way wait for it.
  if (panel.refresh_rx) return false;
  // A theme change while a worker still runs is acted on only once its receiver is gone.
  if (!panel.colours_rx && !panel.files.empty() && panel.colours_theme != review_code_theme()) {
    start_diff_colours(panel);
    return false;
  }
  if (!panel.colours_rx) return false;
  bool arrived = false;
  while (true) {
    auto got = panel.colours_rx->try_recv();
    if (!got) {
      if (got.error() == core::TryRecvError::Disconnected) panel.colours_rx.reset();
      return arrived;
    }
    DiffColours& c = *panel.diff_colours;
    if (got->file >= c.runs.size()) continue;
    c.theme = std::move(got->theme);
    c.runs[got->file] = std::move(got->runs);
    c.ready[got->file] = 1;
    // Rows laid out in an earlier theme's colours are laid out again.
    c.rows.erase(c.rows.lower_bound({got->file, 0}), c.rows.lower_bound({got->file + 1, 0}));
    arrived = true;
  }
}

// Null means the row has no colours yet. The cache owns the galley and may discard it on a later
// call or poll, so the pointer is not for keeping. A hit is decided by file and line alone: `text`
// and `plain` count only when the row is laid out.
const ui::Galley* diff_row_galley(const ReviewPanel& panel, std::size_t file, std::size_t line, std::string_view text,
                                  ui::Rgba plain) {
  DiffColours* c = panel.diff_colours.get();
  if (!c || !file_colours_ready(*c, file) || line >= c->runs[file].size()) return nullptr;
  const auto key = std::pair{file, line};
  if (auto it = c->rows.find(key); it != c->rows.end()) return it->second.get();
  // Scrolling through every file would keep every row: past a few screens' worth they start over.
  if (c->rows.size() >= kMaxLaidOutRows) c->rows.clear();
  ui::LayoutJob job;
  job.text = std::string(text);
  ui::TextFormat f;
  f.font = ui::monospace_font(13);
  f.color = plain;
  append_sections(job.sections, 0, text.size(), c->runs[file][line], f);
  auto g = ui::build_galley(job);
  ++c->laid_out;
  return c->rows.emplace(key, std::move(g)).first->second.get();
}

// ---- The editor's colours ----

struct EditorColours::Impl final : ui::LineSectionSource {
  // One line without its line feed, and the tokeniser's state before and after it. The states let
  // refresh resume in mid-text and stop early.
  struct Line {
    std::string text;
    textmate::LineState start, end;
    std::vector<ColourRun> runs;
  };
  std::vector<Line> lines;
  std::string text, syntax, theme;
  ui::TextFormat plain;
  std::vector<ui::TextSection> sections;
  bool sections_stale = false;  // lines changed since `sections` was built
  bool built = false;

  // Offsets here count from the line's start. A line index past the stored lines gets one plain
  // section.
  void line_sections(std::size_t line, std::string_view t, std::vector<ui::TextSection>& out) const override {
    out.clear();
    if (line < lines.size()) append_sections(out, 0, t.size(), lines[line].runs, plain);
    else out.push_back(ui::TextSection{0, t.size(), plain});
  }
};

EditorColours::EditorColours() : impl_(std::make_unique<Impl>()) {}
// Defined where Impl is complete, as unique_ptr needs to delete it.
EditorColours::~EditorColours() = default;

const std::vector<ui::TextSection>& EditorColours::sections(std::string_view text, std::string_view syntax,
                                                            std::string_view theme_name, const ui::TextFormat& plain) {
  return refresh(text, syntax, theme_name, plain, true);
}

const ui::LineSectionSource& EditorColours::line_source(std::string_view text, std::string_view syntax,
                                                        std::string_view theme_name, const ui::TextFormat& plain) {
  (void)refresh(text, syntax, theme_name, plain, false);
  return *impl_;
}

// Keeps the equal lines at both ends, tokenises those between and any below whose start state
// changed, then patches or rebuilds the sections. Without `whole` the returned sections may be out
// of date; line_source ignores them.
const std::vector<ui::TextSection>& EditorColours::refresh(std::string_view text, std::string_view syntax,
                                                           std::string_view theme_name, const ui::TextFormat& plain,
                                                           bool whole) {
  Impl& m = *impl_;
  auto rebuild_all = [&]() -> const std::vector<ui::TextSection>& {
    m.sections.clear();
    std::size_t base = 0;
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
      // Every line but the last also covers its line feed: "ab\ncd" has lengths 3 and 2.
      const std::size_t len = m.lines[i].text.size() + (i + 1 < m.lines.size() ? 1 : 0);
      append_sections(m.sections, base, len, m.lines[i].runs, m.plain);
      base += len;
    }
    m.sections_stale = false;
    return m.sections;
  };
  if (m.built && m.text == text && m.syntax == syntax && m.theme == theme_name && m.plain == plain)
    return whole && m.sections_stale ? rebuild_all() : m.sections;
  // Runs depend on syntax and theme but not on `plain`, so a new plain format keeps the lines and
  // rebuilds only the sections. Splicing patches the previous text's sections, so they must not be
  // stale.
  const bool same_look = m.built && m.syntax == syntax && m.theme == theme_name;
  const bool splice = same_look && m.plain == plain && !m.sections_stale;
  if (!same_look) m.lines.clear();
  m.built = true;
  const std::size_t old_size = m.text.size();
  m.text.assign(text);
  m.syntax.assign(syntax);
  m.theme.assign(theme_name);
  m.plain = plain;

  // Views into the caller's `text`. Unlike text_lines, a final line feed opens an empty last line,
  // and empty text gives one line.
  thread_local std::vector<std::string_view> now;
  now.clear();
  for (std::size_t pos = 0;;) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      now.push_back(text.substr(pos));
      break;
    }
    now.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  // Lines equal at the start and at the end keep their runs; the ones between are new.
  std::size_t prefix = 0;
  while (prefix < now.size() && prefix < m.lines.size() && m.lines[prefix].text == now[prefix]) ++prefix;
  // Counts only lines the prefix did not claim. Going from two equal lines to three, the prefix
  // takes 2 and the suffix 0, leaving one new line.
  std::size_t suffix = 0;
  while (suffix < now.size() - prefix && suffix < m.lines.size() - prefix &&
         m.lines[m.lines.size() - 1 - suffix].text == now[now.size() - 1 - suffix])
    ++suffix;
  // The lines between are replaced in place, so the kept ones are not moved one by one.
  const std::size_t fresh_end = now.size() - suffix;
  // With one line replaced by three, old_mid is 1 and new_mid 3: two slots are inserted, then all
  // three are filled.
  const std::size_t old_mid = m.lines.size() - suffix - prefix, new_mid = fresh_end - prefix;
  if (old_mid > new_mid)
    m.lines.erase(m.lines.begin() + std::ptrdiff_t(prefix + new_mid), m.lines.begin() + std::ptrdiff_t(prefix + old_mid));
  else if (new_mid > old_mid)
    m.lines.insert(m.lines.begin() + std::ptrdiff_t(prefix + old_mid), new_mid - old_mid, Impl::Line{});
  for (std::size_t i = prefix; i < fresh_end; ++i) m.lines[i] = Impl::Line{std::string(now[i]), {}, {}, {}};

  last_tokenised_ = 0;
  std::size_t coloured_end = fresh_end;  // lines [prefix, coloured_end) got new runs
  const textmate::Grammar* grammar = textmate::builtin_grammars().find(syntax);
  const auto theme = textmate::builtin_theme(theme_name);
  if (grammar && theme) {
    std::vector<textmate::TokenRun> runs;
    // Resumes from the end state of the last kept line above. An edit that opens a block comment
    // changes the state handed down, so kept lines below are redone until one starts as it did
    // before.
    textmate::LineState state = prefix > 0 ? m.lines[prefix - 1].end : textmate::LineState{};
    for (std::size_t i = prefix; i < m.lines.size(); ++i) {
      Impl::Line& l = m.lines[i];
      // A kept line whose start state is unchanged ends where it ended: so do all after it.
      if (i >= fresh_end && l.start == state) break;
      runs.clear();
      l.start = state;
      l.end = textmate::tokenize_line(*grammar, *theme, l.text, state, &runs);
      l.runs = runs_of(runs, theme->foreground());
      state = l.end;
      ++last_tokenised_;
      coloured_end = std::max(coloured_end, i + 1);
    }
  }
  auto byte_at_line = [&](std::size_t i) {
    return i < now.size() ? static_cast<std::size_t>(now[i].data() - text.data()) : text.size();
  };
  // The stale mark makes a later `whole` call rebuild instead of splicing into sections of an
  // older text.
  if (!whole) {
    m.sections_stale = true;
    return m.sections;
  }
  if (splice && !m.sections.empty()) {
    // Only the sections of the recoloured lines are rebuilt; the ones after shift by the size change.
    // From the line before: its line feed may have just appeared or gone.
    const std::size_t from = prefix > 0 ? prefix - 1 : 0;
    const std::size_t new_b = byte_at_line(from), new_e = byte_at_line(coloured_end);
    // The same boundary in the old text: with new_e 50 and a growth from 100 to 103 bytes, old_e
    // is 47. new_b needs no such step, as the text before it is unchanged.
    const std::size_t old_e = new_e + old_size - text.size();
    auto& secs = m.sections;
    // Sections s1 up to s2 overlap the replaced bytes. For [0,10), [10,20), [20,30) with new_b 12
    // and old_e 18, s1 is 1 and s2 is 2; the pieces [10,12) and [18,20) are kept through `mid`.
    const auto s1 = std::size_t(std::partition_point(secs.begin(), secs.end(), [&](const ui::TextSection& x) { return x.byte_end <= new_b; }) - secs.begin());
    const auto s2 = std::size_t(std::partition_point(secs.begin(), secs.end(), [&](const ui::TextSection& x) { return x.byte_begin < old_e; }) - secs.begin());
    thread_local std::vector<ui::TextSection> mid;
    mid.clear();
    if (s1 < secs.size() && secs[s1].byte_begin < new_b) mid.push_back(ui::TextSection{secs[s1].byte_begin, new_b, secs[s1].format});
    std::size_t base = new_b;
    for (std::size_t i = from; i < coloured_end; ++i) {
      const std::size_t len = m.lines[i].text.size() + (i + 1 < m.lines.size() ? 1 : 0);
      append_sections(mid, base, len, m.lines[i].runs, plain);
      base += len;
    }
    if (s2 > 0 && s2 - 1 >= s1 && s2 - 1 < secs.size() && secs[s2 - 1].byte_end > old_e)
      mid.push_back(ui::TextSection{new_e, secs[s2 - 1].byte_end + text.size() - old_size, secs[s2 - 1].format});
    // Must run before the erase, while s2 is still a valid index. Adding the new size before
    // subtracting the old keeps the unsigned sum from wrapping when the text shrinks.
    for (std::size_t i = s2; i < secs.size(); ++i) {
      secs[i].byte_begin = secs[i].byte_begin + text.size() - old_size;
      secs[i].byte_end = secs[i].byte_end + text.size() - old_size;
    }
    // Keeps the erase range from running backwards should s2 lie below s1; nothing is erased then.
    const std::size_t keep_to = std::max(s1, s2);
    secs.erase(secs.begin() + std::ptrdiff_t(s1), secs.begin() + std::ptrdiff_t(keep_to));
    secs.insert(secs.begin() + std::ptrdiff_t(s1), mid.begin(), mid.end());
    return secs;
  }
  return rebuild_all();
}

}  // namespace drav::review
