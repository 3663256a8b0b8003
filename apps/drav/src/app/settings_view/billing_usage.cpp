// The Usage history tab of the Billing and Usage page: the thirty-day header, one card per
// conversation updated in the last thirty days, and the By day chart.
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>

#include "agent/saved/conversation_store.h"
#include "agent/harness/text_helpers.h"
#include "agent/relay_client/account/account_texts.h"
#include "app/settings_view/billing.h"
#include "app/settings_view/page_labels.h"
#include "app/settings_view/widgets.h"
#include "app/window/x11_wait.h"
#include "drav/core/utf8.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

namespace C = settings_colour;
using relay::format_credit_amount;
using ui::rgb;
using ui::themed;

// The open height follows from the detail rows in draw_usage_card: the last row is centred at
// 231.5, which leaves 25 points below it. A row added there needs this value raised too.
constexpr float kClosedHeight = 60, kOpenHeight = 256.5f, kCardGap = 9;
// 30 days of 86400 seconds each, so the window is counted back from the current moment and not
// from midnight.
constexpr std::chrono::seconds kThirtyDays{2592000};

ui::Rgba usage_card_fill() { return themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x16, 0x16, 0x16)); }
ui::Rgba usage_card_border() { return themed(rgb(0xD8, 0xD9, 0xDC), rgb(0x1E, 0x1E, 0x1E)); }
ui::Rgba usage_card_border_hover() { return themed(rgb(0xCD, 0xD2, 0xDD), rgb(0x39, 0x39, 0x39)); }
ui::Rgba usage_lines_added_colour() { return themed(rgb(0x0F, 0x6E, 0x2A), rgb(0xB4, 0xFA, 0x72)); }
ui::Rgba usage_lines_removed_colour() { return themed(rgb(0xC0, 0x27, 0x2C), rgb(0xE0, 0x55, 0x55)); }

ui::FontId usage_value_font() { return ui::proportional_font(13.5f); }

// Left edge at x, centred on cy.
void usage_text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour) {
  // The painter centres text on the point it is given, so half the measured width is added to make
  // x the left edge.
  p.text({x + ui::text_width(text, font) * 0.5f, cy}, text, font, colour);
}

