/*
 * Paints the header row of a card, decides each frame whether a collapsible card is open, and
 * checks picture bytes before they become a texture. The short draw_card_header supplies the time,
 * font size and window painter, then hands over to the long one, which places the mark at the
 * left, reserves room at the right and fits the texts between. The open state is worked out in
 * step_collapsible from its arguments alone, while collapsible_open_state loads and stores the
 * record around it. Painting does not touch that record; the caller brings the result in through
 * open_fraction.
 */
#include "agent/ui/helpers/card_chrome.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tool_kind.h"
#include "drav/ui/repaint.h"
#include "drav/ui/textures.h"
#include "logsink/events.h"
#include "settings/settings_store.h"

namespace drav::agent {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The first matching case wins: spinner, job mark, tick, other text, then the tool's icon. The
// tick is drawn as three points, not as a glyph.
void paint_status_icon(ui::Painter& p, const CardHeader& h, float cx, float cy, double time) {
  if (h.running) {
    for (int i = 0; i < 8; ++i) {
      const float a = float(i) * 2 * kPi / 8;
      // Subtracting the floor keeps the phase in 0 to 1, also when it is negative. At time 1 the
      // first dot has -1.1, which becomes 0.9 and a strength of about 0.91. The bright dot goes
      // round 1.1 times a second.
      double f = double(i) / 8 - 1.1 * time;
      f -= std::floor(f);
      p.circle({cx + 5.5f * std::cos(a), cy + 5.5f * std::sin(a)}, 1.5f,
               at_strength(h.icon_colour, float(f * 0.88 + 0.12)), ui::Stroke{});
    }
    // Asks for the next frame about 20 times a second, so the spinner turns without any input.
    ui::request_repaint_after(std::chrono::milliseconds(50));
  } else if (h.job_running) {
    p.circle({cx, cy}, 5.5f, ui::Rgba{0, 0, 0, 0}, ui::Stroke{1.4f, h.icon_colour});
    p.circle({cx, cy}, 2.5f, h.icon_colour, ui::Stroke{});
  } else if (h.icon_text == "✓") {
    const std::array<ui::Vec2, 3> tick{{{cx - 4.65f, cy}, {cx - 1.65f, cy + 3.3f}, {cx + 5.35f, cy - 4}}};
    p.polyline(tick, false, ui::Stroke{1.4f, h.icon_colour});
  } else if (!h.icon_text.empty()) {
    p.text({cx, cy}, h.icon_text, ui::proportional_font(13), h.icon_colour);
  } else {
    paint_icon(p, std::uint8_t(classify_tool_name(h.tool_name)), h.icon_colour, cx, cy);
  }
}

void paint_chevron(ui::Painter& p, float cx, float cy, float open_fraction) {
  // A fraction of 0 leaves the chevron pointing right and 1 turns it a quarter so that it points
  // down, since y grows downwards.
  const float theta = std::clamp(open_fraction, 0.0f, 1.0f) * kPi / 2;
  const float c = std::cos(theta), s = std::sin(theta);
  auto at = [&](float x, float y) { return ui::Vec2{cx + x * c - y * s, cy + x * s + y * c}; };
  const ui::Vec2 a = at(-1.98f, -3.6f), b = at(1.98f, 0), d = at(-1.98f, 3.6f);
  const ui::Stroke st{1.6f, secondary_text_color()};
  p.line(a, b, st);
  p.line(b, d, st);
}

}  // namespace

