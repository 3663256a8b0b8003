/*
 * Draws the notification list and the body of a toast, mostly by hand on the window's draw list,
 * with ImGui items reserving the space and taking the clicks. show_notifications_panel fills an
 * env for the frame, the contents function draws from it and sets flags in it, and the flags are
 * applied to the centre once drawing has ended. A row's height comes from row_size both when the
 * list's height is summed and when the row is drawn, so the two agree. The toast uses its env in
 * the same way, leaving the caller to act on dismiss and open.
 */
#include "app/chrome/notification_centre_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "app/chrome/panel_parts.h"
#include "app/dialogs/dialog_frame.h"
#include "app/tabs/agent_panes.h"
#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

using ui::rgb;
using ui::themed;

ui::Rgba primary() { return themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
ui::Rgba muted() { return themed(rgb(95, 97, 103), rgb(155, 155, 155)); }
ui::Rgba hairline() { return themed(rgb(226, 230, 238), rgb(55, 55, 55)); }
ui::Rgba window_bg() { return themed(rgb(245, 245, 246), rgb(5, 5, 5)); }
ui::Rgba hover_fill() { return themed(rgb(234, 238, 247), rgb(48, 48, 48)); }
ui::Rgba pill_fill() { return themed(rgb(223, 225, 230), rgb(50, 50, 50)); }


ImFont* font_of(ui::FontId f) { return ui::font_for(f); }

void text_at(ImDrawList* dl, ui::FontId f, ImVec2 at, ui::Rgba c, std::string_view s, float wrap = 0) {
  dl->AddText(font_of(f), f.size, at, c.packed(), s.data(), s.data() + s.size(), wrap);
}

// Zero in text_at and -1 here both mean no wrapping. Given the same wrap width, both break lines
// alike, so measured and painted text agree.
ImVec2 text_size(ui::FontId f, std::string_view s, float wrap = -1) {
  return font_of(f)->CalcTextSizeA(f.size, FLT_MAX, wrap, s.data(), s.data() + s.size());
}

// The title wrapped to `width`, at most two lines, the overflow ending in "…".
std::string two_line_title(ui::FontId f, std::string_view title, float width) {
  ImFont* font = font_of(f);
  // The word-wrap call takes a scale relative to the size the font was built at, not a font size.
  const float scale = f.size / font->FontSize;
  std::string out;
  for (int line = 0; line < 2 && !title.empty(); ++line) {
    const char* end = font->CalcWordWrapPositionA(scale, title.data(), title.data() + title.size(), width);
    // If not even one character fits, a whole one is taken anyway, so the line is not empty and
    // the loop moves on.
    if (end == title.data()) end = title.data() + core::decode_utf8_char(title, 0).length;
    std::string_view piece = title.substr(0, std::size_t(end - title.data()));
    std::string_view rest = title.substr(piece.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n')) rest.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n')) piece.remove_suffix(1);
    if (line > 0) out += '\n';
    // Text is left over after the second line. The ellipsis needs room too, so whole UTF-8
    // characters come off the end until the piece and "…" fit; in a very narrow width just "…"
    // remains.
    if (line == 1 && !rest.empty()) {
      std::string cut(piece);
      while (!cut.empty() && text_size(f, cut + "\u2026").x > width)
        cut.resize(core::floor_char_boundary(cut, cut.size() - 1));
      out += cut + "\u2026";
      break;
    }
    out.append(piece);
    title = rest;
  }
  return out;
}

// The age text written into a buffer of the row's own, so measuring a row allocates nothing.
struct AgeText {
  char buf[32];
  // The length is kept because the "just now" path writes no terminating zero.
  std::size_t len = 0;
  std::string_view view() const { return {buf, len}; }
};
AgeText age_text(double s) {
  AgeText a;
  // Negative ages, as from a `now` earlier than raised_at, count as 0. Fractions are dropped at
  // each step: 4.9 is "just now", 119 is "1 min ago", 7300 is "2h ago", and with no unit above
  // hours two days read "48h ago".
  const auto n = s > 0 ? static_cast<std::uint64_t>(s) : 0;
  const auto put = [&](std::string_view text) { a.len = text.copy(a.buf, sizeof a.buf); };
  if (n < 5) put("just now");
  else if (n < 60) a.len = std::size_t(std::snprintf(a.buf, sizeof a.buf, "%llus ago", static_cast<unsigned long long>(n)));
  else if (n < 3600) a.len = std::size_t(std::snprintf(a.buf, sizeof a.buf, "%llu min ago", static_cast<unsigned long long>(n / 60)));
  else a.len = std::size_t(std::snprintf(a.buf, sizeof a.buf, "%lluh ago", static_cast<unsigned long long>(n / 3600)));
  return a;
}

