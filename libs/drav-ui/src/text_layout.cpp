/*
 * Turns text with formatted sections into rows of placed glyphs, then answers caret, hit and
 * selection queries on them and paints them into an ImGui draw list. build_galley does the placing
 * in one forward pass, in coordinates relative to the text's own top left corner; painting adds
 * the origin. layout_text puts a cache per ImGui context in front of it, and one mutex guards the
 * map of those caches. The build itself runs with the mutex released.
 */
#include "drav/ui/text_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"

namespace drav::ui {
namespace {
// How far an italic glyph leans: a quarter of a unit across per unit up (about 14 degrees).
constexpr float kItalicSlant = 0.25f;

constexpr char32_t kLineFeed = U'\n';

// U+3000 is the ideographic space of CJK text. The no-break space U+00A0 is not listed, so a row
// doesn't wrap at it.
bool is_break_space(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// A line height of zero or less means the font size.
float line_height_of(const TextFormat& f) { return f.line_height > 0 ? f.line_height : f.font.size; }

// One per section, at the same index. A null font gives its glyphs no advance in build_galley and
// makes paint_faded skip them. A size of 13 on a font baked at 26 gives a scale of 0.5.
struct ResolvedSection {
  ImFont* font = nullptr;
  float scale = 1.0f;
};

// The font and scale of every section; a run of sections in one font looks it up once.
void resolve_sections(const std::vector<TextSection>& sections, std::vector<ResolvedSection>& out) {
  out.assign(sections.size(), ResolvedSection{});
  const FontId* last = nullptr;
  ImFont* f = nullptr;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!last || !(*last == sections[i].format.font)) {
      f = font_for(sections[i].format.font);
      last = &sections[i].format.font;
    }
    out[i].font = f;
    out[i].scale = f && f->FontSize > 0 ? sections[i].format.font.size / f->FontSize : 1.0f;
  }
}

const TextFormat& default_format() {
  static const TextFormat f{};
  return f;
}

}  // namespace

// Extends the last section when the format is equal and it ends where the new bytes start: "ab"
// then "cd" in one format is a single section 0..4. The end check keeps it from growing over bytes
// that were put in text without a section.
void LayoutJob::append(std::string_view s, const TextFormat& format) {
  const std::size_t begin = text.size();
  text.append(s);
  if (!sections.empty() && sections.back().format == format && sections.back().byte_end == begin) {
    sections.back().byte_end = text.size();
    return;
  }
  sections.push_back(TextSection{begin, text.size(), format});
}

