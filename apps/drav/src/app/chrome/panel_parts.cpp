/*
 * Shared pieces for panels and popups: timed hover fades, full-window click catching, small
 * painted glyphs and the account avatar. The fades keep state here: a table by id and an optional
 * clock, both living for the whole run, so callers of hover_fade with the same id move the same
 * value. The painting helpers draw at once, into the current window or the painter they are given.
 */
#include "app/chrome/panel_parts.h"

#include "agent/ui/agent_pane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "agent/ui/helpers/paint_helpers.h"
#include "app/account/avatar.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/fonts.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;
using ui::Vec2;

Rgba lerp_colour(Rgba a, Rgba b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    // Worked in float and rounded: 10 to 20 at 0.25 is 12.5, giving 13. t has to lie in 0 to 1, or
    // a channel can leave the 0 to 255 range.
    return std::uint8_t(std::lround(float(x) + (float(y) - float(x)) * t));
  };
  return Rgba{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

namespace {

struct Fade {
  float value = 0;
  double at = 0;
};
std::unordered_map<unsigned, Fade>& fades() {
  static std::unordered_map<unsigned, Fade> m;
  return m;
}
std::function<double()>& fade_clock() {
  static std::function<double()> c;
  return c;
}
double fade_now() { return fade_clock() ? fade_clock()() : ImGui::GetTime(); }

Rgba secondary_text() { return ui::muted_text_color(); }

}  // namespace

float hover_fade(unsigned id, bool on, float seconds) {
  const double now = fade_now();
  // An id seen for the first time starts settled, at 1 or 0, so nothing animates as it appears.
  auto [it, fresh] = fades().try_emplace(id, Fade{on ? 1.0f : 0.0f, now});
  Fade& f = it->second;
  if (!fresh) {
    // The step covers the time since this id's last call: 0.05 s of a 0.2 s fade moves it by 0.25.
    // With seconds at zero or less it jumps to the end.
    const float step = seconds > 0 ? float(now - f.at) / seconds : 1.0f;
    f.value = on ? std::min(1.0f, f.value + step) : std::max(0.0f, f.value - step);
    f.at = now;
  }
  // Keep the idle window painting until the fade settles.
  if (f.value > 0.0f && f.value < 1.0f) ui::request_repaint_after(std::chrono::milliseconds(16));
  return f.value;
}

void set_fade_clock(std::function<double()> clock) { fade_clock() = std::move(clock); }
void reset_fades() { fades().clear(); }

void paint_agent_star(ui::Painter& p, Vec2 c, float r, Rgba colour) { agent::paint_sparkle(p, colour, c.x, c.y, r, 0.0f); }

void paint_text_left(ui::Painter& p, float x, float cy, std::string_view s, ui::FontId f, Rgba c) {
  p.text(Vec2{x + ui::text_width(s, f) * 0.5f, cy}, s, f, c);
}

bool popup_click_catcher(const char* id, bool middle_too) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoScrollWithMouse);
  // Raised on each call, so it covers windows submitted before it, and a popup meant to stay
  // usable has to come above it afterwards.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGuiButtonFlags buttons = ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight;
  if (middle_too) buttons |= ImGuiButtonFlags_MouseButtonMiddle;
  const bool clicked = ImGui::InvisibleButton("##backdrop", vp->Size, buttons);
  ImGui::End();
  ImGui::PopStyleVar(2);
  return clicked;
}

bool escape_pressed_this_frame() {
  // The key's own state rather than a key query: a query fails once a menu has locked the key
  // for itself this frame, and a dismissal answers Escape whoever took it.
  const ImGuiKeyData& escape = ImGui::GetIO().KeysData[ImGuiKey_Escape - ImGuiKey_KeysData_OFFSET];
  // Down with a duration of exactly zero holds just for the first frame of a press, so a held key
  // does not repeat the dismissal.
  return escape.Down && escape.DownDuration == 0.0f;
}

void paint_small_triangle(ui::Painter& p, ui::Rect r) { agent::paint_small_triangle(p, r); }

void paint_branch_glyph_scaled(ui::Painter& p, Rgba colour, float cx, float cy, float s) {
  const ui::Stroke st{1.2f * s, colour};
  const float l = cx - 5.0f * s, r = cx + 5.0f * s, t = cy - 6.0f * s, b = cy + 6.0f * s;
  p.circle(Vec2{l + 2.5f * s, t + 2.2f * s}, 1.9f * s, ui::kNoFill, st);
  p.circle(Vec2{l + 2.5f * s, b - 2.2f * s}, 1.9f * s, ui::kNoFill, st);
  p.line(Vec2{l + 2.5f * s, t + 4.4f * s}, Vec2{l + 2.5f * s, b - 4.4f * s}, st);
  p.line(Vec2{l + 3.7f * s, cy + 1.0f * s}, Vec2{r - 3.0f * s, t + 4.0f * s}, st);
  p.circle(Vec2{r - 2.2f * s, t + 2.2f * s}, 1.9f * s, ui::kNoFill, st);
}

void paint_section_heading(const char* text) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float w = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  ImGui::Dummy(ImVec2(w, 22.0f));
  auto p = ui::window_painter();
  paint_text_left(p, pos.x + 12.0f, pos.y + 11.0f + 2.0f, text, ui::proportional_font(9.5f), secondary_text());
}

bool draw_continue_on_phone_item(const char* id, const std::optional<std::string>& reason, float width) {
  return agent::draw_continue_on_phone_item(id, reason, width);
}

std::string account_initials(std::string_view display_name, std::string_view email) {
  std::string out;
  auto take_words = [&out](std::string_view text) {
    bool at_word = true;
    for (auto c : core::code_points(text)) {
      if (out.size() >= 2 * 4) break;
      if (core::is_white_space(c.value)) {
        at_word = true;
        continue;
      }
      // White space alone opens a new word, and leading signs are skipped: "(red fox" gives RF,
      // while "red.fox" gives R.
      if (at_word && core::is_alphanumeric(c.value)) {
        out += core::to_upper(text.substr(c.offset, c.length));
        at_word = false;
        if (core::char_count(out) == 2) return;
      }
    }
  };
  take_words(display_name);
  // The email is used only when the name gave no letter or digit, and just the part before the @;
  // with no @, find returns npos, which takes it all.
  if (out.empty()) take_words(email.substr(0, email.find('@')));
  // Uppercasing can turn one character into several, so the two-character limit is applied again.
  if (core::char_count(out) > 2) out = std::string(core::truncate_chars(out, 2));
  return out.empty() ? "?" : out;
}

void draw_account_avatar(float text_size, ui::Rect r, std::string_view text, Rgba background) {
  // A photo that was drawn ends it here; the circle with the text is the fallback.
  if (draw_account_photo(r)) return;
  auto p = ui::window_painter();
  const float radius = std::min(r.width(), r.height()) * 0.5f;
  p.circle(r.center(), radius, background, ui::Stroke{});
  p.text(r.center(), text, ui::proportional_font(text_size), ui::ink_on_fill_color());
}

}  // namespace drav::app
