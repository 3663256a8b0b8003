// Drawing of the session details card: frame, header buttons, status rows and copy rows.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/window/frame_helpers.h"
#include "app/chrome/panel_parts.h"
#include "app/sidebar/session_menu.h"
#include "drav/ui/fonts.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;
using ui::Vec2;

// Only a count of exactly 1 drops the plural, so a session without turns reads "0 turns".
std::string tokens_detail_line(const SessionInfo& info) {
  return "in " + compact_count(info.tokens_in) + " · out " + compact_count(info.tokens_out) + " · cached " +
         compact_count(info.tokens_cached) + " · " + std::to_string(info.turns) + " turn" + (info.turns == 1 ? "" : "s");
}

namespace {


// A negative wrap means one unwrapped line. Zero is a real value to ImGui, wrapping at the right
// edge of the content region, which is why the tests are >= 0.
void label(const char* text, float size, Rgba c, float wrap = -1.0f) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, c.packed());
  if (wrap >= 0.0f) ImGui::PushTextWrapPos(wrap);
  ImGui::TextUnformatted(text);
  if (wrap >= 0.0f) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// The height is exact only while ItemSpacing is zero, which session_info_card arranges around the
// rows.
void gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

void heading(const char* text) { label(text, 11.5f, ui::muted_text_color()); }

void info_row(const char* name, const std::string& value) {
  heading(name);
  gap(5.0f);
  label(value.c_str(), 12.5f, ui::strong_text_color(), 0.0f);
  gap(16.0f);
}

// Shows a value with a copy button at the right end of its row. The value is added straight to the
// draw list, so only the 18 px Dummy takes part in the layout.
void info_copy_row(const char* name, const std::string& value, float width) {
  heading(name);
  gap(5.0f);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 18.0f));
  const ui::Rect button{{pos.x + width - 18.0f, pos.y}, {pos.x + width, pos.y + 18.0f}};
  // The cursor after the Dummy is saved because the button is placed back over the reserved row;
  // restoring it lets the next row start where it would have without the button.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(button.min.x, button.min.y));
  // The row's name is part of the id, so names must differ within a card or their buttons would
  // clash.
  const std::string id = std::string("si_copy") + name;
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(18.0f, 18.0f));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::SetCursorScreenPos(after);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ui::FontId font = ui::proportional_font(12.5f);
  // Leaves 18 for the button and 8 for a gap: a row 260 wide wraps its text at 234. The floor of
  // 20 keeps the wrap width positive in a very narrow card.
  const float wrap = std::max(20.0f, width - 26.0f);
  ImFont* f = ImGui::GetFont();
  {
    ui::FontScope scope(font);
    f = ImGui::GetFont();
    const ImVec2 size = f->CalcTextSizeA(font.size, FLT_MAX, wrap, value.c_str());
    const float half = value.empty() ? 9.0f : size.y * 0.5f;
    // Centres the whole text block on the row's middle: text 15 high starts 1.5 below pos.y.
    ImGui::GetWindowDrawList()->AddText(f, font.size, ImVec2(pos.x, pos.y + 9.0f - half), ui::strong_text_color().packed(),
                                        value.c_str(), nullptr, wrap);
  }
  auto p = ui::window_painter();
  const Vec2 c = button.center();
  const Rgba ic = hovered ? ui::strong_text_color() : ui::muted_text_color();
  // The icon is two outlined 7 by 7 squares, offset by 4, which together span 11 by 11 around the
  // button's centre.
  p.rect(ui::Rect{{c.x - 1.5f, c.y - 1.5f}, {c.x + 5.5f, c.y + 5.5f}}, 1.5f, ui::kNoFill, ui::Stroke{1.1f, ic});
  p.rect(ui::Rect{{c.x - 5.5f, c.y - 5.5f}, {c.x + 1.5f, c.y + 1.5f}}, 1.5f, ui::kNoFill, ui::Stroke{1.1f, ic});
  if (clicked) ImGui::SetClipboardText(value.c_str());
  gap(16.0f);
}