// Sections must be in byte order without overlap, because the walk only moves forward through
// them. The result has at least one row, even for empty text.
std::shared_ptr<const Galley> build_galley(const LayoutJob& job) {
  auto g = std::make_shared<Galley>();
  // The references below point into the galley's own copy of the job, which paint_faded reads
  // again later.
  g->job_ = job;
  const std::string& text = g->job_.text;
  const auto& sections = g->job_.sections;

  thread_local std::vector<ResolvedSection> resolved;  // keeps its room from frame to frame
  resolve_sections(sections, resolved);
  // With an infinite width the overflow test below can't succeed, so only line feeds start rows.
  const float wrap = job.wrap_width > 0 ? job.wrap_width : std::numeric_limits<float>::infinity();

  auto format_of = [&](std::uint32_t s) -> const TextFormat& {
    return s < sections.size() ? sections[s].format : default_format();
  };
  // Needs the finished row, since the tallest glyph sets the height that the others align to. In a
  // row 20 high, a bottom-aligned glyph 12 high gets y = 8. An empty row takes its height from the
  // given section, so blank lines still take up space.
  auto finish_row = [&](LaidRow& row, std::uint32_t fallback_section) {
    float h = 0;
    for (const LaidGlyph& gl : row.glyphs) h = std::max(h, gl.height);
    if (row.glyphs.empty()) h = line_height_of(format_of(fallback_section));
    row.height = h;
    row.width = row.glyphs.empty() ? 0.0f : row.glyphs.back().x + row.glyphs.back().width;
    for (LaidGlyph& gl : row.glyphs)
      gl.y = format_of(gl.section).align_bottom ? h - gl.height : 0.0f;
  };

  std::size_t section = 0;
  std::size_t char_index = 0;
  LaidRow row;
  float x = 0;
  std::size_t last_break = 0;  // glyph count of the row after its last breakable space
  std::uint32_t current_section = sections.empty() ? 0 : 0;

  // char_end comes from the glyph count, so each character except a line feed must add exactly one
  // glyph, even with no width. The line feed belongs to no row's range: in "ab\ncd" the first row
  // is 0..2 and the second begins at 3.
  auto push_row = [&](bool newline) {
    row.ends_with_newline = newline;
    row.char_end = row.char_begin + row.glyphs.size();
    finish_row(row, current_section);
    g->rows_.push_back(std::move(row));
    row = LaidRow{};
    row.char_begin = g->rows_.back().char_end + (newline ? 1 : 0);
    x = 0;
    last_break = 0;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    const core::DecodedChar d = core::decode_utf8_char(text, pos);
    while (section < sections.size() && pos >= sections[section].byte_end) ++section;
    const bool in_section = section < sections.size() && pos >= sections[section].byte_begin;
    // Bytes in a gap borrow the next section, and bytes after the last section borrow that one.
    // With sections 0..3 and 5..8, byte 4 uses the second.
    current_section = in_section ? std::uint32_t(section)
                                 : (sections.empty() ? 0u : std::uint32_t(std::min(section, sections.size() - 1)));
    g->char_bytes_.push_back(std::uint32_t(pos));
    ++char_index;
    if (d.code_point == kLineFeed) {
      push_row(true);
      pos += d.length;
      continue;
    }
    float advance = 0;
    const TextFormat& fmt = format_of(current_section);
    // Zero-width sections and carriage returns keep an advance of 0 but still get a glyph below,
    // which keeps character indices and glyph indices in step.
    if (!fmt.zero_width && current_section < resolved.size() && resolved[current_section].font &&
        d.code_point != U'\r') {
      ImFont* font = resolved[current_section].font;
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(d.code_point));
      if (!glyph) {
        want_glyph(font, d.code_point);  // baked for a later frame
        glyph = font->FallbackGlyph;
      }
      if (glyph) advance = glyph->AdvanceX * resolved[current_section].scale;
    }
    const bool space = is_break_space(d.code_point) && !fmt.zero_width;
    // A space never wraps; it hangs past the edge. The first glyph of a row stays whatever its
    // width, so a very narrow wrap can't produce endless empty rows.
    if (!space && advance > 0 && !row.glyphs.empty() && x + advance > wrap) {
      // With wrap 50 and glyphs 10 wide, "ab cdef" overflows at e: x is 50 and last_break is 3.
      // The row keeps "ab ", c and d move from 30 and 40 to 0 and 10, and e lands at 20.
      if (last_break > 0 && last_break < row.glyphs.size()) {
        // Move the word after the last space to a new row.
        std::vector<LaidGlyph> carry(row.glyphs.begin() + std::ptrdiff_t(last_break), row.glyphs.end());
        // Cut before push_row, which counts the remaining glyphs to find where the next row
        // begins.
        row.glyphs.resize(last_break);
        push_row(false);
        const float shift = carry.front().x;
        for (LaidGlyph& c : carry) c.x -= shift;
        // Set after push_row, which resets x to 0.
        x = carry.back().x + carry.back().width;
        row.glyphs = std::move(carry);
      } else if (last_break == row.glyphs.size() || job.break_anywhere) {
        // Reached when the row ends in a space, so the new glyph simply opens the next row, or
        // when words may be split. Otherwise a word without a break runs on past the wrap width.
        push_row(false);
      }
    }
    // y stays unset here; finish_row fills it in once the row's height is known.
    LaidGlyph gl;
    gl.x = x;
    gl.width = advance;
    gl.height = line_height_of(fmt);
    gl.code_point = d.code_point;
    gl.byte = std::uint32_t(pos);
    gl.section = current_section;
    row.glyphs.push_back(gl);
    x += advance;
    if (space) last_break = row.glyphs.size();
    pos += d.length;
  }
  // One extra entry, so that the caret position after the last character maps to the end of the
  // text.
  g->char_bytes_.push_back(std::uint32_t(text.size()));
  // Text that ends in a line feed gets an empty last row here, where a caret can stand.
  push_row(false);
  g->char_count_ = char_index;

  float top = 0, width = 0;
  for (LaidRow& r : g->rows_) {
    r.top = top;
    top += r.height;
    width = std::max(width, r.width);
  }
  g->size_ = Vec2{width, top};
  return g;
}

