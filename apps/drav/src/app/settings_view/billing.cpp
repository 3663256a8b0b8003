/*
 * Draws the billing settings page in Dear ImGui's immediate mode and builds the texts and amounts
 * it shows. billing_page runs for a frame and picks what to draw from the sign-in state, the
 * chosen tab, the account error and the account data. The user's choices live in SettingsView,
 * while purchases and preference changes leave as a request of a kind and a string placed in the
 * caller's optional action. Many rows are painted at absolute screen positions, after which the
 * cursor is put back and a Dummy of the row's size is submitted, because the layout learns of the
 * space only from that Dummy.
 */
#include "app/settings_view/billing.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "agent/relay_client/account/account_texts.h"
#include "agent/ui/helpers/tooltips.h"
#include "app/settings_view/page_labels.h"
#include "app/settings_view/widgets.h"
#include "app/window/x11_wait.h"
#include "drav/core/unicode.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

namespace C = settings_colour;
using ui::rgb;
using ui::themed;
using relay::format_credit_amount;

ui::Rgba billing_card_fill() { return themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x11, 0x11, 0x11)); }
ui::Rgba billing_card_border() { return themed(rgb(0xD8, 0xD9, 0xDC), rgb(0x1E, 0x1E, 0x1E)); }
ui::Rgba billing_base_accent() { return themed(rgb(0xAD, 0x21, 0x66), rgb(0xE0, 0x6A, 0x9A)); }
ui::Rgba billing_personal_accent() { return themed(rgb(0x0F, 0x6E, 0x2A), rgb(0xB4, 0xFA, 0x72)); }
ui::Rgba billing_warning_text() { return themed(rgb(0xAD, 0x21, 0x66), rgb(0xF4, 0x72, 0xB6)); }
ui::Rgba billing_tab_underline() { return themed(rgb(0x02, 0x26, 0xFB), rgb(0x81, 0x93, 0xFF)); }
// A single colour for light and dark themes, which is why it can be a constant while the themed
// colours above are functions asked at draw time.
constexpr ui::Rgba kByDayBarFill = rgb(0x02, 0x26, 0xFB);

// The By day section keeps its open flag and its animation in the toolkit's temporary memory under
// these two keys, not in SettingsView. They must differ, or the two states would share one slot.
constexpr std::uint32_t kByDayOpenKey = 0xb1da7001u;
constexpr std::uint32_t kByDayAnimKey = 0xb1da7002u;

float billing_avail_width() { return ImGui::GetContentRegionAvail().x; }

// A framed block: fill, border and inner margin, the content drawn by `body` at the inner width.
template <class F>
void billing_card_frame(float rounding, float margin, F&& body) {
  // The frame's height is known only after the body has been laid out, yet the frame must lie
  // beneath the content. The content therefore goes to channel 1 first, the fill and border go to
  // channel 0 afterwards, and the merge puts them in the right order. ImDrawList does not support
  // nested splits, so a body must not open another card frame or split this draw list itself.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float width = billing_avail_width();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(top.x + margin, top.y + margin));
  // The content's right edge is the frame's inner edge, for wrapping and right-aligned rows.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // These are fields of the whole window, so both must be put back after the body, or the rows
  // that follow the card would wrap and align to the card's inner edge.
  const float saved_content = window->ContentRegionRect.Max.x, saved_work = window->WorkRect.Max.x;
  window->ContentRegionRect.Max.x = std::min(saved_content, top.x + width - margin);
  window->WorkRect.Max.x = std::min(saved_work, top.x + width - margin);
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - 2 * margin);
  // Holds the group open to the full inner width even if the body draws only a short label. With a
  // width of 500 and a margin of 12, the body gets 476.
  ImGui::Dummy(ImVec2(width - 2 * margin, 0));
  body(width - 2 * margin);
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  window->ContentRegionRect.Max.x = saved_content;
  window->WorkRect.Max.x = saved_work;
  // After EndGroup the last item is the group as a whole, so its lower edge is the end of the
  // content. This must be read before another item is submitted.
  const float bottom = ImGui::GetItemRectMax().y + margin;
  dl->ChannelsSetCurrent(0);
  const ui::Rect r{{top.x, top.y}, {top.x + width, bottom}};
  settings_paint([&](ui::Painter& p) { p.rect(r, rounding, billing_card_fill(), {1, billing_card_border()}); });
  dl->ChannelsMerge();
  // Submits the framed area as one item from its top corner, so the lower margin counts as used
  // space and the next row starts below the border.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(width, bottom - top.y));
}

