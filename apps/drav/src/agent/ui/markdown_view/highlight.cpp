/*
 * Turns source code into coloured layout jobs and caches them, so text drawn every frame is
 * highlighted once. A lookup sweeps stale entries, searches by hash and then by full comparison,
 * and builds a job only on a miss. Code given in pieces is chained through the highlighter's line
 * state: each piece starts in the state the one before ended in, and that state is part of the
 * cache key. Theme colours in the orange to yellow range are shifted towards green on the way.
 */
#include "agent/ui/markdown_view/highlight.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "drav/core/textmate.h"
#include "drav/ui/font_atlas.h"
#include <imgui.h>

namespace drav::agent {
namespace textmate = core::textmate;

namespace {

// The sRGB decoding curve for a channel from 0 to 255, giving linear light from 0 to 1.
double linear(double v) { return v < 11 ? v / 3294.6 : std::pow((v + 14.025) / 269.025, 2.4); }
double luminance(double r, double g, double b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

}  // namespace

// Colours with a hue from 12 to 75 degrees move to 172 degrees (below 42) or 105 (the rest) with
// the same value and chroma, then are scaled in linear light to their former luminance. For
// example (200, 100, 0) has hue 30, becomes (0, 200, 173) and is darkened by a k of about 0.48.
ui::Rgba recolor_code_color(ui::Rgba color) {
  const double R = color.r / 255.0, G = color.g / 255.0, B = color.b / 255.0;
  const double V = std::max({R, G, B});
  const double C = V - std::min({R, G, B});
  const double sat = V == 0 ? 0 : C / V;
  // Near-greys stay as they are. This also catches C = 0, which the hue formulas below divide by.
  if (sat < 0.15) return color;
  double hue;
  if (V == R) {
    hue = std::fmod((G - B) / C, 6.0);
    if (hue < 0) hue += 6;
    hue *= 60;
  } else if (V == G) {
    hue = 60 * ((B - R) / C + 2);
  } else {
    hue = 60 * ((R - G) / C + 4);
  }
  if (hue < 12 || hue > 75) return color;
  const double h = hue < 42 ? 2.8667 : 1.75;
  const double X = C * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  const double m = V - C;
  double nr, ng, nb;
  // `h` counts sectors of 60 degrees and is either 1.75 or 2.8667 here, so two of the usual six
  // cases are enough.
  if (h < 2) {
    nr = X, ng = C, nb = 0;
  } else {
    nr = 0, ng = C, nb = X;
  }
  auto to8 = [](double v) { return std::min(255.0, std::round(255 * v)); };
  const double cr = to8(nr + m), cg = to8(ng + m), cb = to8(nb + m);
  const double k = luminance(color.r, color.g, color.b) / std::max(luminance(cr, cg, cb), 0.000001);
  auto back = [k](double ch) -> std::uint8_t {
    // `k` can exceed 1 when the new hue is darker, so the channel is capped at full light before
    // it is encoded again.
    const double x = std::min(linear(ch) * k, 1.0);
    double v;
    if (x <= 0) v = 0;
    else if (x <= 0.0031308) v = x * 3294.6;
    else v = std::pow(x, 1 / 2.4) * 269.025 - 14.025;
    return static_cast<std::uint8_t>(std::min(255.0, std::floor(v + 0.5)));
  };
  return ui::Rgba{back(cr), back(cg), back(cb), color.a};
}

void recolor_code_job(ui::LayoutJob& job) {
  for (auto& s : job.sections) s.format.color = recolor_code_color(s.format.color);
}

std::string_view code_theme_name(bool light) { return light ? "Solarized (light)" : "base16-mocha.dark"; }

namespace {

// One highlighted text with everything its job was looked up by, the line state it ended in, and
// the last frame it was asked for.
struct Entry {
  std::string code, language, theme;
  float size = 0;
  textmate::LineState start, end;
  ui::LayoutJob job;
  int frame = 0;
};

struct Memo {
  // Entries sit behind pointers so that their addresses survive growth of the lists and rehashing
  // of the map; callers hold references to the jobs while further lookups add entries.
  std::unordered_map<std::size_t, std::vector<std::unique_ptr<Entry>>> entries;
  int swept_frame = -1;
  std::size_t count = 0;
};

Memo& memo() {
  static Memo m;
  return m;
}

int frame_now() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

// Drops what no one asked for during the previous frame, once per frame.
void sweep(Memo& m, int frame) {
  if (m.swept_frame == frame) return;
  m.swept_frame = frame;
  for (auto it = m.entries.begin(); it != m.entries.end();) {
    auto& list = it->second;
    const auto before = list.size();
    // Runs at a frame's first lookup: in frame 10, entries last used in frame 9 stay and those
    // from frame 8 go. A job asked for once can therefore be gone two frames later, so callers
    // fetch it anew each frame.
    std::erase_if(list, [&](const std::unique_ptr<Entry>& e) { return e->frame < frame - 1; });
    m.count -= before - list.size();
    it = list.empty() ? m.entries.erase(it) : std::next(it);
  }
}

std::size_t key_of(std::string_view code, std::string_view language, std::string_view theme, float size,
                   const textmate::LineState& start) {
  std::size_t h = std::hash<std::string_view>{}(code);
  h ^= std::hash<std::string_view>{}(language) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= std::hash<std::string_view>{}(theme) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= std::hash<float>{}(size) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= start.hash() + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

ui::LayoutJob build_job(std::string_view code, std::string_view language, float size, std::string_view theme_name,
                        const textmate::LineState& start, textmate::LineState& end) {
  ui::LayoutJob job;
  job.text = std::string(code);
  const bool light = ui::is_light_theme();
  const textmate::Grammar* grammar = textmate::builtin_grammars().find(language);
  auto theme = textmate::builtin_theme(theme_name);
  if (!grammar || !theme) {
    const float style_size = ImGui::GetCurrentContext() ? ImGui::GetFontSize() : size;
    ui::TextFormat f;
    f.font = ui::monospace_font(style_size);
    f.color = light ? ui::rgb(96, 96, 96) : ui::rgb(220, 220, 220);
    job.sections.push_back({0, code.size(), f});
    // Plain text leaves the state untouched, so the next piece starts as if this one weren't
    // there.
    end = start;
    return job;
  }
  auto h = textmate::highlight_text(*grammar, *theme, code, start);
  end = h.end_state;
  auto format = [size](textmate::Rgb c, std::uint8_t style = 0) {
    ui::TextFormat f;
    f.font = ui::monospace_font(size);
    f.color = ui::rgb(c.r, c.g, c.b);
    if (style & textmate::kItalic) set_italic(f);
    return f;
  };
  std::size_t covered = 0;
  for (const auto& run : h.runs) {
    // Runs may leave gaps, which get the theme's foreground so that the sections cover the whole
    // text: a single run from 2 to 5 in 8 bytes gives 0 to 2, 2 to 5 and 5 to 8.
    if (run.begin > covered) job.sections.push_back({covered, run.begin, format(theme->foreground())});
    job.sections.push_back({run.begin, run.end, format(run.color, run.font_style)});
    covered = run.end;
  }
  if (covered < code.size()) job.sections.push_back({covered, code.size(), format(theme->foreground())});
  recolor_code_job(job);
  return job;
}

const Entry& lookup(std::string_view code, std::string_view language, float size, std::string_view theme,
                    const textmate::LineState& start) {
  Memo& m = memo();
  const int frame = frame_now();
  sweep(m, frame);
  const std::size_t key = key_of(code, language, theme, size, start);
  auto& list = m.entries[key];
  for (auto& e : list)
    if (e->size == size && e->code == code && e->language == language && e->theme == theme && e->start == start) {
      // Marks the entry as used, which carries it through the next frame's sweep.
      e->frame = frame;
      return *e;
    }
  auto e = std::make_unique<Entry>();
  e->code = std::string(code);
  e->language = std::string(language);
  e->theme = std::string(theme);
  e->size = size;
  e->start = start;
  e->job = build_job(code, language, size, theme, start, e->end);
  e->frame = frame;
  list.push_back(std::move(e));
  ++m.count;
  return *list.back();
}

}  // namespace

const ui::LayoutJob& highlighted_code_job(std::string_view code, std::string_view language, float font_size,
                                          std::string_view theme_name) {
  if (theme_name.empty()) theme_name = code_theme_name(ui::is_light_theme());
  return lookup(code, language, font_size, theme_name, {}).job;
}

void highlighted_code_pieces(std::span<const std::string_view> pieces, std::string_view language, float font_size,
                             std::vector<const ui::LayoutJob*>& out, std::string_view theme_name) {
  if (theme_name.empty()) theme_name = code_theme_name(ui::is_light_theme());
  out.clear();
  textmate::LineState state;
  for (auto piece : pieces) {
    const Entry& e = lookup(piece, language, font_size, theme_name, state);
    out.push_back(&e.job);
    // A changed piece is highlighted anew, but the pieces after it still hit the cache if it ends
    // in the same state as before. Opening a block comment changes that state and so rebuilds what
    // follows.
    state = e.end;
  }
}

void set_italic(ui::TextFormat& f) {
  // The family's italic face where the font set has one; else the glyphs are slanted.
  const auto italic = ui::italic_family(f.font.family);
  if (italic && ImGui::GetCurrentContext() && ui::has_font_family(ImGui::GetCurrentContext(), *italic))
    f.font.family = *italic;
  else
    f.italics = true;
}

}  // namespace drav::agent