// At a soft wrap one index is both the end of a row and the start of the next, and the later row
// wins. At a line feed the index stays on the row that the feed ends.
std::size_t Galley::row_of(std::size_t c) const {
  c = std::min(c, char_count_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const LaidRow& r = rows_[i];
    if (c < r.char_begin) continue;
    if (c < r.char_end) return i;
    if (c == r.char_end && (r.ends_with_newline || i + 1 == rows_.size())) return i;
  }
  return rows_.empty() ? 0 : rows_.size() - 1;
}

// The rectangle has no width and is as tall as the row. An index at the row's end sits at its
// right edge.
CaretPlace Galley::caret_at(std::size_t c) const {
  CaretPlace out;
  if (rows_.empty()) return out;
  c = std::min(c, char_count_);
  out.row = row_of(c);
  const LaidRow& r = rows_[out.row];
  const std::size_t k = c - std::min(c, r.char_begin);
  const float x = k < r.glyphs.size() ? r.glyphs[k].x : r.width;
  out.rect = Rect{{x, r.top}, {x, r.bottom()}};
  return out;
}

// A point above the text falls in the first row and one below it in the last. Each glyph splits at
// its middle: for one at x 10 and 10 wide, 14 gives the position before it and 15 the one after.
std::size_t Galley::char_at(Vec2 p) const {
  if (rows_.empty()) return 0;
  std::size_t ri = rows_.size() - 1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (p.y < rows_[i].bottom()) {
      ri = i;
      break;
    }
  }
  const LaidRow& r = rows_[ri];
  for (std::size_t k = 0; k < r.glyphs.size(); ++k) {
    if (p.x < r.glyphs[k].x + r.glyphs[k].width * 0.5f) return r.char_begin + k;
  }
  // Past the end of a wrapped row: stay on it, before its hanging space, when it has one.
  if (!r.ends_with_newline && ri + 1 < rows_.size() && !r.glyphs.empty() &&
      is_break_space(r.glyphs.back().code_point))
    return r.char_end - 1;
  return r.char_end;
}

std::vector<Rect> Galley::range_rects(std::size_t from, std::size_t to) const {
  std::vector<Rect> out;
  range_rects(from, to, out);
  return out;
}

// Takes the ends in either order and clears out first, so a caller can reuse its vector.
void Galley::range_rects(std::size_t from, std::size_t to, std::vector<Rect>& out) const {
  out.clear();
  if (from > to) std::swap(from, to);
  to = std::min(to, char_count_);
  if (from >= to) return;
  for (const LaidRow& r : rows_) {
    // Counts the line feed as part of the row, so selecting only a line feed still gives a
    // rectangle.
    const std::size_t row_last = r.char_end + (r.ends_with_newline ? 1 : 0);
    if (to <= r.char_begin || from >= row_last) continue;
    const std::size_t a = std::max(from, r.char_begin);
    const std::size_t b = std::min(to, r.char_end);
    auto xat = [&](std::size_t c) {
      const std::size_t k = c - r.char_begin;
      return k < r.glyphs.size() ? r.glyphs[k].x : r.width;
    };
    float x0 = xat(a), x1 = a < b ? xat(b) : x0;
    // Shows a selected line feed as a strip after the text, also on blank lines: 6 wide in a row
    // 20 high, and never under 2.
    if (r.ends_with_newline && to > r.char_end) x1 += std::max(2.0f, r.height * 0.3f);
    if (x1 > x0) out.push_back(Rect{{x0, r.top}, {x1, r.bottom()}});
  }
}

std::size_t Galley::byte_of(std::size_t c) const {
  if (char_bytes_.empty()) return 0;
  return char_bytes_[std::min(c, char_bytes_.size() - 1)];
}

void Galley::paint(ImDrawList* list, Vec2 origin) const { paint_faded(list, origin, 1.0f); }

