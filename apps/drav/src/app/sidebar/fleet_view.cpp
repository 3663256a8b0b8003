// Drawing of the agent runs dashboard.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <numbers>

#include "agent/ui/helpers/paint_helpers.h"
#include "app/sidebar/fleet.h"
#include "app/chrome/panel_parts.h"
#include "app/settings_view/widgets.h"
#include "pane/prompt/shared_widgets.h"
#include "drav/core/unicode.h"
#include "drav/ui/fonts.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;
using ui::Vec2;

namespace {

void text_right(ui::Painter& p, float x, float cy, std::string_view s, ui::FontId f, Rgba c) {
  // Moves the point left by half the text's width, so that text centred on it ends at x.
  p.text(Vec2{x - ui::text_width(s, f) * 0.5f, cy}, s, f, c);
}

// The source drop-down: a fixed-id face; the list opens under it and closes once `fill` reports
// a choice.
bool source_filter_dropdown(const char* id, const std::string& closed_text, float width,
                            const std::function<bool()>& fill) {
  const ImGuiStyle& st = ImGui::GetStyle();
  // The face's height follows the frame padding and font in force, so the caller sets it through
  // the style it pushes.
  const float h = ImGui::GetFrameHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::PushID(id);
  // The id is worked out once under the pushed scope and used for the query, the opening and the
  // drawing; a hash taken under another scope would name a different popup.
  const ImGuiID popup = ImGui::GetID("##list");
  // Keeps the border lit while the list is open and the pointer has left the face.
  const bool open = ImGui::IsPopupOpen(popup, 0);
  const bool clicked = ImGui::InvisibleButton("##face", ImVec2(width, h));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  auto p = ui::window_painter();
  const Rgba rest = ui::card_outline_color();
  const Rgba lit = ui::menu_border_color();
  const ui::Rect face{{pos.x, pos.y}, {pos.x + width, pos.y + h}};
  p.rect(face, st.FrameRounding, ui::kNoFill, ui::Stroke{1.0f, (hovered || active || open) ? lit : rest});
  paint_text_left(p, pos.x + st.FramePadding.x, pos.y + h * 0.5f, closed_text, ui::proportional_font(13.0f), ui::strong_text_color());
  paint_small_triangle(p, ui::Rect{{face.max.x - 18.0f, face.min.y}, {face.max.x - 6.0f, face.max.y}});
  // Opened before BeginPopupEx below, so the list can appear in the same frame as the click.
  if (clicked) ImGui::OpenPopup(popup);
  bool chosen = false;
  // Set on each call, so the list stays 2 below the face when the face moves.
  ImGui::SetNextWindowPos(ImVec2(pos.x, pos.y + h + 2.0f));
  if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    // Runs between begin and end so that the entries land in the popup. EndPopup belongs inside
    // this branch, since it may be called only when the begin returned true.
    chosen = fill();
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return chosen;
}

// The frame of a card: area, hover wash, icon. Returns whether it was clicked.
bool run_card_frame(const char* id, ui::Rect& r, float& t) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // InvisibleButton asserts on a zero size, which a very narrow sidebar could otherwise produce.
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, 72.0f));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Mixing the button's id with a label gives the wash its own animation key. It differs from card
  // to card because the caller pushes an id around the call.
  t = hover_fade(ImGui::GetItemID() ^ ImGui::GetID("run_card_wash"), hovered, 0.12f);
  r = ui::Rect{{pos.x, pos.y}, {pos.x + w, pos.y + 72.0f}};
  auto p = ui::window_painter();
  p.rect(r, 3.0f, lerp_colour(ui::raised_card_fill_color(), ui::hover_fill_color(), t),
         ui::Stroke{1.0f, lerp_colour(ui::card_outline_color(), ui::menu_border_color(), t)});
  // This clip is still in force on return, so that long titles are cut at the card's edge. The
  // caller must pop it once after drawing its text, or it would go on clipping the cards that
  // follow.
  p.push_clip(r);
  const Vec2 c{r.min.x + 22.0f, r.min.y + 25.0f};
  p.circle(c, 9.5f, ui::panel_fill_color(), ui::Stroke{});
  agent::paint_sparkle(p, ui::strong_text_color(), c.x, c.y, 4.5f, 0.0f);
  return clicked;
}

}  // namespace

