// The agent pane's header strip and its conversation menu.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <string_view>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "agent/ui/helpers/floating_areas.h"
#include "agent/ui/pane_layout.h"
#include "drav/ui/area.h"
#include "drav/ui/color.h"
#include "drav/ui/key_input.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {


// The fitted title of each pane, kept while its text and room stay the same, so an idle
// frame fits and copies nothing.
struct FittedTitle {
  std::uint64_t pane = 0;
  std::string source;
  float room = -1;
  ui::FontId font;
  std::string text;
};

const std::string& fitted_title(std::uint64_t pane, std::string_view source, ui::FontId font, float room) {
  static std::array<FittedTitle, 16> cache;
  static std::size_t next = 0;
  for (FittedTitle& f : cache)
    if (f.pane == pane && f.room == room && f.font == font && f.source == source) return f.text;
  FittedTitle* slot = nullptr;
  for (FittedTitle& f : cache)
    if (f.pane == pane) slot = &f;
  if (!slot) slot = &cache[next++ % cache.size()];
  slot->pane = pane;
  slot->source.assign(source);
  slot->room = room;
  slot->font = font;
  slot->text = one_line_truncated(source, font, room);
  return slot->text;
}

struct Hit {
  bool clicked = false;
  bool hovered = false;
};

// A click-sensing area with a pointing hand while hovered.
Hit interact(const char* name, [[maybe_unused]] std::uint64_t key, ui::Rect r) {
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  ImGui::PushID(name);
  const bool clicked = ImGui::InvisibleButton("##b", ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return {clicked, hovered};
}

ui::Rect centred(float cx, float cy, float w, float h) { return {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}}; }

void text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba c) {
  p.text({x + ui::text_width(text, font) / 2, cy}, text, font, c);
}

}  // namespace

std::optional<std::string> handoff_reason_text(std::uint8_t code) {
  switch (code) {
    case 0: return std::nullopt;
    case 1: return "Sign in first \xE2\x80\x94 Drav in the cloud continues the conversation under your account.";
    case 3: return "Link your phone first: Settings \xE2\x96\xB8 Account \xE2\x96\xB8 Telegram approvals.";
    case 4: return "Accept the updated Telegram terms first: Settings \xE2\x96\xB8 Account \xE2\x96\xB8 Telegram approvals.";
    case 5: return "Wait for this turn to finish, or stop it \xE2\x80\x94 a running turn can't be handed off.";
    case 6: return "Say something first \xE2\x80\x94 an empty conversation has nothing to hand off.";
    case 7: return "Live on your phone \xE2\x80\x94 use Take back on the banner to bring it here.";
    default: return std::nullopt;
  }
}

void paint_phone_icon(ui::Painter& p, ui::Rgba colour, ui::Vec2 c) {
  const ui::Stroke s{1.3f, colour};
  p.rect({{c.x - 4.5f, c.y - 7.0f}, {c.x + 4.5f, c.y + 7.0f}}, 2.5f, ui::kNoFill, s);
  p.line({c.x - 2.0f, c.y + 4.5f}, {c.x + 2.0f, c.y + 4.5f}, s);
}

void paint_share_icon(ui::Painter& p, ui::Rgba colour, ui::Vec2 c) {
  const ui::Stroke s{1.3f, colour};
  p.line({c.x - 5.5f, c.y - 0.5f}, {c.x - 5.5f, c.y + 6.0f}, s);
  p.line({c.x + 5.5f, c.y - 0.5f}, {c.x + 5.5f, c.y + 6.0f}, s);
  p.line({c.x - 5.5f, c.y + 6.0f}, {c.x + 5.5f, c.y + 6.0f}, s);
  p.line({c.x, c.y - 7.0f}, {c.x, c.y + 2.0f}, s);
  p.line({c.x - 3.0f, c.y - 4.0f}, {c.x, c.y - 7.0f}, s);
  p.line({c.x + 3.0f, c.y - 4.0f}, {c.x, c.y - 7.0f}, s);
}