// Glyph quads use whatever texture is current in the list, so the font atlas must be bound there.
// Backgrounds and lines of a row go in before its glyphs, which keeps the text on top.
void Galley::paint_faded(ImDrawList* list, Vec2 origin, float fade) const {
  if (!list) return;
  const auto& sections = job_.sections;
  thread_local std::vector<ResolvedSection> resolved;  // keeps its room from frame to frame
  resolve_sections(sections, resolved);
  auto col = [&](Rgba c) { return (fade >= 1.0f ? c : c.faded(fade)).packed(); };
  // Whole pixels for the origin, so that the same galley doesn't blur as it moves by fractions.
  const float ox = std::trunc(origin.x), oy = std::trunc(origin.y);
  const ImVec4 clip = list->_ClipRectStack.Size ? list->_ClipRectStack.back() : ImVec4(-1e9f, -1e9f, 1e9f, 1e9f);
  for (const LaidRow& r : rows_) {
    if (oy + r.top > clip.w || oy + r.bottom() < clip.y) continue;
    // Backgrounds and underlines per run of one section.
    std::size_t k = 0;
    while (k < r.glyphs.size()) {
      std::size_t e = k + 1;
      while (e < r.glyphs.size() && r.glyphs[e].section == r.glyphs[k].section) ++e;
      const std::uint32_t s = r.glyphs[k].section;
      if (s < sections.size()) {
        const TextFormat& f = sections[s].format;
        if (f.zero_width) {
          // Must step past the run before continuing, or the loop would never end.
          k = e;
          continue;
        }
        const float x0 = ox + r.glyphs[k].x;
        const float x1 = ox + r.glyphs[e - 1].x + r.glyphs[e - 1].width;
        const float y0 = oy + r.top + r.glyphs[k].y;
        const float y1 = y0 + r.glyphs[k].height;
        if (f.background.a > 0) list->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), col(f.background));
        // Raised by half its width so that its lower edge meets the bottom of the line box.
        if (f.underline.visible())
          list->AddLine(ImVec2(x0, y1 - f.underline.width * 0.5f), ImVec2(x1, y1 - f.underline.width * 0.5f),
                        col(f.underline.color), f.underline.width);
        if (f.strike.visible()) {
          const float ym = std::trunc(y0 + r.glyphs[k].height * 0.5f) + 0.5f;
          list->AddLine(ImVec2(x0, ym), ImVec2(x1, ym), col(f.strike.color), f.strike.width);
        }
      }
      k = e;
    }
    for (const LaidGlyph& gl : r.glyphs) {
      if (gl.section >= resolved.size() || !resolved[gl.section].font) continue;
      if (gl.code_point == U' ' || gl.code_point == U'\t' || gl.code_point == U'\r') continue;
      const ResolvedSection& rs = resolved[gl.section];
      // Falls back to the font's substitute glyph, whose advance the layout used when the real one
      // was absent.
      const ImFontGlyph* glyph = rs.font->FindGlyph(ImWchar(gl.code_point));
      if (!glyph || !glyph->Visible) continue;
      const TextFormat& f = sections[gl.section].format;
      if (f.zero_width) continue;
      ImU32 c = col(f.color);
      // Makes the tint white but keeps its alpha, so a coloured glyph shows its own colours and
      // still fades.
      if (glyph->Colored) c |= ~IM_COL32_A_MASK;
      // Centre the font's own line box inside the glyph's line height.
      const float x = ox + gl.x;
      const float y = std::trunc(oy + r.top + gl.y + (gl.height - f.font.size) * 0.5f);
      if (x > clip.z || x + gl.width < clip.x) continue;
      const float sc = rs.scale;
      // The reserved indices and vertices must be filled by exactly one quad, so every reason to
      // skip a glyph is tested above.
      list->PrimReserve(6, 4);
      const ImVec2 a(x + glyph->X0 * sc, y + glyph->Y0 * sc), b(x + glyph->X1 * sc, y + glyph->Y1 * sc);
      if (f.italics) {
        // Slant about the baseline (about four fifths down the font's line box).
        const float base = y + f.font.size * 0.8f;
        // Points above the baseline move right and points below it left. With y 0 and size 20 the
        // baseline is 16: a top at 4 shifts by 3, a bottom at 18 by -0.5.
        const float top = (base - a.y) * kItalicSlant, bottom = (base - b.y) * kItalicSlant;
        list->PrimQuadUV(ImVec2(a.x + top, a.y), ImVec2(b.x + top, a.y), ImVec2(b.x + bottom, b.y),
                         ImVec2(a.x + bottom, b.y), ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V0),
                         ImVec2(glyph->U1, glyph->V1), ImVec2(glyph->U0, glyph->V1), c);
      } else {
        list->PrimRectUV(a, b, ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V1), c);
      }
    }
  }
}