// Only paints: the caller chooses the rectangle and reserves its space. Text is placed by its
// centre, so left-aligned text adds half its measured width to the left edge and right-aligned
// text subtracts half from the right edge.
void draw_balance_card(ui::Rect r, ui::Rgba accent, std::string_view title, const BalanceTexts& t) {
  settings_paint([&](ui::Painter& p) {
    p.rect(r, 10, billing_card_fill(), {1, billing_card_border()});
    p.circle({r.min.x + 19, r.min.y + 20}, 4, accent, {});
    const ui::FontId title_font = ui::bold_font(12);
    p.text({r.min.x + 29 + ui::text_width(title, title_font) * 0.5f, r.min.y + 20}, title, title_font,
           C::primary_text());
    const ui::FontId corner_font = ui::proportional_font(10.5f);
    p.text({r.max.x - 15 - ui::text_width(t.corner, corner_font) * 0.5f, r.min.y + 20}, t.corner, corner_font,
           C::muted_text());
    const ui::FontId value_font = ui::bold_font(22);
    const float vw = ui::text_width(t.value, value_font), vh = font_line_height(value_font);
    p.text({r.min.x + 15 + vw * 0.5f, r.min.y + 35 + vh * 0.5f}, t.value, value_font, C::primary_text());
    if (!t.note.empty()) {
      const ui::FontId note_font = ui::proportional_font(13);
      const float nh = font_line_height(note_font);
      // The note starts 5 points after the value, and its line ends 3 points above the end of the
      // value's taller line, so the small text sits near the foot of the large figure instead of
      // at its middle.
      p.text({r.min.x + 15 + vw + 5 + ui::text_width(t.note, note_font) * 0.5f, r.min.y + 35 + vh - 3 - nh * 0.5f},
             t.note, note_font, C::muted_text());
    }
  });
}

// A click starts no request here. It only resets what is known: the account counts as not loaded,
// its error is gone and the time of the last usage fetch is forgotten.
void billing_reload_row(SettingsView& view) {
  const float w = billing_avail_width();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(top.x + w - 24, top.y));
  const bool clicked = ImGui::InvisibleButton("billing_reload", ImVec2(24, 24));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  settings_paint([&](ui::Painter& p) {
    p.text({top.x + w - 12, top.y + 12}, "\u27f3", ui::proportional_font(15), hovered ? C::primary_text() : C::muted_text());
  });
  if (clicked) {
    view.account_loaded = false;
    view.account_error.reset();
    relay::forget_usage_fetch_time();
  }
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(w, 24));
}

void billing_tabs_strip(SettingsView& view) {
  const float w = billing_avail_width();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ui::FontId font = ui::proportional_font(15);
  const char* labels[] = {"Overview", "Usage history"};
  float x = top.x;
  for (int i = 0; i < 2; ++i) {
    const float tw = ui::text_width(labels[i], font);
    ImGui::SetCursorScreenPos(ImVec2(x, top.y));
    // Both tabs use the same button name, so the index is pushed to give each its own ImGui id.
    ImGui::PushID(i);
    const bool clicked = ImGui::InvisibleButton("billing_tab", ImVec2(tw, 32));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool selected = view.billing_tab == i;
    settings_paint([&](ui::Painter& p) {
      p.text({x + tw * 0.5f, top.y + 16}, labels[i], font, selected || hovered ? C::primary_text() : C::muted_text());
      if (selected) p.rect({{x, top.y + 30}, {x + tw, top.y + 32}}, 0, billing_tab_underline(), {});
    });
    // Stored after this tab has been painted, so a newly chosen tab gets its underline in the next
    // frame. billing_page reads the value after the strip, so the content below changes in the
    // same frame.
    if (clicked) view.billing_tab = std::uint8_t(i);
    x += tw + 18;
  }
  settings_paint([&](ui::Painter& p) { p.rect({{top.x, top.y + 31}, {top.x + w, top.y + 32}}, 0, billing_card_border(), {}); });
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(w, 32));
}

void billing_error_card(SettingsView& view) {
  billing_card_frame(8, 18, [&](float) {
    page_label("Couldn't load your billing details", ui::bold_font(14), C::primary_text());
    page_gap(4);
    page_label(view.account_error.value_or(""), ui::proportional_font(11.5f), billing_warning_text(), billing_avail_width());
    page_gap(8);
    if (settings_button("Retry", true, 0, 0).clicked) {
      // The error has to go along with the loaded flag, because billing_page shows this card in
      // place of the balances for as long as account_error is set.
      view.account_error.reset();
      view.account_loaded = false;
    }
  });
  page_gap(14);
}

}  // namespace

// The order of the tests matters. A negative remainder means no limit and is caught first. Zero
// left of a zero allotment means a plan without hosted credits. A used-up plan, such as 0 left of
// 1500, passes both tests and still shows its counter. A reset time of zero or less counts as
// unknown and gives the general monthly text.
BalanceTexts base_credits_texts(const AccountInfo& a) {
  if (a.credits_remaining < 0) return {"Unlimited", "", a.credits_reset_at <= 0 ? "Resets monthly" : "Resets " + relay::format_day_and_time(a.credits_reset_at)};
  if (a.credits_remaining == 0 && a.credits_allotment == 0)
    return {"Your key", "no hosted credits on this plan", "Billed by your provider, not by Drav"};
  return {format_credit_amount(a.credits_remaining), "/ " + format_credit_amount(a.credits_allotment) + " remaining",
          a.credits_reset_at <= 0 ? "Resets monthly" : "Resets " + relay::format_day_and_time(a.credits_reset_at)};
}

BalanceTexts personal_credits_texts(const AccountInfo& a) {
  return {format_credit_amount(a.personal_remaining), "remaining",
          a.personal_expires > 0 ? "Expires " + relay::format_calendar_date(a.personal_expires) : "No add-on credits yet"};
}

