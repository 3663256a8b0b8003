/*
 * Shows the saved conversations in two forms: a card that rises from the bottom of a pane, and a
 * drop-down that hangs under a button. The rows are rebuilt from the shared conversation list and
 * the open panes, narrowed by tab and query, and then given to the key handling or the drawing.
 * Both forms keep their state in SwitcherState, where the selected index counts filtered rows, so
 * a changed tab or query sends it back to 0. For the card, keys and drawing are separate steps
 * that each build and filter their own rows, and a chosen path ends in open_conversation_in_tab;
 * the drop-down hands the chosen row back to its caller.
 */
#include "palette/switcher.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "agent/harness/text_helpers.h"
#include "agent/ui/helpers/text_format.h"
#include "app/tabs/agent_panes.h"
#include "app/window/frame_helpers.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"
#include "pane/prompt/conversation_picker.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {

// The cut comes before the filter, so a search looks only through the first 200 entries of the
// shared list.
constexpr std::size_t kMaxRows = 200;
constexpr float kStripHeight = 26.0f;
constexpr float kRowHeight = 21.0f;
constexpr float kEmptyRowHeight = 30.0f;
constexpr float kSearchHeight = 40.0f;
constexpr float kMinCardWidth = 280.0f;
constexpr float kDropdownMinWidth = 280.0f;
constexpr float kDropdownRowHeight = 26.0f;
// Rows visible before the drop-down scrolls: 12 rows of 26 make a list at most 312 high.
constexpr std::size_t kDropdownRows = 12;

bool press_of(const InputEvent& e, Key key) { return e.is_press() && e.key == key; }

// Light / dark colour pairs of the card.
ImU32 themed(ImU32 light, ImU32 dark) { return ui::is_light_theme() ? light : dark; }
ImU32 card_fill() { return themed(IM_COL32(245, 245, 246, 255), IM_COL32(5, 5, 5, 255)); }
ImU32 header_fill() { return themed(IM_COL32(233, 234, 237, 255), IM_COL32(30, 30, 30, 255)); }
ImU32 header_line() { return themed(IM_COL32(216, 217, 220, 255), IM_COL32(30, 30, 30, 255)); }
ImU32 strong_text() { return themed(IM_COL32(23, 24, 27, 255), IM_COL32(230, 230, 230, 255)); }
ImU32 muted_text() { return themed(IM_COL32(95, 97, 103, 255), IM_COL32(155, 155, 155, 255)); }
// Alpha 153 of 255 is 60 percent, so the card's fill shows through a hovered row.
ImU32 hover_fill() { return themed(IM_COL32(133, 134, 136, 153), IM_COL32(25, 25, 25, 153)); }
ImU32 mark_fill() { return themed(IM_COL32(228, 229, 232, 255), IM_COL32(42, 42, 42, 255)); }
ImU32 tick_colour() { return themed(IM_COL32(15, 110, 42, 255), IM_COL32(180, 250, 114, 255)); }
ImU32 ring_colour() { return themed(IM_COL32(123, 59, 168, 255), IM_COL32(201, 142, 242, 255)); }
ImU32 cap_border() { return themed(IM_COL32(201, 203, 208, 255), IM_COL32(42, 42, 42, 255)); }
ImU32 cap_text() { return themed(IM_COL32(36, 38, 43, 255), IM_COL32(255, 255, 255, 255)); }

// Text in a font, with its vertical centre at cy.
float draw_text(ImDrawList* dl, ui::FontId font, float x, float cy, ImU32 colour, std::string_view text) {
  ui::FontScope f(font);
  // The end pointer is passed here and to AddText because a string_view need not end in a null
  // byte.
  const ImVec2 ts = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  dl->AddText(ImVec2(x, cy - ts.y * 0.5f), colour, text.data(), text.data() + text.size());
  // The width goes back to the caller, which uses it to place whatever follows on the same line.
  return ts.x;
}

