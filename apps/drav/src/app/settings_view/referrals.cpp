/*
 * Draws the page for inviting a friend: a link to copy, a form that opens the user's mail app, and
 * a painted roadmap of rewards to come. The form passes its text through email_shape_ok, then
 * send_invitation builds a mailto link and hands it to the system, so the mail itself is left to
 * that app. Results are reported as toasts. Boxes and the roadmap are painted at positions taken
 * from the layout, so each is paired with a placeholder that reserves the same room.
 */
#include "app/settings_view/referrals.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "agent/ui_menu/model_menu.h"
#include "app/chrome/external_open.h"
#include "app/chrome/panel_parts.h"
#include "app/settings_view/form_widgets.h"
#include "app/settings_view/widgets.h"
#include "app/window/app_start.h"
#include "app/window/toasts.h"
#include "drav/core/unicode.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

#ifndef DRAV_INVITE_HINT_ADDRESS
// A build can define its own hint text beforehand.
#define DRAV_INVITE_HINT_ADDRESS "friend@example.com"
#endif

namespace drav::app {
namespace {

namespace A = account_colour;

constexpr std::string_view kInviteLink = kDownloadPage;
// One roadmap row is painted for each entry; the height reserved in invite_friend_card has to grow
// with this list.
constexpr std::array<int, 6> kMilestones = {1, 5, 10, 20, 35, 50};

ui::Rgba input_border() { return ui::themed(ui::rgb(0xC6, 0xCA, 0xD6), ui::rgb(0x31, 0x31, 0x31)); }

// The link and input boxes: available width less the button and the spacing, at least 120.
float box_width() {
  // The 110 is the width of the buttons beside the boxes. With 600 available and a spacing of 8,
  // the box is 482 wide.
  return std::max(120.0f, ImGui::GetContentRegionAvail().x - 110 - ImGui::GetStyle().ItemSpacing.x);
}

void copy_invite_link_row() {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float w = box_width();
  ImGui::Dummy(ImVec2(w, 34));
  settings_paint([&](ui::Painter& p) {
    const ui::Rect r{{top.x, top.y}, {top.x + w, top.y + 34}};
    p.rect(r, 6, A::value_fill(), {1, input_border()});
    paint_text_left(p, r.min.x + 12, r.center().y, kInviteLink, ui::proportional_font(13), A::strong());
  });
  ImGui::SameLine();
  if (settings_button("Copy link", true, 110, 34).clicked) {
    ImGui::SetClipboardText(std::string(kInviteLink).c_str());
    push_toast_text("Copied the invite link");
  }
}

// Paints its own box and lays a frameless text field over it. The text belongs to the caller and
// must last between frames.
void invite_by_email_form(std::string& recipient) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float w = box_width();
  ImGui::PushID("invite_recipient");
  // The box is painted before the field exists in this frame, so focus is looked up by ID. The
  // accent border depends on this being the ID path that ui::text_field uses.
  const ImGuiID field_id = ImGui::GetID("##field");
  ImGui::PopID();
  const bool focused = ImGui::GetActiveID() == field_id;
  settings_paint([&](ui::Painter& p) {
    p.rect({{top.x, top.y}, {top.x + w, top.y + 34}}, 6, A::value_fill(), {1, focused ? A::accent() : input_border()});
  });
  ui::FontScope f(ui::proportional_font(13));
  const float line = ImGui::GetTextLineHeight();
  // Centres the line in the 34-high box: a 16-high line starts 9 below the top. The 12 on the left
  // matches the w - 24 given to the field.
  ImGui::SetCursorScreenPos(ImVec2(top.x + 12, top.y + (34 - line) * 0.5f));
  // Clear frame colours let the painted box show through. The five colours and two style values
  // must be popped in the same numbers.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, A::strong().packed());
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, A::weak().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  const ui::TextFieldResult r = ui::text_field("invite_recipient", recipient, DRAV_INVITE_HINT_ADDRESS, false, w - 24);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  // Goes back and claims the whole box as one item, so that the button lands beside the box and
  // not beside the smaller field.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(w, 34));
  // Checked after the field has run, so it judges the text as edited in this frame. Enter is held
  // to the same test as the button.
  const bool ok = email_shape_ok(recipient);
  ImGui::SameLine();
  const bool clicked = settings_button("Send", ok, 110, 34).clicked;
  if (ok && (clicked || r.submitted)) {
    send_invitation(recipient);
    recipient.clear();
  }
}

}  // namespace

bool email_shape_ok(std::string_view text) {
  const std::string_view t = core::trim(text);
  const std::size_t at = t.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view domain = t.substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.starts_with('.') ||
      domain.find('@') != std::string_view::npos)
    return false;
  if (t.ends_with('.')) return false;
  for (auto c : core::code_points(t))
    if (c.valid && core::is_white_space(c.value)) return false;
  return true;
}