// The two halves are independent: the base credits part needs a limited plan with an allotment,
// the request part needs totals with at least one turn. With neither, the result is empty and
// billing_page leaves the line out.
std::string billing_month_line(const AccountInfo& a, std::optional<relay::UsageTotals> totals, bool has_provider_keys) {
  std::string out;
  if (a.credits_remaining >= 0 && a.credits_allotment >= 1) {
    // 1200 left of 1500 gives 300 used. A remainder above the allotment, such as 2000 of 1500,
    // would give -500 and is shown as 0. The allotment is at least 1 here, which keeps the clamp's
    // bounds in order.
    const std::int64_t used = std::clamp(a.credits_allotment - a.credits_remaining, std::int64_t(0), a.credits_allotment);
    out = fmt::format("Used {} of {} base credits this month", format_credit_amount(used),
                      format_credit_amount(a.credits_allotment));
  }
  if (totals && totals->turns > 0) {
    if (!out.empty()) out += " \u00b7 ";
    out += fmt::format("{} {} in the last 30 days", format_credit_amount(totals->turns),
                       totals->turns == 1 ? "agent request" : "agent requests");
    // Requests that cost nothing need an explanation. The provider key is named if some turns ran
    // on one or if the user has one set up; otherwise only the zero is stated.
    if (totals->credits == 0)
      out += totals->turns_byok > 0 || has_provider_keys ? " (0 credits \u2014 billed to your own provider key)"
                                                         : " (0 credits)";
  }
  return out;
}

std::string usage_date_label(std::string_view date) {
  // Dropping five bytes turns a YYYY-MM-DD text into MM-DD. Anything shorter is returned whole,
  // since substr would throw for a start past the end.
  if (date.size() < 5) return std::string(date);
  // Byte 5 inside a character: the whole text rather than half of it.
  if (date.size() > 5 && (static_cast<unsigned char>(date[5]) & 0xC0) == 0x80) return std::string(date);
  // A text of exactly five bytes reaches this line and gives an empty label.
  return std::string(date.substr(5));
}

// The unit must match the one the bar was drawn in, so the caller passes the same choice to both.
// A day with requests but no cost reads 0 in a chart of credits.
std::string daily_usage_value(const relay::UsageDay& day, bool credits_charted) {
  return credits_charted ? std::to_string(day.credits) : std::to_string(day.turns) + " req";
}

std::string daily_usage_note(const relay::UsageDay& d) {
  std::string out = fmt::format("{} agent requests \u00b7 {} in / {} out tokens", format_credit_amount(d.turns),
                                format_credit_amount(d.tokens_in), format_credit_amount(d.tokens_out));
  // Turns of both kinds are listed as a split, and turns on the user's own key alone are marked as
  // all. Turns on Drav credits alone add nothing, so the plain sentence stands for the ordinary
  // case.
  if (d.turns_byok != 0 && d.turns_metered != 0)
    out += fmt::format(" \u00b7 {} on your own key, {} on Drav credits", d.turns_byok, d.turns_metered);
  else if (d.turns_byok != 0)
    out += fmt::format(" \u00b7 all {} on your own provider key", d.turns_byok);
  return out;
}

// Removes just the ASCII space and the comma; tabs and other white space stay in the text.
std::string strip_spaces_and_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != ' ' && c != ',') out += c;
  return out;
}

// Gives Empty for blank text, Invalid with a message to show, or Valid with whole cents from 500
// to 50000. For "$1 2.5" the dollar sign goes, the space is skipped, dollars becomes 12 and the
// single fraction digit counts as 50 cents, so the result is 1250. No floating point is involved,
// so no cent is lost to rounding.
AmountCheck parse_custom_amount(std::string_view text) {
  using namespace amount_check;
  // Unicode white space begins and ends in bytes outside printable ASCII; most texts skip the trim.
  auto plain = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f; };
  std::string_view t = text;
  // The empty test comes first because front and back are undefined on an empty view.
  if (t.empty() || !plain(t.front()) || !plain(t.back())) t = core::trim(t);
  if (t.empty()) return Empty{};
  // Built only when needed: the message is the one allocation of a parse.
  const auto bad = [] { return Invalid{"Enter a dollar amount, like 25 or 12.50."}; };
  while (!t.empty() && t.front() == '$') t.remove_prefix(1);
  // One pass over the text without its spaces and commas: whole dollars, then at most two
  // digits after the first point.
  std::int64_t dollars = 0, fraction = 0;
  // Counted apart from the value, since 12.5 and 12.05 both leave a fraction of 5 but mean 50 and
  // 5 cents.
  int fraction_digits = 0;
  bool dot = false, whole = false;
  for (const char c : t) {
    if (c == ' ' || c == ',') continue;
    // Only the first point is taken here. A second one falls through to the digit test below and
    // makes the text invalid.
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') return bad();
    if (dot) {
      if (++fraction_digits > 2) return bad();
      fraction = fraction * 10 + (c - '0');
    } else {
      whole = true;
      // Signed overflow is undefined, so the arithmetic is checked. A run of digits too long for
      // 64 bits gets the general message and not the one about the maximum.
      if (__builtin_mul_overflow(dollars, std::int64_t(10), &dollars) ||
          __builtin_add_overflow(dollars, std::int64_t(c - '0'), &dollars))
        return bad();
    }
  }
  // Rejects texts with no digit at all, such as "$" or a lone point. "12." passes as 1200 cents,
  // and ".50" also passes but then fails the minimum.
  if (!whole && fraction_digits == 0) return bad();
  const std::int64_t cents = fraction_digits == 1 ? fraction * 10 : fraction;
  std::int64_t sum;
  if (__builtin_mul_overflow(dollars, std::int64_t(100), &sum) || __builtin_add_overflow(sum, cents, &sum))
    return bad();
  // Both limits are inclusive: 500 and 50000 are accepted, 499 and 50001 are not.
  if (sum < 500) return Invalid{"The minimum purchase is $5.00."};
  if (sum > 50000) return Invalid{"The maximum single purchase is $500.00."};
  return Valid{sum};
}

