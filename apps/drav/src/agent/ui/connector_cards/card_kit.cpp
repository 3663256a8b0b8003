/*
 * Lays out and paints the pieces of a card. A painted widget measures its content, takes a
 * rectangle from CardUi::allocate and paints only what is visible, so the layout does not depend
 * on what is painted. Space comes from the row in CardUi::row_ if one is open, else from the ImGui
 * cursor; CardRow and CardColumn switch that pointer for their scope and put it back. Item ids
 * come from a counter in CardUi and so depend on call order. The JSON accessors give neutral
 * results for missing or wrongly typed members, so callers need few checks.
 */
#include "agent/ui/connector_cards/card_kit.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "agent/ui/connector_cards/card_format.h"
#include "agent/ui/connector_cards/connector_marks.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/text_fit.h"
#include "drav/core/log.h"
#include "drav/core/unicode.h"
#include "drav/ui/hover_item.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"

namespace drav::cards {

using ui::Rect;
using ui::Rgba;
using ui::rgb;
using ui::themed;
using ui::Vec2;

// The painter and clock are kept as pointers and must outlive this object. A null painter means
// painting to the current window, a null clock means the system clock.
CardUi::CardUi(std::uint64_t card_id, ui::Painter* painter, const core::Clock* clock)
    : card_id_(card_id), recorder_(painter), clock_(clock ? clock : &core::system_clock()) {}

ui::Painter& CardUi::painter() {
  if (recorder_) return *recorder_;
  // Fetched anew on each call and stored in the member, so a reference returned earlier refers to
  // the same, now replaced, painter.
  window_ = ui::window_painter();
  return window_;
}

// The id depends on how many were taken before it. Widgets therefore take theirs before they test
// visibility; otherwise scrolling an item out of view would change the ids after it.
std::uint32_t CardUi::next_id() { return salted_id("item", counter_++); }

std::uint32_t CardUi::salted_id(std::string_view salt, std::uint64_t index) const {
  std::uint64_t data[2] = {card_id_, index};
  // The seed comes from ImGui's id stack, so the same card and index give different ids under
  // another window or pushed id.
  const ImGuiID seed = ImHashData(data, sizeof data, ImGui::GetID("connector-card"));
  return ImHashData(salt.data(), salt.size(), seed);
}

Rect CardUi::allocate(Vec2 size) {
  if (row_) return row_->place(size);
  // The position has to be read before ItemSize, which moves the cursor to the next line.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::ItemSize(ImVec2(size.x, size.y));
  return Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
}

float CardUi::available_width() const { return std::max(0.0f, ImGui::GetContentRegionAvail().x); }

// Rows nest: the enclosing row, or null, is remembered and restored on destruction. CardRow and
// CardColumn objects must therefore end in the reverse order of their creation, as scoped locals
// do.
CardRow::CardRow(CardUi& ui, float spacing) : ui_(ui), saved_(ui.row_), row_(spacing) { ui_.row_ = &row_; }
CardRow::~CardRow() { ui_.row_ = saved_; }

CardColumn::CardColumn(CardUi& ui, float spacing) : ui_(ui), saved_(ui.row_) {
  // Within a row the column becomes a block of that row; on its own it is an ImGui group. The
  // destructor makes the same choice from saved_, which keeps each begin paired with its end.
  if (saved_) saved_->begin_block();
  else ImGui::BeginGroup();
  // With no current row, allocate falls back to the ImGui cursor, and items stack downwards until
  // a CardRow is opened inside the column.
  ui_.row_ = nullptr;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, spacing));
}

CardColumn::~CardColumn() {
  // The spacing is popped before the block or group closes, the reverse of the constructor.
  ImGui::PopStyleVar();
  ui_.row_ = saved_;
  if (saved_) saved_->end_block();
  else ImGui::EndGroup();
}

Rgba card_strong() { return agent::primary_text_color(); }
Rgba card_muted() { return agent::secondary_text_color(); }
Rgba card_secondary() { return themed(rgb(85, 88, 95), rgb(162, 162, 162)); }
Rgba card_accent() { return agent::accent_colour(); }
Rgba card_positive() { return agent::success_colour(); }
Rgba card_negative() { return agent::danger_colour(); }
Rgba card_chip_fill() { return themed(rgb(228, 229, 232), rgb(42, 42, 42)); }
Rgba card_chip_stroke() { return themed(rgb(201, 203, 208), rgb(42, 42, 42)); }
Rgba card_divider_color() { return agent::rule_colour(); }
Rgba card_box_fill() { return themed(rgb(247, 248, 250), rgb(14, 14, 14)); }
Rgba card_purple() { return themed(rgb(123, 59, 168), rgb(201, 142, 242)); }
Rgba card_pink() { return agent::pink_colour(); }
Rgba card_topic_fill() { return agent::selected_fill_colour(); }