// The width is 8 padding, a 10 slot for the mark, a gap of 5, the text and 8 padding, so text 40
// wide gives a chip of 71. The painting below repeats the same sums.
void status_chip(const SessionInfo& info) {
  const CardStatus s = session_status_chip(info);
  const ui::FontId font = ui::proportional_font(11.5f);
  const float tw = ui::text_width(s.text, font);
  const float h = std::max(10.0f, font.size) + 6.0f;
  const float w = 8.0f + 10.0f + 5.0f + tw + 8.0f;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  auto p = ui::window_painter();
  p.rect(ui::Rect{{pos.x, pos.y}, {pos.x + w, pos.y + h}}, 6.0f, themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x1D, 0x1D, 0x1D)),
         ui::Stroke{1.0f, ui::card_outline_color()});
  // Middle of the 10 wide slot; the tick and the circle are both 7 wide, so either one sits
  // centred in it.
  const Vec2 m{pos.x + 8.0f + 5.0f, pos.y + h * 0.5f};
  if (s.check) {
    const std::array<Vec2, 3> tick{Vec2{m.x - 3.5f, m.y + 0.5f}, Vec2{m.x - 1.0f, m.y + 3.0f}, Vec2{m.x + 3.5f, m.y - 3.0f}};
    p.polyline(tick, false, ui::Stroke{1.6f, s.colour});
  } else {
    p.circle(m, 3.5f, s.colour, ui::Stroke{});
  }
  paint_text_left(p, pos.x + 8.0f + 10.0f + 5.0f, m.y, s.text, font, ui::strong_text_color());
}

void harness_value() {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The 12 and 6 add up to the 18 at which the name is painted below.
  ImGui::Dummy(ImVec2(12.0f + 6.0f + ui::text_width("Drav", ui::proportional_font(12.5f)), 14.0f));
  auto p = ui::window_painter();
  p.text(Vec2{pos.x + 6.0f, pos.y + 7.0f}, "✦", ui::proportional_font(11.0f), ui::accent_color());
  paint_text_left(p, pos.x + 18.0f, pos.y + 7.0f, "Drav", ui::proportional_font(12.5f), ui::strong_text_color());
}

// Lays the rows out from top to bottom, each one ending in a gap of 16. Agent and terminal
// sessions share most rows but differ in harness, tokens and commands run.
void session_status_rows(const SessionInfo& info, float width) {
  label(card_title_text(info).c_str(), 14.0f, ui::strong_text_color());
  gap(18.0f);
  heading("Status");
  gap(5.0f);
  status_chip(info);
  gap(16.0f);
  if (info.is_agent) {
    heading("Harness");
    gap(5.0f);
    harness_value();
    gap(16.0f);
  }
  info_copy_row("Directory", info.directory, width);
  info_copy_row("Run ID", info.run_id, width);
  if (info.model) info_row("Model", *info.model);
  if (info.is_agent) {
    heading("Tokens used");
    gap(5.0f);
    // Cached tokens are not added to the total: 900 in, 100 out and 500 cached count as 1000. They
    // appear only in the detail line.
    label(compact_count(info.tokens_in + info.tokens_out).c_str(), 12.5f, ui::strong_text_color());
    gap(2.0f);
    label(tokens_detail_line(info).c_str(), 10.5f, ui::muted_text_color());
    gap(16.0f);
  } else {
    info_row("Commands run", std::to_string(info.commands_run));
  }
  info_row("Run time", format_duration_text(info.run_time));
  info_row("Created on", format_time_12h(std::int64_t(info.created_at)));
  info_row("Started by", info.started_by);
  if (info.first_input) {
    heading(info.is_agent ? "Initial query" : "First command");
    gap(5.0f);
    label(card_first_input_text(*info.first_input).c_str(), 12.5f, ui::strong_text_color(), 0.0f);
    gap(16.0f);
  }
}

// Returns true in the frame of the click. The invisible button must stay the last ImGui item here,
// because the caller asks IsItemHovered for its tooltip after the call.
bool header_button(const char* id, const char* text, bool primary_kind, float x, float y) {
  const ui::FontId font = ui::proportional_font(11.5f);
  const float w = ui::text_width(text, font) + 20.0f;
  const ui::Rect r{{x, y}, {x + w, y + 24.0f}};
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, 24.0f));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  auto p = ui::window_painter();
  if (primary_kind) {
    // Hovering fades the accent to 217/255, about 85 percent.
    p.rect(r, 6.0f, hovered ? ui::accent_color().faded(217.0f / 255.0f) : ui::accent_color(), ui::Stroke{});
    paint_text_left(p, x + 10.0f, r.center().y, text, font, ui::panel_fill_color());
  } else {
    p.rect(r, 6.0f, hovered ? themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x1D, 0x1D, 0x1D)) : ui::card_fill_color(),
           ui::Stroke{1.0f, ui::card_outline_color()});
    paint_text_left(p, x + 10.0f, r.center().y, text, font, ui::strong_text_color());
  }
  return clicked;
}

