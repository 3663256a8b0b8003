#pragma once
// The painted widgets every connector card is built from, their colours in both themes, the
// JSON accessors and the row layout the families share. Only the card files include this.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/clock.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/flow_row.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"

namespace drav::cards {

// The layout region of one card: where it paints (the current window, or a recorder in
// tests), its clock, its widget identifier and the row being filled.
class CardUi {
 public:
  explicit CardUi(std::uint64_t card_id = 0, ui::Painter* painter = nullptr,
                  const core::Clock* clock = nullptr);

  ui::Painter& painter();
  const core::Clock& clock() const { return *clock_; }
  std::uint64_t card_id() const { return card_id_; }
  // A fresh identifier for the next hoverable item of this card.
  std::uint32_t next_id();
  // Identifier made from the card's and a salt text.
  std::uint32_t salted_id(std::string_view salt, std::uint64_t index = 0) const;

  // Room for one item: in the current row, else on a line of its own.
  ui::Rect allocate(ui::Vec2 size);
  float available_width() const;
  ui::FlowRow* row() const { return row_; }

 private:
  friend class CardRow;
  friend class CardColumn;
  std::uint64_t card_id_;
  ui::Painter* recorder_;
  const core::Clock* clock_;
  ui::DrawListPainter window_{nullptr};
  ui::FlowRow* row_ = nullptr;
  std::uint32_t counter_ = 0;
};

// One horizontal row of the card (the row convention): wraps, items centred, 8 px apart.
class CardRow {
 public:
  explicit CardRow(CardUi& ui, float spacing = 8.0f);
  ~CardRow();
  CardRow(const CardRow&) = delete;
  CardRow& operator=(const CardRow&) = delete;
  void set_spacing(float spacing) { row_.set_spacing(spacing); }

 private:
  CardUi& ui_;
  ui::FlowRow* saved_;
  ui::FlowRow row_;
};

// A column of lines `spacing` apart; inside a row it takes the rest of the row's line.
class CardColumn {
 public:
  explicit CardColumn(CardUi& ui, float spacing = 2.0f);
  ~CardColumn();
  CardColumn(const CardColumn&) = delete;
  CardColumn& operator=(const CardColumn&) = delete;

 private:
  CardUi& ui_;
  ui::FlowRow* saved_;
};

// A row with a pill (drawn by `pill`, which may draw nothing) and two lines beside it.
template <class Pill, class First, class Second>
void card_pill_and_two_lines(CardUi& ui, Pill pill, First first, Second second) {
  CardRow row(ui);
  pill();
  CardColumn col(ui);
  {
    CardRow line(ui);
    first();
  }
  CardRow line(ui, 4.0f);
  second();
}

// Colour roles.
ui::Rgba card_strong();
ui::Rgba card_muted();
ui::Rgba card_secondary();
ui::Rgba card_accent();
ui::Rgba card_positive();
ui::Rgba card_negative();
ui::Rgba card_chip_fill();
ui::Rgba card_chip_stroke();
ui::Rgba card_divider_color();
ui::Rgba card_box_fill();
ui::Rgba card_purple();
ui::Rgba card_pink();
ui::Rgba card_topic_fill();
// A status pill's fill: the colour's alpha × 0.18.
ui::Rgba pill_fill(ui::Rgba text);
// The header badge: the accent at alpha 36.
ui::Rgba header_badge_fill();

// A tone drawn as a tinted pill.
struct Tone {
  ui::Rgba text;
  ui::Rgba fill;
};
Tone tinted(ui::Rgba colour);

// Text painted with its left edge at x, centred on cy.
void paint_text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour);
// The size of a (possibly multi-line) text.
ui::Vec2 text_size(std::string_view text, ui::FontId font);

void card_header(CardUi& ui, std::string_view mark, std::string_view title, std::string_view subtitle);
void card_label(CardUi& ui, std::string_view text);
void card_text(CardUi& ui, std::string_view text);
void card_value(CardUi& ui, std::string_view text);
// Any text in a font and colour, as one item.
void card_styled(CardUi& ui, std::string_view text, ui::FontId font, ui::Rgba colour);
void card_chip(CardUi& ui, std::string_view text);
void card_code_chip(CardUi& ui, std::string_view text);
void card_pill(CardUi& ui, std::string_view text, ui::Rgba fill, ui::Rgba text_colour);
void card_tone_pill(CardUi& ui, std::string_view text, ui::Rgba colour);
void card_link(CardUi& ui, std::string_view text, std::string_view url, ui::FontId font);
void card_divider(CardUi& ui);
void card_showing_line(CardUi& ui, std::size_t shown, std::optional<double> total);
void card_add_space(CardUi& ui, float pixels);

struct CardStat {
  std::string label;
  std::string value;
};
// The stats kept by a grid (value neither empty nor "null"), grouped `columns` to a row.
std::vector<std::vector<const CardStat*>> stat_grid_rows(std::span<const CardStat> stats, int columns);
void card_stat_grid(CardUi& ui, std::span<const CardStat> stats, int columns);

// Lines of a text: split at "\n", a "\r" before it dropped, no empty last line.
std::vector<std::string_view> split_card_lines(std::string_view text);
// The colour of a unified-diff line in the current theme.
ui::Rgba diff_line_colour(std::string_view line);
void card_diff_box(CardUi& ui, std::string_view text, std::size_t max_lines);
void card_log_box(CardUi& ui, std::string_view text, std::size_t max_lines);

// One line of a framed box.
struct BoxLine {
  std::string text;
  ui::FontId font;
  ui::Rgba colour;
};
// A full-width box (radius 6, margins 10 × 7) holding the lines one under another.
void card_box(CardUi& ui, std::span<const BoxLine> lines, ui::Rgba fill);

// Only http and https links are followed; anything else shows as plain text.
bool is_openable_url(std::string_view url);

// Accessors: a missing member counts as null.
const json::Value* json_member(const json::Value& obj, std::string_view name);
std::optional<double> json_number(const json::Value& obj, std::string_view name);
std::optional<double> json_number_of(const json::Value& v);
std::string_view json_text(const json::Value& obj, std::string_view name);
std::string_view json_text_of(const json::Value& v);
std::span<const json::Value> json_list(const json::Value& obj, std::string_view name);
bool json_true(const json::Value& obj, std::string_view name);
// The member as compact JSON text ("null" when missing).
std::string json_compact(const json::Value& obj, std::string_view name);
// The first line of a text (up to "\n", a "\r" before it dropped).
std::string_view first_line(std::string_view text);
using core::ascii_lower;
using core::ascii_upper;
std::string replace_all(std::string_view s, char from, char to);
std::string trim_spaces(std::string_view s);
// Parts joined with " · ", empty parts left out.
std::string join_dot(std::initializer_list<std::string_view> parts);

// A list of rows with dividers between them. Rows whose space lies outside the visible area
// take only their height from the last frame they were drawn in.
void draw_row_list(CardUi& ui, std::span<const json::Value> items,
                   const std::function<void(CardUi&, const json::Value&)>& row, bool dividers = true);

// A member's date or day as the cards print it; empty when the member is missing.
std::string member_date_text(CardUi& ui, const json::Value& obj, std::string_view name);
std::string member_day_text(const json::Value& obj, std::string_view name);

}  // namespace drav::cards
