// The footer under the composer: the working face (star, status word, elapsed time, action
// chips, tip) while a turn runs, the key hints and the billing chip otherwise.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "agent/agent_session.h"
#include "agent/relay_client/account/account_cache.h"
#include "agent/ui/composer/composer.h"
#include "agent/session/composer_rules.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/state/side_panel_item.h"
#include "agent/state/pane_neighbours.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"
#include "agent/ui/helpers/palette.h"

#ifndef DRAV_WEBSITE_URL
// Paints the strip afresh on each call and acts on clicks in the same pass. draw_agent_footer
// fills the background, then hands over to working_face while turn_running is set and to idle_face
// otherwise. The two faces share composer.turn_started_at: the working face starts that clock on
// its first frame and the idle face clears it, so the elapsed time belongs to one turn. Both
// measure their texts before drawing, then shorten or leave out what does not fit beside the items
// at the right end. Clicks either change the session at once or set request fields on it.
#define DRAV_WEBSITE_URL "https://drav.dev"
#endif

namespace drav::agent {

namespace {

ui::Rgba cap_text() { return ui::themed(ui::rgb(36, 38, 43), ui::rgb(255, 255, 255)); }

// An empty chord means the chip has no key to show. The id does double duty: it keeps the chips'
// buttons apart in ImGui and names the chip to feature_info_hover.
struct FooterChip {
  const char* glyph;
  const char* chord;
  std::uint8_t kind;  // 0 stop, 1 background, 2 cloud, 3 fast-forward
  const char* id;
};

// An empty chord gives the bare glyph even in the full form, so the cloud chip is equally wide in
// both forms.
std::string chip_label(const FooterChip& c, bool compact) {
  if (compact || !*c.chord) return c.glyph;
  return std::string(c.glyph) + " " + c.chord;
}

// Has to add up exactly as the drawing loop in working_face does: the same font, 18 of padding per
// chip and 6 between neighbours. Four labels 10 wide take 4 * 28 + 3 * 6 = 130.
float footer_chips_width(const FooterChip* chips, std::size_t n, bool compact) {
  const ui::FontId f = ui::proportional_font(11.0f);
  float w = 0;
  for (std::size_t i = 0; i < n; ++i) w += ui::text_width(chip_label(chips[i], compact), f) + 18 + (i ? 6 : 0);
  return w;
}

// Grows the clickable area beyond what is drawn: at least 24 high around the same centre, and 4
// more on either side. A key hint 13 high thus answers over 24. A null tooltip shows none.
bool hit_area(const char* id, ui::Rect r, const char* tooltip) {
  const float h = std::max(r.height(), 24.0f);
  const float cy = r.center().y;
  const ui::Rect a{{r.min.x - 4, cy - h / 2}, {r.max.x + 4, cy + h / 2}};
  ImGui::SetCursorScreenPos(ImVec2(a.min.x, a.min.y));
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(a.width(), a.height()));
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (tooltip) show_text_tooltip(a, tooltip);
  }
  return clicked;
}