// A border that runs from the resting colour to the hover colour.
ui::Rgba usage_border_at(float h) {
  // Blends each channel by h, where 0 is at rest and 1 is fully hovered. In the dark theme red
  // goes from 30 to 57, so h = 0.5 gives 43.5, rounded to 44. Callers pass h already clamped to 0
  // to 1.
  const ui::Rgba a = usage_card_border(), b = usage_card_border_hover();
  auto ch = [&](std::uint8_t x, std::uint8_t y) {
    return std::uint8_t(std::min(255L, std::lround(float(x) + h * (float(y) - float(x)))));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
}

std::string usage_counted(std::uint32_t n, std::string_view one, std::string_view many) {
  return format_credit_amount(n) + " " + std::string(n == 1 ? one : many);
}

void usage_detail_heading(ui::Painter& p, float x, float cy, std::string_view text) {
  // Extra letter spacing, so each glyph is placed by hand.
  const ui::FontId font = ui::proportional_font(10);
  float at = x;
  for (std::size_t i = 0; i < text.size();) {
    // The length is at least 1, so the loop still moves on if the decoder reports zero bytes for a
    // broken character.
    const std::size_t len = std::max<std::size_t>(1, core::decode_utf8_char(text, i).length);
    const std::string_view g = text.substr(i, len);
    const float w = ui::text_width(g, font);
    p.text({at + w * 0.5f, cy}, g, font, C::muted_text());
    at += w + 0.6f;
    i += len;
  }
}

void usage_detail_row(ui::Painter& p, float label_x, float value_x, float value_w, float cy, std::string_view label,
                std::string_view value) {
  usage_text_left(p, label_x, cy, label, usage_value_font(), C::muted_text());
  // The value is cut to the column with the same font it is drawn in; measuring with another font
  // would let it run past the card's edge.
  const std::string shown = layout_one_line_clipped(value, value_w);
  usage_text_left(p, value_x, cy, shown, usage_value_font(), C::primary_text());
}

void draw_usage_card(const agent::ConversationListEntry& e, float width) {
  // The open state lives in the UI's temporary memory under a key made from the conversation's
  // path, so it stays with the conversation when the list is reordered. No stored value means
  // closed.
  const std::uint32_t key = usage_card_open_key(e.path);
  const bool* stored = ui::temp_get<bool>(key);
  const bool open = stored && *stored;
  const float height = open ? kOpenHeight : kClosedHeight;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float L = pos.x, T = pos.y, R = pos.x + width;
  // Off screen: only its place.
  if (!ImGui::IsRectVisible(ImVec2(L, T), ImVec2(R, T + height))) {
    // The placeholder takes exactly the height the card would have, open or closed, so the scroll
    // range does not change as cards enter and leave the view.
    ImGui::Dummy(ImVec2(width, height));
    return;
  }
  ImGui::PushID(int(key));
  // Only the top 60 points take the click, so clicking among the details of an open card does not
  // close it.
  const bool clicked = ImGui::InvisibleButton("band", ImVec2(width, kClosedHeight));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  bool now_open = open;
  if (clicked) {
    now_open = !open;
    ui::temp_set<bool>(key, now_open);
  }
  // The two constants turn one card key into two separate animation ids, one for hover and one for
  // the chevron. With a shared id the two states would fight over a single value.
  const float h = std::clamp(ui::animate_bool(key ^ 0x4f7e1u, hovered, 0.12f), 0.0f, 1.0f);
  const float p = std::clamp(ui::animate_bool(key ^ 0x9a3c5u, now_open, 0.12f), 0.0f, 1.0f);
  // Uses the state after the click, so the card takes its new height in the same frame. The height
  // jumps; of the opening, the chevron alone is animated.
  const float drawn = now_open ? kOpenHeight : kClosedHeight;
  // The button moved the cursor below the band, so it goes back to the top and the dummy item then
  // reserves the card's full height for the layout.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(width, drawn));
  const ui::FontId f = usage_value_font();
  const std::string tokens = usage_token_label(e.tokens);
  settings_paint([&](ui::Painter& pt) {
    pt.rect({{L, T}, {R, T + drawn}}, 6, usage_card_fill(), {1, usage_border_at(h)});
    paint_open_chevron(pt, {R - 20, T + 21}, p, C::muted_text());
    const float tw = ui::text_width(tokens, f);
    pt.text({R - 30 - tw * 0.5f, T + 21}, tokens, f, C::muted_text());
    // The title may run from L + 13 to 16 points short of the token label. On a 600 point card
    // with an 80 point label that is 600 - 30 - 80 - 16 - 13 = 461 points.
    const std::string title = layout_one_line_clipped(agent::flatten_to_one_line(e.title), (R - 30 - tw - 16) - (L + 13));
    usage_text_left(pt, L + 13, T + 21, title, f, C::primary_text());
    usage_text_left(pt, L + 13, T + 41, usage_date_line(e.time), ui::proportional_font(11.5f), C::muted_text());
    if (!now_open) return;
    pt.line({L, T + 60}, {R, T + 60}, {1, usage_card_border()});
    // Labels start at 17 points and values at 159, and values end 16 points before the right edge:
    // a 600 point card leaves them 425 points. The rows below are 16.7 points apart.
    const float lx = L + 17, vx = L + 159, vw = R - 16 - vx;
    usage_detail_heading(pt, lx, T + 84, "USAGE SUMMARY");
    usage_detail_row(pt, lx, vx, vw, T + 103, "Tokens", format_credit_amount(e.tokens));
    usage_detail_row(pt, lx, vx, vw, T + 119.7f, "Tool calls", usage_counted(e.tool_calls, "call", "calls"));
    std::string models;
    for (const auto& m : e.models) models += (models.empty() ? "" : ", ") + m;
    usage_detail_row(pt, lx, vx, vw, T + 136.4f, "Models", models.empty() ? "\u2014" : models);
    usage_detail_row(pt, lx, vx, vw, T + 153.1f, "Context window used", context_percent_text(e.context_used));
    usage_detail_heading(pt, lx, T + 179.1f, "TOOL CALL SUMMARY");
    usage_detail_row(pt, lx, vx, vw, T + 198.1f, "Files changed", usage_counted(e.files_changed, "file", "files"));
    usage_text_left(pt, lx, T + 214.8f, "Diffs applied", f, C::muted_text());
    const std::string adds = "+ " + format_credit_amount(e.lines_added), sep = "  \u2022  ",
                      dels = "- " + format_credit_amount(e.lines_deleted);
    // Three colours share this row, so the pieces are drawn one by one and x moves on by each
    // measured width.
    float x = vx;
    usage_text_left(pt, x, T + 214.8f, adds, f, usage_lines_added_colour());
    x += ui::text_width(adds, f);
    usage_text_left(pt, x, T + 214.8f, sep, f, C::muted_text());
    x += ui::text_width(sep, f);
    usage_text_left(pt, x, T + 214.8f, dels, f, usage_lines_removed_colour());
    usage_detail_row(pt, lx, vx, vw, T + 231.5f, "Commands executed", usage_counted(e.commands_run, "command", "commands"));
  });
}

}  // namespace

