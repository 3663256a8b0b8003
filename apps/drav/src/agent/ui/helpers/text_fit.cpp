#include "agent/ui/helpers/text_fit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <chrono>
#include <vector>

#include "agent/ui/helpers/ui_memory.h"
#include "drav/core/siphash.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/text_layout.h"
#include "drav/ui/text_measure.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"

namespace drav::agent {
namespace {

ui::TextFormat caption_format(ui::Rgba color) {
  ui::TextFormat f;
  f.font = ui::proportional_font(11.5f);
  f.color = color;
  return f;
}

// Byte offsets of every character plus the end, in a buffer reused across calls so the cuts
// that run for every visible card allocate nothing once warm.
const std::vector<std::uint32_t>& char_offsets(std::string_view text) {
  thread_local std::vector<std::uint32_t> offsets;
  offsets.clear();
  // A character starts at every byte that is not a continuation byte; cutting there never
  // splits a well-formed character.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) offsets.push_back(std::uint32_t(i));
  if (offsets.empty() && !text.empty()) offsets.push_back(0);
  offsets.push_back(std::uint32_t(text.size()));
  return offsets;
}

std::string& candidate_buffer() {
  thread_local std::string buffer;
  return buffer;
}

// Head characters [0, head) then "…" then the characters [n − tail, n).
std::string_view build_candidate(std::string_view text, const std::vector<std::uint32_t>& off, std::size_t head,
                                 std::size_t tail) {
  const std::size_t n = off.size() - 1;
  std::string& b = candidate_buffer();
  b.clear();
  b.append(text.substr(0, off[head]));
  b.append(kEllipsis);
  b.append(text.substr(off[n - tail]));
  return b;
}

bool fits(TextMeasure measure, std::string_view s, float max_width) { return measure(s) <= max_width; }


// The head characters [0, head), "…" and the last `tail` characters, built once at its size.
std::string joined_cut(std::string_view text, const std::vector<std::uint32_t>& off, std::size_t head,
                       std::size_t tail) {
  const std::size_t n = off.size() - 1;
  std::string out;
  out.reserve(off[head] + kEllipsis.size() + (text.size() - off[n - tail]));
  out.append(text.substr(0, off[head]));
  out.append(kEllipsis);
  out.append(text.substr(off[n - tail]));
  return out;
}

std::string middle_cut_flat(std::string_view flat, float max_width, TextMeasure measure) {
  if (fits(measure, flat, max_width)) return std::string(flat);
  const auto& off = char_offsets(flat);
  const std::size_t n = off.size() - 1;
  // Every character around "…" would be wider than the whole text, which did not fit.
  std::size_t lo = 0, hi = n == 0 ? 0 : n - 1, best = 0;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(measure, build_candidate(flat, off, mid / 2, mid - mid / 2), max_width)) {
      best = mid;
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return joined_cut(flat, off, best / 2, best - best / 2);
}

}  // namespace

float measure_text_width(ui::FontId font, std::string_view text) { return ui::text_width(text, font); }

std::string truncate_to_width(std::string_view text, float max_width, TextMeasure measure) {
  if (fits(measure, text, max_width)) return std::string(text);
  const auto& off = char_offsets(text);
  const std::size_t n = off.size() - 1;
  // The whole text and "…" cannot fit where the text alone did not.
  std::size_t lo = 0, hi = n == 0 ? 0 : n - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(measure, build_candidate(text, off, mid, 0), max_width)) lo = mid;
    else hi = mid - 1;
  }
  return joined_cut(text, off, lo, 0);
}

std::string truncate_start_to_width(std::string_view text, float max_width, TextMeasure measure) {
  if (fits(measure, text, max_width)) return std::string(text);
  const auto& off = char_offsets(text);
  const std::size_t n = off.size() - 1;
  if (n < 2) return std::string(kEllipsis);
  std::size_t lo = 0, hi = n - 1, best = 0;
  for (;;) {
    const std::size_t mid = (lo + hi) / 2;
    if (fits(measure, build_candidate(text, off, 0, mid), max_width)) {
      best = mid;
      lo = mid + 1;
      if (hi < lo) break;
    } else {
      if (mid == 0) break;
      hi = mid - 1;
      if (hi < lo) break;
    }
  }
  return joined_cut(text, off, 0, best);
}

