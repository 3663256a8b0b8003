/*
 * Draws the popups that stand above a chip and reports, frame by frame, what the user did with
 * them. A list picker first takes its keys and moves the caller's highlighted row, then hands a
 * drawing callback to show_chip_popup, which places the window, sizes the scroll area and detects
 * closing. That order matters, because show_chip_popup takes Enter and Escape for itself.
 * Highlight, query and focus request belong to the caller; kept here are the last measured popup
 * height per identity and a per-thread buffer of matching branch indexes.
 */
#include "chips/pickers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "chips/choice.h"
#include "drav/core/unicode.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/key_input.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::chips {

namespace {

using ui::rgb;

ui::Rgba picker_primary() { return ui::themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
ui::Rgba picker_secondary() { return ui::themed(rgb(95, 97, 103), rgb(155, 155, 155)); }
constexpr ui::Rgba kPickerHighlight = rgb(2, 38, 251);
ui::Rgba picker_hovered() { return ui::themed(rgb(234, 238, 247), rgb(48, 48, 48)); }

// The height a popup took besides its rows, as last shown, by identity.
struct OtherHeight {
  // Zero until the popup has been drawn once, so its first frame may allow more rows than the next
  // one does.
  float value = 0;
};

}  // namespace

void chip_text_left(ui::Painter& p, float x, float y, std::string_view s, ui::FontId f, ui::Rgba c) {
  // The painter centres text on the point it is given, so half the measured width turns a left
  // edge into that centre.
  p.text({x + ui::text_width(s, f) * 0.5f, y}, s, f, c);
}

bool list_picker_keys(std::size_t count, std::size_t& highlighted) {
  // With no rows the keys are left unconsumed for whoever asks next.
  if (count == 0) return false;
  // With 3 rows and row 2 highlighted, Down gives (2 + 1) % 3 = 0.
  if (ui::consume_key(ImGuiKey_DownArrow, 0)) highlighted = wrap_next(highlighted, count);
  if (ui::consume_key(ImGuiKey_UpArrow, 0)) highlighted = wrap_prev(highlighted, count);
  return ui::consume_key(ImGuiKey_Enter, 0) || ui::consume_key(ImGuiKey_KeypadEnter, 0);
}

bool dir_picker_keys(const std::vector<bool>& selectable, std::size_t& highlighted) {
  // Maps a position among the selectable rows to its real row index, so the wrapping below never
  // lands on a row that cannot be picked.
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < selectable.size(); ++i)
    if (selectable[i]) rows.push_back(i);
  if (rows.empty()) return false;
  std::size_t at = std::find(rows.begin(), rows.end(), highlighted) - rows.begin();
  // A highlight on an unselectable row falls back to the first selectable one before the arrows
  // apply. With rows 1 and 2 selectable and 3 highlighted, no key gives 1 and Down gives 2.
  if (at == rows.size()) at = 0;
  if (ui::consume_key(ImGuiKey_DownArrow, 0)) at = wrap_next(at, rows.size());
  if (ui::consume_key(ImGuiKey_UpArrow, 0)) at = wrap_prev(at, rows.size());
  highlighted = rows[at];
  return ui::consume_key(ImGuiKey_Enter, 0) || ui::consume_key(ImGuiKey_KeypadEnter, 0);
}

std::size_t visible_popup_rows(std::size_t rows, std::size_t max_rows, float row_height, float top_limit, float bottom,
                               float other_height) {
  // Zero rows still count as one, which leaves an empty list with a row's worth of space.
  std::size_t n = std::min(std::max<std::size_t>(rows, 1), max_rows);
  const float space = bottom - top_limit - other_height;
  // The cast drops a partly visible row, and the test keeps a negative space from being cast to an
  // unsigned type. With bottom 400, top limit 8, other height 52 and rows of 30, 340 / 30 gives
  // 11, so a list of 40 capped at 12 shows 11.
  const std::size_t fit = space > 0 ? std::size_t(space / row_height) : 0;
  return std::max<std::size_t>(1, std::min(n, fit));
}

ui::DialogFrameStyle chip_popup_frame(float margin, float radius, ui::ThemedColor fill, ui::ThemedColor outline) {
  ui::DialogFrameStyle s;
  s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = margin;
  s.radius_nw = s.radius_ne = s.radius_sw = s.radius_se = radius;
  s.fill = fill;
  s.outline = outline;
  return s;
}

ui::DialogFrameStyle chip_popup_look() {
  // Only the card's north-west radius is read; chip_popup_frame spreads it over the four corners.
  const ui::DialogFrameStyle& card = ui::dialog_frame_style(ui::DialogKind::ChipInfo);
  return chip_popup_frame(8, card.radius_nw, card.fill, card.outline);
}