std::string usage_token_label(std::uint32_t n) {
  // Shortens by size: 2500000 reads "2.5M tokens" and 12345 reads "12.3k tokens". Below 10000 the
  // exact count is shown.
  if (n >= 1000000) return fmt::format("{:.1f}M tokens", double(n) / 1e6);
  if (n >= 10000) return fmt::format("{:.1f}k tokens", double(n) / 1e3);
  return format_credit_amount(n) + " tokens";
}

std::string context_percent_text(float percent) {
  // Written as a negated comparison so that NaN also ends at the dash, together with zero and
  // negative values.
  if (!(percent > 0)) return "\u2014";
  return fmt::format("{:.0f}%", double(percent));
}

std::string usage_date_line(std::chrono::system_clock::time_point t) {
  // Built once and kept for the life of the process. The C locale fixes the AM and PM texts
  // whatever the user's locale is; if it can't be created, the plain strftime below is used.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const time_t secs = std::chrono::system_clock::to_time_t(t);
  struct tm local {};
  // The zone is looked up again when TZ changed, else at most once a second: tzset checks the
  // zone file each time.
  thread_local std::chrono::steady_clock::time_point zone_checked{};
  thread_local std::string zone_seen = "\x01";
  const char* tz = std::getenv("TZ");
  // The marker stands for TZ being unset, which keeps that case apart from TZ set to an empty
  // string. The different starting value of zone_seen makes a thread's first call look the zone
  // up.
  const std::string_view zone = tz ? std::string_view(tz) : std::string_view("\x02");
  const auto now = std::chrono::steady_clock::now();
  if (zone != zone_seen || now - zone_checked >= std::chrono::seconds(1)) {
    ::tzset();
    zone_checked = now;
    zone_seen.assign(zone);
  }
  // localtime_r gives null when the year does not fit in struct tm; the card then shows no date.
  if (!localtime_r(&secs, &local)) return {};
  char buf[64];
  // The dashes drop the leading zeros of month, day and hour, while minutes keep two digits, as in
  // 4:05 PM.
  const std::size_t n = c_locale ? strftime_l(buf, sizeof buf, "%-m/%-d/%y %-I:%M %p", &local, c_locale)
                                 : strftime(buf, sizeof buf, "%-m/%-d/%y %-I:%M %p", &local);
  return std::string(buf, n);
}