// Escapes byte by byte, so a UTF-8 character becomes one escape per byte: "é" gives "%C3%A9" and a
// space gives "%20". The kept character passes through unescaped.
std::string mailto_escape(std::string_view text, std::optional<char> kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // In the worst case each byte becomes three characters, so the output never has to grow.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Where char is signed, a byte above 127 would be negative and the shift below would index
    // outside the digit table.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || (kept && ch == *kept);
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string invite_mail_link(std::string_view recipient) {
  std::string body = "I've been using Drav, the terminal that runs your agents. Download it here: ";
  body += kInviteLink;
  return "mailto:" + mailto_escape(core::trim(recipient), '@') + "?subject=" + mailto_escape("Try Drav", std::nullopt) +
         "&body=" + mailto_escape(body, std::nullopt);
}

void send_invitation(std::string_view recipient) {
  // Asked first so that the user is told about the switch rather than shown a failure to open.
  if (external_open_switched_off()) {
    push_toast("Not opening your mail app \u2014 external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)");
    return;
  }
  if (auto r = open_external(invite_mail_link(recipient)); !r)
    push_toast("Couldn't open your mail app \u2014 " + r.error().message);
  else
    push_toast("Opened your mail app with the invite");
}

// Traces half an ellipse in 11 points, 18 degrees apart. For the right loop it starts at top,
// reaches 4.5 across and 4 up at i = 5, and comes down 9 across at i = 10; the left loop mirrors
// it.
std::vector<ui::Vec2> gift_bow_points(ui::Vec2 top, bool left) {
  std::vector<ui::Vec2> out;
  out.reserve(11);
  const float side = left ? -1.0f : 1.0f;
  for (int i = 0; i <= 10; ++i) {
    const float a = float(i) * 18.0f * 3.14159265358979f / 180.0f;
    out.push_back({top.x + side * 4.5f * (1 - std::cos(a)), top.y - 4 * std::sin(a)});
  }
  return out;
}

// Paints from the corner (L, T) without touching the layout, so the caller reserves the room. Row
// centres lie 68 apart, from T + 34 to T + 374 for the six milestones.
void paint_referral_roadmap(ui::Painter& p, float L, float T) {
  const ui::Rgba weak = A::weak(), strong = A::strong(), border = input_border();
  const ui::Stroke line{1.5f, weak};
  for (std::size_t k = 0; k < kMilestones.size(); ++k) {
    const float y = T + 34 + 68 * float(k);
    p.circle({L + 17, y}, 16, ui::kNoFill, {2, weak});
    p.text({L + 17, y}, std::to_string(kMilestones[k]), ui::bold_font(12), strong);
    if (k + 1 < kMilestones.size())
      for (float d = y + 20; d <= y + 48 + 0.01f; d += 4) p.circle({L + 17, d}, 1, weak, {});
    p.rect({{L + 47, y - 28}, {L + 123, y + 28}}, 6, ui::kNoFill, {1, border});
    const float cx = L + 85;
    p.rect({{cx - 15, y - 6.5f}, {cx + 15, y + 0.5f}}, 1.5f, ui::kNoFill, line);
    p.rect({{cx - 12.5f, y + 0.5f}, {cx + 12.5f, y + 10}}, 1.5f, ui::kNoFill, line);
    p.line({cx, y - 6.5f}, {cx, y + 10}, line);
    for (bool left : {true, false}) {
      const auto bow = gift_bow_points({cx, y - 6.5f}, left);
      p.polyline(bow, false, line);
    }
    paint_text_left(p, L + 141, y, "Coming soon", ui::proportional_font(13), weak);
  }
  const ui::FontId big = ui::proportional_font(52), label = ui::proportional_font(15);
  // The two captions start 8 past the measured digit, so they follow the font's real width.
  const float zero_w = ui::text_width("0", big);
  paint_text_left(p, L + 290, T + 34, "0", big, weak);
  paint_text_left(p, L + 290 + zero_w + 8, T + 34 - 9, "Current", label, weak);
  paint_text_left(p, L + 290 + zero_w + 8, T + 34 + 10, "referrals", label, weak);
}

void invite_friend_card() {
  settings_page_header("Invite a friend to Drav", std::nullopt);
  agent::menu_section_heading("Link");
  copy_invite_link_row();
  account_gap_v(16);
  agent::menu_section_heading("Email");
  // Kept in the toolkit's temporary memory under this ID, so the typed address lasts from frame to
  // frame without a field in the window's state.
  std::string& recipient = ui::temp_get_or_insert<std::string>(ImGui::GetID("invite_recipient_text"), std::string());
  invite_by_email_form(recipient);
  account_gap_v(30);
  account_text("Referral rewards are coming soon", 15, A::strong());
  account_gap_v(4);
  account_text("Drav does not count referrals yet, so nothing is earned today.", 13, A::weak());
  account_gap_v(18);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The last gift box ends at 374 + 28 = 402, so 408 leaves 6 below it.
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 408));
  settings_paint([&](ui::Painter& p) { paint_referral_roadmap(p, top.x, top.y); });
}

}  // namespace drav::app
