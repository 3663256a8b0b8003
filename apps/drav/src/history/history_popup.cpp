/*
 * Draws a popup list of past entries and turns keys and clicks on it into a chosen text.
 * show_history_popup drives a frame: it consumes keys, filters the entries by tab into a list of
 * indices, clamps the selection to that list, then fills a Panel and draws it. The drawing helpers
 * leave HistoryPopupState alone and report clicks through the Panel; these are applied after the
 * window is drawn, so the indices stay valid for the whole frame. The selection counts rows of the
 * current tab, not entries, so a change of tab resets it.
 */
#include "history/history_popup.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "drav/core/utf8.h"
#include "drav/ui/dialog_frame.h"
#include "drav/ui/key_input.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"

namespace drav::history {

namespace {

using ui::rgb;

constexpr float kRowHeight = 27.0f;
constexpr std::array<const char*, 3> kTabs = {"All", "Commands", "Prompts"};

ui::Rgba primary() { return ui::themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
ui::Rgba muted() { return ui::themed(rgb(95, 97, 103), rgb(155, 155, 155)); }
ui::Rgba rule() { return ui::themed(rgb(216, 217, 220), rgb(30, 30, 30)); }

// Tab 0 takes all entries, tab 1 those of kind 0 and tab 2 the rest. For tab 2 and kind 0 the last
// test is false == true, so the entry is left out.
bool on_tab(const HistoryEntry& e, unsigned tab) { return tab == 0 || (tab == 1) == (e.kind == 0); }

// Text anchored by its left edge (or right edge) at the vertical centre `y`.
void text_left(ui::Painter& p, float x, float y, std::string_view s, ui::FontId f, ui::Rgba c) {
  // The painter centres text on the point it is given, so half the measured width is added to turn
  // a left edge into a centre.
  p.text({x + ui::text_width(s, f) * 0.5f, y}, s, f, c);
}
void text_right(ui::Painter& p, float x, float y, std::string_view s, ui::FontId f, ui::Rgba c) {
  p.text({x - ui::text_width(s, f) * 0.5f, y}, s, f, c);
}

// A footer key cap: 15 high, its text + 9 wide; returns its right edge.
float key_cap(ui::Painter& p, float x, float cy, std::string_view label) {
  const ui::FontId f = ui::proportional_font(9.5f);
  const float w = ui::text_width(label, f) + 9.0f;
  p.rect({{x, cy - 7.5f}, {x + w, cy + 7.5f}}, 3.0f, ui::themed(rgb(228, 229, 232), rgb(42, 42, 42)),
         ui::Stroke{1.0f, ui::themed(rgb(201, 203, 208), rgb(42, 42, 42))});
  p.text({x + w * 0.5f, cy}, label, f, ui::themed(rgb(36, 38, 43), rgb(255, 255, 255)));
  return x + w;
}

void prompt_glyph(ui::Painter& p, ui::Vec2 c) {
  const ui::Stroke s{1.3f, muted()};
  p.rect({{c.x - 6.5f, c.y - 6.0f}, {c.x + 6.5f, c.y + 4.0f}}, 3.0f, ui::kNoFill, s);
  const std::array<ui::Vec2, 3> tail = {ui::Vec2{c.x - 3.5f, c.y + 4.0f}, ui::Vec2{c.x - 4.5f, c.y + 7.0f},
                                        ui::Vec2{c.x - 0.5f, c.y + 4.0f}};
  p.polyline(tail, false, s);
}

void command_glyph(ui::Painter& p, ui::Vec2 c) {
  const ui::Stroke s{1.3f, muted()};
  const std::array<ui::Vec2, 3> chevron = {ui::Vec2{c.x - 5.0f, c.y - 3.0f}, ui::Vec2{c.x - 1.5f, c.y},
                                           ui::Vec2{c.x - 5.0f, c.y + 3.0f}};
  p.polyline(chevron, false, s);
  p.line({c.x + 0.5f, c.y + 3.5f}, {c.x + 5.0f, c.y + 3.5f}, s);
}

float row_font_size() {
  const float size = settings::settings_snapshot()->font_size;
  // Keeps row text between 11 and 19 whatever the setting: 24 is clamped to 20 and becomes 19.
  return std::clamp(size, 12.0f, 20.0f) - 1.0f;
}

void horizontal_rule(float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + width, at.y + 1.0f), rule().packed());
  // Painting into the draw list does not move the layout cursor, so the Dummy claims the line's
  // height and the next part starts below it.
  ImGui::Dummy(ImVec2(width, 1.0f));
}

// What one frame of drawing needs and what it reports back. rows and entries are borrowed from
// show_history_popup and must outlive the drawing. selected and clicked_row index rows, which in
// turn holds indices into entries.
struct Panel {
  float width = 0;
  unsigned tab = 0;
  const std::vector<std::size_t>* rows = nullptr;
  const std::vector<HistoryEntry>* entries = nullptr;
  std::size_t selected = 0;
  float list_height = 0, preview_height = 0;
  bool scroll = false;
  std::optional<unsigned> clicked_tab;
  std::optional<std::size_t> clicked_row;
};

void header(Panel& panel, ImGuiID seed) {
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float cy = o.y + 17.0f;
  const float right = o.x + panel.width;
  text_left(p, o.x + 16, cy, "HISTORY", ui::monospace_font(10.5f), muted());
  float x = o.x + 86;
  const ui::FontId tab_font = ui::proportional_font(12.5f);
  for (unsigned t = 0; t < kTabs.size(); ++t) {
    const float tw = ui::text_width(kTabs[t], tab_font);
    ImGui::SetCursorScreenPos(ImVec2(x, o.y));
    ImGui::PushID(int(seed));
    ImGui::PushID("htab");
    if (ImGui::InvisibleButton(std::to_string(t).c_str(), ImVec2(tw + 12, 34))) panel.clicked_tab = t;
    ImGui::PopID();
    ImGui::PopID();
    const bool active = t == panel.tab;
    text_left(p, x + 6, cy, kTabs[t], tab_font, active ? primary() : muted());
    if (active) p.line({x + 5, o.y + 34 - 2.5f}, {x + 7 + tw, o.y + 34 - 2.5f}, ui::Stroke{2.0f, primary()});
    // The clickable width is tw + 12 and the step tw + 20, which leaves a gap of 8: a label 50
    // wide takes 62, and the next tab begins 70 further on.
    x += tw + 20;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      p.circle({right - 120 + (i - 1) * 3.3f, cy + (j - 1) * 3.3f}, 1.05f, muted(), ui::Stroke{});
  text_right(p, right - 14, cy, "\xE2\x87\x84 Configure", ui::proportional_font(12.0f), muted());
  // The tab buttons moved the cursor, so it goes back to the origin and one Dummy claims the full
  // strip, 34 high. Otherwise the rule below would be placed after the last tab button.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(panel.width, 34));
}

void history_row(Panel& panel, std::size_t i, ImGuiID seed) {
  const HistoryEntry& e = (*panel.entries)[(*panel.rows)[i]];
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = panel.width;
  ImGui::PushID(int(seed));
  ImGui::PushID("hrow");
  ImGui::PushID(int(i));
  const bool clicked = ImGui::InvisibleButton("row", ImVec2(w, kRowHeight));
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  const ui::Rect r{{o.x, o.y}, {o.x + w, o.y + kRowHeight}};
  const float cy = r.center().y;
  if (i == panel.selected)
    p.rect({{r.min.x + 4, r.min.y}, {r.max.x - 4, r.max.y}}, 4.0f, ui::themed(rgb(223, 225, 230), rgb(50, 50, 50)),
           ui::Stroke{});
  else if (hovered)
    p.rect({{r.min.x + 4, r.min.y}, {r.max.x - 4, r.max.y}}, 4.0f, ui::themed(rgb(235, 236, 239), rgb(32, 32, 32)),
           ui::Stroke{});
  if (e.kind != 0) prompt_glyph(p, {r.min.x + 24, cy});
  else command_glyph(p, {r.min.x + 24, cy});
  const std::string age = format_time_ago(e.time);
  float text_right_edge = r.max.x - 14;
  if (!age.empty()) {
    const ui::FontId f = ui::proportional_font(11.0f);
    text_right(p, r.max.x - 14, cy, age, f, muted());
    // Leaves a gap of 14 before the age. In a row 420 wide with an age 60 wide, the text runs from
    // 44 to 332, so elide_to_width gets 288, which allows 41 characters.
    text_right_edge = r.max.x - 14 - ui::text_width(age, f) - 14;
  }
  // Line breaks are replaced in a copy, so the preview and the chosen text keep them.
  std::string one_line = e.text;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  const std::string shown = elide_to_width(one_line, text_right_edge - (r.min.x + 44));
  text_left(p, r.min.x + 44, cy, shown, ui::monospace_font(row_font_size()), primary());
  if (clicked) panel.clicked_row = i;
  if (i == panel.selected && panel.scroll) ImGui::SetScrollHereY(0.5f);
}

void history_preview(const Panel& panel) {
  const HistoryEntry& e = (*panel.entries)[(*panel.rows)[panel.selected]];
  ui::FontScope font(ui::proportional_font(11.5f));
  const ImVec2 o = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(o.x + 16, o.y + 10));
  ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + panel.width - 32);
  ImGui::PushStyleColor(ImGuiCol_Text, primary().packed());
  // TextUnformatted does not treat the text as a format string, so a percent sign in a command
  // shows as typed.
  ImGui::TextUnformatted(e.text.c_str(), e.text.c_str() + e.text.size());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(1, 10));
}