void draw_card_header(ui::Painter& p, const CardHeader& h, double time, float font_size) {
  const float x0 = h.rect.min.x, x1 = h.rect.max.x;
  const float cy = (h.rect.min.y + h.rect.max.y) / 2;
  paint_status_icon(p, h, x0 + 10, cy, time);
  float right = x1 - 4;
  if (h.chevron_mode == 1) {
    paint_chevron(p, right - 6, cy, h.open_fraction);
    right -= 20;
  }
  const float left = x0 + 29;
  // The floor of 24 keeps the width passed to the cuts positive on a very narrow card, even if the
  // text then runs past the right edge.
  const float room = std::max(right - left - 4, 24.0f);
  // A setting of 15 gives 13; the result stays between 10 and 18.
  const float size = std::clamp(font_size, 12.0f, 20.0f) - 2;
  const ToolKind kind = classify_tool_name(h.tool_name);
  std::string_view title;
  ui::FontId title_font = ui::proportional_font(size);
  bool separate_detail = false;
  if (!h.status.empty()) {
    // The state word first: a narrow card cuts the command, then the title, never the state.
    const ui::FontId word_font = ui::proportional_font(size);
    const float word_w = measure_text_width(word_font, h.status);
    if (word_w + 8 <= room) {
      paint_left(p, right - 4 - word_w, cy, h.status, word_font, h.status_colour);
      // The extra 12 is the 4 already left at the right of the word plus a gap of 8 before it.
      right -= word_w + 12;
    }
    const float title_room = std::max(right - left - 4, 24.0f);
    title = remembered_cut(CutKind::Middle, h.tool_name, title_font, title_room);
    paint_left(p, left, cy, title, title_font, primary_text_color());
    const float d = left + measure_text_width(title_font, title) + 8;
    const float detail_room = right - d - 4;
    if (h.detail.empty() || detail_room <= 24) return;
    const ui::FontId detail_font = ui::monospace_font(size);
    paint_left(p, d, cy, remembered_cut(CutKind::FlatEnd, h.detail, detail_font, detail_room), detail_font,
               secondary_text_color());
    return;
  }
  // A command card shows the command itself in monospace as its title; the tool name appears only
  // when there is no command.
  if (kind == ToolKind::Command) {
    const bool has_detail = !h.detail.empty();
    if (has_detail) title_font = ui::monospace_font(size);
    title = remembered_cut(CutKind::FlatEnd, has_detail ? h.detail : h.tool_name, title_font, room);
  } else if ((kind == ToolKind::Read || kind == ToolKind::Write) && !h.detail.empty()) {
    // What was done and to what: the verb, then the path and the change's line counts.
    std::array<char, 32> verb_buf{};
    const std::string_view verb = card_verb(h.tool_name, verb_buf);
    std::array<char, 48> counts_buf{};
    std::string_view adds, dels;
    // Both counts must be known; one negative value leaves both views empty, and the width below
    // then becomes 0.
    if (h.adds >= 0 && h.dels >= 0) {
      // Each half of the buffer holds one count. The longest needs 23 bytes with its terminator,
      // as the minus sign takes three bytes in UTF-8. The views point into this buffer, so it must
      // live until they are painted.
      const int a = std::snprintf(counts_buf.data(), 24, "+%lld", static_cast<long long>(h.adds));
      const int d = std::snprintf(counts_buf.data() + 24, 24, "\xE2\x88\x92%lld", static_cast<long long>(h.dels));
      adds = {counts_buf.data(), std::size_t(std::clamp(a, 0, 23))};
      dels = {counts_buf.data() + 24, std::size_t(std::clamp(d, 0, 23))};
    }
    const float space = measure_text_width(title_font, " ");
    const float verb_w = verb.empty() ? 0.0f : measure_text_width(title_font, verb) + space;
    const float counts_w =
        adds.empty() ? 0.0f : space + measure_text_width(title_font, adds) + space + measure_text_width(title_font, dels);
    // A narrow header keeps the path alone, then drops the counts before the verb.
    const bool with_verb = verb_w > 0 && room - verb_w >= 48.0f;
    // With a verb of 40 and counts of 60, a room of 200 shows everything, 130 drops the counts
    // because only 30 would be left for the path, and 80 leaves the path alone.
    const bool with_counts = with_verb && counts_w > 0 && room - verb_w - counts_w >= 48.0f;
    float x = left;
    if (with_verb) {
      paint_left(p, x, cy, verb, title_font, primary_text_color());
      x += verb_w;
    }
    const float path_room = std::max(room - (x - left) - (with_counts ? counts_w : 0.0f), 24.0f);
    const std::string_view path = remembered_cut(CutKind::Middle, h.detail, title_font, path_room);
    paint_left(p, x, cy, path, title_font, primary_text_color());
    if (!with_counts) return;
    // Measured from the cut path, not from its allotted room, so the counts follow directly after
    // a short path.
    x += measure_text_width(title_font, path) + space;
    paint_left(p, x, cy, adds, title_font, ui::success_color());
    x += measure_text_width(title_font, adds) + space;
    paint_left(p, x, cy, dels, title_font, ui::error_color());
    return;
  } else {
    title = remembered_cut(CutKind::Middle, h.tool_name, title_font, room);
    separate_detail = !h.detail.empty();
  }
  paint_left(p, left, cy, title, title_font, primary_text_color());
  if (!separate_detail) return;
  const float d = left + measure_text_width(title_font, title) + 8;
  const float detail_room = right - d - 4;
  // A detail with 24 points or less is left out, as a cut that short would say nothing useful.
  if (detail_room <= 24) return;
  const ui::FontId detail_font = ui::proportional_font(size);
  paint_left(p, d, cy, remembered_cut(CutKind::Middle, h.detail, detail_font, detail_room), detail_font,
             secondary_text_color());
}