std::string one_line_truncated(std::string_view text, float max_width, TextMeasure measure) {
  thread_local std::string flat;
  flatten_into(text, flat);
  return middle_cut_flat(flat, max_width, measure);
}

namespace {

// Measures against the cut's width: a candidate's scan stops once it is past the width.
struct FontMeasure {
  ui::FontId font;
  float limit;
  float operator()(std::string_view s) const { return ui::text_width_within(s, font, limit, false); }
};

// The font cuts below read each character's advance once and take every candidate's width as
// the toolkit's one-line layout would: the advances summed in text order, stopping at the
// same limit. Widths never shrink as a line grows, so only the characters that can still fit
// at either end are read, and the largest fitting candidate is the one the searches find.
// Texts with line breaks or ill-formed bytes near the cut take the measured search.

// One advance as the layout reads it: the font's table, else its fallback, times the scale.
struct Advances {
  const float* table = nullptr;
  int size = 0;
  float fallback = 0;
  float scale = 1;
  float operator()(char32_t c) const { return (int(c) < size ? table[c] : fallback) * scale; }
};

// Where the measure stops (kept in step with text_width_within).
float stop_width(float limit) { return std::nextafter(limit, FLT_MAX) + limit * 1e-6f + 1e-4f; }

// Past this the measure's "too wide" answer (limit + 1) is no longer above the limit.
constexpr float kLargestFastWidth = 1.0e6f;

// A negative advance would let a longer line be narrower; such a font takes the measured search.
bool advances_never_negative(const ImFont* f) {
  struct Seen {
    const ImFont* font = nullptr;
    const float* table = nullptr;
    int size = 0;
    float fallback = 0;
    std::uint64_t generation = 0;
    bool ok = false;
  };
  thread_local std::array<Seen, 8> seen{};
  thread_local std::size_t next = 0;
  const std::uint64_t generation = ui::atlas_generation(ImGui::GetCurrentContext());
  for (const Seen& s : seen)
    if (s.font == f && s.table == f->IndexAdvanceX.Data && s.size == f->IndexAdvanceX.Size &&
        s.fallback == f->FallbackAdvanceX && s.generation == generation)
      return s.ok;
  bool ok = f->FallbackAdvanceX >= 0.0f;
  for (int i = 0; i < f->IndexAdvanceX.Size; ++i) ok &= f->IndexAdvanceX.Data[i] >= 0.0f;
  seen[next++ % seen.size()] =
      Seen{f, f->IndexAdvanceX.Data, f->IndexAdvanceX.Size, f->FallbackAdvanceX, generation, ok};
  return ok;
}

std::optional<Advances> advances_for(const ImFont* f, ui::FontId font, float limit) {
  if (!(limit >= 0.0f && limit < kLargestFastWidth)) return std::nullopt;
  if (!f || !(f->FontSize > 0.0f)) return std::nullopt;
  const float scale = font.size / f->FontSize;
  if (!(scale > 0.0f && scale < FLT_MAX) || !advances_never_negative(f)) return std::nullopt;
  return Advances{f->IndexAdvanceX.Data, f->IndexAdvanceX.Size, f->FallbackAdvanceX, scale};
}

// One character at i: its code point and length; false for an ill-formed one.
bool char_at(std::string_view s, std::size_t i, char32_t& c, std::size_t& len) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    len = 1;
    return true;
  }
  const auto d = decode_char(s, i);
  c = d.code_point;
  len = d.length;
  return d.valid;
}

// The layout skips a carriage return; a line feed starts a new line (handled elsewhere).
float advance_of(const Advances& a, char32_t c) { return c == '\r' ? 0.0f : a(c); }

// The front of a text: starts[k] is where character k starts and widths[k] the width of the
// first k characters. Either the whole text (then starts ends with its size) or the
// characters up to the one whose width reached the stop (then no longer prefix fits).
struct Front {
  std::vector<std::uint32_t> starts;
  std::vector<float> widths;
  bool reached = false;
};

// False for a line feed or an ill-formed character before the stop.
bool scan_front(std::string_view s, const Advances& a, float stop, Front& out) {
  out.starts.clear();
  out.widths.clear();
  out.reached = false;
  out.widths.push_back(0.0f);
  float w = 0.0f;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    std::size_t len;
    if (!char_at(s, i, c, len) || c == '\n') return false;
    out.starts.push_back(std::uint32_t(i));
    const float next = w + advance_of(a, c);
    if (next >= stop) {
      out.reached = true;
      return true;
    }
    w = next;
    out.widths.push_back(w);
    i += len;
  }
  out.starts.push_back(std::uint32_t(s.size()));
  return true;
}