void footer(float width) {
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float cy = o.y + 12;
  const ui::FontId f = ui::proportional_font(11.5f);
  auto words = [&](float x, std::string_view s) {
    text_left(p, x, cy, s, f, muted());
    return x + ui::text_width(s, f);
  };
  float x = key_cap(p, o.x + 16, cy, "\xE2\x86\x91");
  x = key_cap(p, x + 3, cy, "\xE2\x86\x93");
  x = words(x + 6, "to navigate");
  x = key_cap(p, x + 14, cy, "shift");
  x = key_cap(p, x + 3, cy, "tab");
  x = words(x + 6, "to cycle tabs");
  x = key_cap(p, x + 14, cy, "esc");
  words(x + 6, "to dismiss");
  ImGui::Dummy(ImVec2(width, 24));
}

void draw_history_panel(Panel& panel, ImGuiID seed) {
  // With no item spacing the rows stack without gaps, so their total height matches the list
  // height, which is a plain multiple of kRowHeight.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  header(panel, seed);
  horizontal_rule(panel.width);
  ImGui::BeginChild(ImGui::GetID("hlist"), ImVec2(panel.width, panel.list_height), false,
                    ImGuiWindowFlags_NoBackground);
  for (std::size_t i = 0; i < panel.rows->size(); ++i) history_row(panel, i, seed);
  ImGui::EndChild();
  if (panel.preview_height > 0 && panel.selected < panel.rows->size()) {
    horizontal_rule(panel.width);
    ImGui::BeginChild(ImGui::GetID("hprev"), ImVec2(panel.width, panel.preview_height), false,
                      ImGuiWindowFlags_NoBackground);
    history_preview(panel);
    ImGui::EndChild();
  }
  horizontal_rule(panel.width);
  footer(panel.width);
  ImGui::PopStyleVar(2);
}