// The longest leading part of text that fits in width, with "…" when cut.
std::string fit_text(std::string_view text, ui::FontId font, float width) {
  if (ui::text_width(text, font) <= width) return std::string(text);
  // The ellipsis width is set aside from the start: with a width of 50 and an ellipsis of 10,
  // characters are taken while their sum stays within 40.
  const float ell = ui::text_width("…", font);
  std::string out;
  float used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Steps over one whole UTF-8 character, since bytes of the form 10xxxxxx continue the one
    // before. "é" is the bytes C3 A9, so next moves by 2 and a character is never split.
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const float cw = ui::text_width(text.substr(i, next - i), font);
    if (used + cw + ell > width) break;
    used += cw;
    out.append(text.substr(i, next - i));
    i = next;
  }
  // When not even one character fits, the result is the ellipsis alone.
  return out + "…";
}

// The right half of a disc: 13 points on the circle from the top through the right to the bottom.
void half_disc(ImDrawList* dl, ImVec2 c, float r, ImU32 colour) {
  ImVec2 pts[13];
  for (int i = 0; i < 13; ++i) {
    // The angle runs from -90 to +90 degrees in 12 steps. Screen y grows downwards, so i = 0 is
    // the top, i = 6 the rightmost point and i = 12 the bottom.
    const float a = -std::numbers::pi_v<float> / 2 + std::numbers::pi_v<float> * float(i) / 12.0f;
    pts[i] = ImVec2(c.x + r * std::cos(a), c.y + r * std::sin(a));
  }
  dl->AddConvexPolyFilled(pts, 13, colour);
}

// Paints only, into space the caller has already reserved with its button; p is the row's top-left
// corner. A running conversation gets a ring with its right half filled, any other a tick on a
// small square.
void draw_switcher_row(ImDrawList* dl, const SwitcherRow& row, ImVec2 p, float w) {
  const float cx = p.x + 24, cy = p.y + kRowHeight * 0.5f;
  if (row.running) {
    dl->AddCircle(ImVec2(cx, cy), 5.0f, ring_colour(), 0, 1.3f);
    half_disc(dl, ImVec2(cx, cy), 5.0f, ring_colour());
  } else {
    dl->AddRectFilled(ImVec2(cx - 7, cy - 7), ImVec2(cx + 7, cy + 7), mark_fill(), 3.0f);
    const ImVec2 tick[] = {{cx - 3.2f, cy + 0.2f}, {cx - 0.9f, cy + 2.6f}, {cx + 3.6f, cy - 2.6f}};
    dl->AddPolyline(tick, 3, tick_colour(), 0, 1.4f);
  }
  // The age is measured first because it is right-aligned and its width comes off the title's
  // share. With w = 400 and an age 60 wide, the title and note get 400 - 40 - 60 - 32 = 268; the
  // share never drops below 40.
  const ui::FontId age_font = ui::proportional_font(12);
  const float age_w = ui::text_width(row.age, age_font);
  draw_text(dl, age_font, p.x + w - 16 - age_w, cy, muted_text(), row.age);
  // Title and note share one line, cut with "…".
  const float line_w = std::max(w - 40 - age_w - 32, 40.0f);
  const ui::FontId title_font = ui::proportional_font(13);
  const std::string title = agent::flatten_to_one_line(row.title);
  const std::string shown = fit_text(title, title_font, line_w);
  const float tw = draw_text(dl, title_font, p.x + 40, cy, strong_text(), shown);
  if (row.open_elsewhere && shown.size() == title.size()) {
    const ui::FontId note_font{12.0f, ui::FontFamily::Italic};
    // The note gets what the title leaves after a gap of 6: a share of 268 and a title 100 wide
    // leave 162. With nothing left the note is dropped.
    const float left = line_w - tw - 6;
    if (left > 0)
      draw_text(dl, note_font, p.x + 40 + tw + 6, cy, muted_text(), fit_text("open in different pane", note_font, left));
  }
}

