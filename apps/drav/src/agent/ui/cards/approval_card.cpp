// The approval card of an undecided request and the one-line row of a decided one.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "agent/agent_session.h"
#include "agent/convo/chat_item.h"
#include "agent/relay_client/tools/edit_preview.h"
#include "agent/ui/helpers/card_chrome.h"
#include "agent/state/transcript_requests.h"
#include "agent/ui/cards/approval_card.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/cards/card_rules.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/ui/cards/edit_card.h"
#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"

namespace drav::agent {

namespace cp = card_parts;

namespace {

// The check box state of one card. It lives in `ui::temp_get_or_insert` under the card's
// "approval_always" id, because the card itself is drawn anew each frame and keeps nothing; a new
// card starts unticked.
struct AlwaysTick {
  bool ticked = false;
};

// The font is put in scope first because `CalcTextSize` measures with the current font. The
// `false` keeps text after a "##" in the measure, which ImGui would otherwise hide as an id
// suffix; a command may well hold one.
float wrapped_height(std::string_view text, ui::FontId font, float wrap) {
  ui::FontScope scope(font);
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap).y;
}

// Measures before it draws: the background has to be painted under the text, so its height must be
// known first. The text loses 24 points of width (12 on either side) and the box gains 16 of
// height (8 above and below), so three lines of 15 points make a box 61 high.
void request_box(std::string_view text, float width) {
  const ui::FontId font = ui::proportional_font(12.0f);
  const float h = wrapped_height(text, font, width - 24.0f) + 16.0f;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ui::window_painter().rect({{at.x, at.y}, {at.x + width, at.y + h}}, 8.0f,
                            ui::themed(ui::rgb(247, 248, 250), ui::rgb(14, 14, 14)), ui::Stroke{});
  ImGui::SetCursorScreenPos(ImVec2(at.x + 12.0f, at.y + 8.0f));
  cp::wrapped_label(text, font, cp::strong(), width - 24.0f);
  // Back to the corner, so that the whole box is reserved with its padding. Without this the next
  // row would follow the end of the text and overlap the lower edge of the box.
  ImGui::SetCursorScreenPos(at);
  cp::take_rect(width, h);
}

// A button with a padding of 14 by 7 points; true when clicked.
bool padded_button(std::uint32_t id, std::string_view text, bool primary) {
  const ui::FontId font = ui::proportional_font(12.5f);
  // The size follows the label: one 60 points wide gives a button of 88 by 26.5.
  const ui::Rect r = cp::take_rect(ui::text_width(text, font) + 28.0f, font.size + 14.0f);
  const cp::Sense s = cp::sense(id, r);
  auto p = ui::window_painter();
  if (primary) {
    p.rect(r, 8.0f, cp::success(), ui::Stroke{});
    p.text(r.center(), text, font, cp::ink_on_accent());
  } else {
    p.rect(r, 8.0f, ui::kNoFill, ui::Stroke{1.0f, cp::outline()});
    p.text(r.center(), text, font, cp::strong());
  }
  return s.clicked;
}

// The always-allow check box; true when clicked. Only the pointer toggles it.
bool always_allow_box(std::uint32_t id, std::string_view text, bool ticked) {
  const ui::FontId font = ui::proportional_font(12.0f);
  const float box = 16.0f;
  // A narrow pane cuts the label rather than widening the card.
  text = remembered_cut(CutKind::End, text, font, std::max(ImGui::GetContentRegionAvail().x - box - 6.0f, 40.0f));
  // Measured after the cut, so the clickable rect covers the square, the gap and just the label
  // that is shown. A label of 200 points gives a rect 222 wide, and a click on the words counts
  // like one on the square.
  const ui::Rect r = cp::take_rect(box + 6.0f + ui::text_width(text, font), box);
  const cp::Sense s = cp::sense(id, r);
  auto p = ui::window_painter();
  const ui::Rect square{r.min, {r.min.x + box, r.min.y + box}};
  if (ticked) {
    p.rect(square, 3.0f, cp::success(), ui::Stroke{});
    cp::check_mark(p, {square.center().x - 0.3f, square.center().y + 0.3f}, cp::ink_on_accent(), 1.6f);
  } else {
    p.rect(square, 3.0f, s.hovered ? cp::hover_wash() : ui::kNoFill, ui::Stroke{1.0f, cp::muted()});
  }
  cp::text_left(p, square.max.x + 6.0f, square.center().y, text, font, cp::strong());
  return s.clicked;
}

}  // namespace