std::int64_t custom_amount_credits(std::int64_t cents) {
  // The rate is in credits per dollar and applies to the whole amount, not just to the part above
  // a step. 1999 cents at 40 gives 799 after the division drops the remainder, while 2000 cents at
  // 50 gives 1000. At $10, $20, $50 and $100 the results equal the packs in kCreditPacks, so
  // changing a rate, a pack or a pack's price alone would make them disagree.
  const std::int64_t rate = cents >= 10000 ? 65 : cents >= 5000 ? 60 : cents >= 2000 ? 50 : 40;
  std::int64_t product;
  // An overflowing product is pinned to the nearest end of the range. Amounts accepted by
  // parse_custom_amount stay far below it, at most 50000 times 65.
  if (__builtin_mul_overflow(cents, rate, &product)) product = cents < 0 ? INT64_MIN : INT64_MAX;
  return product / 100;
}

// A stored limit of zero or less counts as not set and is replaced by 20000 cents, which is $200.
std::int64_t effective_spend_limit(const AccountInfo& a) { return a.spend_limit > 0 ? a.spend_limit : 20000; }

// billing_page calls this on each frame that has an account, and the flag makes it act once.
// Without it, the account's pack would overwrite the user's choice again in the next frame.
void seed_selected_pack(SettingsView& view) {
  if (view.pack_seeded || !view.account) return;
  const std::int64_t pack = view.account->auto_reload_pack;
  if (std::find(std::begin(kCreditPacks), std::end(kCreditPacks), pack) != std::end(kCreditPacks))
    view.selected_pack = pack;
  // Set even if the account's pack is not one on offer. In that case selected_pack keeps the value
  // it had.
  view.pack_seeded = true;
}

void draw_daily_usage_bars(float width, const std::vector<relay::UsageDay>& days, bool credits, std::int64_t max_value) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The width passed in includes 24 points that are taken off again here, so a caller inside a
  // card adds them to its inner width.
  const float area = width - 24;
  ImGui::Dummy(ImVec2(std::max(area, 0.0f), 48));
  const float n = float(days.size() < 2 ? 1 : days.size());
  // The bars share what the 3-point gaps leave over. With 30 days, an area of 400 gives (400 - 87)
  // / 30, about 10.4 points each, and an area of 600 gives 17.1, which is cut to 16. Counting at
  // least one bar avoids a division by zero for an empty list.
  const float bar = std::clamp((area - 3 * (n - 1)) / n, 2.0f, 16.0f);
  const float scale = float(std::max<std::int64_t>(max_value, 1));
  settings_paint([&](ui::Painter& p) {
    float x = top.x;
    // Walks the list backwards, so its last entry is the leftmost bar.
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
      // At the minimum width of 2 the bars may need more room than there is. Those that would
      // cross the right edge are dropped, which are the entries at the front of the list.
      if (x + bar > top.x + area) break;
      const std::int64_t v = credits ? it->credits : it->turns;
      // The tallest bar takes 44 of the 48 points. A day without usage still gets a 1-point stub
      // in the border colour, so its place in the row stays visible.
      const float h = std::max(44.0f * std::clamp(float(v) / scale, 0.0f, 1.0f), 1.0f);
      p.rect({{x, top.y + 48 - h}, {x + bar, top.y + 48}}, 4, v > 0 ? billing_base_accent() : billing_card_border(), {});
      x += bar + 3;
    }
  });
}