// Header strip with the title and the two tabs; answers a clicked tab.
std::optional<SwitcherTab> draw_header(ImDrawList* dl, const SwitcherState& s, float w) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 q(p.x + w, p.y + kStripHeight);
  const float cy = p.y + kStripHeight * 0.5f;
  dl->AddRectFilled(p, q, header_fill());
  dl->AddLine(p, ImVec2(q.x, p.y), header_line());
  dl->AddLine(ImVec2(p.x, q.y - 1), ImVec2(q.x, q.y - 1), header_line());
  const float title_w = draw_text(dl, ui::monospace_font(12.5f), p.x + 16, cy, strong_text(), "/CONVERSATIONS");
  std::optional<SwitcherTab> clicked;
  float x = p.x + 16 + title_w + 16;
  for (const auto& [tab, label] : {std::pair{SwitcherTab::All, "All"}, {SwitcherTab::CurrentDirectory, "Current Directory"}}) {
    const bool active = s.tab == tab;
    // The bold font of the active tab has its own widths, so the tab is measured in the font it is
    // drawn with. The tabs can therefore shift a little when the active one changes.
    const ui::FontId font = active ? ui::bold_font(12.5f) : ui::proportional_font(12.5f);
    const float tab_w = ui::text_width(label, font) + 20;
    ImGui::SetCursorScreenPos(ImVec2(x, p.y));
    ImGui::PushID("convo_switcher_tab");
    // A click is only reported; s is const here and the caller stores the new tab. This frame
    // still paints the old one as active.
    if (ImGui::InvisibleButton(label, ImVec2(tab_w, kStripHeight))) clicked = tab;
    ImGui::PopID();
    // Filling with the card's colour makes the active tab look joined to the card. The fill stays
    // 1 pixel inside the strip so that its top and bottom lines survive.
    if (active) dl->AddRectFilled(ImVec2(x, p.y + 1), ImVec2(x + tab_w, q.y - 1), card_fill());
    dl->AddLine(ImVec2(x, p.y), ImVec2(x, q.y), header_line());
    dl->AddLine(ImVec2(x + tab_w, p.y), ImVec2(x + tab_w, q.y), header_line());
    draw_text(dl, font, x + 10, cy, active ? strong_text() : muted_text(), label);
    x += tab_w;
  }
  // The tab buttons moved the cursor, so it is put back at the left edge below the strip. The
  // empty Dummy makes that position count towards the size of the auto-sized window.
  ImGui::SetCursorScreenPos(ImVec2(p.x, q.y));
  ImGui::Dummy(ImVec2(w, 0));
  return clicked;
}

void draw_hints(ImDrawList* dl, float w) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float cy = p.y + kStripHeight * 0.5f;
  dl->AddLine(p, ImVec2(p.x + w, p.y), header_line());
  dl->AddLine(ImVec2(p.x, p.y + kStripHeight - 1), ImVec2(p.x + w, p.y + kStripHeight - 1), header_line());
  struct Hint {
    std::vector<std::string_view> keys;
    std::string_view text;
  };
  const Hint hints[] = {{{"↵"}, "go to conversation"},
                        {{"↑", "↓"}, "to navigate"},
                        {{"shift", "tab"}, "to cycle tabs"},
                        {{"esc"}, "to dismiss"}};
  const ui::FontId key_font = ui::proportional_font(11);
  float x = p.x + 16;
  for (const Hint& h : hints) {
    for (std::string_view k : h.keys) {
      const float kw = ui::text_width(k, key_font);
      // A key cap is at least 15 wide so that a single arrow does not get a sliver. A glyph 5 wide
      // gives max(13, 15) = 15 and is drawn (15 - 5) / 2 = 5 from the cap's left edge.
      const float cw = std::max(kw + 8, 15.0f);
      const ImVec2 a(x, cy - 7.5f), b(x + cw, cy + 7.5f);
      dl->AddRectFilled(a, b, mark_fill(), 3.0f);
      dl->AddRect(a, b, cap_border(), 3.0f, 0, 1.0f);
      draw_text(dl, key_font, x + (cw - kw) * 0.5f, cy, cap_text(), k);
      x += cw + 4;
    }
    x += 2;
    x += draw_text(dl, ui::proportional_font(11.5f), x, cy, muted_text(), h.text) + 16;
  }
  // Draw list calls do not move the cursor, so the strip's height has to be reserved here for the
  // search field to land below it.
  ImGui::Dummy(ImVec2(w, kStripHeight));
}