bool show_chip_popup(std::string_view id, ui::Rect anchor, const ui::DialogFrameStyle& look, std::size_t rows,
                     std::size_t max_rows, float row_height, const std::function<void(float)>& contents,
                     bool take_focus) {
  const std::string name(id);
  // ImGui seeds this hash with the current window's ID stack, so it is taken in the caller's
  // window, before the backdrop opens.
  const ImGuiID key = ImGui::GetID(name.c_str());
  // The popup takes Enter and Escape whatever its rows did with them, so the prompt beneath
  // never runs a command or drops its focus while the popup is up.
  if (take_confirm_keys().escape) return true;
  // The backdrop: a window over everything but the popup; its click closes and goes no further.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  // Without padding the invisible button can cover the viewport to its edges. The padding is read
  // in Begin, so it is popped right after and does not reach the popup.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(("##backdrop" + name).c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar();
  // The backdrop has to lie over the ordinary windows to get their clicks; the popup is submitted
  // later, in the foreground layer.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::SetCursorScreenPos(vp->Pos);
  // An ImGui button reports on release, so a press that began elsewhere does not close the popup.
  const bool outside = ImGui::InvisibleButton("chip_menu_bd", vp->Size);
  // End comes before the early return because each Begin needs its End, on the closing frame too.
  ImGui::End();
  if (outside) return true;

  // The height is known only after the contents are laid out, so this frame's row count uses the
  // figure measured last frame.
  OtherHeight& other = ui::temp_get_or_insert(std::uint32_t(key), OtherHeight{});
  const float bottom = anchor.min.y - 8;
  const std::size_t shown = visible_popup_rows(rows, max_rows, row_height, vp->Pos.y + 8, bottom, other.value);
  const float scroll_height = float(shown) * row_height;
  // This applies to the next window begun, so it must stay after the backdrop's Begin or the
  // backdrop would get the focus.
  if (take_focus) ImGui::SetNextWindowFocus();
  // With no spacing, item heights add up exactly: rows of 30 fill the scroll area, and the branch
  // list's clipper can rely on that step.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  float whole = 0;
  // The pivot {0, 1} pins the window's bottom-left corner to the point, so a taller popup grows
  // upward and does not cover its chip.
  const ui::DialogArea area{name.c_str(), ui::DialogLayer::Foreground, {anchor.min.x, bottom}, {0, 1}, true};
  ui::show_styled_window(area, look, [&] {
    contents(scroll_height);
    // Read after the contents, the cursor stands at their lower end; the bottom margin below it
    // completes the height.
    whole = ImGui::GetCursorPosY() + look.margin_bottom;
  });
  ImGui::PopStyleVar();
  // In list_picker this covers 10 + 20 + 8 = 38 of its own padding plus the margins. The floor of
  // 0 stops contents shorter than their scroll area from granting extra rows next frame.
  other.value = std::max(0.0f, whole - scroll_height);
  return false;
}

