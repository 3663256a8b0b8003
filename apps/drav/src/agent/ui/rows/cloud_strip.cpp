/*
 * Sizes and paints the band above the composer from the session's state. A handed-off conversation
 * comes first: its lease kind selects the wording, the accent, the wrap width and whether "Take
 * back" is offered. Without a handoff, a follow-up suggestion is shown as one clickable banner
 * while no turn runs. The height is asked for before the band is cut and drawn, so
 * cloud_strip_height and draw_cloud_strip must keep the same conditions, insets and wrap width.
 */
#include "agent/ui/rows/cloud_strip.h"

#include <imgui.h>

#include <algorithm>
#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/remote/remote.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/core/unicode.h"
#include "drav/ui/text_layout.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

ui::Rgba strip_fill(bool hovered) {
  return hovered ? ui::themed(ui::rgb(0xED, 0xED, 0xEF), ui::rgb(0x2A, 0x2A, 0x2A))
                 : ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x16, 0x16, 0x16));
}
ui::Stroke strip_stroke() { return ui::Stroke{1.0f, ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E))}; }

std::optional<std::string> cost_text(const AgentSession& s) {
  // A cost of zero counts as none, so the line drops that part instead of showing a 0.
  if (!s.handoff || s.handoff->cost == 0) return std::nullopt;
  return std::to_string(s.handoff->cost);
}

}  // namespace

// The order of the tests is the priority: signed out hides the rest, and taking back hides a wait
// on the phone. So (true, true, true) gives 2, and (true, false, true) gives 1.
std::uint8_t lease_kind(bool signed_in, bool taking_back, bool waits_on_phone) {
  if (!signed_in) return 3;
  if (taking_back) return 2;
  return waits_on_phone ? 1 : 0;
}

std::string cloud_lease_line(std::uint8_t state, std::int64_t deadline, std::optional<std::string_view> cost) {
  const std::string until = format_clock_hhmm(deadline);
  // A cost of only spaces trims to nothing and selects the wording without a detail, so no
  // separator is left dangling.
  const std::string_view detail = cost ? core::trim(*cost) : std::string_view{};
  const bool has = !detail.empty();
  switch (state) {
    case 0:
      return has ? fmt::format("\xE2\x98\x81 Drav in the cloud has this conversation until {} \xC2\xB7 {}. Steer it "
                               "from Telegram.",
                               until, detail)
                 : fmt::format("\xE2\x98\x81 Drav in the cloud has this conversation until {}. Steer it from Telegram.",
                               until);
    case 1:
      return has ? fmt::format("\xE2\x80\xA2 Drav in the cloud is waiting for your answer on your phone \xC2\xB7 until "
                               "{} \xC2\xB7 {}",
                               until, detail)
                 : fmt::format("\xE2\x80\xA2 Drav in the cloud is waiting for your answer on your phone \xC2\xB7 until {}",
                               until);
    case 2:
      return "Taking back\xE2\x80\xA6 Drav in the cloud is saving its work first (up to 90 s).";
    // Takes 3 and any unknown state; like state 2, it ignores the cost.
    default:
      return fmt::format(
          "\xE2\x98\x81 Drav in the cloud still has this conversation until {}. Sign in to watch it or take it back.",
          until);
  }
}

ui::Rgba lease_accent(std::uint8_t kind) {
  if (kind == 1 || kind == 3) return ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72));
  return ui::themed(ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0x81, 0x93, 0xFF));
}

float lease_wrap_width(std::uint8_t kind, float left, float right) {
  // 24 is the text's 12-point inset on both sides, 78 the width of the "Take back" button that
  // kinds 0 and 1 carry. From 16 to 584 that leaves 568 − 24 − 78 = 466 points, or 544 without the
  // button; a very narrow band still gets 40.
  return std::max((right - left) - 24.0f - (kind < 2 ? 78.0f : 0.0f), 40.0f);
}

std::uint8_t session_lease_kind(const AgentSession& s) {
  return lease_kind(has_relay_token_cached(), s.take_back.has_value(), s.job_state == 1);
}

std::string session_lease_line(const AgentSession& s, std::uint8_t kind) {
  const std::optional<std::string> cost = cost_text(s);
  // The view points into the local cost string, which outlives the call; the returned line owns
  // its text.
  return cloud_lease_line(kind, s.handoff ? s.handoff->deadline : 0,
                          cost ? std::optional<std::string_view>(*cost) : std::nullopt);
}