// NoNav keeps ImGui's own keyboard navigation away from these windows. With AlwaysAutoResize the
// height, which both windows pass as 0, follows the content while the given width is kept.
constexpr ImGuiWindowFlags kCardFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav |
                                        ImGuiWindowFlags_AlwaysAutoResize;

// The old drop-down's list: query field, folder toggle and rows.
struct ListResult {
  // Index into the rows that were passed in, which are the filtered ones; none when no row was
  // clicked this frame.
  std::optional<std::size_t> pick;
};

// Expects rows that are already filtered by s. A query or checkbox change made in here therefore
// shows in the list on the next frame.
ListResult draw_dropdown_list(SwitcherState& s, const std::vector<SwitcherRow>& rows, float width) {
  ListResult out;
  // The exchange stands first so that the request is cleared whatever the second test says. The
  // field also takes the keyboard back whenever no item is active, for instance after the click on
  // the checkbox has ended.
  if (std::exchange(s.focus_request, false) || !ImGui::IsAnyItemActive()) ui::focus_next_text_field();
  const std::string before = s.query;
  ui::text_field("switcher_query", s.query, "Search conversations", false, width);
  if (s.query != before) s.selected = 0;
  bool only = s.tab == SwitcherTab::CurrentDirectory;
  if (ImGui::Checkbox("This folder only", &only)) {
    s.tab = only ? SwitcherTab::CurrentDirectory : SwitcherTab::All;
    s.selected = 0;
  }
  const std::size_t n = rows.size();
  // An empty list keeps the height of one row for its message: 0 rows give 26, 5 give 130 and 50
  // give 12 * 26 = 312.
  const float list_h = float(std::clamp<std::size_t>(n, 1, kDropdownRows)) * kDropdownRowHeight;
  ImGui::BeginChild("switcher_rows", ImVec2(width, list_h), false);
  if (std::exchange(s.scroll_to_selected, false)) ImGui::SetScrollY(0);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float font = ImGui::GetFontSize();
  if (n == 0) ImGui::TextColored(ImColor(ui::muted_text_color().packed()), "No conversations");
  // The stored index may point past a list that has since shrunk, so it is clamped for drawing;
  // s.selected itself is left as it is.
  const std::size_t sel = n == 0 ? 0 : std::min(s.selected, n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // The buttons all share the name "row"; the pushed index is what gives each its own ImGui id.
    ImGui::PushID(int(i));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::InvisibleButton("row", ImVec2(w, kDropdownRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) out.pick = i;
    ImGui::PopID();
    if (i == sel || hovered)
      dl->AddRectFilled(p, ImVec2(p.x + w, p.y + kDropdownRowHeight), ui::row_highlight_color().packed(), 4.0f);
    const float ty = p.y + (kDropdownRowHeight - font) / 2;
    // The cut is by character count, not by width. The copy into a std::string supplies the null
    // terminator that c_str() needs below.
    const std::string title(core::truncate_chars(rows[i].title.empty() ? "Untitled" : rows[i].title, 60));
    dl->AddText(ImVec2(p.x + 10, ty), ui::strong_text_color().packed(), title.c_str());
    // One note at most: a running conversation says "working" even when it is also open elsewhere.
    const char* note = rows[i].running ? "working" : rows[i].open_elsewhere ? "open" : "";
    const float nw = ImGui::CalcTextSize(note).x;
    dl->AddText(ImVec2(p.x + w - 10 - nw, ty), ui::muted_text_color().packed(), note);
  }
  ImGui::EndChild();
  return out;
}

}  // namespace