// A row's measures; the title's height is that of at most two wrapped lines.
struct RowSize {
  AgeText age;
  float age_w = 0, wrap = 0, title_h = 0, height = 0;
};
RowSize row_size(const Notification& n, NotifyClock::time_point now, float width) {
  RowSize l;
  l.age = age_text(std::chrono::duration<double>(now - n.raised_at).count());
  l.age_w = text_size(ui::proportional_font(12), l.age.view()).x;
  // 78 is 51 before the title, 13 after the age and a gap of 14 between them. In a row 420 wide
  // with an age 60 wide the title wraps at 282.
  l.wrap = std::max(60.0f, width - 78.0f - l.age_w);
  const ui::FontId title = ui::bold_font(13);
  // Each text line is as high as the font size, so the cap is 26 for two lines of 13.
  l.title_h = std::min(text_size(title, n.title, l.wrap).y, 2 * title.size);
  // 49 is 15 above the title, 12 from it to the middle of the detail line and 22 below that: 62
  // for a one-line title, 75 for two.
  l.height = l.title_h + 49.0f;
  return l;
}

const char* kind_glyph(NotificationKind k) { return toast_kind_look(k).glyph; }
ui::Rgba kind_colour(NotificationKind k) {
  const ToastKindLook look = toast_kind_look(k);
  const std::uint32_t hex = ui::is_light_theme() ? look.light : look.dark;
  // The colour is packed as 0xRRGGBB, and each cast keeps the low eight bits: 0x123456 gives 18,
  // 52, 86.
  return rgb(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex));
}

void sparkle(ImDrawList* dl, ImVec2 c, ui::Rgba colour) {
  const ImU32 col = colour.packed();
  dl->AddQuadFilled({c.x, c.y - 4.5f}, {c.x + 1.5f, c.y}, {c.x, c.y + 4.5f}, {c.x - 1.5f, c.y}, col);
  dl->AddQuadFilled({c.x - 4.5f, c.y}, {c.x, c.y - 1.5f}, {c.x + 4.5f, c.y}, {c.x, c.y + 1.5f}, col);
}

}  // namespace

std::size_t unread_notifications(const NotificationCenter& c) {
  return std::size_t(std::count_if(c.notifications.begin(), c.notifications.end(),
                                   [](const Notification& n) { return !n.read; }));
}

std::string notification_age_text(double s) { return std::string(age_text(s).view()); }

bool notification_row(const Notification& n, NotifyClock::time_point now) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const RowSize l = row_size(n, now, width);
  const float wrap = l.wrap, title_h = l.title_h, height = l.height;
  // A row scrolled out of the list only keeps its place.
  if (!ImGui::IsRectVisible(ImVec2(width, height))) {
    ImGui::Dummy(ImVec2(width, height));
    return false;
  }
  const ui::FontId age_font = ui::proportional_font(12), title_font = ui::bold_font(13), detail_font = ui::proportional_font(13);
  const std::string_view age = l.age.view();
  const std::string title = two_line_title(title_font, n.title, wrap);
  const bool alert = n.kind == NotificationKind::WindowNotice;
  // The rows' buttons share one label, so the notification's id is what keeps their ImGui ids
  // apart.
  ImGui::PushID(static_cast<int>(n.id));
  bool clicked = false;
  if (alert) {
    ImGui::Dummy(ImVec2(width, height));
  } else {
    clicked = ImGui::InvisibleButton("##notification_row", ImVec2(width, height), ImGuiButtonFlags_MouseButtonLeft);
    if (ImGui::IsItemHovered()) {
      dl->AddRectFilled(at, ImVec2(at.x + width, at.y + height), hover_fill().packed());
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
  }
  ImGui::PopID();
  const ImVec2 avatar(at.x + 25, at.y + 25);
  dl->AddCircleFilled(avatar, 12, window_bg().packed(), 32);
  dl->AddCircle(avatar, 12, hairline().packed(), 32, 1.0f);
  sparkle(dl, avatar, primary());
  // 8.64 right and down is about 12.2 from the avatar's middle, so the badge sits on its rim. Its
  // filled disc covers that part of the ring before the glyph goes on.
  const ImVec2 badge(avatar.x + 8.64f, avatar.y + 8.64f);
  dl->AddCircleFilled(badge, 6.5f, window_bg().packed(), 24);
  const ui::FontId glyph_font = ui::proportional_font(9.5f);
  const char* glyph = kind_glyph(n.kind);
  const ImVec2 gs = text_size(glyph_font, glyph);
  text_at(dl, glyph_font, ImVec2(badge.x - gs.x / 2, badge.y - gs.y / 2), kind_colour(n.kind), glyph);
  text_at(dl, title_font, ImVec2(at.x + 51, at.y + 15), n.read ? muted() : primary(), title, wrap);
  const ImVec2 as = text_size(age_font, age);
  text_at(dl, age_font, ImVec2(at.x + width - 13 - as.x, at.y + 23 - as.y / 2), muted(), age);
  const std::string detail = truncate_with_ellipsis(n.body, 46);
  const ImVec2 ds = text_size(detail_font, detail);
  text_at(dl, detail_font, ImVec2(at.x + 51, at.y + 15 + title_h + 12 - ds.y / 2), muted(), detail);
  // Half a unit up centres the one-wide line on the row's last unit, inside its own height.
  dl->AddLine(ImVec2(at.x + 13, at.y + height - 0.5f), ImVec2(at.x + width - 13, at.y + height - 0.5f),
              hairline().packed(), 1.0f);
  return clicked;
}

