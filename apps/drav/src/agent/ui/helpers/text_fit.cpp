#include "agent/ui/helpers/text_fit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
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

bool is_flatten_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_other_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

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

// Only the glyphs of what is shown need baking; asking for them once, on the result, spares a
// scan of the whole text.
std::string with_glyphs_wanted(std::string result, ui::FontId font) {
  ui::text_width_within(result, font, 0.0f, true);
  return result;
}

}  // namespace

std::string truncate_to_width(std::string_view text, ui::FontId font, float max_width) {
  return with_glyphs_wanted(truncate_to_width(text, max_width, FontMeasure{font, max_width}), font);
}
std::string truncate_start_to_width(std::string_view text, ui::FontId font, float max_width) {
  return with_glyphs_wanted(truncate_start_to_width(text, max_width, FontMeasure{font, max_width}), font);
}
std::string one_line_truncated(std::string_view text, ui::FontId font, float max_width) {
  return with_glyphs_wanted(one_line_truncated(text, max_width, FontMeasure{font, max_width}), font);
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

std::string flatten_to_one_line(std::string_view text) {
  std::string out;
  out.reserve(std::min<std::size_t>(text.size(), 512));
  flatten_into(text, out);
  return out;
}

void flatten_into(std::string_view text, std::string& out) {
  out.clear();
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte > 0x20 && byte < 0x7F) {
      // Printable ASCII, the usual case, needs no decoding.
      if (pending_space) out.push_back(' ');
      out.push_back(char(byte));
      pending_space = false;
      ++i;
      continue;
    }
    const auto d = core::decode_utf8_char(text, i);
    const std::size_t len = std::max<std::size_t>(d.length, 1);
    const char32_t c = d.code_point;
    if (is_flatten_space(c)) {
      pending_space = !out.empty();
    } else if (!is_other_control(c)) {
      if (pending_space) out.push_back(' ');
      if (d.valid) out.append(text.substr(i, len));
      else core::append_utf8(out, core::kReplacementChar);
      pending_space = false;
    }
    i += len;
  }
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