// Joins the shared conversation list with what the panes have open. The rows keep the list's order
// and are not filtered yet; the current folder and the pane's rectangle come back with them, so
// one call describes one moment.
SwitcherRows build_switcher_rows(const App& app) {
  // Held for the whole function, because the loop takes references into its entries.
  const pane::ConversationListShared snapshot = pane::conversation_list_shared();
  const OpenPanes panes = open_panes(app);
  SwitcherRows out;
  out.pane_rect = panes.pane_rect;
  // The full path, not the display text: a folder under home shows as "~/…", which no saved
  // conversation's folder would ever equal.
  out.folder = panes.cwd.string();
  const std::size_t n = std::min<std::size_t>(snapshot->size(), kMaxRows);
  out.rows.reserve(n);
  // Read once, so that all ages in one list are measured from the same instant.
  const auto now = std::chrono::system_clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    const pane::ConversationListEntry& e = (*snapshot)[i];
    // Declared outside the condition because the reference file may bind to it and is used until
    // the end of the loop body.
    fs::path made;
    // An entry without a path is taken to be in the account's folder under its id: id "ab12"
    // becomes "ab12.json".
    if (e.file.empty()) made = settings::account_conversations_dir() / (e.id + ".json");
    const fs::path& file = e.file.empty() ? made : e.file;
    const OpenPanes::Mark m = panes.mark(file);
    out.rows.push_back({file.native(), e.title, agent::format_relative_age(e.updated, now), e.folder, m.open_elsewhere, m.busy});
  }
  return out;
}

namespace {
bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
char ascii_fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower-case containment without a lowered copy for ASCII text, which lower-cases byte for
// byte; other text takes the full Unicode mapping.
bool lower_contains(std::string_view text, std::string_view lowered_needle) {
  // Lower-casing can change the byte length of non-ASCII text, so such text is mapped as a whole
  // before the search.
  if (!is_ascii(text)) return core::to_lower(text).find(lowered_needle) != std::string::npos;
  const auto hit = std::search(text.begin(), text.end(), lowered_needle.begin(), lowered_needle.end(),
                               [](char a, char b) { return ascii_fold(a) == b; });
  // An empty needle in an empty text makes std::search return the end, which looks like a miss;
  // the second test keeps an empty needle matching everything.
  return hit != text.end() || lowered_needle.empty();
}

// same_folder against a key made once, copying nothing for ASCII folders.
bool folder_matches(std::string_view folder, std::string_view key) {
  // A conversation with a blank folder belongs to no folder, whatever the key is.
  if (core::trim(folder).empty()) return false;
  if (!is_ascii(folder)) return normalize_folder_key(folder) == key;
  std::string_view t = core::trim(folder);
  while (!t.empty() && (t.back() == '/' || t.back() == '\\')) t.remove_suffix(1);
  // Only the folder's side is folded, so key must already be lower-case with forward slashes.
  // "C:\Work\" loses its last separator above and then equals the key "c:/work".
  return t.size() == key.size() && std::equal(t.begin(), t.end(), key.begin(), [](char a, char b) {
           return (a == '\\' ? '/' : ascii_fold(a)) == b;
         });
}
}  // namespace

