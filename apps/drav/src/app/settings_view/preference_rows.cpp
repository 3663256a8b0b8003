/*
 * Draws the row groups that show data locations, conversation sync, session limits and the toast
 * duration, and turns the text typed in the two number fields into settings. The fields keep no
 * text of their own: each frame formats the stored value, offers it for editing, and sends an edit
 * through a parser that yields a clamped value or nothing. Only a parsed value is written through
 * the caller's reference. The `changed` flags are set to true here and never cleared, so one flag
 * can be passed through several groups and tested at the end; the caller must start it at false.
 */
#include "app/settings_view/preference_rows.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace preference_rows {
namespace {

namespace C = settings_colour;

constexpr float kStroke = 1.3f;

ui::Rgba warning_colour() { return ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)); }

// The shackle is half a circle drawn as eleven points. The angle runs from pi to two pi, where the
// sine is negative, and y grows downwards, so the arc rises above the body. Point 0 lies at c.x -
// 3.8, point 5 at the top, c.y - 5.8, and point 10 at c.x + 3.8. Both ends stand at c.y - 1.8,
// right at the body's upper edge of c.y - 1.75.
void paint_padlock(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  const ui::Stroke s{kStroke, colour};
  p.rect({{c.x - 6, c.y - 1.75f}, {c.x + 6, c.y + 6.75f}}, 2, {}, s);
  ui::Vec2 shackle[11];
  for (int k = 0; k <= 10; ++k) {
    const float a = std::numbers::pi_v<float> * (1.0f + float(k) / 10.0f);
    shackle[k] = {c.x + 3.8f * std::cos(a), c.y - 1.8f + 4.0f * std::sin(a)};
  }
  p.polyline(shackle, false, s);
}

// Six corners make the outline, with the first repeated at the end, and two short lines form the
// tick inside it.
void paint_shield(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  const ui::Stroke s{kStroke, colour};
  const ui::Vec2 outline[] = {{c.x, c.y - 7}, {c.x + 6, c.y - 4.5f}, {c.x + 6, c.y}, {c.x, c.y + 7},
                              {c.x - 6, c.y}, {c.x - 6, c.y - 4.5f}, {c.x, c.y - 7}};
  p.polyline(outline, true, s);
  p.line({c.x - 2.5f, c.y}, {c.x - 0.5f, c.y + 2}, s);
  p.line({c.x - 0.5f, c.y + 2}, {c.x + 3, c.y - 2}, s);
}

// The bell glyph takes its colour before its centre, the reverse of the painters here.
void paint_crossed_bell(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  paint_bell_glyph(p, colour, c);
  p.line({c.x - 7, c.y + 7}, {c.x + 7, c.y - 7}, {kStroke, colour});
}

// A number field 70 points wide in a control column; its text is rebuilt from the setting
// every frame, so the field shows the stored value once the edit is taken.
bool number_box(ui::RightToLeftRow& row, std::string_view id, std::string& text) {
  // The line height has to be read while the 13-point font is in scope. The lambda ends that scope
  // again before the box is placed.
  const float h = [] {
    ui::FontScope f(ui::proportional_font(13));
    return ImGui::GetTextLineHeight() + 12;
  }();
  row.place({70, h});
  return settings_text_box(id, text, 50).changed;
}

void max_blocks_field(ui::RightToLeftRow& row, std::uint64_t& max_blocks, bool& changed) {
  // The largest 64-bit value has 20 digits, so the conversion always fits and its error code needs
  // no check.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, max_blocks).ptr;
  std::string text(buf, end);
  if (!number_box(row, "max_blocks_field", text)) return;
  // Text that does not parse leaves both the setting and `changed` alone, and the next frame
  // formats the old value again. An edit to "50" stores 100.
  if (const auto v = parse_max_blocks(text)) {
    max_blocks = *v;
    changed = true;
  }
}