// The premultiplied tint "all four channels × 0.18" is, in straight alpha, the same colour
// with its alpha scaled.
Rgba pill_fill(Rgba text) { return text.faded(0.18f); }
Rgba header_badge_fill() { return Rgba{card_accent().r, card_accent().g, card_accent().b, 36}; }
Tone tinted(Rgba colour) { return Tone{colour, pill_fill(colour)}; }

// Width is that of the widest line, height is the line count times the font size. Empty text still
// counts as one line, and a trailing newline adds another: "a\n" at size 10 is 20 high.
Vec2 text_size(std::string_view text, ui::FontId font) {
  float w = 0;
  std::size_t lines = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    w = std::max(w, ui::text_width(line, font));
    ++lines;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return Vec2{w, font.size * float(lines)};
}

namespace {

bool rect_visible(Rect r) { return ImGui::IsRectVisible(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y)); }

// Text whose top-left corner is at `top_left`.
void paint_text_at(ui::Painter& p, Vec2 top_left, Vec2 size, std::string_view text, ui::FontId font, Rgba colour) {
  // The painter places text by its centre, so the corner is moved by half the size.
  p.text(Vec2{top_left.x + size.x * 0.5f, top_left.y + size.y * 0.5f}, text, font, colour);
}

// Room is taken even when the item is out of view; skipping that would shift what follows and
// change the scroll height.
void styled_item(CardUi& ui, std::string_view text, ui::FontId font, Rgba colour) {
  const Vec2 size = text_size(text, font);
  const Rect r = ui.allocate(size);
  if (rect_visible(r)) paint_text_at(ui.painter(), r.min, size, text, font, colour);
}

void chip(CardUi& ui, std::string_view text, ui::FontId font, Rgba text_colour, Rgba fill, ui::Stroke stroke) {
  const float w = ui::text_width(text, font);
  // The 12 extra pixels leave 6 on either side of the centred text.
  const Rect r = ui.allocate(Vec2{w + 12.0f, 18.0f});
  const auto item = ui::add_hover_item(r, ui.next_id());
  if (!item.visible) return;
  ui::Painter& p = ui.painter();
  p.rect(r, 5.0f, fill, stroke);
  if (!text.empty()) p.text(r.center(), text, font, text_colour);
}

}  // namespace

void paint_text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, Rgba colour) {
  const Vec2 size = text_size(text, font);
  p.text(Vec2{x + size.x * 0.5f, cy}, text, font, colour);
}

// Takes the full width and one id. The 20 pixel badge is followed by an 8 pixel gap, hence the
// title at 28; the subtitle is placed from the right, ending 2 pixels before the edge.
void card_header(CardUi& ui, std::string_view mark, std::string_view title, std::string_view subtitle) {
  const Rect r = ui.allocate(Vec2{ui.available_width(), 22.0f});
  const auto item = ui::add_hover_item(r, ui.next_id());
  if (!item.visible) return;
  ui::Painter& p = ui.painter();
  const float x0 = r.min.x, x1 = r.max.x, cy = r.center().y;
  p.rect(Rect{{x0, cy - 10.0f}, {x0 + 20.0f, cy + 10.0f}}, 6.0f, header_badge_fill(), ui::Stroke{});
  paint_connector_mark(p, mark, card_strong(), x0 + 10.0f, cy, 12.0f);
  paint_text_left(p, x0 + 28.0f, cy, title, ui::bold_font(12.5f), card_strong());
  if (!subtitle.empty()) {
    const ui::FontId f = ui::proportional_font(10.5f);
    const float w = ui::text_width(subtitle, f);
    p.text(Vec2{x1 - 2.0f - w * 0.5f, cy}, subtitle, f, card_muted());
  }
}

void card_label(CardUi& ui, std::string_view text) { styled_item(ui, text, ui::proportional_font(11.5f), card_muted()); }
void card_text(CardUi& ui, std::string_view text) { styled_item(ui, text, ui::proportional_font(12.5f), card_strong()); }
void card_value(CardUi& ui, std::string_view text) { styled_item(ui, text, ui::bold_font(12.5f), card_strong()); }
void card_styled(CardUi& ui, std::string_view text, ui::FontId font, Rgba colour) { styled_item(ui, text, font, colour); }