bool draw_continue_on_phone_item(const char* id, const std::optional<std::string>& reason, float width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ui::FontId reason_font = ui::proportional_font(10.5f);
  float reason_h = 0;
  if (reason) {
    ui::FontScope f(reason_font);
    reason_h = ImGui::CalcTextSize(reason->c_str(), nullptr, false, width - 50.0f).y;
  }
  const float h = reason ? reason_h + 36.0f : 26.0f;
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, h));
  const bool hovered = ImGui::IsItemHovered();
  const ImGuiID row_id = ImGui::GetItemID();
  if (hovered && !reason) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  auto p = ui::window_painter();
  const ui::Rect row{{pos.x, pos.y}, {pos.x + width, pos.y + h}};
  paint_hover_wash(p, ImHashStr("wash", 0, row_id), row, hovered && !reason,
                   ui::themed(ui::rgb(0xEA, 0xEE, 0xF7), ui::rgb(0x30, 0x30, 0x30)));
  const float cy = reason ? pos.y + 15.0f : pos.y + h * 0.5f;
  paint_phone_icon(p, reason ? secondary_text_color() : ui::accent_color(), {pos.x + 20.0f, cy});
  text_left(p, pos.x + 38.0f, cy, "Continue on my phone\xE2\x80\xA6", ui::proportional_font(12.5f),
            reason ? secondary_text_color() : primary_text_color());
  if (reason) {
    const ui::Rgba c = ui::themed(ui::premultiplied(81, 82, 88, 217), ui::premultiplied(132, 132, 132, 217));
    ui::FontScope f(reason_font);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), reason_font.size, ImVec2(pos.x + 38.0f, pos.y + 28.0f),
                                        c.packed(), reason->c_str(), nullptr, width - 50.0f);
  }
  return clicked && !reason;
}

std::uint8_t draw_agent_menu(std::uint64_t pane_key, ui::Rect anchor, std::uint8_t handoff_code) {
  ui::AreaSettings bd;
  bd.name = "agent_menu_bd";
  bd.salt = pane_key;
  bd.order = ui::AreaOrder::Foreground;
  bd.position = {0, 0};
  const bool backdrop = show_click_backdrop(bd).clicked;

  std::uint8_t choice = 0;
  const ImVec2 at(anchor.max.x - 300.0f, anchor.max.y + 4.0f);
  char name[64];
  std::snprintf(name, sizeof name, "agent_menu##%llx", static_cast<unsigned long long>(pane_key));
  ImGui::SetNextWindowPos(at);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::menu_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::menu_border_color().packed());
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin(name, nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    {
      // Shadow under the frame.
      const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
      ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(wp.x, wp.y + 2), ImVec2(wp.x + ws.x, wp.y + ws.y + 2),
                                                    IM_COL32(0, 0, 0, ui::is_light_theme() ? 26 : 110), 6.0f);
    }
    ImGui::Dummy(ImVec2(300, 0));
    char row[64];
    std::snprintf(row, sizeof row, "agent_menu_handoff%llx", static_cast<unsigned long long>(pane_key));
    if (draw_continue_on_phone_item(row, handoff_reason_text(handoff_code), 300.0f)) choice = 3;
    std::snprintf(row, sizeof row, "agent_menu_export%llx", static_cast<unsigned long long>(pane_key));
    const MenuIconPainter icon = [](ui::Painter& p, ui::Rgba c, float x, float y, float) {
      paint_share_icon(p, c, {x, y});
    };
    if (menu_item_row(row, "Export conversation\xE2\x80\xA6", icon, std::nullopt, true).clicked) choice = 2;
  }
  const bool menu_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  if (choice) return choice;
  if (backdrop && !menu_hovered) return 1;
  if (ui::consume_key(ImGuiKey_Escape, 0)) return 1;
  return 0;
}