// The back of a text: starts[j] is where the j-th character from the end starts and
// advances[j] its advance. Either the whole text or the last characters whose width in text
// order reaches the stop (then no longer suffix fits, whatever comes before it on its line).
struct Back {
  std::vector<std::uint32_t> starts;
  std::vector<float> advances;
  bool reached = false;
  // The width of the last m characters after `from`, in text order.
  float width_of_last(std::size_t m, float from) const {
    float w = from;
    for (std::size_t j = m; j-- > 0;) w += advances[j];
    return w;
  }
};

bool scan_back(std::string_view s, const Advances& a, float stop, Back& out) {
  out.starts.clear();
  out.advances.clear();
  out.reached = false;
  // Summed backwards the rounding differs, so the exact width in text order is checked once
  // the rough sum is clearly past the stop.
  const double rough_stop = double(stop) * (1.0 + 1e-4) + 1e-3;
  double rough = 0.0;
  std::size_t check_at = 0;
  for (std::size_t end = s.size(); end > 0;) {
    std::size_t i = end - 1;
    while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    char32_t c;
    std::size_t len;
    if (!char_at(s, i, c, len) || i + len != end || c == '\n') return false;
    const float adv = advance_of(a, c);
    out.starts.push_back(std::uint32_t(i));
    out.advances.push_back(adv);
    rough += double(adv);
    if (rough >= rough_stop && out.starts.size() >= check_at) {
      if (out.width_of_last(out.starts.size(), 0.0f) >= stop) {
        out.reached = true;
        return true;
      }
      check_at = out.starts.size() + 8;
    }
    end = i;
  }
  return true;
}

// Whether the layout, reading the text from its start, arrives exactly at `at`: an
// ill-formed lead byte just before it would swallow the bytes after it.
bool layout_arrives_at(std::string_view s, std::size_t at) {
  for (std::size_t x = at >= 3 ? at - 3 : 0; x < at; ++x) {
    const unsigned char b = static_cast<unsigned char>(s[x]);
    const std::size_t want = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (x + want > at) return false;
  }
  return true;
}