void card_chip(CardUi& ui, std::string_view text) {
  chip(ui, text, ui::proportional_font(10.5f), card_muted(), card_chip_fill(), ui::Stroke{1.0f, card_chip_stroke()});
}
void card_code_chip(CardUi& ui, std::string_view text) {
  chip(ui, text, ui::monospace_font(10.5f), card_strong(), card_chip_fill(), ui::Stroke{1.0f, card_chip_stroke()});
}
void card_pill(CardUi& ui, std::string_view text, Rgba fill, Rgba text_colour) {
  chip(ui, text, ui::proportional_font(10.5f), text_colour, fill, ui::Stroke{});
}
void card_tone_pill(CardUi& ui, std::string_view text, Rgba colour) { card_pill(ui, text, pill_fill(colour), colour); }

bool is_openable_url(std::string_view url) {
  auto starts = [url](std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (char(std::tolower(static_cast<unsigned char>(url[i]))) != scheme[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

void card_link(CardUi& ui, std::string_view text, std::string_view url, ui::FontId font) {
  // A URL from connector data with another scheme (file:, javascript:, a custom handler)
  // would hand anything to the desktop opener in one click: shown as plain text instead.
  if (url.empty() || !is_openable_url(url)) {
    styled_item(ui, text, font, card_strong());
    return;
  }
  const Vec2 size = text_size(text, font);
  const Rect r = ui.allocate(size);
  const std::uint32_t id = ui.next_id();
  const ImRect bb(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y));
  // ItemAdd registers the rectangle for ButtonBehavior and returns false when it is clipped; by
  // then space and id have been taken, so layout and later ids stay put.
  if (!ImGui::ItemAdd(bb, id)) return;
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  ui::Painter& p = ui.painter();
  paint_text_at(p, r.min, size, text, font, card_strong());
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    p.line(Vec2{r.min.x, r.max.y - 1.0f}, Vec2{r.max.x, r.max.y - 1.0f}, ui::Stroke{1.0f, card_accent()});
  }
  // A failed open is only logged; the card shows nothing of it.
  if (pressed)
    if (auto opened = agent::open_link(url); !opened) log::warn("drav::open", "card link: " + opened.error().message);
}

void card_divider(CardUi& ui) {
  const Rect r = ui.allocate(Vec2{ui.available_width(), 5.0f});
  const auto item = ui::add_hover_item(r, ui.next_id());
  if (!item.visible) return;
  const float y = r.center().y;
  ui.painter().line(Vec2{r.min.x, y}, Vec2{r.max.x, y}, ui::Stroke{1.0f, card_divider_color()});
}

void card_add_space(CardUi&, float pixels) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Moves the window cursor directly. No item is submitted, so no item spacing is added to the
  // given pixels.
  w->DC.CursorPos.y += pixels;
}

// Prints only when the total exceeds what is shown: 10 of 25.9 gives "Showing 10 of 25", while 10
// of 10 or a missing total gives nothing.
void card_showing_line(CardUi& ui, std::size_t shown, std::optional<double> total) {
  if (!total) return;
  const double t = *total;
  // Float to unsigned as a saturating cast: negative and NaN are 0.
  const std::uint64_t whole = !(t > 0) ? 0 : t >= 18446744073709551615.0 ? UINT64_MAX : std::uint64_t(t);
  if (whole <= shown) return;
  card_add_space(ui, 2.0f);
  card_label(ui, fmt::format("Showing {} of {}", shown, format_rounded_number(double(whole))));
}

// The rows hold pointers into `stats`, which must stay alive and unmoved while they are used.
// Dropped stats leave no gap: five stats with one empty, in three columns, make rows of three and
// one.
std::vector<std::vector<const CardStat*>> stat_grid_rows(std::span<const CardStat> stats, int columns) {
  const std::size_t c = columns < 2 ? 1 : std::size_t(columns);
  std::vector<std::vector<const CardStat*>> rows;
  for (const CardStat& s : stats) {
    if (s.value.empty() || s.value == "null") continue;
    // A row is opened only when there is a stat to put in it, so no row is empty. card_stat_grid
    // relies on this when it computes row.size() - 1.
    if (rows.empty() || rows.back().size() == c) rows.emplace_back();
    rows.back().push_back(&s);
  }
  return rows;
}

void card_stat_grid(CardUi& ui, std::span<const CardStat> stats, int columns) {
  const auto rows = stat_grid_rows(stats, columns);
  if (rows.empty()) return;
  const float c = columns < 2 ? 1.0f : float(columns);
  // Tiles share the width left after the 6 pixel gaps: 312 pixels in three columns give (312 - 12)
  // / 3 = 100 each.
  const float tw = std::max(0.0f, (ui.available_width() - (c - 1.0f) * 6.0f) / c);
  const ui::FontId label_font = ui::proportional_font(9.0f), value_font = ui::bold_font(12.0f);
  for (const auto& row : rows) {
    // A short last row keeps the same tile width and does not stretch.
    const float row_w = float(row.size()) * tw + float(row.size() - 1) * 6.0f;
    // The row is allocated as one item so that its tiles stay side by side; their positions are
    // worked out by hand below.
    const Rect placed = ui.allocate(Vec2{row_w, 40.0f});
    for (std::size_t j = 0; j < row.size(); ++j) {
      const float x = placed.min.x + float(j) * (tw + 6.0f);
      const Rect tile{{x, placed.min.y}, {x + tw, placed.min.y + 40.0f}};
      const auto item = ui::add_hover_item(tile, ui.next_id());
      // Only this tile is skipped, since its neighbours may still be in view.
      if (!item.visible) continue;
      ui::Painter& p = ui.painter();
      p.rect(tile, 7.0f, card_chip_fill(), ui::Stroke{1.0f, card_chip_stroke()});
      paint_text_left(p, x + 9.0f, tile.min.y + 12.0f, core::to_upper(row[j]->label), label_font, card_muted());
      // The 18 pixels are the 9 pixel inset on both sides.
      paint_text_left(p, x + 9.0f, tile.max.y - 12.0f, agent::truncate_to_width(row[j]->value, value_font, tw - 18.0f),
                      value_font, card_strong());
    }
  }
}

// The lines are views into `text` and are valid only as long as it is. "a\r\nb\n" gives "a" and
// "b"; empty text gives no lines.
std::vector<std::string_view> split_card_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    // A "\r" at the very end of the text, with no newline after it, is kept.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

Rgba diff_line_colour(std::string_view line) {
  // The longer prefixes are tested first; otherwise the "+++" and "---" file headers would take
  // the colours of added and removed lines.
  if (line.starts_with("+++") || line.starts_with("---") || line.starts_with("diff ") || line.starts_with("index "))
    return card_muted();
  if (line.starts_with('-')) return themed(rgb(176, 43, 50), rgb(232, 160, 164));
  if (line.starts_with('+')) return themed(rgb(13, 107, 56), rgb(88, 214, 141));
  if (line.starts_with("@@")) return themed(rgb(123, 59, 168), rgb(201, 142, 242));
  return card_secondary();
}

void card_box(CardUi& ui, std::span<const BoxLine> lines, Rgba fill) {
  // Starts with the 7 pixel margins above and below. Lines are measured first because the box
  // needs its full height before it can be allocated, and the sizes are reused for painting.
  float h = 14.0f;
  std::vector<Vec2> sizes;
  sizes.reserve(lines.size());
  for (const BoxLine& l : lines) {
    sizes.push_back(text_size(l.text, l.font));
    h += sizes.back().y;
  }
  const Rect r = ui.allocate(Vec2{ui.available_width(), h});
  if (!rect_visible(r)) return;
  ui::Painter& p = ui.painter();
  p.rect(r, 6.0f, fill, ui::Stroke{});
  float y = r.min.y + 7.0f;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Rect lr{{r.min.x + 10.0f, y}, {r.min.x + 10.0f + sizes[i].x, y + sizes[i].y}};
    // Lines scrolled out of view are not painted; what is seen is the same.
    if (rect_visible(lr)) paint_text_at(p, lr.min, sizes[i], lines[i].text, lines[i].font, lines[i].colour);
    // Advances for unpainted lines too, so the visible ones keep their place.
    y += sizes[i].y;
  }
}