void notifications_panel_contents(NotificationsPanelEnv& env) {
  constexpr float kWidth = kNotificationCentreWidth;
  hold_contents_width(kWidth);
  // With no item spacing the rows and gaps below add up to exactly their stated heights.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::Dummy(ImVec2(kWidth, 12));
  // Header row.
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kWidth, 22));
    const ui::FontId head = ui::proportional_font(13.5f);
    text_at(dl, head, ImVec2(at.x + 13, at.y + 11 - text_size(head, "Notifications").y / 2), primary(), "Notifications");
    // The 22 wide button ends 9 from the right edge, so it starts at 389 of 420; the link is laid
    // out leftwards from there.
    const float close_x = at.x + kWidth - 9 - 22;
    ImGui::SetCursorScreenPos(ImVec2(close_x, at.y));
    if (ui::close_button("notifications_close", 22, 12).clicked) env.close = true;
    if (env.unread > 0) {
      const ui::FontId link = ui::proportional_font(12);
      const ImVec2 ls = text_size(link, "Mark all as read");
      const ImVec2 lat(close_x - 8 - ls.x, at.y + 11 - ls.y / 2);
      ImGui::SetCursorScreenPos(lat);
      const bool clicked = ImGui::InvisibleButton("##mark_all_read", ls);
      const ImGuiID id = ImGui::GetItemID();
      ImGuiStorage* store = ImGui::GetStateStorage();
      // The colour follows the hover state stored on the last frame, so when that state changes a
      // repaint is asked for at once; without it an idle window could keep the old colour.
      const bool was_hovered = store->GetBool(id, false);
      const bool hovered = ImGui::IsItemHovered();
      if (hovered != was_hovered) {
        store->SetBool(id, hovered);
        ui::request_repaint_after(std::chrono::milliseconds(0));
      }
      if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      text_at(dl, link, lat, was_hovered ? primary() : muted(), "Mark all as read");
      if (clicked) env.mark_all_read = true;
    }
    // The button and link were placed by hand, so the cursor goes back to the left edge under the
    // 22 high header.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 22));
    ImGui::Dummy(ImVec2(kWidth, 0));
  }
  ImGui::Dummy(ImVec2(kWidth, 14));
  // Pill row.
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string label = "All tabs (" + std::to_string(env.items ? env.items->size() : 0) + ")";
    const ui::FontId f = ui::medium_font(12.5f);
    const ImVec2 ts = text_size(f, label);
    ImGui::Dummy(ImVec2(kWidth, 22));
    dl->AddRectFilled(ImVec2(at.x + 13, at.y), ImVec2(at.x + 13 + ts.x + 16, at.y + 22), pill_fill().packed(), 5);
    text_at(dl, f, ImVec2(at.x + 13 + 8, at.y + 11 - ts.y / 2), primary(), label);
  }
  ImGui::Dummy(ImVec2(kWidth, 13));
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kWidth, 1));
    dl->AddRectFilled(at, ImVec2(at.x + kWidth, at.y + 1), hairline().packed());
  }
  if (!env.items || env.items->empty()) {
    ImGui::Dummy(ImVec2(kWidth, 14));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::FontId f = ui::proportional_font(13);
    const ImVec2 ts = text_size(f, "No notifications");
    ImGui::Dummy(ImVec2(kWidth, ts.y));
    text_at(dl, f, ImVec2(at.x + 13, at.y), muted(), "No notifications");
    ImGui::Dummy(ImVec2(kWidth, 14));
  } else {
    // The list is at most 360 high: the rows are measured only until they fill it.
    float total = 0;
    // Rows 62 high reach 372 at the sixth; the sum stops there, and the list is made 360 high and
    // scrolls.
    for (auto it = env.items->rbegin(); it != env.items->rend() && total < 360.0f; ++it)
      total += row_size(*it, env.now, kWidth).height;
    ImGui::BeginChild("##notifications_list", ImVec2(kWidth, std::min(360.0f, total)));
    ImGui::PopStyleVar();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // Runs from the back of the deque to the front. notification_row stands first in the
    // condition, so the remaining rows are still drawn after one was clicked, and the first click
    // found wins.
    for (auto it = env.items->rbegin(); it != env.items->rend(); ++it)
      if (notification_row(*it, env.now) && !env.clicked) {
        env.clicked = true;
        env.clicked_pane = it->pane;
      }
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(kWidth, 4));
  }
  ImGui::PopStyleVar();
}