std::uint64_t unix_now() {
  return std::uint64_t(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()));
}

}  // namespace

// Rows keep the order of the entries, so the caller passes the oldest first. The row count is not
// known here; the clamp in show_history_popup turns kHistoryLastRow into a real index.
void open_history_popup(HistoryPopupState& state, std::vector<HistoryEntry> entries) {
  state.entries = std::move(entries);
  state.tab = 0;
  state.selected = kHistoryLastRow;
  state.open = true;
}

HistoryPanelHeights history_panel_heights(unsigned tab, std::size_t rows) {
  if (rows == 0) return {kRowHeight, 0};
  // Tab 2 shows fewer rows because it also has the preview: 20 rows there give heights of 135 and
  // 150, on another tab 243 and 0.
  const std::size_t shown = std::min<std::size_t>(rows, tab == 2 ? 5 : 9);
  return {kRowHeight * float(shown), tab == 2 ? 150.0f : 0.0f};
}

std::string elide_to_width(std::string_view text, float width) {
  // The width is tested first because converting a negative float to size_t is undefined. A width
  // of 100 allows 14 characters, so a longer text keeps 13 and the ellipsis takes the last place.
  const std::size_t n = std::max<std::size_t>(6, width > 0 ? std::size_t(width / 6.9f) : 0);
  if (core::char_count(text) <= n) return std::string(text);
  return std::string(core::truncate_chars(text, n - 1)) + "\xE2\x80\xA6";
}