namespace {

BoxLine more_lines(std::size_t n) {
  return BoxLine{fmt::format("\u2026 {} more lines", n), ui::proportional_font(10.5f), card_muted()};
}

}  // namespace

// Each line becomes its own BoxLine because each has its own colour. With 300 lines and a limit of
// 200, the box holds 200 and then "… 100 more lines".
void card_diff_box(CardUi& ui, std::string_view text, std::size_t max_lines) {
  const auto lines = split_card_lines(text);
  std::vector<BoxLine> box;
  const std::size_t shown = std::min(lines.size(), max_lines);
  box.reserve(shown + 1);
  for (std::size_t i = 0; i < shown; ++i)
    box.push_back(BoxLine{std::string(lines[i]), ui::monospace_font(10.5f), diff_line_colour(lines[i])});
  if (max_lines < lines.size()) box.push_back(more_lines(lines.size() - max_lines));
  card_box(ui, box, card_box_fill());
}

// All shown lines have one colour, so they are joined into a single BoxLine and painted as one
// text. Empty text still gives a box one line high.
void card_log_box(CardUi& ui, std::string_view text, std::size_t max_lines) {
  const auto lines = split_card_lines(text);
  const std::size_t shown = std::min(lines.size(), max_lines);
  std::string joined;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  std::vector<BoxLine> box;
  box.push_back(BoxLine{std::move(joined), ui::monospace_font(10.5f), card_secondary()});
  if (max_lines < lines.size()) box.push_back(more_lines(lines.size() - max_lines));
  card_box(ui, box, card_box_fill());
}