void toast_seconds_field(ui::RightToLeftRow& row, float& secs, bool& changed) {
  const ui::FontId font = ui::proportional_font(11.5f);
  // The unit is placed before the box because the row fills from the right, which puts the word
  // after the number on screen.
  const ui::Rect unit = row.place({52, 28});
  settings_paint([&](ui::Painter& p) {
    // The painter centres text on the given point, so half the text's width is added to make it
    // start at the left edge.
    p.text({unit.min.x + ui::text_width("seconds", font) * 0.5f, unit.center().y}, "seconds", font, C::muted_text());
  });
  // The field shows a rounded value while the setting keeps its fraction: 7.6 shows as "8" and
  // stays 7.6 until an edit is taken.
  std::string text = toast_seconds_text(secs);
  if (!number_box(row, "toast_seconds_field", text)) return;
  if (const auto v = parse_toast_seconds(text)) {
    secs = *v;
    changed = true;
  }
}

}  // namespace

// Whether a well-formed decimal that overflowed a float is a large positive one (not a tiny
// one, nor negative).
bool huge_positive(std::string_view t) {
  // from_chars reports the same error for a number too large and one too close to zero, so the
  // spelling has to tell them apart. A negative number goes to the lower limit whatever its size.
  if (t.starts_with('-')) return false;
  const auto e = t.find_first_of("eE");
  // With an exponent its sign decides: "1e99" is huge, "1e-99" is tiny.
  if (e != std::string_view::npos) return e + 1 < t.size() && t[e + 1] != '-';
  // Without an exponent, a non-zero digit before the point means the number was too large;
  // "0.000…1" has none there and counts as tiny.
  const std::string_view whole = t.substr(0, t.find('.'));
  return whole.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace preference_rows

std::optional<std::uint64_t> parse_max_blocks(std::string_view text) {
  std::string_view t = core::trim(text);
  // from_chars does not accept a "+", so one is removed here. A second one fails the digit test
  // below, as does a "-".
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty() || !std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // A number beyond 64 bits is refused, not clamped, unlike one that merely exceeds 5000.
  if (ec != std::errc{} || ptr != t.data() + t.size()) return std::nullopt;
  // "7" and "0" become 100, "9000" becomes 5000.
  return std::clamp<std::uint64_t>(v, 100, 5000);
}

std::optional<float> parse_toast_seconds(std::string_view text) {
  std::string_view t = core::trim(text);
  // from_chars takes a "-" but not a "+".
  if (t.starts_with('+')) t.remove_prefix(1);
  // Only one "+" is allowed, so "++5" is refused.
  if (t.empty() || t.front() == '+') return std::nullopt;
  float v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Out of range clamps like the number it spells: only a huge positive one reaches 30.
  if (ec == std::errc::result_out_of_range && ptr == t.data() + t.size())
    return preference_rows::huge_positive(t) ? 30.0f : 2.0f;
  // The whole text must be used up, so "5s" is refused. from_chars also reads "nan", which must be
  // caught here because std::clamp would pass it through; "inf" goes on and becomes 30.
  if (ec != std::errc{} || ptr != t.data() + t.size() || std::isnan(v)) return std::nullopt;
  return std::clamp(v, 2.0f, 30.0f);
}

std::string toast_seconds_text(float seconds) {
  // The largest float takes 39 digits in fixed notation, so 64 characters hold any finite value
  // with its sign.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 0);
  if (r.ec != std::errc{}) return {};
  return std::string(buf, r.ptr);
}

void data_location_rows(bool crash_reports_on) {
  using namespace preference_rows;
  // Static, so each painter is built once and the address handed to the row stays valid after this
  // call.
  static const IconPainter padlock = [](ui::Painter& p, ui::Vec2 c, ui::Rgba col) { paint_padlock(p, c, col); };
  static const IconPainter shield = [](ui::Painter& p, ui::Vec2 c, ui::Rgba col) { paint_shield(p, c, col); };
  static const IconPainter bell = [](ui::Painter& p, ui::Vec2 c, ui::Rgba col) { paint_bell_glyph(p, col, c); };
  static const IconPainter crossed = [](ui::Painter& p, ui::Vec2 c, ui::Rgba col) { paint_crossed_bell(p, c, col); };
  settings_info_row(&padlock, "Drive objects and settings live here",
                    "~/.local/share/drav and ~/.drav. Nothing about your workspace is uploaded.");
  settings_info_row(&shield, "The agent talks only to the Drav relay",
                    "Drav's hosted keys stay on Drav's server. A key you add yourself is kept on this computer \u2014 "
                    "in its keychain where there is one \u2014 and is sent only with your own requests.");
  if (crash_reports_on)
    settings_info_row(&bell, "Drav collects no analytics. It reports crashes.",
                      "Crash reports and a start/stop signal per session go to Sentry \u2014 never your terminal "
                      "output, prompts, files or keys. Set DRAV_SENTRY=0 to turn it off.");
  else
    settings_info_row(&crossed, "Drav collects no analytics and sends no telemetry.",
                      "Nothing about how you use Drav is recorded or sent anywhere.");
}

void sync_conversations_row(bool& sync_conversations, bool disabled_by_env, bool& changed) {
  // The variable does not alter the stored preference; it is only handed to the toggle and brings
  // up the warning below.
  if (settings_toggle_row("Sync conversations to my account",
                          "Saved conversations are backed up to your Drav account so they follow you to another "
                          "device. Turn this off to keep them on this machine only \u2014 anything already uploaded "
                          "stays in your account.",
                          sync_conversations, disabled_by_env))
    changed = true;
  if (disabled_by_env) {
    constexpr std::string_view warning =
        "DRAV_DISABLE_CONVO_SYNC is set in this session \u2014 sync is off regardless of the toggle above.";
    const ui::FontId font = ui::proportional_font(11.5f);
    // Painting takes up no layout space, so empty items supply the gaps and, after the text is
    // drawn, its own width and height. Without them the next row would overlap the warning.
    ImGui::Dummy(ImVec2(0, 9));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    float h;
    {
      ui::FontScope f(font);
      h = ImGui::GetTextLineHeight();
    }
    settings_paint([&](ui::Painter& p) {
      p.text({at.x + ui::text_width(warning, font) * 0.5f, at.y + h * 0.5f}, warning, font,
             preference_rows::warning_colour());
    });
    ImGui::Dummy(ImVec2(ui::text_width(warning, font), h));
    ImGui::Dummy(ImVec2(0, 9));
  }
  settings_info_row(nullptr, "One history per account",
                    "Each account signed in on this machine keeps its own history, under "
                    "~/.local/share/drav/accounts/. Signing out hides it and removes saved API keys from this device.");
}

void session_limits_rows(std::uint64_t& max_blocks, bool& show_help_block, bool& agent_first, bool& changed) {
  // The 94 points hold the 70-point box; the toast row asks for 160 because its unit needs 52
  // more.
  settings_control_row("Maximum blocks per session", "Older blocks are pruned past this count (ceiling 5000).", 94,
                       [&](ui::RightToLeftRow& row) { preference_rows::max_blocks_field(row, max_blocks, changed); });
  if (settings_toggle_row("Show help block in new sessions", "The keyboard-hints card on the empty terminal.",
                          show_help_block, false))
    changed = true;
  if (settings_toggle_row("Open new sessions in the Drav agent",
                          "Every new tab and split starts in the agent conversation; Esc drops to the terminal. Off "
                          "starts in the shell.",
                          agent_first, false))
    changed = true;
}

void toast_duration_row(float& notif_toast_secs, bool& changed) {
  settings_control_row("Toast notifications stay visible for",
                       "How long a notice sits above the prompt before it fades.", 160, [&](ui::RightToLeftRow& row) {
                         preference_rows::toast_seconds_field(row, notif_toast_secs, changed);
                       });
}

}  // namespace drav::app