// Both conditions must hold: the folder on the Current Directory tab, and the title whenever the
// query is not blank. The order of rows is kept, and the result holds copies, so it does not
// depend on the input staying alive.
std::vector<SwitcherRow> filter_switcher_rows(const SwitcherState& state, const std::vector<SwitcherRow>& rows,
                                              std::string_view current_folder) {
  // Trimmed and lowered once for all rows, as lower_contains requires: "  Fix " searches for
  // "fix", and a query of blanks filters nothing.
  const std::string q = core::to_lower(core::trim(state.query));
  const bool by_folder = state.tab == SwitcherTab::CurrentDirectory;
  const std::string key = by_folder ? normalize_folder_key(current_folder) : std::string();
  std::vector<SwitcherRow> out;
  out.reserve(rows.size());
  for (const SwitcherRow& r : rows) {
    if (by_folder && !folder_matches(r.folder, key)) continue;
    if (!q.empty() && !lower_contains(r.title, q)) continue;
    out.push_back(r);
  }
  return out;
}

std::uint64_t conversations_elsewhere_count() {
  const settings::ConversationFolderCounts c = settings::conversation_folder_counts();
  return c.other_conversations + c.local_conversations + c.legacy_conversations;
}

// The first reason that applies wins: a query, then the folder tab, then conversations saved
// elsewhere. The count is therefore only shown on the All tab with a blank query.
std::string switcher_empty_text(const SwitcherState& state, std::uint64_t elsewhere) {
  if (!core::trim(state.query).empty()) return "No matches";
  if (state.tab == SwitcherTab::CurrentDirectory) return "No conversations in this folder yet";
  if (elsewhere > 0) return "None in this account — " + std::to_string(elsewhere) + " saved elsewhere on this device";
  return "No saved conversations yet";
}

// Takes its keys out of the input and returns the path to open, if any. The order matters: Escape
// ends the step before any other key is taken, and the tab is switched before filtering so that
// arrows and Enter act on the new tab's rows.
std::optional<fs::path> switcher_key_step(SwitcherState& s, FrameInput& in, const std::vector<SwitcherRow>& all,
                                          std::string_view folder) {
  if (in.consume([](const InputEvent& e) { return press_of(e, Key::Escape); }) > 0) {
    s.open = false;
    return std::nullopt;
  }
  // With two tabs, an even number of presses in one frame cancels out: 3 presses switch once, 2
  // not at all.
  if (in.consume([](const InputEvent& e) { return press_of(e, Key::Tab) && e.mods.shift; }) % 2 == 1) {
    s.tab = s.tab == SwitcherTab::All ? SwitcherTab::CurrentDirectory : SwitcherTab::All;
    s.selected = 0;
    s.scroll_to_selected = true;
  }
  // The rows of the tab just chosen.
  const auto rows = filter_switcher_rows(s, all, folder);
  const int down = in.consume([](const InputEvent& e) { return press_of(e, Key::Down); });
  const int up = in.consume([](const InputEvent& e) { return press_of(e, Key::Up); });
  const std::size_t n = rows.size();
  if (n > 0 && (down || up)) {
    std::size_t at = s.selected;
    // Each press counts, and the remainder wraps at the ends. With n = 5, Down from 4 gives 5 % 5
    // = 0, and Up from 0 gives (0 + 5 - 1) % 5 = 4; adding n first keeps the unsigned index from
    // going below zero.
    for (int i = 0; i < down; ++i) at = (at + 1) % n;
    for (int i = 0; i < up; ++i) at = (at + n - 1) % n;
    s.selected = at;
    s.scroll_to_selected = true;
  }
  // Enter with Shift is left in the input. Plain Enter is taken even when the list is empty, where
  // it does nothing and the switcher stays open.
  const bool enter = in.consume([](const InputEvent& e) { return press_of(e, Key::Enter) && !e.mods.shift; }) > 0;
  if (!enter || n == 0) return std::nullopt;
  s.open = false;
  // The rows may have become fewer since the index was stored, so it is clamped to the last one.
  return fs::path(rows[std::min(s.selected, n - 1)].path);
}