void by_day_section(const std::optional<std::vector<relay::UsageDay>>& days) {
  const float w = billing_avail_width();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("usage_by_day", ImVec2(w, 24));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // A reference into the stored value, so the toggle below persists to later frames and already
  // applies to this one.
  bool& open = ui::temp_get_or_insert<bool>(kByDayOpenKey, false);
  if (clicked) open = !open;
  // The animated value turns only the chevron. The content below follows the flag itself and
  // appears or disappears at once.
  const float p = std::clamp(ui::animate_bool(kByDayAnimKey, open, 0.12f), 0.0f, 1.0f);
  const ui::Rgba mark = hovered ? C::primary_text() : C::muted_text();
  settings_paint([&](ui::Painter& pt) {
    paint_open_chevron(pt, {top.x + 5, top.y + 12}, p, mark);
    const ui::FontId font = ui::proportional_font(13.5f);
    pt.text({top.x + 18 + ui::text_width("By day", font) * 0.5f, top.y + 12}, "By day", font, mark);
  });
  if (!open) return;
  page_gap(8);
  page_label("Credits used per day over the last 30 days. Days paid by your own provider key cost 0 credits and are "
             "charted by agent requests.",
             ui::proportional_font(11.5f), C::muted_text(), billing_avail_width());
  page_gap(12);
  // No list at all means the days are still loading. An empty list or one with zero totals is a
  // real answer and gets the "No usage yet" card further down.
  if (!days) {
    billing_card_frame(10, 18, [](float) { painted_label("Loading your usage\u2026", ui::proportional_font(13), C::muted_text()); });
    return;
  }
  const relay::UsageTotals totals = relay::usage_totals_of(*days);
  if (totals.credits == 0 && totals.turns == 0) {
    billing_card_frame(10, 18, [](float) {
      painted_label("No usage yet", ui::proportional_font(13), C::primary_text());
      page_gap(4);
      page_label("Your monthly credits are ready \u2014 daily usage will appear here as you use the Drav agent.",
                 ui::proportional_font(11.5f), C::muted_text(), billing_avail_width());
    });
    return;
  }
  page_gap(3);
  page_label("One per request Drav sent to a model \u2014 a single turn that uses several tools makes several requests.",
             ui::proportional_font(10.5f), C::muted_text(), billing_avail_width());
  page_gap(10);
  // One choice for the whole chart: credits if at least one was spent in the period, otherwise
  // requests. The maximum, the bars and the value texts all depend on it, so that bars and numbers
  // stay comparable.
  const bool credits = totals.credits >= 1;
  std::int64_t largest = 0;
  for (const auto& d : *days) largest = std::max(largest, credits ? d.credits : d.turns);
  // At least 1, so a list without a positive value cannot cause a division by zero.
  const float scale = largest < 2 ? 1.0f : float(largest);
  billing_card_frame(10, 12, [&](float inner) {
    const ui::FontId small = ui::proportional_font(11.5f);
    for (const relay::UsageDay& d : *days) {
      // Days with neither requests nor credits get no row here, whereas the small bar chart keeps
      // a stub for them.
      if (d.turns <= 0 && d.credits <= 0) continue;
      const ImVec2 row = ImGui::GetCursorScreenPos();
      const float rh = std::max(font_line_height(small), 12.0f);
      const std::string date = usage_date_label(d.date);
      const std::string value = daily_usage_value(d, credits);
      const float dw = ui::text_width(date, small);
      // What remains after the date, a 6-point gap and 70 points for the value and its gap. An
      // inner width of 500 and a date of 30 leave 394. The minimum of 20 keeps a visible track in
      // a narrow window.
      const float bar_w = std::max(inner - dw - 6 - 70, 20.0f);
      const float v = float(credits ? d.credits : d.turns);
      const float fill = bar_w * std::clamp(v / scale, 0.0f, 1.0f);
      settings_paint([&](ui::Painter& pt) {
        const float cy = row.y + rh * 0.5f;
        pt.text({row.x + dw * 0.5f, cy}, date, small, C::muted_text());
        const float bx = row.x + dw + 6;
        pt.rect({{bx, cy - 6}, {bx + bar_w, cy + 6}}, 4, billing_card_border(), {});
        // The filled part is painted over the full-length track, so a day with a value of zero
        // shows the empty track alone.
        if (fill > 0) pt.rect({{bx, cy - 6}, {bx + fill, cy + 6}}, 4, kByDayBarFill, {});
        pt.text({bx + bar_w + 6 + ui::text_width(value, small) * 0.5f, cy}, value, small, C::primary_text());
      });
      ImGui::Dummy(ImVec2(inner, rh));
      painted_label(daily_usage_note(d), ui::proportional_font(10.5f), C::muted_text());
      page_gap(4);
    }
  });
}

namespace {

void raise_billing_request(std::optional<SettingsAction>& action, std::string_view kind, std::string value) {
  // Replaces whatever the action already held, so of several requests raised in one frame the last
  // one stays.
  action = SettingsAction{settings_action::SettingsRequest{std::string(kind), std::move(value)}};
}

// Auto-reload on, pack 1000 and a limit of 20000 give "1 1000 20000". The three settings travel
// together, so a caller that changes one must pass the current values of the other two.
std::string billing_preferences_value(bool auto_reload, std::int64_t pack, std::int64_t cents) {
  return fmt::format("{} {} {}", auto_reload ? 1 : 0, pack, cents);
}

std::string dollar_text(std::int64_t cents) {
  // 1205 gives $12.05, the padding keeping the zero. The remainder loses its sign so that a
  // negative amount does not print a second minus after the point.
  return fmt::format("${}.{:02}", cents / 100, (cents < 0 ? -cents : cents) % 100);
}

std::string_view credit_pack_price(std::int64_t credits) {
  switch (credits) {
    case 400: return "$10";
    case 1000: return "$20";
    case 3000: return "$50";
    // Among the packs on offer this is 6500. A newly added pack needs its own case, or it would be
    // listed at $100.
    default: return "$100";
  }
}

// A pack or "Custom" button of the pack row.
bool credit_choice_button(std::string_view text, bool selected, float w) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The buttons share one name, so the text makes the id and must be unique within the row.
  // Passing both ends works for a view without a terminating zero.
  ImGui::PushID(text.data(), text.data() + text.size());
  const bool clicked = ImGui::InvisibleButton("pack", ImVec2(w, 34));
  ImGui::PopID();
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ui::Rect r{{pos.x, pos.y}, {pos.x + w, pos.y + 34}};
  const ui::Rgba blue = rgb(0x02, 0x26, 0xFB);
  settings_paint([&](ui::Painter& p) {
    p.rect(r, 6, selected ? blue : themed(rgb(0xF5, 0xF5, 0xF6), rgb(0x05, 0x05, 0x05)),
           {1, selected ? blue : billing_card_border()});
    p.text(r.center(), text, ui::medium_font(13), selected ? rgb(255, 255, 255) : C::primary_text());
  });
  return clicked;
}

