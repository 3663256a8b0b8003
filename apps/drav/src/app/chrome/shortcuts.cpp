/*
 * Draws two views of the palette registry: a searchable modal window and a reference docked at the
 * right. Both pass registry indexes around instead of entries, and both paint key caps from right
 * to left on a draw list after reserving the row's space with a dummy item. In the window, the
 * search text is folded into a query, the query picks the rows, and the rows are drawn in a
 * scrolling child. The open flags and the search text belong to the caller, who calls the show
 * functions every frame.
 */
#include "app/chrome/shortcuts.h"

#include <imgui.h>

#include <algorithm>

#include "app/chrome/external_open.h"
#include "app/chrome/window_commands.h"
#include "app/dialogs/dialog_frame.h"
#include "app/window/keybindings.h"
#include "drav/core/unicode.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

constexpr float kCapHeight = 19.0f;
constexpr float kSmallCapHeight = 17.0f;
constexpr float kCapTextSize = 10.5f;
// Used for the painted row, for the clipper's step and for the height of the scroll area, so these
// three change together.
constexpr float kRowHeight = 34.0f;
// Sets both the reference's distance from the right edge and, less 24, its content width of 276.
constexpr float kReferenceWidth = 300.0f;

ui::Rgba stripe_color() { return ui::themed(ui::rgb(237, 237, 239), ui::rgb(17, 17, 17)); }
ui::Rgba cap_text_color() { return ui::themed(ui::rgb(36, 38, 43), ui::rgb(255, 255, 255)); }

// One cap with its top-left corner at `at`; answers its width.
float paint_cap(ImDrawList* dl, ImVec2 at, std::string_view label, float height, bool small) {
  // The font must be in place before the label is measured, or the cap would be sized for another
  // font than the one drawn. Painting goes straight to the draw list and does not move the layout
  // cursor, so callers reserve the space themselves.
  ui::FontScope f(ui::proportional_font(kCapTextSize));
  const ImVec2 ts = ImGui::CalcTextSize(label.data(), label.data() + label.size());
  const float w = small ? small_shortcut_cap_width(ts.x) : shortcut_cap_width(ts.x);
  const ImVec2 end(at.x + w, at.y + height);
  dl->AddRectFilled(at, end, ui::control_fill_color().packed(), 4.0f);
  dl->AddRect(at, end, ui::control_border_color().packed(), 4.0f, 0, 1.0f);
  // The label is centred from its measured size: one 30 wide gets a cap of 42 and starts 6 in, one
  // 5 wide gets the minimum cap of 20 and starts 7.5 in.
  dl->AddText(ImVec2(at.x + (w - ts.x) * 0.5f, at.y + (height - ts.y) * 0.5f), cap_text_color().packed(),
              label.data(), label.data() + label.size());
  return w;
}

// Measures without painting, for layouts that need the width before they know the left edge. Font
// and padding have to match paint_cap, otherwise caps overlap or drift apart.
float cap_width(std::string_view label, bool small) {
  ui::FontScope f(ui::proportional_font(kCapTextSize));
  const float tw = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
  return small ? small_shortcut_cap_width(tw) : shortcut_cap_width(tw);
}

// Caps laid right to left ending at `right`, vertically centred on `cy`, the last label first.
void paint_caps_from_right(ImDrawList* dl, float right, float cy, const std::vector<std::string>& labels, float gap,
                           bool small) {
  const float h = small ? kSmallCapHeight : kCapHeight;
  float x = right;
  // With right at 500, a gap of 4 and widths 42 and 20, the last cap starts at 480 and the one
  // before it at 434, so the labels still read left to right.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    const float w = cap_width(*it, small);
    x -= w;
    paint_cap(dl, ImVec2(x, cy - h * 0.5f), *it, h, small);
    x -= gap;
  }
}

void muted_text(std::string_view text, float size) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace

// Each value in rows must be a valid index into the palette registry; it is used without a bounds
// check. Runs inside an open ImGui window and draws at its cursor.
void shortcut_list(const std::vector<std::size_t>& rows) {
  const auto registry = palette_registry();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (rows.empty()) {
    ImGui::Dummy(ImVec2(0, 16));
    ui::FontScope f(ui::proportional_font(13));
    const char* kNone = "No shortcuts match.";
    const float tw = ImGui::CalcTextSize(kNone).x;
    // The offset stops at zero, so in a narrow window the message starts at the left edge instead
    // of moving out of it.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - tw) * 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::TextUnformatted(kNone);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 16));
    return;
  }
  // Rows out of view are left out; the clipper keeps the list's height and scroll.
  ImGuiListClipper clipper;
  // The step must equal what one row really takes up: its dummy item plus the spacing ImGui adds
  // after it. With a spacing of 4 that is 38 a row; any other value would put rows and scroll bar
  // out of step.
  clipper.Begin(int(rows.size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step())
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const std::size_t n = std::size_t(row);
      const PaletteEntry& e = registry[rows[n]];
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
      ImGui::Dummy(ImVec2(w, kRowHeight));
      const ImVec2 q(p.x + w, p.y + kRowHeight);
      // Striping follows the position in the filtered list, not the registry index, so the stripes
      // alternate whatever the search leaves.
      if (n % 2 == 0) dl->AddRectFilled(p, q, stripe_color().packed(), 4.0f);
      const float cy = p.y + kRowHeight * 0.5f;
      {
        ui::FontScope f(ui::proportional_font(13));
        const float th = ImGui::GetFontSize();
        dl->AddText(ImVec2(p.x + 10, cy - th * 0.5f), ui::strong_text_color().packed(), e.name.data(),
                    e.name.data() + e.name.size());
      }
      // Caps grow leftwards from the right edge, so a long chord is cut off 220 in rather than
      // painted over the name. Passing true intersects this with the current clip, which keeps
      // partly scrolled rows inside the list.
      const ImVec4 clip(p.x + 220, p.y, q.x - 8, q.y);
      dl->PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w), true);
      paint_caps_from_right(dl, q.x - 8, cy, action_shortcut_text(e.name, e.keys), 4.0f, false);
      dl->PopClipRect();
    }
  clipper.End();
}

namespace {

void shortcuts_window_contents(std::string& search) {
  const float w = shortcuts_window_width(ImGui::GetMainViewport()->Size.x);
  hold_contents_width(w);
  {
    ui::FontScope f(ui::proportional_font(15));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::TextUnformatted("All keyboard shortcuts");
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 4));
  muted_text("Every bound action, from the command-palette registry. Use", 11.5f);
  ImGui::SameLine(0, 4);
  static const std::string kReferenceKeys[] = {"ctrl", "/"};
  draw_key_caps(kReferenceKeys);
  ImGui::SameLine(0, 4);
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(1.0f, ImGui::GetContentRegionAvail().x));
    ImGui::TextWrapped("for the quick side-pane reference.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 10));
  {
    ui::FontScope f(ui::proportional_font(13));
    // Focus is requested only in the frame the window appears, and before the field is made, since
    // the request goes to the next text field. Repeating it every frame would keep pulling the
    // focus back.
    if (ImGui::IsWindowAppearing()) ui::focus_next_text_field();
    ui::text_field("shortcut_search", search, "Find a shortcut by its name or its keys", false, w - 4);
  }
  ImGui::Dummy(ImVec2(0, 8));
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + w, p.y + 0.5f),
                                        ui::border_color().packed(), 1.0f);
    ImGui::Dummy(ImVec2(w, 1));
  }
  ImGui::Dummy(ImVec2(0, 4));
  // Computed after the text field has run, so that an edit made in this frame already filters the
  // list below.
  const std::vector<std::size_t> rows = shortcut_window_rows(shortcut_query(search));
  // With a spacing of 4, five rows give 190 and the child fits them exactly; twenty give 760,
  // which the cap of 420 turns into a scrolling list. The 64 leaves room for the message shown
  // when nothing matches.
  const float content_h = rows.empty() ? 64.0f : float(rows.size()) * (kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  ImGui::BeginChild("shortcut_list_scroll", ImVec2(w, std::min(420.0f, content_h)), false);
  shortcut_list(rows);
  ImGui::EndChild();
}

void shortcut_reference_contents(bool& open) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float w = kReferenceWidth - 24;
  hold_contents_width(w);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  {
    ui::FontScope f(ui::proportional_font(13));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::TextUnformatted("Keyboard shortcuts");
    ImGui::PopStyleColor();
  }
  ImGui::SameLine();
  // Places the 20 wide close button flush with the right edge of the contents, level with the
  // heading whose position was saved in top.
  ImGui::SetCursorScreenPos(ImVec2(top.x + w - 20, top.y));
  if (ui::close_button("shortcut_reference_close", 20, 12).clicked) open = false;
  ImGui::Dummy(ImVec2(0, 8));
  // The list gets the viewport height less 92 and less what the heading has used: 900 high with 30
  // used leaves 778. It never falls below 40.
  const float rest = std::max(40.0f, vp->Size.y - 92 - (ImGui::GetCursorScreenPos().y - top.y));
  ImGui::BeginChild("shortcut_reference_scroll", ImVec2(w, rest), false);
  const auto registry = palette_registry();
  // Fetched after BeginChild, so this is the child's own draw list and the rows are clipped to the
  // scroll area.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const std::size_t i : quick_reference_rows()) {
    const PaletteEntry& e = registry[i];
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float rw = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(rw, kSmallCapHeight));
    const float cy = p.y + kSmallCapHeight * 0.5f;
    {
      ui::FontScope f(ui::proportional_font(11.5f));
      dl->AddText(ImVec2(p.x, cy - ImGui::GetFontSize() * 0.5f), ui::strong_text_color().packed(), e.name.data(),
                  e.name.data() + e.name.size());
    }
    paint_caps_from_right(dl, p.x + rw, cy, action_shortcut_text(e.name, e.keys), 3.0f, true);
    ImGui::Dummy(ImVec2(0, 5));
  }
  ImGui::EndChild();
}

}  // namespace