// The result points into the buffer, which must outlive it. A first word longer than the buffer is
// cut to its size, and a name that begins with a separator gives an empty verb. Only an ASCII
// letter is capitalised.
std::string_view card_verb(std::string_view name, std::span<char> buf) {
  std::size_t n = 0;
  while (n < name.size() && n < buf.size() && name[n] != ' ' && name[n] != '_' && name[n] != '-') {
    buf[n] = name[n];
    ++n;
  }
  if (n > 0 && buf[0] >= 'a' && buf[0] <= 'z') buf[0] = char(buf[0] - 'a' + 'A');
  return {buf.data(), n};
}

void draw_card_header(const CardHeader& header) {
  // Used when no settings snapshot is available.
  float font_size = 15.0f;
  if (const auto snap = settings::settings_snapshot()) font_size = snap->font_size;
  ui::DrawListPainter p = ui::window_painter();
  draw_card_header(p, header, ImGui::GetTime(), font_size);
}

// In the record, user_choice 0 means closed, 1 open and 2 undecided, where the timer decides. The
// initial value counts only on the first call with auto_close set.
CardOpenStep step_collapsible(const std::optional<CollapsibleRecord>& stored, bool auto_close, bool fresh,
                              bool toggled, std::uint8_t initial, double now) {
  CardOpenStep out;
  CollapsibleRecord r = stored.value_or(CollapsibleRecord{});
  if (auto_close) {
    if (!stored) r.user_choice = initial == 1 ? 1 : 2;
    // The timer starts on the first call or when auto_close comes on later; after that its start
    // stays fixed, or the card would never close. A card that is not fresh gets a start 2.5
    // seconds back, past the 1.5 limit, so an undecided one is closed at once.
    if (!stored || !r.timer_running) {
      r.timer_running = true;
      r.timer_start = fresh ? now : now - 2.5;
    }
  } else {
    r.timer_running = false;
    if (!stored) r.user_choice = 2;
  }
  bool shown;
  // An explicit choice beats the timer. An undecided card without a timer stays open.
  if (r.user_choice == 0 || r.user_choice == 1) shown = r.user_choice == 1;
  else if (!r.timer_running) shown = true;
  else shown = now - r.timer_start < 1.5;
  // A toggle reverses what this frame would have shown and stores it as an explicit choice, so the
  // timer no longer closes the card. It must be true for one frame per click, or the card flips on
  // every frame.
  if (toggled) {
    out.open = !shown;
    r.user_choice = out.open ? 1 : 0;
  } else {
    out.open = shown;
    // With a start of 10 and now at 10.4, 1.1 seconds remain.
    if (r.user_choice == 2 && r.timer_running && shown) out.repaint_in = r.timer_start + 1.5 - now;
  }
  out.record = r;
  return out;
}

bool collapsible_open_state(std::uint32_t id, bool auto_close, bool fresh, bool toggled, std::uint8_t initial) {
  const CardOpenStep step =
      step_collapsible(load_collapsible_state(id), auto_close, fresh, toggled, initial, current_input_time());
  // Rounded up to whole milliseconds, so the frame does not come just before the limit and find
  // the card still open.
  if (step.repaint_in)
    ui::request_repaint_after(std::chrono::milliseconds(std::int64_t(std::ceil(*step.repaint_in * 1000.0))));
  store_collapsible_state(id, step.record);
  return step.open;
}

TextureUploader gl_texture_uploader() {
  return [](const std::string&, int w, int h, std::span<const std::uint8_t> rgba) {
    return ui::make_rgba_texture(w, h, rgba);
  };
}

std::optional<std::uint64_t> load_thumbnail_texture(std::string name, std::uint64_t width, std::uint64_t height,
                                                    std::span<const std::uint8_t> rgba, const TextureUploader& upload) {
  // The limit on pixels comes before the multiplication by 4, which could otherwise wrap: 2^62
  // pixels would give 0 and match an empty span. A picture of 2 by 3 needs exactly 24 bytes.
  std::uint64_t pixels = 0;
  bool refuse = __builtin_mul_overflow(width, height, &pixels) || pixels > (std::uint64_t(1) << 62) - 1 ||
                pixels * 4 != rgba.size();
  // The uploader takes int sides; a side past that cannot be a real picture of these bytes.
  refuse = refuse || width > std::uint64_t(INT_MAX) || height > std::uint64_t(INT_MAX);
  if (refuse) {
    logsink::log_thumbnail_refused_event(width, height, rgba.size());
    logsink::log_ui_degraded_event("thumbnail_size_mismatch");
    return std::nullopt;
  }
  // The casts keep their values because both sides were checked against INT_MAX above.
  return upload(name, int(width), int(height), rgba);
}

float card_width(float given) { return given > 0 ? given : ImGui::GetContentRegionAvail().x; }

}  // namespace drav::agent