void credits_section(SettingsView& view, std::optional<SettingsAction>& action) {
  // Needs a loaded account: the optional is read without a test here, and billing_page makes that
  // test before it opens the card.
  const AccountInfo& a = *view.account;
  // The limit in effect, with the default filled in, is used for the closed label, the marked
  // entry and the value saved along with the switch.
  const std::int64_t limit = effective_spend_limit(a);
  page_label("Add-on credits are purchased in prepaid packages that roll over each billing cycle and expire after one "
             "year. The more you purchase, the better the per-credit rate. Once your base plan credits are used, "
             "add-on credits will be consumed.",
             ui::proportional_font(11.5f), C::muted_text(), billing_avail_width());
  page_gap(14);
  {
    const float w = billing_avail_width();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ui::FontId f13 = ui::proportional_font(13);
    const float lw = ui::text_width("Monthly spend limit", f13);
    settings_paint([&](ui::Painter& p) {
      p.text({top.x + lw * 0.5f, top.y + 14}, "Monthly spend limit", f13, C::primary_text());
      const ui::Vec2 c{top.x + lw + 12, top.y + 14};
      p.circle(c, 4.4f, ui::Rgba{0, 0, 0, 0}, {1.1f, C::muted_text()});
      p.line({c.x, c.y - 0.5f}, {c.x, c.y + 2.2f}, {1.1f, C::muted_text()});
      p.circle({c.x, c.y - 2.1f}, 0.6f, C::muted_text(), {});
    });
    const std::string closed = "\u270e  " + dollar_text(limit);
    ImGui::SetCursorScreenPos(ImVec2(top.x + w - 120, top.y));
    (void)agent::labeled_dropdown("billing_spend_limit", closed, 120, [&] {
      for (const std::int64_t cents : {5000, 10000, 20000, 50000, 100000}) {
        // The fixed ".00" holds because the listed limits are all whole dollars.
        const std::string label = fmt::format("${}.00", cents / 100);
        // Picking the limit already in effect raises no request. A new one is sent with the
        // account's auto-reload state and the pack selected on this page, since the saved value
        // carries all three.
        if (ImGui::Selectable(label.c_str(), cents == limit) && cents != limit)
          raise_billing_request(action, kSaveBillingPreferencesRequest, billing_preferences_value(a.auto_reload, view.selected_pack, cents));
      }
    });
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(w, 28));
  }
  page_gap(3);
  page_label("The most auto-reload may spend per month.", ui::proportional_font(11.5f), C::muted_text());
  page_gap(7);
  {
    const float w = billing_avail_width();
    const ui::Rect r = painted_label("Purchased this month", ui::proportional_font(11.5f), C::muted_text());
    const std::string spent = dollar_text(a.purchased_this_month);
    const float sw = ui::text_width(spent, ui::proportional_font(11.5f));
    settings_paint([&](ui::Painter& p) {
      p.text({r.min.x + w - sw * 0.5f, r.center().y}, spent, ui::proportional_font(11.5f), C::muted_text());
    });
  }
  page_gap(13);
  for (const std::int64_t pack : kCreditPacks) {
    // Picking a pack leaves custom mode but keeps the typed amount, so it is still there when the
    // user returns to Custom.
    if (credit_choice_button(format_credit_amount(pack), !view.custom_amount_mode && view.selected_pack == pack, 84))
      view.selected_pack = pack, view.custom_amount_mode = false;
    // Also follows the last pack, which puts the Custom button on the same row.
    ImGui::SameLine(0, 8);
  }
  if (credit_choice_button("Custom", view.custom_amount_mode, 96)) view.custom_amount_mode = true;

  using namespace amount_check;
  // Decides the summary text, whether the purchase button works and what it sends. The cents below
  // are meaningful only for Amount.
  enum class Choice { Pack, Amount, Nothing } choice = Choice::Pack;
  std::int64_t cents = 0;
  if (view.custom_amount_mode) {
    page_gap(11);
    // Checked before the field is drawn, so the message, the credit count and the purchase button
    // all use the text as it was before this frame's typing. An edit takes effect in the next
    // frame.
    const AmountCheck check = parse_custom_amount(view.custom_amount_text);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ui::FontId f15 = ui::proportional_font(15);
    settings_paint([&](ui::Painter& p) { p.text({top.x + ui::text_width("$", f15) * 0.5f, top.y + 14}, "$", f15, C::primary_text()); });
    ImGui::SetCursorScreenPos(ImVec2(top.x + ui::text_width("$", f15) + 6, top.y));
    (void)focus_text_field("billing_custom_amount", view.custom_amount_text, "25.00", false, false, 96);
    ImGui::SameLine(0, 8);
    const ui::FontId f13 = ui::proportional_font(13);
    if (std::holds_alternative<Empty>(check)) {
      painted_label("$5 minimum", f13, C::muted_text());
      choice = Choice::Nothing;
    } else if (const auto* bad = std::get_if<Invalid>(&check)) {
      painted_label(bad->message, f13, billing_warning_text());
      choice = Choice::Nothing;
    } else {
      cents = std::get<Valid>(check).cents;
      painted_label(fmt::format("= {} credits", format_credit_amount(custom_amount_credits(cents))), f13,
                    C::primary_text());
      choice = Choice::Amount;
    }
  }
  page_gap(13);
  // Narrows only the vertical spacing around the separator, and the pop right after it keeps the
  // change from the rows below.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
  ImGui::Separator();
  ImGui::PopStyleVar();
  page_gap(11);
  {
    const float w = billing_avail_width();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ui::FontId f13 = ui::proportional_font(13);
    std::string left, right;
    if (choice == Choice::Nothing) left = "Enter an amount to buy";
    else if (choice == Choice::Pack) left = format_credit_amount(view.selected_pack) + " credits", right = "/ " + std::string(credit_pack_price(view.selected_pack));
    else left = format_credit_amount(custom_amount_credits(cents)) + " credits", right = "/ " + dollar_text(cents);
    settings_paint([&](ui::Painter& p) {
      const float lw = ui::text_width(left, f13);
      p.text({top.x + lw * 0.5f, top.y + 16}, left, f13, choice == Choice::Nothing ? C::muted_text() : C::primary_text());
      if (!right.empty()) p.text({top.x + lw + 4 + ui::text_width(right, f13) * 0.5f, top.y + 16}, right, f13, C::muted_text());
    });
    // Right to left: the purchase button, 16 points, then the switch and its label.
    const bool enabled = choice != Choice::Nothing;
    const ui::FontId bf = ui::medium_font(12.5f);
    const float bw = std::max(150.0f, ui::text_width("One-time purchase", bf) + 24);
    const ui::Rect br{{top.x + w - bw, top.y}, {top.x + w, top.y + 32}};
    ImGui::SetCursorScreenPos(ImVec2(br.min.x, br.min.y));
    // Disabling keeps ImGui from reporting a click while there is no valid amount; the request
    // further down tests the same condition again.
    ImGui::BeginDisabled(!enabled);
    const bool buy = ImGui::InvisibleButton("billing_buy", ImVec2(bw, 32));
    ImGui::EndDisabled();
    if (enabled && ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    settings_paint([&](ui::Painter& p) {
      p.rect(br, 6, enabled ? themed(rgb(0x0F, 0x6E, 0x2A), rgb(0xB4, 0xFA, 0x72)) : themed(rgb(0xE4, 0xE5, 0xE8), rgb(0x2A, 0x2A, 0x2A)), {});
      p.text(br.center(), "One-time purchase", bf,
             enabled ? themed(rgb(255, 255, 255), rgb(0x05, 0x05, 0x05)) : C::muted_text());
    });
    // Sends "pack:1000" for a pack of 1000 credits or "amount:1250" for $12.50. The first number
    // is in credits and the second in cents, so the prefix is what tells them apart.
    if (buy && enabled)
      raise_billing_request(action, kBuyCreditsRequest,
            choice == Choice::Pack ? fmt::format("pack:{}", view.selected_pack) : fmt::format("amount:{}", cents));
    // From here x moves leftwards from the button's edge, which keeps the group right-aligned
    // whatever the measured label widths are.
    float x = br.min.x - 16;
    std::string_view label = "Auto-reload";
    const float label_w = ui::text_width(label, f13);
    // Includes a 4-point gap before the hint, and is zero in pack mode, so the label then ends
    // right at the 16-point gap.
    const float extra_w = view.custom_amount_mode ? ui::text_width("(packs only)", ui::proportional_font(10.5f)) + 4 : 0;
    x -= extra_w + label_w;
    settings_paint([&](ui::Painter& p) {
      p.text({x + label_w * 0.5f, top.y + 16}, label, f13, view.custom_amount_mode ? C::muted_text() : C::primary_text());
      if (view.custom_amount_mode)
        p.text({x + label_w + 4 + (extra_w - 4) * 0.5f, top.y + 16}, "(packs only)", ui::proportional_font(10.5f),
               C::muted_text());
    });
    x -= 6 + 34;
    ImGui::SetCursorScreenPos(ImVec2(x, top.y + 16 - 9.5f));
    ImGui::BeginDisabled(view.custom_amount_mode);
    // Shows the account's stored state. A click does not change that state here but only raises a
    // request, so the switch moves once the account data itself has changed.
    const bool flip = small_pill_button(a.auto_reload);
    ImGui::EndDisabled();
    // Sends the opposite state with the selected pack and the limit in effect. An account without
    // a limit of its own therefore sends 20000 with its first switch.
    if (flip && !view.custom_amount_mode)
      raise_billing_request(action, kSaveBillingPreferencesRequest, billing_preferences_value(!a.auto_reload, view.selected_pack, limit));
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(w, 32));
  }
  page_gap(3);
  page_label(view.custom_amount_mode ? "Auto-reload buys a fixed pack \u2014 pick one of the four sizes above to turn it on."
                                     : "Automatically buys the selected pack when your balance runs low.",
             ui::proportional_font(11.5f), C::muted_text(), billing_avail_width());
}