void switcher_keys_step(App& app, FrameInput& input) {
  SwitcherState& s = app.window.switcher;
  // A closed switcher leaves the input untouched, so its keys remain for whoever reads them next.
  if (!s.open) return;
  const SwitcherRows built = build_switcher_rows(app);
  if (const auto path = switcher_key_step(s, input, built.rows, built.folder)) open_conversation_in_tab(app, *path);
}

// Draws the card and returns the path of a clicked row. The rows must already be filtered by s; a
// tab or query changed during this call takes effect on the rows of the next frame.
std::optional<fs::path> show_conversation_switcher(SwitcherState& s, const std::vector<SwitcherRow>& rows,
                                                   const pane::Rect& pane_rect, std::string_view) {
  if (!s.open) return std::nullopt;
  const std::size_t n = rows.size();
  // Written back, not just used locally, so that the next arrow key starts from the row that is
  // highlighted.
  s.selected = std::min(s.selected, n == 0 ? 0 : n - 1);
  // Read and cleared before anything below can set it again, so a request made by the search field
  // survives until the next frame.
  const bool scroll = std::exchange(s.scroll_to_selected, false);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Without a focused pane the card sits at the window's bottom-left.
  const bool has_pane = pane_rect.width() > 0 && pane_rect.height() > 0;
  const float pane_w = has_pane ? pane_rect.width() : vp->Size.x;
  const float pane_h = has_pane ? pane_rect.height() : vp->Size.y;
  const ImVec2 anchor = has_pane ? ImVec2(pane_rect.min_x, pane_rect.max_y) : ImVec2(vp->Pos.x, vp->Pos.y + vp->Size.y);
  // The card can be wider than its pane: a pane of 200 still gets a card of 280.
  const float w = std::max(pane_w, kMinCardWidth);
  // The pivot (0, 1) pins the card's bottom-left corner, so it grows upwards as rows are added. At
  // a pane bottom of 800, a card 300 high covers 500 to 800.
  ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, ImVec2(0, 1));
  ImGui::SetNextWindowSize(ImVec2(w, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, card_fill());
  ImGui::Begin("##conversation_switcher", nullptr, kCardFlags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Has to be read here, since the search field further down clears the flag in this same frame.
  const bool first = s.focus_request;  // the click that opened it is not a click outside
  std::optional<fs::path> chosen;
  if (const auto tab = draw_header(dl, s, w)) {
    s.tab = *tab;
    s.selected = 0;
  }
  ImGui::Dummy(ImVec2(w, 6));
  // Half the pane, within limits: a pane 1000 high allows 320, one of 400 allows 200 and one of
  // 160 allows 120. The rows scroll beyond that: 20 rows need 420.
  const float most = std::clamp(pane_h / 2, 120.0f, 320.0f);
  const float content = n == 0 ? kEmptyRowHeight : float(n) * kRowHeight;
  ImGui::BeginChild("conversation_list_rows", ImVec2(w, std::min(content, most)), false);
  ImDrawList* ldl = ImGui::GetWindowDrawList();
  if (n == 0) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    draw_text(ldl, ui::proportional_font(12.5f), p.x + 16, p.y + kEmptyRowHeight * 0.5f, muted_text(),
              switcher_empty_text(s, conversations_elsewhere_count()));
    ImGui::Dummy(ImVec2(w, kEmptyRowHeight));
  }
  for (std::size_t i = 0; i < n; ++i) {
    ImGui::PushID(int(i));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float rw = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::InvisibleButton("row", ImVec2(rw, kRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) chosen = fs::path(rows[i].path);
    // Works on the last submitted item, like the hover and click tests above it, so it must come
    // before another item is added.
    if (i == s.selected && scroll) ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
    ImGui::PopID();
    // Painted before draw_switcher_row, because a draw list stacks in call order and the fill
    // would otherwise cover the text.
    if (i == s.selected || hovered)
      ldl->AddRectFilled(ImVec2(p.x + 8, p.y), ImVec2(p.x + rw - 8, p.y + kRowHeight),
                         i == s.selected ? header_fill() : hover_fill(), 4.0f);
    draw_switcher_row(ldl, rows[i], p, rw);
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(w, 6));
  draw_hints(dl, w);
  // The search strip; the field keeps the keyboard.
  const ImVec2 sp = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(sp.x + 16, sp.y + 8));
  {
    ui::FontScope f(ui::monospace_font(13));
    // A transparent frame lets the card's own fill show behind the field.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, strong_text());
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, muted_text());
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const std::string before = s.query;
    if (std::exchange(s.focus_request, false) || !ImGui::IsAnyItemActive()) ui::focus_next_text_field();
    ui::text_field("switcher_query", s.query, "Search conversations", false, w - 32, kSearchHeight - 16);
    if (s.query != before) {
      s.selected = 0;
      s.scroll_to_selected = true;
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
  }
  // Moves to the strip's fixed height whatever height the field took, which keeps the card's lower
  // edge steady.
  ImGui::SetCursorScreenPos(ImVec2(sp.x, sp.y + kSearchHeight));
  ImGui::Dummy(ImVec2(w, 0));
  // Has to be asked before End, while the card is the current window. The flags count the rows'
  // child window as inside, and also a press that has just made the field or a row active.
  const bool outside = !first && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                       !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                               ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // The four style variables and one colour pushed before Begin are popped after End; the counts
  // must change together with the pushes.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  if (chosen || outside) s.open = false;
  return chosen;
}