// The pointer leads into `obj` and lives no longer than it. A member that is present but null
// gives a pointer to a null value, not nullptr, so callers that care must test both.
const json::Value* json_member(const json::Value& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<double> json_number_of(const json::Value& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

std::optional<double> json_number(const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  return v ? json_number_of(*v) : std::nullopt;
}

// The view refers to the string inside the JSON value, so the value must outlive it. Other types
// give an empty view and are not converted.
std::string_view json_text_of(const json::Value& v) {
  if (!v.is_string()) return {};
  return v.get_ref<const std::string&>();
}

std::string_view json_text(const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  return v ? json_text_of(*v) : std::string_view{};
}

// Views the array in place without copying. A missing member, a non-array and an empty array all
// look the same to the caller.
std::span<const json::Value> json_list(const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  if (!v || !v->is_array()) return {};
  const auto& arr = v->get_ref<const json::Value::array_t&>();
  return {arr.data(), arr.size()};
}

// Only a JSON boolean counts; the number 1 and the string "true" give false.
bool json_true(const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  return v && v->is_boolean() && v->get<bool>();
}

std::string json_compact(const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  // The "null" for a missing member is also what stat_grid_rows leaves out, so a stat can be built
  // from this without a check.
  return v ? json::write_value_text(*v) : std::string("null");
}

std::string_view first_line(std::string_view text) {
  const std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return text;
  std::string_view line = text.substr(0, nl);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}



std::string replace_all(std::string_view s, char from, char to) {
  std::string out(s);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

// Strips only the space character; tabs and line breaks stay.
std::string trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string join_dot(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += " \u00B7 ";
    out += p;
  }
  return out;
}

// Draws the rows in view and replaces runs of others with blank space of the height they had when
// last drawn. A row with no stored height is always drawn, which is how its height becomes known.
void draw_row_list(CardUi& ui, std::span<const json::Value> items,
                   const std::function<void(CardUi&, const json::Value&)>& row, bool dividers) {
  // Row keys are hashed from this id and the index, so a stored height belongs to a position in
  // the list and not to a particular item.
  const std::uint32_t list_id = ui.next_id();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float width = ui.available_width();
  // Rows out of view are passed over as one run of their last heights.
  float skipped = 0;
  auto flush = [&] {
    // ItemSize adds the item spacing itself, and the stored heights already include it, so one
    // spacing is taken off. Two skipped rows of 40 with spacing 4 submit 76, and the cursor moves
    // 80.
    if (skipped > 0) ImGui::ItemSize(ImVec2(width, skipped - spacing));
    skipped = 0;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ImGuiID key = ImHashData(&i, sizeof i, list_id);
    const float known = storage->GetFloat(key, -1.0f);
    // Rejects the -1 of a row without a stored height, and ensures that the size submitted by
    // flush is above zero.
    if (known > spacing) {
      const ImVec2 start = ImGui::GetCursorScreenPos();
      // The cursor has not yet moved past the skipped rows, so their pending height is added to
      // find where this row would start.
      const ImVec2 top(start.x, start.y + skipped);
      if (!ImGui::IsRectVisible(top, ImVec2(top.x + width, top.y + known))) {
        skipped += known;
        continue;
      }
    }
    // The pending space must be submitted before drawing, or this row would land where the skipped
    // ones began.
    flush();
    const float y0 = ImGui::GetCursorScreenPos().y;
    // The divider is drawn inside the measured span, so a skipped row's height covers its divider
    // as well.
    if (dividers && i > 0) card_divider(ui);
    row(ui, items[i]);
    storage->SetFloat(key, ImGui::GetCursorScreenPos().y - y0);
  }
  flush();
}

// Uses the card's own clock, so a fixed clock passed to CardUi also fixes the relative times
// printed here.
std::string member_date_text(CardUi& ui, const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  return v ? format_card_date(*v, ui.clock()) : std::string();
}

std::string member_day_text(const json::Value& obj, std::string_view name) {
  const json::Value* v = json_member(obj, name);
  return v ? format_card_day(*v) : std::string();
}

}  // namespace drav::cards