void notification_toast_contents(ToastEnv& env) {
  hold_contents_width(env.width);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::FontId gf = ui::proportional_font(13), hf = ui::proportional_font(12.5f);
    const ImVec2 gs = text_size(gf, env.glyph);
    // Claims the header's 18 high strip; the glyph, heading and close button are then placed over
    // it by hand.
    ImGui::Dummy(ImVec2(env.width, 18));
    text_at(dl, gf, ImVec2(at.x, at.y + 9 - gs.y / 2), env.colour, env.glyph);
    const ImVec2 hs = text_size(hf, env.heading);
    text_at(dl, hf, ImVec2(at.x + gs.x + 6, at.y + 9 - hs.y / 2), primary(), env.heading);
    ImGui::SetCursorScreenPos(ImVec2(at.x + env.width - 18, at.y));
    if (ui::close_button("toast_dismiss", 18, 11).clicked) env.dismiss = true;
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 18 + ImGui::GetStyle().ItemSpacing.y));
  }
  {
    ui::FontScope f(ui::bold_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, primary().packed());
    const std::string title = truncate_with_ellipsis(std::string(env.title), 40);
    ImGui::TextUnformatted(title.c_str());
    ImGui::PopStyleColor();
  }
  {
    ui::FontScope f(ui::proportional_font(10.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, muted().packed());
    const std::string detail = truncate_with_ellipsis(std::string(env.detail), 48);
    ImGui::TextUnformatted(detail.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 6));
  if (env.offer_open) {
    ui::FontScope f(ui::proportional_font(11));
    const bool light = ui::is_light_theme();
    const ui::Rgba fill = light ? ui::Rgba{0, 8, 55, 56} : ui::Rgba{28, 32, 56, 56};
    const ui::Rgba stroke = light ? ui::Rgba{1, 19, 126, 128} : ui::Rgba{65, 74, 128, 128};
    // One fill serves all three button states, so hovering shows in the hand cursor alone.
    ImGui::PushStyleColor(ImGuiCol_Button, fill.packed());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill.packed());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill.packed());
    ImGui::PushStyleColor(ImGuiCol_Border, stroke.packed());
    ImGui::PushStyleColor(ImGuiCol_Text, primary().packed());
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    if (ImGui::Button("Open conversation##toast_open")) env.open = true;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
  }
}

std::optional<std::uint64_t> show_notifications_panel(NotificationCenter& c, NotifyClock::time_point now,
                                                      ui::Vec2 anchor) {
  if (!c.popup_open) return std::nullopt;
  // The catcher lifts itself over the windows there are, so it is submitted before the panel. A
  // click on it returns before the panel is drawn.
  if (popup_click_catcher("##notifications_catcher")) {
    c.popup_open = false;
    return std::nullopt;
  }
  NotificationsPanelEnv env;
  env.unread = unread_notifications(c);
  env.items = &c.notifications;
  env.now = now;
  const DialogArea area{"##notifications_centre", DialogLayer::Foreground, anchor, {}};
  show_styled_window(area, dialog_frame_style(DialogKind::NotificationCentre), [&] { notifications_panel_contents(env); });
  // Held back until the contents are drawn, because env.items points into the centre's own deque.
  if (env.mark_all_read) mark_all_read(c);
  if (env.clicked || env.close) c.popup_open = false;
  return env.clicked ? env.clicked_pane : std::nullopt;
}

}  // namespace drav::app