// ---- memo cache ----------------------------------------------------------------------------
namespace {

// Only narrows the search; layout_text still compares whole jobs. Colours count too, because a
// galley paints from the job stored in it.
std::size_t hash_job(const LayoutJob& j) {
  std::size_t h = std::hash<std::string_view>{}(j.text);
  auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(std::hash<float>{}(j.wrap_width));
  mix(j.break_anywhere ? 1 : 0);
  for (const TextSection& s : j.sections) {
    mix(s.byte_begin);
    mix(s.byte_end);
    mix(std::hash<float>{}(s.format.font.size));
    mix(std::size_t(s.format.font.family));
    mix(s.format.color.packed());
    mix(s.format.background.packed());
    mix(s.format.underline.color.packed());
    mix(std::hash<float>{}(s.format.underline.width));
    mix(s.format.strike.color.packed());
    mix(std::hash<float>{}(s.format.strike.width));
    mix(s.format.zero_width ? 1 : 0);
    mix(s.format.italics ? 1 : 0);
    mix(std::hash<float>{}(s.format.line_height));
    mix(s.format.align_bottom ? 1 : 0);
  }
  return h;
}

// The galley is shared, so one that a caller still holds outlives the removal of its entry.
struct CacheEntry {
  std::shared_ptr<const Galley> galley;
  std::vector<ImFont*> fonts;  // a rebuilt atlas makes the entry stale
  std::uint64_t atlas = 0;
  int last_frame = 0;
};

// A multimap, because different jobs can have the same hash.
struct LayoutCache {
  std::unordered_multimap<std::size_t, CacheEntry> entries;
  int swept_frame = -1;
  std::size_t hits = 0, misses = 0;
  bool hooked = false;
};

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}
// Call only with cache_mutex held.
std::unordered_map<void*, LayoutCache>& caches() {
  static std::unordered_map<void*, LayoutCache> c;
  return c;
}

// Drops the cache with its context, so a later context at the same address doesn't find old
// entries. forget_layout_cache locks the mutex itself, so the caller must not hold it.
void on_layout_shutdown(ImGuiContext* ctx, ImGuiContextHook*) { forget_layout_cache(ctx); }

}  // namespace

// Without a current context there is no frame or atlas to judge age by, so the text is laid out
// afresh.
std::shared_ptr<const Galley> layout_text(const LayoutJob& job) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return build_galley(job);
  // Scratch of this thread, so a cache hit allocates nothing; an entry keeps its own copy.
  thread_local std::vector<ImFont*> fonts;
  fonts.clear();
  {
    const FontId* last = nullptr;
    for (const TextSection& s : job.sections) {
      if (last && *last == s.format.font) {
        fonts.push_back(fonts.back());
        continue;
      }
      fonts.push_back(font_for(s.format.font));
      last = &s.format.font;
    }
  }
  const int frame = ctx->FrameCount;
  const std::uint64_t atlas = atlas_generation(ctx);
  const std::size_t key = hash_job(job);
  {
    std::lock_guard lock(cache_mutex());
    LayoutCache& cache = caches()[ctx];
    if (!cache.hooked) {
      ImGuiContextHook hook;
      hook.Type = ImGuiContextHookType_Shutdown;
      hook.Callback = on_layout_shutdown;
      ImGui::AddContextHook(ctx, &hook);
      cache.hooked = true;
    }
    // Runs once per frame: an entry last used in frame 9 survives the sweep of frame 10 and goes
    // in that of frame 11.
    if (cache.swept_frame != frame) {
      // Keep what this frame or the one before asked for.
      std::erase_if(cache.entries, [&](const auto& kv) { return kv.second.last_frame < frame - 1; });
      cache.swept_frame = frame;
    }
    auto [lo, hi] = cache.entries.equal_range(key);
    for (auto it = lo; it != hi; ++it) {
      if (it->second.atlas == atlas && it->second.fonts == fonts && it->second.galley->job() == job) {
        // Renews the entry's stay; without it, text shown every frame would be swept and rebuilt.
        it->second.last_frame = frame;
        ++cache.hits;
        return it->second.galley;
      }
    }
    ++cache.misses;
  }
  // Built without the lock, so a long layout doesn't hold up other threads. Two threads that miss
  // on the same job each build it and each add an entry.
  auto g = build_galley(job);
  std::lock_guard lock(cache_mutex());
  // Looked up again, since the cache may have been erased while the mutex was free.
  LayoutCache& cache = caches()[ctx];
  cache.entries.emplace(key, CacheEntry{g, fonts, atlas, frame});
  return g;
}

LayoutCacheStats layout_cache_stats() {
  std::lock_guard lock(cache_mutex());
  // Uses find, so that asking for figures doesn't create a cache.
  auto it = caches().find(ImGui::GetCurrentContext());
  if (it == caches().end()) return {};
  return LayoutCacheStats{it->second.entries.size(), it->second.hits, it->second.misses};
}

void forget_layout_cache(void* context) {
  std::lock_guard lock(cache_mutex());
  caches().erase(context);
}

}  // namespace drav::ui