std::string layout_one_line_clipped(std::string_view text, float width) {
  const ui::FontId f = usage_value_font();
  // On a narrow card the callers' subtraction can give a tiny or negative width. The floor of 24
  // points keeps the limit positive; if not even one character fits, the result is the ellipsis
  // alone.
  const float limit = std::max(width, 24.0f);
  if (ui::text_width(text, f) <= limit) return std::string(text);
  const float ell = ui::text_width("\u2026", f);
  // The longest prefix, cut on a character boundary, that fits with the ellipsis.
  std::size_t lo = 0, hi = text.size();
  while (lo < hi) {
    const std::size_t mid = core::floor_char_boundary(text, (lo + hi + 1) / 2);
    if (mid <= lo) break;
    if (ui::text_width(text.substr(0, mid), f) + ell <= limit) lo = mid;
    else hi = mid - 1;
  }
  lo = core::floor_char_boundary(text, lo);
  return std::string(text.substr(0, lo)) + "\u2026";
}

// The result points into the given entries and keeps their order, so the vector must outlive it
// unchanged. An entry dated exactly at the cutoff is included.
std::vector<const agent::ConversationListEntry*> recent_conversations(const std::vector<agent::ConversationListEntry>& entries,
                                                                      std::chrono::system_clock::time_point cutoff) {
  std::vector<const agent::ConversationListEntry*> out;
  for (const auto& e : entries)
    if (e.time >= cutoff) out.push_back(&e);
  return out;
}

std::uint32_t usage_card_open_key(const std::filesystem::path& path) {
  return ImHashStr(path.native().data(), path.native().size(), 0x0b11a9u);
}

void usage_last_30_days() {
  relay::request_usage_refresh([] { wake_window(); });
  // This handle stays in scope until drawing is done, because the cards are drawn through pointers
  // into the list it refers to.
  const agent::ConversationList list = agent::conversation_list_snapshot();
  usage_last_30_days_of(relay::usage_days_snapshot(), list.get(), std::chrono::system_clock::now());
}

// Takes its data and the current time as arguments, so it draws the same page for the same input.
// Without days the header leaves out its totals; a null list draws the same empty card as a list
// with nothing recent.
void usage_last_30_days_of(const std::optional<std::vector<relay::UsageDay>>& days,
                           const std::vector<agent::ConversationListEntry>* list,
                           std::chrono::system_clock::time_point now) {
  page_gap(13);
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 20));
  const ui::FontId f = usage_value_font();
  settings_paint([&](ui::Painter& p) {
    usage_text_left(p, top.x, top.y + 10, "Last 30 days", f, C::muted_text());
    if (days) {
      const relay::UsageTotals t = relay::usage_totals_of(*days);
      const std::string right = fmt::format("{} credits \u00b7 {} agent requests", format_credit_amount(t.credits),
                                            format_credit_amount(t.turns));
      // Right-aligned by the centre point: the right edge minus half the text's width.
      p.text({top.x + w - ui::text_width(right, f) * 0.5f, top.y + 10}, right, f, C::muted_text());
    }
  });
  page_gap(10);
  const auto cutoff = now - kThirtyDays;
  bool any = false;
  if (list)
    for (const agent::ConversationListEntry* e : recent_conversations(*list, cutoff)) {
      any = true;
      draw_usage_card(*e, w);
      page_gap(kCardGap);
    }
  if (!any) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 60));
    settings_paint([&](ui::Painter& p) {
      p.rect({{at.x, at.y}, {at.x + w, at.y + 60}}, 6, usage_card_fill(), {1, usage_card_border()});
      usage_text_left(p, at.x + 13, at.y + 30, "No conversations in the last 30 days", f, C::muted_text());
    });
  }
  page_gap(14);
  by_day_section(days);
}

}  // namespace drav::app