void working_face(AgentSession& s, ui::Painter& p, ui::Rect r) {
  const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, yc = r.center().y;
  const bool waiting = s.pending_approval || s.question_item;
  const ui::Rgba status = waiting ? ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114))
                                  : ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182));
  const double now = ImGui::GetTime();
  // The clock starts when the face is first drawn for a turn, not when the turn itself began, and
  // later frames keep the value.
  if (!s.composer.turn_started_at) s.composer.turn_started_at = now;
  const double elapsed = std::max(now - *s.composer.turn_started_at, 0.0);
  // While waiting for the user the pulse is fixed at 1 and the star does not turn. Otherwise the
  // sine swings it between 0 and 1, once in about 2.4 seconds (2 * pi / 2.6), taking the halo's
  // radius from 8 to 10.5.
  const float pulse = waiting ? 1.0f : 0.5f + 0.5f * std::sin(2.6f * static_cast<float>(now));
  p.circle({x0 + 21, y0 + 14}, 8 + 2.5f * pulse, status.faded(0.10f + 0.12f * pulse), ui::Stroke{});
  paint_sparkle(p, status, x0 + 21, y0 + 14, 4.6f + 1.2f * pulse, waiting ? 0.0f : 0.9f * static_cast<float>(now));
  std::string word;
  const bool orch = s.flavor != SessionFlavor::Agent;
  const auto* last = s.items.empty() ? nullptr : s.items.back().as<chat::Assistant>();
  // Applies to a session of another flavor than Agent that has no workers and no pending spawn
  // yet, while its last item is an unfinished assistant message. In other cases the word comes
  // from the turn's activity.
  if (orch && s.workers.empty() && !s.pending_spawn && last && !last->done) word = "Configuring agents\xE2\x80\xA6";
  else word = waiting_status_text(scan_turn_activity(s.items), "Dravling\xE2\x80\xA6", 46);
  const std::string el = elapsed_text(elapsed);
  const ui::FontId f13 = ui::proportional_font(13.0f), f105 = ui::proportional_font(10.5f), f11 = ui::proportional_font(11.0f);
  const float ew = ui::text_width(el, f105);
  const FooterChip chips[4] = {
      {"\xE2\x96\xA0", "Ctrl+C", 0, "agent.footer_stop"},
      {"\xE2\x8F\xB1", "Ctrl+Shift+J", 1, "agent.footer_background"},
      {"\xE2\x98\x81", "", 2, "agent.footer_cloud_task"},
      {"\xE2\x96\xB6\xE2\x96\xB6", "Ctrl+Shift+I", 3, s.autonomous ? "agent.footer_fast_forward_auto" : "agent.footer_fast_forward"},
  };
  bool compact = false;
  float row_w = footer_chips_width(chips, 4, false);
  const float ww = ui::text_width(word, f13);
  // Left side: word from x0 + 36, a gap of 10, the time pill (ew + 12). It must end 12 before the
  // chips. With x0 = 0, x1 = 400, ww = 120, ew = 30 and a full row of 250, the left side ends at
  // 208 but may reach only 124, so the chips drop their chords.
  if (x0 + 36 + ww + 10 + ew + 12 > (x1 - 14 - row_w) - 12) {
    compact = true;
    row_w = footer_chips_width(chips, 4, true);
  }
  const float row_start = x1 - 14 - row_w;
  // What the chips leave to the word, negative in a very narrow pane, hence the clamp to zero
  // below. Continuing the example with a compact row of 130: the row starts at 256 and room is
  // 208.
  const float room = row_start - 12 - (x0 + 36);
  const std::string shown = truncate_to_width(word, f13, std::max(room, 0.0f));
  const float sw = ui::text_width(shown, f13);
  if (waiting) p.text({x0 + 36 + sw / 2, y0 + 14}, shown, f13, status);
  else {
    paint_shimmer_text(p, shown, f13, status.faded(179.0f / 255.0f), status, x0 + 36, y0 + 14, now);
    // The shimmer and pulse move only if frames keep coming, so the next one is asked for about 30
    // times a second. The waiting face stands still and asks for none.
    ui::request_repaint_after(std::chrono::milliseconds(33));
  }
  // Tested with the full width ww, not the shortened sw, so the pill never follows a cut word. In
  // the example 120 + 10 + 30 + 12 = 172 fits into 208.
  if (room >= ww + 10 + ew + 12) {
    const ui::Rect pill{{x0 + 36 + sw + 10, y0 + 14 - 9}, {x0 + 36 + sw + 10 + ew + 12, y0 + 14 + 9}};
    p.rect(pill, 9.0f, ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42)),
           ui::Stroke{1.0f, ui::themed(ui::rgb(201, 203, 208), ui::rgb(42, 42, 42))});
    p.text(pill.center(), el, f105, secondary_text_color());
  }
  // The chips are placed from the right edge leftwards, so the first in the array (stop) ends up
  // rightmost. cx is the right edge of the next chip.
  float cx = x1 - 14;
  const bool ff_on = s.autonomous || flag_set(s.fast_forward_flag);
  for (const auto& chip : chips) {
    const std::string label = chip_label(chip, compact);
    const float w = ui::text_width(label, f11) + 18;
    const ui::Rect cr{{cx - w, yc - 12}, {cx, yc + 12}};
    cx -= w + 6;
    ImGui::SetCursorScreenPos(ImVec2(cr.min.x, cr.min.y));
    // The buttons share one name, so the pushed id is what tells them apart.
    ImGui::PushID(chip.id);
    const bool clicked = ImGui::InvisibleButton("footer_chip", ImVec2(cr.width(), cr.height()));
    const bool hovered = ImGui::IsItemHovered();
    // The hover state and GetItemID refer to the last submitted item, so both must be read before
    // another button is made.
    feature_info::feature_info_hover(ImGui::GetItemID(), cr, hovered, chip.id);
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool highlighted = chip.kind == 3 && ff_on;
    const ui::Rgba fill = highlighted || hovered ? ui::themed(ui::rgb(223, 225, 230), ui::rgb(50, 50, 50))
                                                 : ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42));
    const ui::Rgba line = highlighted ? accent_colour().faded(0.6f) : ui::themed(ui::rgb(201, 203, 208), ui::rgb(42, 42, 42));
    p.rect(cr, 8.0f, fill, ui::Stroke{1.0f, line});
    const ui::Rgba text = highlighted ? accent_colour() : cap_text();
    // The stop chip paints its own square instead of the glyph, and its chord beside it in a
    // smaller font; its width still comes from the label in f11, as for the others.
    if (chip.kind == 0) {
      const ui::Rgba stop = ui::themed(ui::rgb(184, 50, 58), ui::rgb(232, 154, 158));
      const ui::Vec2 sq = compact ? cr.center() : ui::Vec2{cr.min.x + 12, yc};
      p.rect({{sq.x - 4, sq.y - 4}, {sq.x + 4, sq.y + 4}}, 1.5f, stop, ui::Stroke{});
      if (!compact) p.text({cr.min.x + 22 + ui::text_width(chip.chord, f105) / 2, yc}, chip.chord, f105, text);
    } else {
      p.text(cr.center(), label, f11, text);
    }
    if (!clicked) continue;
    if (chip.kind == 0) {
      if (s.turn_running || s.pending_approval || s.question_item || s.pending_spawn) {
        s.end_turn_stopped();
      }
    } else if (chip.kind == 1) {
      if (s.turn_running) s.shows_terminal = true;
    } else if (chip.kind == 2) {
      s.start_cloud_task();
    } else {
      s.fast_forward();
    }
  }
  // After the loop cx lies one gap left of the last chip, so cx + 6 is that chip's left edge. The
  // tip sits on the second line, but the chips are centred on the whole strip and limit it as
  // well.
  const float tip_room = (cx + 6) - 8 - (x0 + 36);
  if (tip_room > 40) {
    static constexpr std::string_view kTip = "Tip: /compact to summarize earlier turns and free up context. ";
    const float tw = ui::text_width(kTip, f11), lw = ui::text_width("Learn more", f11);
    const std::string tip = truncate_to_width(kTip, f11, tip_room);
    const float shown_w = ui::text_width(tip, f11);
    p.text({x0 + 36 + shown_w / 2, y0 + 33}, tip, f11, secondary_text_color());
    // The link is offered only after an uncut tip; the space that ends kTip separates the two.
    if (tw + lw <= tip_room) {
      const ui::Rect lr{{x0 + 36 + tw, y0 + 33 - 8}, {x0 + 36 + tw + lw, y0 + 33 + 8}};
      ImGui::SetCursorScreenPos(ImVec2(lr.min.x, lr.min.y));
      if (ImGui::InvisibleButton("footer_learn_more", ImVec2(lr.width(), lr.height()))) open_link_with_feedback(DRAV_WEBSITE_URL);
      if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      p.text(lr.center(), "Learn more", f11, accent_colour());
    }
  }
}