// Runs one frame of a plain list. The current row carries the tick and cannot be chosen again:
// Enter or a click on it yields Nothing and leaves the popup open.
ListPick list_picker(std::uint64_t id_seed, std::string_view name, ui::Rect anchor, std::string_view header,
                     const std::vector<std::string>& rows, float width, std::optional<std::size_t> current,
                     std::size_t& highlighted) {
  ListPick out;
  // Taken before the reset below, so a highlight pulled back into range also counts as a move and
  // is scrolled to.
  const std::size_t before = highlighted;
  if (rows.empty() || highlighted >= rows.size()) highlighted = 0;
  const bool enter = list_picker_keys(rows.size(), highlighted);
  // An empty current differs from every index, so without a current row any row can be chosen.
  if (enter && highlighted < rows.size() && current != highlighted) out = {PickKind::Chosen, highlighted};
  const bool moved = before != highlighted;
  const std::string id = std::to_string(id_seed) + ":" + std::string(name);
  const bool closed = show_chip_popup(id, anchor, chip_popup_look(), rows.size(), 12, 30, [&](float scroll_height) {
    ImGui::Dummy(ImVec2(width, 10));
    ui::DrawListPainter p(ImGui::GetWindowDrawList());
    const ImVec2 h = ImGui::GetCursorScreenPos();
    const ui::FontId hf = ui::proportional_font(13);
    chip_text_left(p, h.x + 14, h.y + 9, header, hf, picker_secondary());
    ImGui::Dummy(ImVec2(width, 18 + 2));
    // EndChild is due whatever BeginChild returns, so its result is not tested.
    ImGui::BeginChild("scroll", ImVec2(width, scroll_height), false, ImGuiWindowFlags_NoBackground);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ImVec2 o = ImGui::GetCursorScreenPos();
      // The rows share the label "row"; the index in the ID stack is what tells them apart.
      ImGui::PushID(int(i));
      const bool clicked = ImGui::InvisibleButton("row", ImVec2(width, 30));
      ImGui::PopID();
      const bool hovered = ImGui::IsItemHovered();
      // The child window has its own draw list. Painting the rows through the outer painter would
      // escape the child's clipping and scrolling.
      ui::DrawListPainter rp(ImGui::GetWindowDrawList());
      const ui::Rect r{{o.x, o.y}, {o.x + width, o.y + 30}};
      const bool lit = i == highlighted;
      if (lit) rp.rect(r, 0, kPickerHighlight, ui::Stroke{});
      else if (hovered) rp.rect(r, 0, picker_hovered(), ui::Stroke{});
      if (current == i) ui::paint_tick_glyph(rp, {r.min.x + 21, r.center().y});
      chip_text_left(rp, r.min.x + 44, r.center().y, rows[i], ui::proportional_font(13.5f), lit ? rgb(255, 255, 255) : picker_primary());
      // A click in the same frame replaces a choice made by Enter.
      if (clicked && current != i) out = {PickKind::Chosen, i};
      // Scrolling only on a move or on first showing leaves the mouse wheel free in between. It
      // refers to the item just submitted, hence its place after the row's button.
      if (lit && (moved || ImGui::IsWindowAppearing())) ImGui::SetScrollHereY(0.5f);
    }
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(width, 8));
  });
  // Closing wins over a choice made in the same frame.
  if (closed) return {PickKind::Close, 0};
  return out;
}

namespace {

// Whether the name's lowercase form holds `lower_query` (already lowercase); an ASCII name is
// folded on the fly, so a frame over thousands of branches makes no copies.
bool holds_folded(std::string_view name, std::string_view lower_query) {
  if (lower_query.empty()) return true;
  // For ASCII names, folding A to Z byte by byte equals full lowercasing, so the copy further down
  // is needed only for other names.
  if (std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; })) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Adding on the left avoids an unsigned underflow when the query is longer than the name.
    // "Feature/Login" with query "log" matches at i = 8.
    for (std::size_t i = 0; i + lower_query.size() <= name.size(); ++i) {
      std::size_t k = 0;
      while (k < lower_query.size() && fold(name[i + k]) == lower_query[k]) ++k;
      if (k == lower_query.size()) return true;
    }
    return false;
  }
  return core::to_lower(name).find(lower_query) != std::string::npos;
}

// The indexes of the branches the query keeps, in their order, in a buffer kept for the thread.
const std::vector<std::size_t>& matching_indexes(const std::vector<std::string>& branches, std::string_view query) {
  // The returned reference is valid until the next call on the same thread, which clears and
  // refills this buffer.
  thread_local std::vector<std::size_t> kept;
  thread_local std::string q;
  kept.clear();
  q = core::to_lower(query);
  for (std::size_t i = 0; i < branches.size(); ++i)
    if (holds_folded(branches[i], q)) kept.push_back(i);
  return kept;
}

}  // namespace

std::vector<std::string> matching_branches(const std::vector<std::string>& branches, std::string_view query) {
  std::vector<std::string> out;
  // Copies the names out, so the result stays good after the shared buffer is refilled.
  for (const std::size_t i : matching_indexes(branches, query)) out.push_back(branches[i]);
  return out;
}