std::optional<float> cloud_strip_height(const AgentSession& s, float column_left, float column_right) {
  if (s.handoff) {
    const std::uint8_t kind = session_lease_kind(s);
    // The 16-point insets match L and R in draw_cloud_strip; if they differed, the text could wrap
    // to more lines than the band has room for.
    const float wrap = lease_wrap_width(kind, column_left + 16.0f, column_right - 16.0f);
    const auto galley = layout_caption_text(session_lease_line(s, kind), wrap);
    // Seven points of air above and below the text, but at least 30: a 40-point text asks for 54,
    // a 14-point one for 30.
    return std::max(galley->size().y + 14.0f, 30.0f);
  }
  if (s.follow_up_suggestion && !s.turn_running) return 30.0f;
  return std::nullopt;
}

void draw_cloud_strip(AgentSession& s, ui::Rect band, const std::filesystem::path& folder) {
  const float L = band.min.x + 16.0f, R = band.max.x - 16.0f;
  const float Y0 = band.min.y, Y1 = band.max.y, Ym = (Y0 + Y1) / 2;
  auto p = ui::window_painter();
  if (s.handoff) {
    const std::uint8_t kind = session_lease_kind(s);
    const ui::Rgba accent = lease_accent(kind);
    const auto galley = layout_lead_glyph_text(session_lease_line(s, kind), accent, lease_wrap_width(kind, L, R));
    p.rect({{L, Y0}, {R, Y1}}, 6.0f, strip_fill(false), strip_stroke());
    p.rect({{L, Y0 + 1}, {L + 3, Y1 - 1}}, 0.0f, accent, ui::Stroke{});
    galley->paint(ImGui::GetWindowDrawList(), {L + 12.0f, Ym - galley->size().y / 2});
    // The same test as in lease_wrap_width, which reserved the button's room; change both
    // together.
    if (kind < 2) {
      const ui::Rect b{{R - 86.0f, Ym - 11.0f}, {R - 8.0f, Ym + 11.0f}};
      ImGui::SetCursorScreenPos(ImVec2(b.min.x, b.min.y));
      const bool clicked = ImGui::InvisibleButton("take_back", ImVec2(b.width(), b.height()));
      const bool hovered = ImGui::IsItemHovered();
      if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      p.rect(b, 5.0f, strip_fill(hovered), ui::Stroke{1.0f, accent});
      p.text(b.center(), "Take back", ui::proportional_font(11.0f), primary_text_color());
      if (clicked) s.take_back_from_cloud(true);
    }
    return;
  }
  // Mirrors the condition under which cloud_strip_height asks for the banner's 30 points.
  if (!s.follow_up_suggestion || s.turn_running) return;
  ImGui::SetCursorScreenPos(ImVec2(L, Y0));
  // ImGui asserts on a button of zero size, so a collapsed band still yields one point each way.
  const bool clicked = ImGui::InvisibleButton("follow_up_banner", ImVec2(std::max(R - L, 1.0f), std::max(Y1 - Y0, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  const ui::Rect whole{{L, Y0}, {R, Y1}};
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    show_text_tooltip(whole, "Send this follow-up");
  }
  p.rect(whole, 6.0f, strip_fill(hovered), strip_stroke());
  paint_sparkle(p, accent_colour(), L + 16.0f, Ym, 4.2f, 0.0f);
  const ui::FontId font = ui::proportional_font(11.5f);
  const std::string& text = *s.follow_up_suggestion;
  // Text is placed by its centre, so half its width is added to make it begin at L + 30.
  p.text({L + 30.0f + measure_text_width(font, text) / 2, Ym}, text, font, primary_text_color());
  const ui::FontId cap_font = ui::proportional_font(10.0f);
  float right = R - 10.0f;
  // The keys are laid from the right edge leftwards, so they are listed backwards and read Shift,
  // Alt, ↵. With R at 584, a cap 30 wide covers 544 to 574 and the next one ends at 540.
  for (const std::string_view cap : {std::string_view("\xE2\x86\xB5"), std::string_view("Alt"), std::string_view("Shift")}) {
    const float w = measure_text_width(cap_font, cap) + 10.0f;
    const ui::Rect r{{right - w, Ym - 8.0f}, {right, Ym + 8.0f}};
    p.rect(r, 3.0f, ui::themed(ui::rgb(0xE4, 0xE5, 0xE8), ui::rgb(0x2A, 0x2A, 0x2A)),
           ui::Stroke{1.0f, ui::themed(ui::rgb(0xC9, 0xCB, 0xD0), ui::rgb(0x2A, 0x2A, 0x2A))});
    p.text(r.center(), cap, cap_font, ui::themed(ui::rgb(0x24, 0x26, 0x2B), ui::rgb(0xFF, 0xFF, 0xFF)));
    right = r.min.x - 4.0f;
  }
  if (clicked) {
    // The text is moved out and the suggestion cleared before submitting, so the banner can't send
    // it twice.
    std::string follow = std::move(*s.follow_up_suggestion);
    s.follow_up_suggestion.reset();
    s.submit_input(std::move(follow), folder);
  }
}

}  // namespace drav::agent