void wake_for_usage_days() { wake_window(); }

// Asks for a refresh whenever it is drawn, then works with the snapshot at hand. If that is
// absent, empty or all zero, it draws nothing, not even the heading.
void billing_usage_section(SettingsView&) {
  relay::request_usage_refresh(wake_for_usage_days);
  const auto days = relay::usage_days_snapshot();
  if (!days || days->empty()) return;
  const relay::UsageTotals t = relay::usage_totals_of(*days);
  if (t.credits == 0 && t.turns == 0) return;
  settings_section_heading("Usage");
  page_gap(4);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ui::Rect a = painted_label(fmt::format("{} credits", format_credit_amount(t.credits)), ui::proportional_font(13),
                                   C::primary_text());
  ImGui::SetCursorScreenPos(ImVec2(a.max.x + 4, top.y + 1.5f));
  painted_label(fmt::format("\u00b7  {} agent requests  \u00b7  last 30 days", format_credit_amount(t.turns)),
                ui::proportional_font(11.5f), C::muted_text());
  // Back to the left edge and below the larger label, because the second text was placed beside it
  // and a little lower.
  ImGui::SetCursorScreenPos(ImVec2(top.x, a.max.y));
  page_gap(8);
  const bool credits = t.credits > 0;
  // Starts at 1, so the bars have a usable scale even if no day exceeds zero.
  std::int64_t largest = 1;
  for (const auto& d : *days) largest = std::max(largest, credits ? d.credits : d.turns);
  // Adds the 24 points that draw_daily_usage_bars subtracts, so the bars fill the inner width of
  // the card.
  billing_card_frame(10, 12, [&](float inner) { draw_daily_usage_bars(inner + 24, *days, credits, largest); });
  page_gap(6);
  page_label("See the Usage history tab for the daily breakdown.", ui::proportional_font(10.5f), C::muted_text());
}

}  // namespace