// The largest k in [0, hi] that fits, else 0, for a fit that only fails from some k on.
template <class Fits>
std::size_t largest_fitting(std::size_t hi, Fits fits) {
  std::size_t lo = 0;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

struct Scratch {
  Front front;
  Back back;
  std::string head;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

std::optional<std::string> fast_end_cut(std::string_view text, float limit, const Advances& a) {
  Front& f = scratch().front;
  if (!scan_front(text, a, stop_width(limit), f)) return std::nullopt;
  std::size_t hi = f.widths.size() - 1;
  if (!f.reached) {
    if (f.widths.back() <= limit) return std::string(text);
    hi -= 1;  // the whole text and "…" cannot fit where the text alone did not
  }
  const float ell = a(0x2026);
  const std::size_t k = largest_fitting(hi, [&](std::size_t m) { return f.widths[m] + ell <= limit; });
  std::string out;
  out.reserve(f.starts[k] + kEllipsis.size());
  out.append(text.substr(0, f.starts[k]));
  out.append(kEllipsis);
  return out;
}

std::optional<std::string> fast_start_cut(std::string_view text, float limit, const Advances& a) {
  Back& b = scratch().back;
  if (!scan_back(text, a, stop_width(limit), b)) return std::nullopt;
  const std::size_t n = b.starts.size();
  std::size_t hi = 0;
  if (b.reached) {
    if (!layout_arrives_at(text, b.starts.back())) return std::nullopt;
    hi = n - 1;
  } else {
    if (b.width_of_last(n, 0.0f) <= limit) return std::string(text);
    hi = n - 1;
  }
  const float ell = a(0x2026);
  const std::size_t m = largest_fitting(hi, [&](std::size_t t) { return b.width_of_last(t, ell) <= limit; });
  const std::size_t from = m == 0 ? text.size() : b.starts[m - 1];
  std::string out;
  out.reserve(kEllipsis.size() + text.size() - from);
  out.append(kEllipsis);
  out.append(text.substr(from));
  return out;
}

// The middle cut reads only the two ends of a long text, flattening them as it goes: the
// front forwards until its width reaches the stop, the back backwards likewise. Short texts,
// and ends that never reach the stop before meeting, are flattened whole.
constexpr std::size_t kWholeBelow = 512;

// Flattens from the front of the text into `out` (as flatten_into does) while measuring, up to
// the character whose width reaches the stop; returns the source bytes read.
std::size_t flatten_front(std::string_view text, const Advances& a, float stop, std::string& out, Front& f) {
  out.clear();
  f.starts.clear();
  f.widths.clear();
  f.reached = false;
  f.widths.push_back(0.0f);
  float w = 0.0f;
  bool pending_space = false;
  // Adds one flat character; false once the width reaches the stop.
  const auto emit = [&](char32_t c, std::string_view bytes) {
    f.starts.push_back(std::uint32_t(out.size()));
    const float next = w + a(c);
    if (next >= stop) return false;
    w = next;
    f.widths.push_back(w);
    out.append(bytes);
    return true;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    char32_t c = byte;
    std::size_t len = 1;
    bool valid = true;
    if (byte >= 0x80) {
      const auto d = decode_char(text, i);
      c = d.code_point;
      len = std::max<std::size_t>(d.length, 1);
      valid = d.valid;
    }
    if (is_flatten_space(c)) {
      pending_space = !out.empty();
    } else if (!is_other_control(c)) {
      if (pending_space && !emit(' ', " ")) {
        f.reached = true;
        return i + len;
      }
      pending_space = false;
      if (!emit(valid ? c : core::kReplacementChar, valid ? text.substr(i, len) : std::string_view("\xEF\xBF\xBD"))) {
        f.reached = true;
        return i + len;
      }
    }
    i += len;
  }
  f.starts.push_back(std::uint32_t(out.size()));
  return text.size();
}

// The back of the flat text read backwards from the source, not below `floor`: piece j (from
// the end) is the source character at starts[j] of lengths[j] bytes, or a space when 0. False
// when an ill-formed byte is met (backwards its extent is unclear) or the floor is reached
// first.
struct FlatBack {
  Back back;  // starts and advances of the pieces
  std::vector<std::uint8_t> lengths;
};

bool flatten_back(std::string_view text, std::size_t floor, const Advances& a, float stop, FlatBack& out) {
  Back& b = out.back;
  b.starts.clear();
  b.advances.clear();
  b.reached = false;
  out.lengths.clear();
  const double rough_stop = double(stop) * (1.0 + 1e-4) + 1e-3;
  double rough = 0.0;
  std::size_t check_at = 0;
  bool pending_space = false;
  const auto emit = [&](char32_t c, std::size_t at, std::size_t len) {
    const float adv = a(c);
    b.starts.push_back(std::uint32_t(at));
    b.advances.push_back(adv);
    out.lengths.push_back(std::uint8_t(len));
    rough += double(adv);
    if (rough >= rough_stop && b.starts.size() >= check_at) {
      if (b.width_of_last(b.starts.size(), 0.0f) >= stop) return true;
      check_at = b.starts.size() + 8;
    }
    return false;
  };
  for (std::size_t end = text.size(); end > floor;) {
    std::size_t i = end - 1;
    while (i > floor && end - i < 4 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    char32_t c;
    std::size_t len;
    if (!char_at(text, i, c, len) || i + len != end) return false;
    if (is_flatten_space(c)) {
      pending_space = !b.starts.empty();
    } else if (!is_other_control(c)) {
      // Backwards the space between two words comes before the earlier word's last character.
      if (pending_space && emit(' ', end, 0)) return b.reached = true;
      pending_space = false;
      if (emit(c, i, len)) return b.reached = true;
    }
    end = i;
  }
  return false;
}

std::string fast_middle_cut(std::string_view text, float limit, const Advances& a) {
  Scratch& sc = scratch();
  thread_local FlatBack flat_back;
  const float stop = stop_width(limit);
  const float ell = a(0x2026);
  Front& f = sc.front;
  Back* b = &flat_back.back;
  std::size_t n = SIZE_MAX;  // characters of the flat text, when known
  bool whole = text.size() <= kWholeBelow;
  if (!whole) {
    const std::size_t front_end = flatten_front(text, a, stop, sc.head, f);
    whole = !f.reached || !flatten_back(text, front_end, a, stop, flat_back);
  }
  if (whole) {
    flatten_into(text, sc.head);
    scan_front(sc.head, a, stop, f);
    if (!f.reached && f.widths.back() <= limit) return sc.head;
    scan_back(sc.head, a, stop, sc.back);
    b = &sc.back;
    n = f.reached ? core::char_count(sc.head) : f.widths.size() - 1;
  }
  // The head takes floor(mid / 2) characters and the tail the rest; each end has a length
  // past which it alone is too wide, and the two ends never overlap.
  std::size_t hi = n == SIZE_MAX ? SIZE_MAX : n - 1;
  if (f.reached) hi = std::min(hi, 2 * (f.widths.size() - 1) + 1);
  if (b->reached) hi = std::min(hi, 2 * (b->starts.size() - 1));
  const std::size_t best = largest_fitting(hi, [&](std::size_t mid) {
    return b->width_of_last(mid - mid / 2, f.widths[mid / 2] + ell) <= limit;
  });
  const std::size_t h = best / 2, t = best - best / 2;
  std::string out;
  if (whole) {
    const std::size_t from = t == 0 ? sc.head.size() : b->starts[t - 1];
    out.reserve(f.starts[h] + kEllipsis.size() + sc.head.size() - from);
    out.append(std::string_view(sc.head).substr(0, f.starts[h]));
    out.append(kEllipsis);
    out.append(std::string_view(sc.head).substr(from));
    return out;
  }
  std::size_t tail_bytes = 0;
  for (std::size_t j = 0; j < t; ++j) tail_bytes += std::max<std::size_t>(flat_back.lengths[j], 1);
  out.reserve(f.starts[h] + kEllipsis.size() + tail_bytes);
  out.append(std::string_view(sc.head).substr(0, f.starts[h]));
  out.append(kEllipsis);
  for (std::size_t j = t; j-- > 0;) {
    if (flat_back.lengths[j] == 0) out.push_back(' ');
    else out.append(text.substr(b->starts[j], flat_back.lengths[j]));
  }
  return out;
}

// Only the glyphs of what is shown need baking; asking for them once, on the result, spares a
// scan of the whole text.
template <class Fast, class Measured>
std::string font_cut(ui::FontId font, float max_width, Fast fast, Measured measured) {
  ImFont* f = ui::font_for(font);
  std::optional<std::string> out;
  if (const auto a = advances_for(f, font, max_width)) out = fast(*a);
  if (!out) out = measured(FontMeasure{font, max_width});
  ui::want_missing_glyphs(f, *out);
  return std::move(*out);
}

}  // namespace

std::string truncate_to_width(std::string_view text, ui::FontId font, float max_width) {
  return font_cut(
      font, max_width, [&](const Advances& a) { return fast_end_cut(text, max_width, a); },
      [&](FontMeasure m) { return truncate_to_width(text, max_width, m); });
}
std::string truncate_start_to_width(std::string_view text, ui::FontId font, float max_width) {
  return font_cut(
      font, max_width, [&](const Advances& a) { return fast_start_cut(text, max_width, a); },
      [&](FontMeasure m) { return truncate_start_to_width(text, max_width, m); });
}
std::string one_line_truncated(std::string_view text, ui::FontId font, float max_width) {
  // A flat text is well-formed and has no line feeds, so the middle cut never needs the search.
  return font_cut(
      font, max_width, [&](const Advances& a) { return std::optional(fast_middle_cut(text, max_width, a)); },
      [&](FontMeasure m) { return one_line_truncated(text, max_width, m); });
}

namespace {

struct CutEntry {
  CutKind kind;
  ui::FontId font;
  float width;
  std::string text;
  std::string result;
  int last_frame = 0;
};

struct CutMemo {
  std::unordered_map<std::uint64_t, CutEntry> entries;
  int frame = -1;
  std::uint64_t atlas = 0;  // the atlas the entries were measured with
};

std::string cut_of(CutKind kind, std::string_view text, ui::FontId font, float width) {
  switch (kind) {
    case CutKind::End: return truncate_to_width(text, font, width);
    case CutKind::Start: return truncate_start_to_width(text, font, width);
    case CutKind::FlatEnd: {
      thread_local std::string flat;
      flatten_into(text, flat);
      return truncate_to_width(flat, font, width);
    }
    case CutKind::Middle:
    case CutKind::ChipTitle: return one_line_truncated(text, font, width);
  }
  return std::string(text);
}

}  // namespace

std::string_view remembered_cut(CutKind kind, std::string_view text, ui::FontId font, float max_width, CutFunction cut) {
  CutMemo& memo = ui::temp_get_or_insert(ImHashStr("##remembered_cuts"), CutMemo{});
  const int frame = ImGui::GetFrameCount();
  if (memo.frame != frame) {
    memo.frame = frame;
    std::erase_if(memo.entries, [frame](const auto& e) { return e.second.last_frame < frame - 1; });
    // Glyphs baked since (or a stand-in size replaced) change every width.
    const std::uint64_t atlas = ui::atlas_generation(ImGui::GetCurrentContext());
    if (atlas != memo.atlas) {
      memo.entries.clear();
      memo.atlas = atlas;
    }
  }
  // The parameters as bytes with no padding in them, so equal requests hash alike.
  std::array<unsigned char, 10> params{};
  std::memcpy(params.data(), &max_width, 4);
  std::memcpy(params.data() + 4, &font.size, 4);
  params[8] = std::uint8_t(kind);
  params[9] = std::uint8_t(font.family);
  const std::uint64_t key = core::siphash13(text, ImHashData(params.data(), params.size()), 0);
  auto it = memo.entries.find(key);
  if (it == memo.entries.end() || it->second.text != text || it->second.kind != kind || !(it->second.font == font) ||
      it->second.width != max_width) {
    CutEntry e{kind, font, max_width, std::string(text), (cut ? cut : cut_of)(kind, text, font, max_width), frame};
    it = memo.entries.insert_or_assign(key, std::move(e)).first;
  }
  it->second.last_frame = frame;
  return it->second.result;
}


std::string_view take_chars(std::string_view text, std::size_t n) { return core::truncate_chars(text, n); }

RevealStep advance_reveal(const std::optional<RevealProgress>& stored, std::uint64_t target, bool fast, double now) {
  const float goal = float(target);
  const float start = stored ? stored->count : (fast ? goal : 0.0f);
  RevealStep step;
  if (start >= goal) {
    step.next = RevealProgress{now, goal};
    return step;
  }
  const double dt = stored ? std::clamp(now - stored->time, 0.0, 0.1) : 0.0;
  const float tau = fast ? 0.35f : 0.6f;
  const float min_speed = fast ? 600.0f : 140.0f;
  const float speed = std::max((goal - start) / tau, min_speed);
  step.next = RevealProgress{now, std::min(start + speed * float(dt), goal)};
  step.repaint = true;
  return step;
}

std::uint64_t reveal_char_count(std::uint32_t id, std::uint64_t target, bool fast) {
  const std::optional<RevealProgress> stored = load_reveal_progress(id);
  const RevealStep step = advance_reveal(stored, target, fast, current_input_time());
  if (step.repaint) ui::request_repaint_after(std::chrono::milliseconds(16));
  store_reveal_progress(id, step.next.time, step.next.count);
  return std::uint64_t(step.next.count);
}

ui::FontId agent_text_size_for(float font_size) {
  return ui::monospace_font(std::clamp(font_size, 12.0f, 20.0f) - 2.0f);
}

ui::FontId agent_text_size() {
  float size = 15.0f;
  {
    const settings::SettingsSnapshot snap = settings::settings_snapshot();
    if (snap) size = snap->font_size;
  }
  return agent_text_size_for(size);
}

std::shared_ptr<const ui::Galley> layout_caption_text(std::string_view text, float wrap_width) {
  ui::LayoutJob job;
  job.wrap_width = wrap_width;
  job.append(text, caption_format(primary_text_color()));
  return ui::layout_text(job);
}

std::shared_ptr<const ui::Galley> layout_lead_glyph_text(std::string_view text, ui::Rgba accent, float wrap_width) {
  ui::LayoutJob job;
  job.wrap_width = wrap_width;
  job.break_anywhere = false;
  const std::size_t first = core::char_byte_offset(text, 1);
  job.append(text.substr(0, first), caption_format(accent));
  job.append(text.substr(first), caption_format(primary_text_color()));
  return ui::layout_text(job);
}

}  // namespace drav::agent