void idle_face(AgentSession& s, ui::Painter& p, ui::Rect r) {
  const float x0 = r.min.x, x1 = r.max.x, yc = r.center().y;
  // Without this the next turn would go on counting from the start of the previous one.
  s.composer.turn_started_at.reset();
  // Fixed texts: an idle footer allocates nothing.
  struct Hint {
    std::array<const char*, 3> key_caps;
    std::size_t key_count;
    std::string_view label;
    const char* id;
    const char* tooltip;
    // Limits the array to the caps in use. The unused places are null, and making a string_view
    // from a null pointer is undefined.
    std::span<const char* const> keys() const { return {key_caps.data(), key_count}; }
  };
  // A hint with a null id is drawn but takes no clicks, as with "new line".
  static constexpr Hint kHints[] = {
      {{"?"}, 1, "for help", "agent_footer_help", "Show the keyboard shortcuts"},
      {{"/"}, 1, "for commands", "agent_footer_slash", "Open the command menu"},
      {{"shift", "\xE2\x86\xB5"}, 2, "new line", nullptr, nullptr},
      {{"&"}, 1, "send task to the cloud", "agent_footer_cloud", "Start a prompt with & to run it in the cloud"},
      {{"ctrl", "shift", "Y"}, 3, "open conversation", "agent_footer_conversations", "Open a conversation"},
  };
  // Hiding is tied to one plan by its hash: when the plan changes, the hash differs and the new
  // plan counts as shown although hidden is still set.
  const bool plan_shown = s.plan && !(s.plan_panel.hidden && s.plan_panel.hidden_plan_hash == plan_identity_hash(*s.plan));
  const Hint plan_hint{{"ctrl", "alt", "P"}, 3, plan_shown ? "to hide plan" : "to view plan", "agent_footer_plan",
                       "Hide or show the plan"};
  std::array<const Hint*, std::size(kHints) + 1> hints{};
  std::size_t hint_count = 0;
  for (const Hint& h : kHints) hints[hint_count++] = &h;
  if (s.plan) hints[hint_count++] = &plan_hint;
  const ui::FontId f11 = ui::proportional_font(11.0f);
  // The relay's pill at the right end is placed first, where it fits: the hints stop short of it.
  const bool relay_pill = s.relay_state == 0 || s.relay_state == 2;
  const char* pill_text = s.relay_state == 0 ? "relay offline" : "connecting\xE2\x80\xA6";
  const float pill_w = ui::text_width(pill_text, f11) + 24;
  const bool pill_fits = relay_pill && x1 - 14 - pill_w >= x0 + 16;
  // With x0 = 0, x1 = 600 and a pill 90 wide, the pill starts at 496 and the hints may reach 488;
  // without a pill they may reach 584.
  const float hints_end = pill_fits ? x1 - 14 - pill_w - 8 : x1 - 16;
  float x = x0 + 16;
  float next_start = x;
  for (std::size_t hi = 0; hi < hint_count; ++hi) {
    const Hint& h = *hints[hi];
    // Measures what draw_key_cap will draw with the arguments used below (padding 7, minimum width
    // 13) plus 4.5 between caps. The numbers in both places have to change together.
    float w = 0;
    for (std::size_t i = 0; i < h.keys().size(); ++i)
      w += std::max(ui::text_width(h.keys()[i], f11) + 7, 13.0f) + (i ? 4.5f : 0);
    const float lw = ui::text_width(h.label, f11);
    // Stops at the first hint that does not fit rather than trying shorter ones after it, so the
    // plan hint, added last, is the first to go.
    if (x + w + 4.5f + lw + 10 > hints_end) break;
    const float start = x;
    for (std::size_t i = 0; i < h.keys().size(); ++i) x = draw_key_cap(p, h.keys()[i], x + (i ? 4.5f : 0), yc, 11.0f, 13.0f, 7.0f);
    p.text({x + 4.5f + lw / 2, yc}, h.label, f11, secondary_text_color());
    x += 4.5f + lw;
    if (h.id && hit_area(h.id, {{start, yc - 6.5f}, {x, yc + 6.5f}}, h.tooltip)) {
      const std::string_view id = h.id;
      ComposerState& c = s.composer;
      if (id == "agent_footer_conversations") c.conversations_requested = true;
      else if (id == "agent_footer_help") c.shortcuts_requested = true;
      else if (id == "agent_footer_cloud") {
        s.input_text = with_cloud_marker(s.input_text);
        s.focus_input = true;
      } else if (id == "agent_footer_slash") {
        s.input_text = "/";
        s.focus_input = true;
      } else if (id == "agent_footer_plan" && s.plan) {
        if (plan_shown) hide_plan_panel_for(s.plan_panel, *s.plan);
        else s.plan_panel = PlanPanelState{};
      }
    }
    x += 10;
    next_start = x;
  }
  // Right edge for the billing chip: the footer's margin, or 8 left of the relay pill when that is
  // drawn.
  float limit = x1 - 14;
  if (pill_fits) {
    const ui::Rgba c = s.relay_state == 0 ? ui::themed(ui::rgb(192, 39, 44), ui::rgb(224, 85, 85)) : secondary_text_color();
    const ui::Rect pill{{x1 - 14 - pill_w, yc - 11}, {x1 - 14, yc + 11}};
    p.rect(pill, 11.0f, ui::kNoFill, ui::Stroke{1.0f, c.faded(0.7f)});
    p.text({pill.min.x + 12 + ui::text_width(pill_text, f11) / 2, yc}, pill_text, f11, c);
    limit = pill.min.x - 8;
  }
  const ui::FontId f105 = ui::proportional_font(10.5f);
  std::string_view text;
  ui::Rgba colour = secondary_text_color();
  // Stays empty, and so draws no chip, until last_end is set.
  if (s.last_end) {
    switch (s.billing) {
      case relay::BillingSubject::Byok:
        text = "your own key";
        colour = ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114));
        break;
      case relay::BillingSubject::Metered:
        if (provider_keys_saved() == 1) {
          text = "\xE2\x9A\xA0 your saved key isn't being used";
          colour = ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182));
        } else {
          text = "Drav credits";
        }
        break;
      default:
        text = "not metered";
        break;
    }
  }
  if (!text.empty()) {
    const float w = ui::text_width(text, f105) + 20;
    const ui::Rect chip{{limit - w, yc - 10}, {limit, yc + 10}};
    // The chip grows leftwards from limit and is left out whole when it would come within 8 of the
    // hints.
    if (chip.min.x > next_start + 8) {
      p.rect(chip, 10.0f, ui::kNoFill, ui::Stroke{1.0f, colour.faded(0.5f)});
      p.text({chip.min.x + 10 + ui::text_width(text, f105) / 2, yc}, text, f105, colour);
    }
  }
}

}  // namespace

void draw_agent_footer(AgentSession& s, ui::Rect r) {
  auto p = ui::window_painter();
  p.rect(r, 0.0f, ui::themed(ui::rgb(245, 245, 246), ui::rgb(5, 5, 5)), ui::Stroke{});
  p.line(r.min, {r.max.x, r.min.y}, ui::Stroke{1.0f, ui::themed(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30))});
  ImGui::PushID("agent_footer");
  if (s.turn_running) working_face(s, p, r);
  else idle_face(s, p, r);
  ImGui::PopID();
}

}  // namespace drav::agent