std::optional<RunsDashboardOutcome> draw_runs_sidebar(const ScreenRect& rect, RunsDashboardState& state,
                                                      const std::vector<AgentRun>& runs,
                                                      std::span<const ConversationListEntry> saved,
                                                      std::string_view initials) {
  // Stays empty while the user does nothing. The controls below write to it in drawing order, so a
  // later one would replace an earlier one.
  std::optional<RunsDashboardOutcome> out;
  auto p = ui::window_painter();
  p.rect(ui::Rect{{rect.min_x, rect.min_y}, {rect.max_x, rect.max_y}}, 0.0f, ui::panel_fill_color(), ui::Stroke{});
  if (escape_pressed_this_frame()) {
    // Locks the key for the rest of the frame, so that code polling it later without this owner
    // does not act on the same press.
    ImGui::SetKeyOwner(ImGuiKey_Escape, ImGui::GetID("runs_dashboard"), ImGuiInputFlags_LockThisFrame);
    // Leaves before any id or clip is pushed, so there is nothing to undo here.
    return runs_outcome::Close{};
  }
  const ui::Rect content{{rect.min_x + 24.0f, rect.min_y + 16.0f}, {rect.max_x - 24.0f, rect.max_y - 12.0f}};
  // The dashboard places everything by absolute position; the host's cursor is put back at the end
  // so its own layout is not disturbed.
  const ImVec2 saved_cursor = ImGui::GetCursorScreenPos();
  ImGui::PushID("runs_dashboard");
  // One unit wider than the content on each side, because the search box's outline lies on the
  // right edge and would be cut in half.
  ImGui::PushClipRect(ImVec2(content.min.x - 1, content.min.y - 1), ImVec2(content.max.x + 1, content.max.y + 1), true);
  const float cw = content.width();

  // Header row.
  {
    const float y = content.min.y;
    const float h = 26.0f;
    const float cy = y + h * 0.5f;
    const ui::FontId title_font = ui::medium_font(15.0f);
    paint_text_left(p, content.min.x, cy, "Runs", title_font, ui::strong_text_color());
    const ui::FontId pill_font = ui::medium_font(13.0f);
    const float px = content.min.x + ui::text_width("Runs", title_font) + 10.0f;
    // The 20 is the 10 of space on either side of the word; the text below starts at px + 10 to
    // match.
    const float pw = ui::text_width("Personal", pill_font) + 20.0f;
    const float ph = pill_font.size + 8.0f;
    p.rect(ui::Rect{{px, cy - ph * 0.5f}, {px + pw, cy + ph * 0.5f}}, 4.0f,
           themed(rgb(0xDD, 0xE2, 0xEC), rgb(0x2A, 0x2A, 0x2A)), ui::Stroke{});
    paint_text_left(p, px + 10.0f, cy, "Personal", pill_font, ui::strong_text_color());
    // Right group: close, then "New agent".
    const float close_x = content.max.x - 22.0f;
    ImGui::SetCursorScreenPos(ImVec2(close_x, cy - 6.5f));
    if (ui::close_button("runs_close", 22.0f, 13.0f).clicked) out = runs_outcome::Close{};
    // The group is laid out from the right, so the button's width has to be known before it is
    // drawn: the text plus 24, with a gap of 6 before the close button.
    const float nw = ui::text_width("New agent", ui::proportional_font(13.0f)) + 24.0f;
    ImGui::SetCursorScreenPos(ImVec2(close_x - 6.0f - nw, cy - 13.0f));
    if (hover_text_button("runs_new_agent", "New agent", true, true).clicked) out = runs_outcome::NewAgent{};
    ImGui::SetCursorScreenPos(ImVec2(content.min.x, y + h + 10.0f));
  }

  // Filter row.
  {
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // Brings the face to the 29 of the search box: at a font size of 13 the padding is 8, and 13 +
    // 2 × 8 = 29.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(9.0f, (29.0f - ImGui::GetFontSize()) * 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
    // The result can be ignored, since the callback has already stored the choice in `state`.
    source_filter_dropdown("runs_source", source_dropdown_text(state.source_filter), 98.0f, [&]() {
      bool chosen = false;
      const std::array<std::pair<const char*, std::optional<ConversationSource>>, 5> entries{{
          {"All", std::nullopt},
          {"App", ConversationSource::App},
          {"Orchestrator", ConversationSource::Orchestrator},
          {"Worker", ConversationSource::Worker},
          {"Remote", ConversationSource::Remote},
      }};
      for (const auto& [label, value] : entries)
        if (ImGui::Selectable(label, state.source_filter == value)) {
          state.source_filter = value;
          chosen = true;
        }
      return chosen;
    });
    ImGui::PopStyleVar(2);
    // The field's id as text_field forms it, so its focus is known before it is drawn.
    ImGui::PushID("runs_search");
    ImGui::PushID("");
    const ImGuiID search_id = ImGui::GetID("##field");
    ImGui::PopID();
    ImGui::PopID();
    // An edited field holds the active id. The scopes pushed above must stay the same as those
    // around text_field below, or the border would never light up.
    const bool focused = ImGui::GetActiveID() == search_id;
    const ui::Rect box{{content.max.x - 259.0f, row.y}, {content.max.x, row.y + 29.0f}};
    // Painted before the field so that the field's text lies on top of it.
    p.rect(box, 3.0f, ui::panel_fill_color(), ui::Stroke{1.0f, focused ? ui::menu_border_color() : ui::card_outline_color()});
    ImGui::SetCursorScreenPos(ImVec2(box.min.x + 9.0f, row.y));
    ui::FontScope f(ui::proportional_font(13.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, (29.0f - 13.0f) * 0.5f));
    // A transparent frame lets the box painted above show through.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, ui::muted_text_color().packed());
    ImGui::PushID("runs_search");
    // 259 − 18 = 241, which leaves 9 free on either side, as the cursor starts 9 inside the box.
    ui::text_field("", state.query, "Search", false, 259.0f - 18.0f);
    ImGui::PopID();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
    ImGui::SetCursorScreenPos(ImVec2(content.min.x, row.y + 29.0f + 21.0f));
  }

  // Read after the field has been drawn, so a typed letter filters the list in the same frame.
  const std::string key = runs_search_key(state.query);
  // BeginChild takes zero or a negative height as "fill the rest", so a sidebar too short for the
  // list is held at 1.
  const float list_h = std::max(1.0f, content.max.y - ImGui::GetCursorScreenPos().y);
  ImGui::BeginChild("runs_list", ImVec2(cw, list_h), false, ImGuiWindowFlags_NoBackground);
  // Without the default spacing the cards and the 9-high gaps add up exactly, which the row height
  // given to the clipper relies on.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  const auto live = filter_live_runs(runs, key);
  if (shows_active_section(live.size(), state.source_filter)) {
    paint_section_heading("ACTIVE");
    for (std::size_t i : live) {
      const AgentRun& run = runs[i];
      // The live cards share the label "##live", so the pane id is what keeps their buttons and
      // hover fades apart.
      ImGui::PushID(int(run.pane_id));
      ui::Rect r;
      float t = 0;
      const bool clicked = run_card_frame("##live", r, t);
      // A fresh painter for the child window; `p` was taken from the window outside it.
      auto cp = ui::window_painter();
      const Vec2 dot{r.min.x + 22.0f + 6.5f, r.min.y + 25.0f + 5.5f};
      // A larger disc in the card's resting colour goes under the dot and leaves a ring 1.5 wide
      // between it and the icon.
      cp.circle(dot, 4.5f, ui::raised_card_fill_color(), ui::Stroke{});
      cp.circle(dot, 3.0f, live_dot_colour(run), ui::Stroke{});
      paint_text_left(cp, r.min.x + 43.0f, r.min.y + 25.0f, run.title, ui::proportional_font(13.5f), ui::strong_text_color());
      paint_text_left(cp, r.min.x + 43.0f, r.min.y + 52.0f, live_second_line(run), ui::proportional_font(13.0f), ui::muted_text_color());
      // Ends the clip that run_card_frame left in force; the saved cards below do the same.
      cp.pop_clip();
      if (clicked) out = runs_outcome::FocusRun{run.tab_index, run.pane_id};
      ImGui::PopID();
      ImGui::Dummy(ImVec2(0.0f, 9.0f));
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
  }
  const auto kept = filter_saved_runs(saved, state.source_filter, key);
  if (kept.empty()) {
    ImGui::Dummy(ImVec2(0.0f, 30.0f));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(cw, 16.0f));
    auto lp = ui::window_painter();
    lp.text(Vec2{pos.x + ImGui::GetContentRegionAvail().x * 0.5f, pos.y + 8.0f}, "No runs match",
            ui::proportional_font(12.0f), ui::muted_text_color());
  } else {
    // Taken once, so the ages in a frame are all measured from the same moment.
    const auto now = std::chrono::system_clock::now();
    ImGuiListClipper clipper;
    // Only rows in view are built, the rest being skipped by height. The value must equal the
    // card's 72 plus the gap of 9: ten rows take 810, and a mismatch would make the list jump
    // while scrolling.
    clipper.Begin(int(kept.size()), 72.0f + 9.0f);
    while (clipper.Step()) {
      for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
        // `k` counts the filtered rows; `kept` turns it into a position in `saved`.
        const ConversationListEntry& e = saved[kept[std::size_t(k)]];
        // Keyed by conversation rather than row number, so a card keeps its hover state when the
        // filter moves it.
        ImGui::PushID(e.id.c_str());
        ui::Rect r;
        float t = 0;
        const bool clicked = run_card_frame("##saved", r, t);
        auto cp = ui::window_painter();
        paint_text_left(cp, r.min.x + 43.0f, r.min.y + 25.0f, e.title, ui::proportional_font(13.5f), ui::strong_text_color());
        // A 20 × 20 square, 16 in from the right, whose centre lies on the title's line: (15 + 35)
        // / 2 = 25.
        const ui::Rect avatar{{r.max.x - 36.0f, r.min.y + 15.0f}, {r.max.x - 16.0f, r.min.y + 35.0f}};
        // Two or more initials get the smaller size, to fit the same square.
        draw_account_avatar(core::char_count(initials) > 1 ? 8.5f : 10.0f, avatar, initials, ui::account_accent_color());
        // Right-aligned, so ages of different lengths all end 5 before the avatar.
        text_right(cp, avatar.min.x - 5.0f, r.min.y + 25.0f, pane::format_relative_age(e.updated, now),
                   ui::proportional_font(13.0f), ui::muted_text_color());
        paint_text_left(cp, r.min.x + 43.0f, r.min.y + 52.0f, saved_second_line(e), ui::proportional_font(13.0f), ui::muted_text_color());
        cp.pop_clip();
        if (clicked) out = runs_outcome::OpenConversation{e.id};
        ImGui::PopID();
        ImGui::Dummy(ImVec2(0.0f, 9.0f));
      }
    }
  }
  // Popped inside the child, where it was pushed, before EndChild closes that window.
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopClipRect();
  ImGui::PopID();
  // Drawn after the content clip is gone, because this edge lies 16 above the content and would be
  // clipped away. The half unit centres the one-unit line in its row.
  p.line(Vec2{rect.min_x, rect.min_y + 0.5f}, Vec2{rect.max_x, rect.min_y + 0.5f}, ui::Stroke{1.0f, ui::border_color()});
  ImGui::SetCursorScreenPos(saved_cursor);
  return out;
}

}  // namespace drav::app