std::string format_time_ago(std::uint64_t t, std::uint64_t now) {
  if (t == 0) return {};
  // The test for a time ahead comes first, since now - t would wrap around in unsigned arithmetic.
  if (t > now || now - t < 60) return "just now";
  const std::uint64_t secs = now - t;
  struct Unit {
    std::uint64_t below, per;
    const char* name;
  };
  static constexpr std::array<Unit, 4> kUnits = {Unit{3600, 60, "min"}, Unit{86400, 3600, "hr"},
                                                 Unit{1209600, 86400, "day"}, Unit{UINT64_MAX, 604800, "week"}};
  // The search cannot fail: t is at least 1 here, so secs stays below the last limit, UINT64_MAX.
  // 5400 seconds picks hours and gives "1 hr ago"; 1209600 is the first value counted in weeks, as
  // "2 weeks ago".
  const Unit& u = *std::find_if(kUnits.begin(), kUnits.end(), [&](const Unit& x) { return secs < x.below; });
  const std::uint64_t n = secs / u.per;
  return std::to_string(n) + " " + u.name + (n == 1 ? "" : "s") + " ago";
}

std::string format_time_ago(std::uint64_t t) { return format_time_ago(t, unix_now()); }

std::optional<std::string> show_history_popup(HistoryPopupState& st, ui::Rect anchor, std::uint64_t seed) {
  if (!st.open) return std::nullopt;
  const std::size_t before = st.selected;
  if (ui::consume_key(ImGuiKey_Escape, 0)) {
    st.open = false;
    return std::nullopt;
  }
  if (ui::consume_key(ImGuiKey_Tab, ui::shift_modifier())) {
    st.tab = (st.tab + 1) % 3;
    st.selected = kHistoryLastRow;
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < st.entries.size(); ++i)
    if (on_tab(st.entries[i], st.tab)) rows.push_back(i);
  if (st.selected >= rows.size()) st.selected = rows.empty() ? 0 : rows.size() - 1;
  bool closed = false;
  std::optional<std::string> chosen;
  if (ui::consume_key(ImGuiKey_UpArrow, 0) && st.selected > 0) --st.selected;
  if (ui::consume_key(ImGuiKey_DownArrow, 0)) {
    // Down on the last row closes the popup without a choice. An empty list takes the same path,
    // since 0 + 1 >= 0.
    if (st.selected + 1 >= rows.size()) closed = true;
    else ++st.selected;
  }
  if (ui::consume_key(ImGuiKey_Enter, 0) || ui::consume_key(ImGuiKey_KeypadEnter, 0)) {
    closed = true;
    if (st.selected < rows.size()) chosen = st.entries[rows[st.selected]].text;
  }
  if (closed) {
    st.open = false;
    return chosen;
  }

  const auto heights = history_panel_heights(st.tab, rows.size());
  Panel panel;
  panel.width = std::max(anchor.width(), 420.0f);
  panel.tab = st.tab;
  panel.rows = &rows;
  panel.entries = &st.entries;
  panel.selected = st.selected;
  panel.list_height = heights.list;
  panel.preview_height = rows.empty() ? 0.0f : heights.preview;
  // Scrolls only when the selection changed in this frame, so a list scrolled by mouse stays where
  // it is. After opening, the clamp from kHistoryLastRow counts as a change and brings the last
  // row into view.
  panel.scroll = st.selected != before;
  // Kept in a named string because area holds its c_str pointer, which must stay valid until the
  // window is drawn.
  const std::string id = "##history_popup_" + std::to_string(seed);
  const ui::DialogArea area{id.c_str(), ui::DialogLayer::Foreground, {anchor.min.x, anchor.min.y - 6}, {0, 1}, true};
  ui::show_styled_window(area, ui::dialog_frame_style(ui::DialogKind::HistoryPopup),
                         [&] { draw_history_panel(panel, ImGui::GetID("history")); });
  if (panel.clicked_tab) {
    st.tab = *panel.clicked_tab;
    st.selected = kHistoryLastRow;
  }
  if (panel.clicked_row) {
    st.open = false;
    return st.entries[rows[*panel.clicked_row]].text;
  }
  return std::nullopt;
}

}  // namespace drav::history