BranchPick branch_picker(std::uint64_t id_seed, ui::Rect anchor, std::string_view current,
                         const std::vector<std::string>& branches, std::string& query, bool& focus_search,
                         std::size_t& highlighted) {
  BranchPick out;
  // Taken once for the whole frame: text typed into the search field during drawing changes the
  // query, but the rows follow it from the next frame.
  const std::vector<std::size_t>& kept_at = matching_indexes(branches, query);
  // Rows, highlight and clicks count positions in the kept list; this maps them back to the full
  // branch list.
  const auto kept_name = [&](std::size_t k) -> const std::string& { return branches[kept_at[k]]; };
  const std::size_t count = kept_at.size();
  const std::size_t before = highlighted;
  if (count == 0 || highlighted >= count) highlighted = 0;
  // Unlike in list_picker, the current branch can be chosen too; the name is copied, so the result
  // does not depend on the buffer.
  if (list_picker_keys(count, highlighted) && highlighted < count) out = {PickKind::Chosen, kept_name(highlighted)};
  const bool moved = before != highlighted;
  constexpr float kWidth = 300;
  const std::string id = "branch_picker" + std::to_string(id_seed);
  const bool closed = show_chip_popup(id, anchor, chip_popup_look(), count, 12, 30, [&](float scroll_height) {
    ImGui::Dummy(ImVec2(kWidth, 8));
    ImGui::Dummy(ImVec2(14, 0));
    ImGui::SameLine(0, 0);
    // A one-shot request. The same flag is passed by value as show_chip_popup's last argument, so
    // window focus is still asked for in the frame that clears it here. If the popup closes first,
    // the flag stays set.
    if (focus_search) {
      ui::focus_next_text_field();
      focus_search = false;
    }
    {
      ui::FontScope f(ui::proportional_font(13));
      ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
      ImGui::PushStyleColor(ImGuiCol_Text, picker_primary().packed());
      (void)ui::text_field("branch_search", query, "Search branches...", false, 272);
      ImGui::PopStyleColor(2);
    }
    ImGui::Dummy(ImVec2(kWidth, 6));
    const ImVec2 d = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(d, ImVec2(d.x + kWidth, d.y + 1),
                                              ui::themed(rgb(226, 230, 238), rgb(55, 55, 55)).packed());
    ImGui::Dummy(ImVec2(kWidth, 1 + 4));
    ImGui::BeginChild("scroll", ImVec2(kWidth, scroll_height), false, ImGuiWindowFlags_NoBackground);
    // Only the rows in view are laid out (and the highlighted one, which may be scrolled to).
    ImGuiListClipper clipper;
    // The clipper computes positions from this fixed 30, so it must equal the row button's height
    // below.
    clipper.Begin(int(count), 30);
    // True when there is at least one row, as !count is then 0. The call must precede the first
    // Step; without it a highlighted row out of view would not be submitted and could not be
    // scrolled to.
    if (!count == 0) clipper.IncludeItemByIndex(int(highlighted));
    while (clipper.Step()) {
      for (std::size_t i = std::size_t(clipper.DisplayStart); i < std::size_t(clipper.DisplayEnd); ++i) {
        const ImVec2 o = ImGui::GetCursorScreenPos();
        ImGui::PushID(int(i));
        const bool clicked = ImGui::InvisibleButton("row", ImVec2(kWidth, 30));
        ImGui::PopID();
        // Hovered and highlighted rows look alike here; the paler fill marks the current branch
        // instead.
        const bool lit = i == highlighted || ImGui::IsItemHovered();
        ui::DrawListPainter rp(ImGui::GetWindowDrawList());
        const ui::Rect r{{o.x, o.y}, {o.x + kWidth, o.y + 30}};
        if (lit) rp.rect(r, 0, kPickerHighlight, ui::Stroke{});
        else if (kept_name(i) == current) rp.rect(r, 0, picker_hovered(), ui::Stroke{});
        ui::paint_branch_glyph(rp, {{r.min.x + 14, r.center().y - 6}, {r.min.x + 26, r.center().y + 6}});
        chip_text_left(rp, r.min.x + 36, r.center().y, kept_name(i), ui::monospace_font(13),
                       lit ? rgb(255, 255, 255) : picker_primary());
        if (clicked) out = {PickKind::Chosen, kept_name(i)};
        if (i == highlighted && (moved || ImGui::IsWindowAppearing())) ImGui::SetScrollHereY(0.5f);
      }
    }
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(kWidth, 8));
  }, focus_search);
  if (closed) return {PickKind::Close, {}};
  return out;
}

bool show_info_card(std::uint64_t id_seed, ui::Rect anchor, std::string_view title, const std::vector<std::string>& lines) {
  return show_chip_popup("info_card" + std::to_string(id_seed), anchor, ui::dialog_frame_style(ui::DialogKind::ChipInfo),
                         1, 1, 0, [&](float) {
    ui::DrawListPainter p(ImGui::GetWindowDrawList());
    const ui::FontId tf = ui::proportional_font(13.5f);
    const ImVec2 t = ImGui::GetCursorScreenPos();
    chip_text_left(p, t.x, t.y + 9, title, tf, picker_primary());
    ImGui::Dummy(ImVec2(292, 18 + 4));
    const ui::FontId lf = ui::proportional_font(12);
    for (const auto& line : lines) {
      const ImVec2 l = ImGui::GetCursorScreenPos();
      chip_text_left(p, l.x, l.y + 8, line, lf, picker_secondary());
      ImGui::Dummy(ImVec2(292, 16));
    }
  });
}

}  // namespace drav::chips