void conversation_switcher_step(App& app, FrameEnv& env) {
  SwitcherState& s = app.window.switcher;
  // Nothing is built or shown in a frame that does not draw; switcher_keys_step has no such test.
  if (!s.open || !env.draw) return;
  const SwitcherRows built = build_switcher_rows(app);
  const auto rows = filter_switcher_rows(s, built.rows, built.folder);
  if (const auto path = show_conversation_switcher(s, rows, built.pane_rect, built.folder))
    open_conversation_in_tab(app, *path);
}

// The drop-down starts at the button's lower-left corner and is at least 280 wide: a button 120
// wide at x = 40 gives 40 to 320.
ui::Rect conversation_dropdown_rect(const ui::Rect& button, float height) {
  const float w = std::max(button.width(), kDropdownMinWidth);
  return ui::Rect{{button.min.x, button.max.y}, {button.min.x + w, button.max.y + height}};
}

// Unlike the card, this takes the unfiltered rows and filters them itself. It returns a copy of
// the clicked row and opens nothing; acting on it is the caller's part.
std::optional<SwitcherRow> show_conversation_dropdown(SwitcherState& s, const ui::Rect& button,
                                                      const std::vector<SwitcherRow>& all,
                                                      std::string_view current_folder) {
  if (!s.open) return std::nullopt;
  const auto rows = filter_switcher_rows(s, all, current_folder);
  // Only the position and width are used, so the height is passed as 0 and the window sizes
  // itself.
  const ui::Rect at = conversation_dropdown_rect(button, 0);
  // Taken before draw_dropdown_list clears the flag, so that the click which opened the list does
  // not close it at once.
  const bool first = s.focus_request;
  ImGui::SetNextWindowPos(ImVec2(at.min.x, at.min.y));
  ImGui::SetNextWindowSize(ImVec2(at.width(), 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::card_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::border_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
  ImGui::Begin("##conversation_dropdown", nullptr, kCardFlags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // The 16 is the window padding of 8 on both sides.
  const ListResult r = draw_dropdown_list(s, rows, at.width() - 16.0f);
  const bool outside = !first && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                       !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                               ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  // The index refers to the filtered rows, not to all. A pick closes the list and is returned; a
  // click outside closes it with no result.
  if (r.pick && *r.pick < rows.size()) {
    s.open = false;
    return rows[*r.pick];
  }
  if (outside) s.open = false;
  return std::nullopt;
}

}  // namespace drav::app