// Only the horizontal spacing is narrowed, for the gap that `SameLine` leaves after the glyph; the
// vertical one is passed through unchanged. The push has to be matched by the pop at the end, or
// the rest of the window keeps the narrow gap.
void approval_request_title(relay::ApprovalUse kind, std::string_view host) {
  const ApprovalWords& words = approval_words(kind);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f, ImGui::GetStyle().ItemSpacing.y));
  cp::label(words.glyph, ui::proportional_font(12.5f), cp::success());
  ImGui::SameLine();
  // A narrow pane wraps the longer titles rather than cutting them.
  cp::wrapped_label(approval_title(kind, host), ui::proportional_font(13.0f), cp::strong(),
                    std::max(ImGui::GetContentRegionAvail().x, 40.0f));
  ImGui::PopStyleVar();
}

// Both buttons are drawn in each frame, and the result stays empty until one is clicked. The tick
// only matters to the primary button, where `primary_decision` turns it into the reply; Deny
// ignores it.
std::optional<relay::ApprovalReply> draw_approval_buttons(std::uint32_t card_id, relay::ApprovalUse kind, bool always_ticked) {
  std::optional<relay::ApprovalReply> decision;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, ImGui::GetStyle().ItemSpacing.y));
  if (padded_button(cp::sub_id(card_id, "allow"), approval_words(kind).primary, true))
    decision = primary_decision(always_ticked);
  ImGui::SameLine();
  if (padded_button(cp::sub_id(card_id, "deny"), "Deny", false)) decision = relay::ApprovalReply::Deny;
  ImGui::PopStyleVar();
  return decision;
}