bool draw_agent_header(AgentSession& s, ui::Rect col, std::uint8_t handoff_code) {
  const float L = col.min.x, R = col.max.x, T = col.min.y, C = T + 17.5f;
  auto p = ui::window_painter();
  ImGui::PushID(static_cast<int>(s.session_key ^ (s.session_key >> 32)));

  // Escape button; in a narrow column the controls that do not fit are left out, and the
  // label is cut to its room, so none is drawn over another.
  const ui::FontId label_font = ui::proportional_font(12.0f);
  constexpr std::string_view kLabel = "back to terminal";
  const HeaderFit fit = header_fit(R - L, ui::text_width(kLabel, label_font));
  const std::string_view label =
      fit.label_room > 0 ? remembered_cut(CutKind::FlatEnd, kLabel, label_font, fit.label_room) : std::string_view{};
  const float W = label.empty() ? 0.0f : ui::text_width(label, label_font);
  const float esc_end = !label.empty() ? L + 58.5f + W : fit.cap ? L + 50.0f : L + 26.0f;
  const Hit esc = interact("agent_esc", s.session_key, {{L + 10.0f, T + 5.0f}, {std::min(esc_end, R), T + 30.0f}});
  const ui::Stroke arrow{1.3f, esc.hovered ? primary_text_color() : secondary_text_color()};
  p.line({L + 14.5f, C}, {L + 23.5f, C}, arrow);
  p.line({L + 14.5f, C}, {L + 18.5f, C - 4.0f}, arrow);
  p.line({L + 14.5f, C}, {L + 18.5f, C + 4.0f}, arrow);
  if (fit.cap) {
    p.rect({{L + 30.0f, C - 6.25f}, {L + 50.0f, C + 6.25f}}, 2.0f, ui::border_color(), ui::Stroke{});
    p.text({L + 40.0f, C}, "ESC", ui::proportional_font(9.5f), secondary_text_color());
  }
  if (!label.empty()) text_left(p, L + 54.5f, C, label, label_font, secondary_text_color());

  // Title.
  const float room = fit.info ? header_title_room(L, R, W) : 0.0f;
  if (room >= 40.0f) {
    const float M = (L + R) * 0.5f;
    const std::string_view source = s.conversation_title ? std::string_view(*s.conversation_title) : s.title;
    const std::string& title = fitted_title(s.session_key, source, label_font, room);
    const float tw = ui::text_width(title, label_font);
    const float icon_x = M - (tw + 24.0f) / 2 + 7.0f;
    p.circle({icon_x, C}, 7.0f, ui::themed(ui::rgb(0xE4, 0xE5, 0xE8), ui::rgb(0, 0, 0)), ui::Stroke{});
    paint_sparkle(p, ui::themed(ui::rgb(0xAD, 0x21, 0x66), ui::rgb(0xF4, 0x72, 0xB6)), icon_x, C, 4.0f, 0.0f);
    text_left(p, icon_x + 17.0f, C, title, label_font, secondary_text_color());
  }

  // Menu button.
  const ui::Rect menu_rect = centred(R - 16.0f, C, 20, 20);
  if (fit.menu) {
    const Hit menu = interact("agent_menu", s.session_key, menu_rect);
    const ui::Rgba dots = menu.hovered || s.menu_open ? primary_text_color() : secondary_text_color();
    for (float dy : {-4.7f, 0.0f, 4.7f}) p.circle({R - 16.0f, C + dy}, 1.6f, dots, ui::Stroke{});
    if (menu.clicked) s.menu_open = !s.menu_open;
  } else {
    s.menu_open = false;
  }

  // Share button.
  if (fit.share) {
    const float X = R - 42.0f;
    const ui::Rect share_rect = centred(X, C, 20, 20);
    const Hit share = interact("agent_share", s.session_key, share_rect);
    if (share.hovered) show_tooltip_above(share_rect, "Export conversation");
    if (share.clicked) s.export_requested = true;
    const ui::Stroke st{1.2f, share.hovered ? primary_text_color() : secondary_text_color()};
    p.line({X - 5, C - 1}, {X - 5, C + 5}, st);
    p.line({X - 5, C + 5}, {X + 5, C + 5}, st);
    p.line({X + 5, C + 5}, {X + 5, C - 1}, st);
    p.line({X, C + 2}, {X, C - 6.5f}, st);
    p.line({X - 2.6f, C - 4}, {X, C - 6.5f}, st);
    p.line({X + 2.6f, C - 4}, {X, C - 6.5f}, st);
  }

  // Information button.
  if (fit.info) {
    const Hit info = interact("agent_info", s.session_key, centred(R - 68.0f, C, 18, 18));
    const ui::Rgba ic = info.hovered ? primary_text_color() : secondary_text_color();
    p.circle({R - 68.0f, C}, 6.5f, ui::kNoFill, ui::Stroke{1.2f, ic});
    p.text({R - 68.0f, C}, "i", ui::proportional_font(9.0f), ic);
    if (info.clicked) s.info_requested = true;
  }
  ImGui::PopID();

  if (s.menu_open) {
    const std::uint8_t r = draw_agent_menu(s.session_key, menu_rect, handoff_code);
    if (r >= 1) s.menu_open = false;
    if (r == 2) s.export_requested = true;
    if (r >= 3) s.handoff_requested = true;
  }
  return esc.clicked;
}

}  // namespace drav::agent