// action is written only on a click: 1 for close and 2 to 5 for the agent buttons. Otherwise it
// keeps the value the caller gave it.
void session_info_card(const pane::Rect& card, SessionInfoAction& action, const SessionInfo& info) {
  auto p = ui::window_painter();
  const ui::Rect r{{card.min_x, card.min_y}, {card.max_x, card.max_y}};
  p.rect(r, 0.0f, ui::panel_fill_color(), ui::Stroke{1.0f, ui::border_color()});
  const float left = card.min_x + 14.0f, right = card.max_x - 14.0f, top = card.min_y + 12.0f;
  // At least 1, because a child window size of zero would tell ImGui to use the remaining space.
  const float width = std::max(1.0f, right - left);

  // Header.
  const float hc = top + 12.0f;
  // An 18 px box centred 8 left of the margin: with right at 296 it runs from 279 to 297.
  const ui::Rect close{{right - 8.0f - 9.0f, hc - 9.0f}, {right - 8.0f + 9.0f, hc + 9.0f}};
  ImGui::SetCursorScreenPos(ImVec2(close.min.x, close.min.y));
  if (ImGui::InvisibleButton("si_close", ImVec2(18.0f, 18.0f))) action = 1;
  const bool close_hovered = ImGui::IsItemHovered();
  if (close_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const Vec2 c = close.center();
  const ui::Stroke xs{1.3f, close_hovered ? ui::strong_text_color() : ui::muted_text_color()};
  p.line(Vec2{c.x - 4.0f, c.y - 4.0f}, Vec2{c.x + 4.0f, c.y + 4.0f}, xs);
  p.line(Vec2{c.x - 4.0f, c.y + 4.0f}, Vec2{c.x + 4.0f, c.y - 4.0f}, xs);
  if (info.is_agent) {
    float x = left;
    struct B {
      const char* id;
      const char* text;
      bool primary;
      SessionInfoAction code;
    };
    // The codes are what the caller receives, so they must stay in step with its handling. A
    // terminal session gets none of these buttons, only the close cross.
    for (const B& b : {B{"si_continue", "Continue locally", true, 2}, B{"si_runs", "View runs", false, 3},
                       B{"si_export", "Export…", false, 4}, B{"si_share", "Share", false, 5}}) {
      if (header_button(b.id, b.text, b.primary, x, top)) action = b.code;
      if (b.code == 5 && ImGui::IsItemHovered()) ImGui::SetTooltip("Copy a public link to this conversation");
      // Repeats header_button's width, text plus 20, and adds a gap of 8. A change of font or
      // padding there has to be made here too.
      x += ui::text_width(b.text, ui::proportional_font(11.5f)) + 20.0f + 8.0f;
    }
  }
  // Rows in a scroll area below the header and a 16 px gap.
  const float rows_top = top + 24.0f + 16.0f;
  ImGui::SetCursorScreenPos(ImVec2(left, rows_top));
  // Pushed before BeginChild and popped after EndChild, so that it covers all the rows.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  // For a card from 0 to 600, top is 12 and rows_top 52, which leaves 536 for the rows and 12
  // below them.
  ImGui::BeginChild("si_rows", ImVec2(width, std::max(1.0f, card.max_y - 12.0f - rows_top)), false,
                    ImGuiWindowFlags_NoBackground);
  // Measured inside the child, so the width shrinks when a scrollbar shows and the copy buttons
  // stay clear of it.
  session_status_rows(info, ImGui::GetContentRegionAvail().x);
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace

// Returns the code of the button clicked in this frame, or 0. The window has no padding, border or
// background of its own, as session_info_card paints the frame itself.
SessionInfoAction show_session_info_card(const SessionInfo& info, const pane::Rect& card) {
  SessionInfoAction action = 0;
  ImGui::SetNextWindowPos(ImVec2(card.min_x, card.min_y));
  ImGui::SetNextWindowSize(ImVec2(card.width(), card.height()));
  // Begin reads these three values, so they have to be pushed before it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin("##session_info_card", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  // Repeated on every call, so the card stays above windows that were raised since the last frame.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  session_info_card(card, action, info);
  ImGui::End();
  ImGui::PopStyleVar(3);
  return action;
}

// Meant to be called once per frame; the info is rebuilt each time, so token counts and run time
// stay current. A click on close is only reported as 1, and state.open is left to the caller.
SessionInfoAction run_session_card(App& app, SessionCardState& state) {
  if (!state.open) return 0;
  const Pane* pane = nullptr;
  for (const auto& t : app.tabs)
    if ((pane = find_pane(t.root, state.pane_id))) break;
  // The pane has gone from every tab, so the card closes with it.
  if (!pane) {
    state.open = false;
    return 0;
  }
  // Placement is worked out again on each call, so narrowing the pane while the card is open
  // closes it, with a notice if the placement asks for one.
  const CardPlacement place = place_session_card(pane->rect, pane->agent.has_value());
  if (!place.card) {
    state.open = false;
    if (place.notice) app.window_notice.set(kPaneTooNarrowNotice);
    return 0;
  }
  return show_session_info_card(build_session_info(*pane), *place.card);
}

}  // namespace drav::app