void billing_page(SettingsView& view, std::optional<SettingsAction>& action) {
  settings_page_header("Billing and Usage", "Your plan, your credits, and what the last thirty days cost.");
  // Only members who are not admins see this note, and only while the team's plan is active or
  // past due. It stands before the sign-in test and so does not depend on it.
  if (const auto& info = view.team_page.info; info && info->team && !info->team->is_admin &&
                                              (info->team->status == "active" || info->team->status == "past_due")) {
    page_label(fmt::format("You're on the team \u201c{}\u201d. The credits below are the team's, and {} manages the plan "
                           "and buys credits.",
                           info->team->name, info->team->admin),
               ui::proportional_font(12), C::primary_text(), billing_avail_width());
    page_gap(8);
  }
  // No e-mail means nobody is signed in. The page ends here, before the tabs and before any usage
  // refresh is requested by the overview.
  if (!view.account_email) {
    painted_label("Sign in to see your plan, credits, and billing.", ui::proportional_font(13), C::muted_text());
    page_gap(6);
    painted_label("Settings \u25b8 Account has the sign-in form (or /signin in an agent conversation).",
                  ui::proportional_font(11.5f), C::muted_text());
    page_gap(14);
    return;
  }
  // With an error the reload row is left out; on the overview the error card offers Retry in its
  // place.
  if (!view.account_error) {
    billing_reload_row(view);
    page_gap(10);
  }
  billing_tabs_strip(view);
  page_gap(14);
  // Tested before the account error, so the usage history can still be opened when the account
  // details failed to load.
  if (view.billing_tab == 1) {
    usage_last_30_days();
    return;
  }
  if (view.account_error) {
    billing_error_card(view);
    return;
  }
  // Without an account and without an error, the balances and the purchase card are skipped, but
  // the usage summary at the end is still drawn.
  if (view.account) {
    // Must run before credits_section, which marks the selected pack and puts it into the requests
    // it raises.
    seed_selected_pack(view);
    const AccountInfo& a = *view.account;
    settings_section_heading("Balance");
    page_gap(4);
    const float w = billing_avail_width();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // Two equal cards with a gap of 12: a width of 600 gives cards of 294, the second starting at
    // 306.
    const float cw = (w - 12) / 2;
    draw_balance_card({{top.x, top.y}, {top.x + cw, top.y + 74}}, billing_base_accent(), "Base credits", base_credits_texts(a));
    draw_balance_card({{top.x + cw + 12, top.y}, {top.x + w, top.y + 74}}, billing_personal_accent(), "Personal credits",
                      personal_credits_texts(a));
    ImGui::Dummy(ImVec2(w, 74));
    const std::string month = billing_month_line(a, relay::usage_totals(), view.has_provider_keys);
    if (!month.empty()) {
      page_gap(4);
      page_label(month, ui::proportional_font(10.5f), C::muted_text(), billing_avail_width());
    }
    settings_section_heading("Buy credits");
    page_gap(4);
    billing_card_frame(10, 16, [&](float) { credits_section(view, action); });
  }
  billing_usage_section(view);
}

}  // namespace drav::app