std::string shortcut_query(std::string_view search) { return shortcut_search_fold(core::trim(search)); }

namespace {

// A palette entry is searched by its name, its category, the chord bound to its action, then
// its default key glyphs.
std::vector<std::string> palette_search_texts(const PaletteEntry& e, const std::map<std::string, std::string>& bindings) {
  // Texts get the same folding as the query, so letter case does not matter on either side. The
  // default glyphs are added even where the user has bound another chord, so an entry can be found
  // by both.
  std::vector<std::string> texts{shortcut_search_fold(e.name), shortcut_search_fold(e.category)};
  for (const std::string& label : action_shortcut_text(e.name, e.keys, bindings)) texts.push_back(shortcut_search_fold(label));
  for (std::string_view g : e.keys) texts.push_back(shortcut_search_fold(g));
  return texts;
}

}  // namespace

std::vector<std::size_t> shortcut_window_rows(std::string_view query,
                                                const std::map<std::string, std::string>& bindings) {
  const auto registry = palette_registry();
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < registry.size(); ++i) {
    const PaletteEntry& e = registry[i];
    if (shortcut_row_matches(query, palette_search_texts(e, bindings))) out.push_back(i);
  }
  return out;
}

// Reads the user's bindings anew on each call, so a changed binding counts from the next frame.
// The snapshot lives until the inner call returns, which covers the reference passed in.
std::vector<std::size_t> shortcut_window_rows(std::string_view query) {
  return shortcut_window_rows(query, settings::settings_snapshot()->keybindings);
}

std::vector<std::size_t> quick_reference_rows() {
  const auto registry = palette_registry();
  std::vector<std::size_t> out;
  // Only the default keys decide here; a chord the user has bound does not bring an entry in.
  for (std::size_t i = 0; i < registry.size(); ++i)
    if (!registry[i].keys.empty()) out.push_back(i);
  return out;
}

// Leaves 80 of the screen free up to a limit of 640: a screen of 700 gives 620, one of 1920 gives
// 640.
float shortcuts_window_width(float screen_width) { return std::min(screen_width - 80.0f, 640.0f); }

// Adds 6 on each side of the label, with a floor of 20 that applies to labels up to 8 wide.
float shortcut_cap_width(float label_width) { return std::max(label_width + 12.0f, 20.0f); }
float small_shortcut_cap_width(float label_width) { return std::max(label_width + 10.0f, 18.0f); }

// The group turns the caps into one item, so a SameLine after the call continues to the right of
// the last cap.
void draw_key_caps(std::span<const std::string> labels) {
  ImGui::BeginGroup();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 4);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = paint_cap(ImGui::GetWindowDrawList(), p, labels[i], kCapHeight, false);
    ImGui::Dummy(ImVec2(w, kCapHeight));
  }
  ImGui::EndGroup();
}

void show_shortcuts_window(bool& open, std::string& search, bool escape_pressed) {
  if (!open) return;
  // Both ways of closing also clear the search, so the next opening starts with the full list.
  // Escape is tested first, which skips the backdrop in that frame.
  if (escape_pressed || modal_backdrop("##shortcuts_backdrop")) {
    open = false;
    search.clear();
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Anchored by its top centre, 60 below the viewport's top, so the window's top edge stays still
  // while the number of matches changes its height.
  const DialogArea area{"##shortcuts_window", DialogLayer::Foreground,
                        {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 60.0f}, {0.5f, 0.0f}};
  show_styled_window(area, dialog_frame_style(DialogKind::AllShortcuts), [&] { shortcuts_window_contents(search); });
}

// No backdrop is put up here, so clicks elsewhere do not close the reference.
void show_shortcut_reference(bool& open, bool escape_pressed) {
  if (!open) return;
  if (escape_pressed) {
    open = false;
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Anchored by its top left corner: in a viewport 1280 wide starting at 0 it sits at x 980, 35
  // down.
  const DialogArea area{"##shortcut_reference", DialogLayer::Foreground,
                        {vp->Pos.x + vp->Size.x - kReferenceWidth, vp->Pos.y + 35.0f}, {0.0f, 0.0f}};
  show_styled_window(area, dialog_frame_style(DialogKind::QuickReference), [&] { shortcut_reference_contents(open); });
}

}  // namespace drav::app