// Draws the reason the card asks, and a link to the settings for the kinds that a setting governs.
// The others get the note alone and the result is then false.
bool approval_policy_note(std::uint32_t card_id, relay::ApprovalUse kind) {
  const ui::FontId font = ui::proportional_font(11.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
  // In a narrow pane the note wraps and the link takes the next line, so the card keeps to
  // the pane's width.
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  const std::string_view policy = approval_words(kind).policy;
  const float policy_w = ui::text_width(policy, font);
  cp::wrapped_label(policy, font, cp::muted(), avail);
  bool asked = false;
  if (approval_kind_is_setting(kind)) {
    constexpr std::string_view kLink = "Manage AI Autonomy permissions";
    // The 4 is the item spacing pushed above, so the test matches what `SameLine` will use. A note
    // of 200 points and a link of 170 need 374: they share a line in a pane of 380, and the link
    // drops below in one of 360.
    if (policy_w + 4.0f + ui::text_width(kLink, font) <= avail) ImGui::SameLine();
    // Read after the `SameLine` choice, since that call moves the cursor to where the link really
    // starts.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Rect r{{at.x, at.y}, {at.x + ui::text_width(kLink, font), at.y + font.size * 1.25f}};
    ImGui::ItemSize(ImVec2(r.width(), r.height()));
    // The link alone of the card also answers to keyboard activation.
    asked = cp::sense(cp::sub_id(card_id, "settings"), r, true, true).clicked;
    ui::window_painter().text(r.center(), kLink, font, cp::link());
  }
  ImGui::PopStyleVar();
  return asked;
}

// Draws the card from top to bottom and reports clicks outward: the decision through `out`, the
// wish for settings through the session. Every id is made from the salt and the index, so two
// cards on screen never share a tick or a click. Without an item nothing is drawn.
void draw_approval_card(AgentSession& s, const ApprovalCardInput& in, TranscriptRequests& out) {
  if (!in.item) return;
  const relay::ApprovalUse kind = in.kind;
  const std::uint32_t card_id = cp::item_id("approval_card", in.salt, in.index);
  const float width = card_width(in.width);
  ImGui::BeginGroup();
  approval_request_title(kind, in.item->host);
  cp::space(8.0f);
  request_box(in.item->command, width);
  if (in.preview) draw_edit_write_preview(cp::item_id("approval_diff", in.salt, in.index), *in.preview);
  // Just the card whose index the marker names shows the phone line; an empty marker shows it on
  // none.
  if (in.phone_marker && *in.phone_marker == in.index) {
    cp::space(4.0f);
    cp::label("\xF0\x9F\x92\xAC Also sent to your phone \xE2\x80\x94 approving there answers this card.",
              ui::proportional_font(10.5f), cp::muted());
  }
  cp::space(6.0f);
  // Stays false for the kinds without a check box, so their primary button can't pass on an
  // always-allow tick.
  bool ticked = false;
  if (approval_kind_is_setting(kind)) {
    const std::uint32_t tick_id = cp::item_id("approval_always", in.salt, in.index);
    AlwaysTick& tick = ui::temp_get_or_insert<AlwaysTick>(tick_id, {});
    // The toggle comes before the copy into `ticked` and before the buttons are drawn, so they see
    // the new state in the same frame.
    if (always_allow_box(tick_id, always_allow_label(kind), tick.ticked)) tick.ticked = !tick.ticked;
    ticked = tick.ticked;
    if (show_handsoff_hint(kind, in.approval_count)) {
      cp::space(3.0f);
      const ui::Rect hint = cp::label("or run the rest hands-off \xE2\x80\x94 \xE2\x96\xB6\xE2\x96\xB6 this turn \xC2\xB7 A\xE2\x81\xBA always",
                ui::proportional_font(10.0f), cp::muted());
      feature_info::feature_info_hover(cp::item_id("approval_handsoff", in.salt, in.index), hint, ImGui::IsItemHovered(), "agent.handsoff_hint");
    }
  }
  cp::space(10.0f);
  // Written on a click alone, so a frame without one leaves whatever `out` already holds.
  if (auto d = draw_approval_buttons(card_id, kind, ticked)) out.approval_decision = d;
  cp::space(9.0f);
  // The flag is raised here and never lowered; a frame without a click leaves it as it was.
  if (approval_policy_note(card_id, kind)) s.permissions_settings_requested = true;
  ImGui::EndGroup();
}

void draw_approval_outcome_chip(const chat::Approval& item, float width) {
  // An item that carries no decision counts as not approved, while a set `abandoned` overrules the
  // decision either way.
  const ApprovalOutcome outcome = approval_outcome(item.abandoned, item.decided.value_or(false));
  const ui::FontId glyph_font = ui::proportional_font(11.5f);
  ImGui::BeginGroup();
  cp::indent_next(28.0f);
  switch (outcome.mark) {
    case OutcomeMark::Stopped: cp::label("\xE2\x8F\xB9", glyph_font, cp::muted()); break;
    case OutcomeMark::Denied: cp::label("\xE2\x9C\x97", glyph_font, cp::error()); break;
    case OutcomeMark::Approved: {
      const ui::Rect box = cp::take_rect(14.0f, 14.0f);
      auto p = ui::window_painter();
      cp::check_mark(p, box.center(), cp::success());
      break;
    }
  }
  ImGui::SameLine();
  cp::label(outcome.word, ui::proportional_font(11.5f), cp::strong());
  ImGui::SameLine();
  const ui::FontId request_font = ui::proportional_font(11.0f);
  // What the mark and the word have left over on the line. With a width of 300 and the cursor 110
  // points past the start, the command gets 190; the cut below never goes under 40, so a very
  // narrow row still shows a piece of it.
  const float room = (width > 0 ? width : ImGui::GetContentRegionAvail().x) - (ImGui::GetCursorPosX() - ImGui::GetCursorStartPos().x);
  cp::label(remembered_cut(CutKind::Middle, item.command, request_font, std::max(room, 40.0f)), request_font,
            cp::muted());
  ImGui::EndGroup();
}

}  // namespace drav::agent
