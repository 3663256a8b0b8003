/*
 * Lays out, draws and hit-tests the title bar, and puts resize strips along the window edges.
 * show_title_bar first gets every rectangle from layout_title_bar, then notes in ImGui's
 * per-window storage which control a press began on, and finally draws the controls while
 * collecting an action for a release on that same control. Clicks go back to the caller as
 * actions, while moves and resizes go straight to the WindowShell, which may be null. The layout,
 * arc and strip functions work from their arguments alone and need no ImGui frame.
 */
#include "app/chrome/title_bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/chrome/panel_parts.h"
#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"

namespace drav::app {
namespace {

using ui::Rgba;
using ui::rgb;
using ui::themed;
using ui::Vec2;

Rgba bar_fill() { return themed(rgb(0xf0, 0xf1, 0xf2), rgb(0x05, 0x05, 0x05)); }
Rgba icon_on() { return themed(rgb(0x17, 0x18, 0x1b), rgb(0x83, 0x83, 0x83)); }
Rgba icon_off() { return themed(rgb(0x66, 0x68, 0x6e), rgb(0x58, 0x58, 0x58)); }
Rgba toggle_fill() { return themed(rgb(0xdf, 0xe1, 0xe6), rgb(0x19, 0x19, 0x19)); }
Rgba close_hover() { return themed(rgb(0xc4, 0x2b, 0x1c), rgb(0xe8, 0x11, 0x23)); }
Rgba badge_text() { return themed(rgb(0xdf, 0xf5, 0xe6), rgb(0x0c, 0x24, 0x14)); }
Rgba search_fill() { return themed(rgb(0xe8, 0xe9, 0xec), rgb(0x0c, 0x0c, 0x0c)); }
Rgba search_border() { return themed(rgb(0xc4, 0xc6, 0xcc), rgb(0x0c, 0x0c, 0x0c)); }
Rgba search_text() { return themed(rgb(0x5f, 0x61, 0x67), rgb(0x5b, 0x5b, 0x5b)); }

constexpr const char* kSearchPlaceholder = "Jump to a session, agent or file…";
constexpr const char* kUpdateText = "Update Drav";

// A 24-point square with its left edge at `left`, centred vertically on `cy`.
ui::Rect square(float left, float cy) { return ui::Rect{{left, cy - 12}, {left + 24, cy + 12}}; }
// Half-open: the max edges lie outside, so touching rectangles such as minimize and maximize never
// both claim the same point.
bool inside(const ui::Rect& r, Vec2 p) { return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y; }
Vec2 v(ImVec2 p) { return {p.x, p.y}; }
ImVec2 iv(Vec2 p) { return {p.x, p.y}; }

// Scales the colour channels and keeps alpha; 200 at 0.85 becomes 170. The factor must stay
// between 0 and 1, because each product is narrowed to 8 bits.
Rgba scaled(Rgba c, float f) {
  return Rgba{std::uint8_t(std::lround(c.r * f)), std::uint8_t(std::lround(c.g * f)), std::uint8_t(std::lround(c.b * f)),
              c.a};
}

// One line cut with "…" to a width. The cut text lives in a buffer of this thread that keeps
// its room, so a frame that cuts the same text again allocates nothing.
std::string_view fit_text(std::string_view text, ui::FontId font, float width) {
  // The returned view may point at the caller's text, at the buffer below or at the literal. A
  // view of the buffer holds only until the next call on this thread that has to cut, so paint it
  // before calling again.
  if (ui::text_width(text, font) <= width) return text;
  static constexpr std::string_view kEllipsis = "…";
  static thread_local std::string s;
  s.assign(text);
  while (!s.empty()) {
    do s.pop_back();
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80);
    if (!s.empty()) s.pop_back();
    s.append(kEllipsis);
    if (ui::text_width(s, font) <= width) return s;
    // Takes the ellipsis off again, so the next round shortens the text itself.
    s.resize(s.size() - kEllipsis.size());
  }
  // Nothing of the text fitted. The bare ellipsis is returned even if it is wider than the width
  // asked for.
  return kEllipsis;
}

}  // namespace

std::string cloud_jobs_badge_text(std::uint64_t jobs) {
  if (jobs == 0) return "";
  if (jobs >= 10) return "9+";
  return std::to_string(jobs);
}

// The anchor lies 200 points left of the avatar's right edge but never left of x = 8: an avatar
// ending at 150 gives 8, not -50.
ui::Vec2 account_menu_anchor(const ui::Rect& avatar) { return {std::max(avatar.max.x - 200, 8.0f), avatar.max.y + 8}; }
ui::Vec2 inbox_anchor(const ui::Rect& b) { return {std::max(b.max.x - 330, 8.0f), b.max.y + 6}; }
ui::Vec2 new_session_anchor(const ui::Rect& b) { return {b.min.x - 60, b.max.y + 4}; }

namespace {
// Step 0 lies at 280 degrees and step 16 at 530, the same as 170, which leaves a gap of 110
// degrees. With y growing downwards the gap faces the upper left, and step 8, at 405 or 45
// degrees, points to the lower right.
Vec2 arc_point(Vec2 c, float radius, int i) {
  const double deg = double(i) / 16.0 * 250.0 + 280.0;
  const double rad = deg * std::numbers::pi / 180.0;
  return {c.x + radius * float(std::cos(rad)), c.y + radius * float(std::sin(rad))};
}
}  // namespace

std::span<Vec2> arc_points(Vec2 c, float radius, int first, int last, std::span<Vec2> out) {
  std::size_t n = 0;
  for (int i = first; i <= last && n < out.size(); ++i) out[n++] = arc_point(c, radius, i);
  return out.first(n);
}

// The left group is placed from the left edge and everything else from the right edge; the search
// box takes what remains between them, so it has to come last. For a bar from 0 to 1200 without an
// update, new_session starts at 975, the span runs from 140 to 963, and the box is 300 wide
// starting at 401.5, with 248 points for the placeholder.
TitleBarLayout layout_title_bar(ui::Rect bar, const TitleBarFacts& f, float update_text_width) {
  TitleBarLayout l;
  const float L = bar.min.x, R = bar.max.x, T = bar.min.y, B = bar.max.y;
  l.cy = (T + B) / 2;
  // Starts at L + 20, 48, 76 and 104, so 4 points separate the buttons. The last one ends at L +
  // 128, 12 points before the search span begins.
  for (int i = 0; i < 4; ++i) l.left_buttons[i] = square(L + 20 + 28.0f * float(i), l.cy);
  if (f.open_cloud_jobs > 0) {
    l.badge = cloud_jobs_badge_text(f.open_cloud_jobs);
    l.badge_centre = {l.left_buttons[3].max.x - 2, l.left_buttons[3].min.y + 2};
  }
  l.close = ui::Rect{{R - 46, T}, {R, B}};
  l.maximize = ui::Rect{{R - 92, T}, {R - 46, B}};
  l.minimize = ui::Rect{{R - 138, T}, {R - 92, B}};
  l.avatar = ui::Rect{{R - 167, l.cy - 10}, {R - 147, l.cy + 10}};
  // Only one dot is shown and unread wins over an update. The corner tells them apart: upper right
  // for unread, lower right for an update.
  if (f.unread > 0) l.avatar_dot = Vec2{l.avatar.max.x - 2, l.avatar.min.y + 2};
  else if (f.update_available) l.avatar_dot = Vec2{l.avatar.max.x - 2, l.avatar.max.y - 2};
  l.inbox = square(R - 197, l.cy);
  l.new_session = square(R - 225, l.cy);
  float right_limit = l.new_session.min.x;
  if (f.update_available) {
    // The extra 22 points are 11 on each side of the text, matching the inset at which
    // show_title_bar paints it.
    const float w = update_text_width + 22;
    const float right = l.new_session.min.x - 10;
    l.update_pill = ui::Rect{{right - w, l.cy - 11}, {right, l.cy + 11}};
    // The pill takes room from the search box, so the limit moves left to the pill's edge.
    right_limit = l.update_pill->min.x;
  }
  const float span_left = L + 140, span_right = right_limit - 12;
  const float span = std::max(0.0f, span_right - span_left);
  // A quarter of the bar, held between 240 and 440. The min with the span comes after the clamp,
  // as the lower bound of 240 could otherwise exceed the room there is.
  const float w = std::min(std::clamp((R - L) / 4, 240.0f, 440.0f), span);
  // Below 60 points there is no box: `search` stays empty and placeholder_width stays 0, so users
  // of the layout must test `search` first.
  if (w >= 60) {
    // `w` is no wider than the span, which keeps the lower bound at or below the upper one, as
    // std::clamp requires.
    const float left = std::clamp(span_left + (span - w) / 2, span_left, span_right - w);
    l.search = ui::Rect{{left, l.cy - 12.5f}, {left + w, l.cy + 12.5f}};
    l.placeholder_width = (left + w - 10) - (left + 42);
  }
  return l;
}

// Neighbouring strips overlap in a square at each corner of the window. edge_resize_direction
// gives the same diagonal for both strips there, so it does not matter which one is asked.
std::array<std::pair<EdgeStrip, ui::Rect>, 4> edge_strips(ui::Rect s) {
  return {{{EdgeStrip::n, ui::Rect{{s.min.x, s.min.y}, {s.max.x, s.min.y + kEdgeStrip}}},
           {EdgeStrip::s, ui::Rect{{s.min.x, s.max.y - kEdgeStrip}, {s.max.x, s.max.y}}},
           {EdgeStrip::w, ui::Rect{{s.min.x, s.min.y}, {s.min.x + kEdgeStrip, s.max.y}}},
           {EdgeStrip::e, ui::Rect{{s.max.x - kEdgeStrip, s.min.y}, {s.max.x, s.max.y}}}}};
}

// The top or left end is tested first, so it wins on a strip too short for two corner zones. On a
// north strip from x = 0 to 800, 12 gives NorthWest, 13 gives North and 788 gives NorthEast.
ResizeDirection edge_resize_direction(EdgeStrip strip, ui::Rect r, Vec2 p) {
  using D = ResizeDirection;
  switch (strip) {
    case EdgeStrip::n:
      return p.x - r.min.x <= kEdgeCorner ? D::NorthWest : r.max.x - p.x <= kEdgeCorner ? D::NorthEast : D::North;
    case EdgeStrip::s:
      return p.x - r.min.x <= kEdgeCorner ? D::SouthWest : r.max.x - p.x <= kEdgeCorner ? D::SouthEast : D::South;
    case EdgeStrip::w:
      return p.y - r.min.y <= kEdgeCorner ? D::NorthWest : r.max.y - p.y <= kEdgeCorner ? D::SouthWest : D::West;
    case EdgeStrip::e:
      return p.y - r.min.y <= kEdgeCorner ? D::NorthEast : r.max.y - p.y <= kEdgeCorner ? D::SouthEast : D::East;
  }
  // Reached only by a value outside the four enumerators; it gives every path a return.
  return D::East;
}

namespace {

// Presses are hit-tested by hand from where the button went down: a text field elsewhere that
// holds the toolkit's active item must not swallow a click on the bar. What the press hit is
// decided in the frame of the press and kept, so a release after the layout moved (a
// double-click that restored the window) never lands on the control that now lies there.
constexpr int kPressedOutside = -2;
// Both markers are negative, so they cannot be mistaken for a control's index, which starts at 0.
constexpr int kPressedEmptyBar = -1;

// One frame's pointer state, rebuilt on each call of show_title_bar; only press_target carries
// something over from earlier frames, by way of the window's storage.
struct BarInput {
  bool bar_hovered = false;
  Vec2 mouse{};
  bool released = false;
  bool double_clicked = false;
  int press_target = kPressedOutside;  // index into the bar's controls, or one of the above

  bool hovered(const ui::Rect& r) const { return bar_hovered && inside(r, mouse); }
  // Needs the release in this frame, the press on the same control and the pointer still over it.
  // Pressing a button and sliding off before letting go therefore does nothing.
  bool clicked(int control, const ui::Rect& r) const { return released && press_target == control && hovered(r); }
};

// The control's feature card after the pointer has rested on it.
void feature_card(const char* id, const ui::Rect& r, const BarInput& in, std::string_view key) {
  // GetID hashes the name with the current window's ID stack, so this has to run between the bar's
  // Begin and End, and the names must differ from one control to the next.
  feature_info::feature_info_hover(ImGui::GetID(id), r, in.hovered(r), key);
}

void icon_button_face(ImDrawList* dl, const BarInput& in, const ui::Rect& r, bool toggled) {
  // The toggled fill takes precedence over the hover fill, so hovering a button that is on changes
  // only the cursor.
  if (toggled) dl->AddRectFilled(iv(r.min), iv(r.max), toggle_fill().packed(), 4);
  else if (in.hovered(r)) dl->AddRectFilled(iv(r.min), iv(r.max), ui::hover_fill_color().packed(), 4);
  if (in.hovered(r)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

void draw_left_icons(ImDrawList* dl, const TitleBarLayout& l, const TitleBarFacts& f) {
  // The third entry is fixed at false because TitleBarFacts has no open state for the grid button.
  const bool on[4] = {f.sidebar_open, f.tools_open, false, f.cloud_jobs_open};
  for (int i = 0; i < 4; ++i) {
    const Vec2 c = l.left_buttons[i].center();
    const ImU32 col = (on[i] ? icon_on() : icon_off()).packed();
    switch (i) {
      case 0:
        dl->AddRect(ImVec2(c.x - 7.5f, c.y - 6), ImVec2(c.x + 7.5f, c.y + 6), col, 2, 0, 1.3f);
        dl->AddRectFilled(ImVec2(c.x - 6, c.y - 4.5f), ImVec2(c.x - 2.5f, c.y + 4.5f), col, 1);
        break;
      case 1: {
        // Steps 0 to 16 inclusive make 17 points. `pts` must be at least as long as `ring`, since
        // the transform writes one point for each arc point.
        std::array<Vec2, 17> ring;
        std::array<ImVec2, 17> pts;
        const auto arc = arc_points({c.x - 4.3f, c.y - 4.1f}, 2.9f, 0, 16, ring);
        std::transform(arc.begin(), arc.end(), pts.begin(), [](Vec2 p) { return iv(p); });
        dl->AddPolyline(pts.data(), int(arc.size()), col, 0, 1.3f);
        dl->AddLine(ImVec2(c.x - 2.2f, c.y - 2.0f), ImVec2(c.x + 2.0f, c.y + 2.2f), col, 1.3f);
        dl->AddLine(ImVec2(c.x + 2.0f, c.y + 2.2f), ImVec2(c.x + 5.5f, c.y + 5.7f), col, 1.3f);
        break;
      }
      case 2:
        // Offsets of -6.3 and 1.3 with 5-point squares span -6.3 to 6.3, which centres the grid
        // and leaves a gap of 2.6 between the squares.
        for (float dx : {-6.3f, 1.3f})
          for (float dy : {-6.3f, 1.3f})
            dl->AddRect(ImVec2(c.x + dx, c.y + dy), ImVec2(c.x + dx + 5, c.y + dy + 5), icon_off().packed(), 1.4f, 0,
                        1.15f);
        break;
      case 3: {
        const Rgba full = on[3] ? icon_on() : icon_off();
        // The two dimmer circles go down first, so that the full-strength one drawn after them
        // overlaps both and the shape reads as layered.
        dl->AddCircleFilled(ImVec2(c.x - 3.5f, c.y + 1), 4.2f, scaled(full, 0.85f).packed());
        dl->AddCircleFilled(ImVec2(c.x + 2.5f, c.y + 1.5f), 3.6f, scaled(full, 0.85f).packed());
        dl->AddCircleFilled(ImVec2(c.x - 0.5f, c.y - 2.5f), 4.8f, full.packed());
        dl->AddCircle(ImVec2(c.x + 5.5f, c.y - 5), 2.2f, full.packed(), 0, 1.2f);
        break;
      }
    }
  }
}

void draw_text_centred(ImDrawList* dl, Vec2 c, std::string_view text, ui::FontId font, Rgba col) {
  ui::DrawListPainter p(dl);
  p.text(c, text, font, col);
}

}  // namespace

std::vector<TitleBarAction> show_title_bar(const TitleBarFacts& f, WindowShell* shell) {
  using K = TitleBarActionKind;
  std::vector<TitleBarAction> out;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Position, size, padding, rounding, border and background must all be set before Begin, as they
  // apply to the window it opens.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(ImVec2(vp->Size.x, kTitleBarPoints));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, bar_fill().packed());
  ImGui::Begin("##title_bar", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ui::Rect bar{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + kTitleBarPoints}};
  const ui::FontId pill_font = ui::proportional_font(11.5f);
  // Measured in the font that later paints the pill; a different font here would give the pill the
  // wrong width for its text.
  const TitleBarLayout l = layout_title_bar(bar, f, ui::text_width(kUpdateText, pill_font));
  const ImGuiIO& io = ImGui::GetIO();
  BarInput in;
  in.bar_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  in.mouse = v(io.MousePos);
  in.released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  in.double_clicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // Drag area: every control lies on top of it and takes its own presses.
  enum Control { kLeft0, kLeft1, kLeft2, kLeft3, kClose, kMax, kMin, kAvatar, kInbox, kNew, kPill, kSearch, kControls };
  // Listed in the order of the Control enum, because the index found here is what clicked()
  // compares against. A new control needs an entry at the same place in both. An empty update_pill
  // or search never matches a press.
  std::array<std::optional<ui::Rect>, kControls> controls{l.left_buttons[0], l.left_buttons[1], l.left_buttons[2],
                                                      l.left_buttons[3], l.close, l.maximize, l.minimize, l.avatar,
                                                      l.inbox, l.new_session, l.update_pill, l.search};
  // This storage belongs to the bar's window and outlives the frame, which lets a press be matched
  // with a release many frames later.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID target_key = ImGui::GetID("##bar_press"), moving_key = ImGui::GetID("##bar_moving");
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    int target = kPressedOutside;
    if (in.bar_hovered && inside(bar, in.mouse)) {
      target = kPressedEmptyBar;
      // The loop does not stop at the first hit, so where rectangles overlap on a very narrow bar
      // the later entry wins. As a single index is stored, at most one control can answer the
      // release.
      for (int i = 0; i < kControls; ++i)
        if (controls[i] && inside(*controls[i], in.mouse)) target = i;
    }
    memory->SetInt(target_key, target);
    // Cleared with each new press, so every drag can call start_move once.
    memory->SetBool(moving_key, false);
  }
  in.press_target = memory->GetInt(target_key, kPressedOutside);
  const bool pressed_on_empty_bar = in.press_target == kPressedEmptyBar;
  // ImGui reports a double click on the second press, whose target was stored just above, so it is
  // that press which must lie on the empty bar. Taking this branch also keeps the same frame from
  // starting a move.
  if (in.double_clicked && pressed_on_empty_bar) {
    out.push_back({K::ToggleMaximize, std::nullopt});
  } else if (pressed_on_empty_bar && !memory->GetBool(moving_key) && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
             ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f)) {
    // The pointer may already have left the bar when the drag is noticed.
    memory->SetBool(moving_key, true);
    // The moving flag is set before this call and also without a shell, so the drag is not handled
    // again in later frames.
    if (shell) shell->start_move();
  }

  // Bottom border.
  dl->AddRectFilled(ImVec2(bar.min.x, bar.max.y - 1), ImVec2(bar.max.x, bar.max.y), ui::border_color().packed());

  // Left group.
  const bool toggled[4] = {f.sidebar_open, f.tools_open, false, f.cloud_jobs_open};
  // The kinds, names and cards run parallel to l.left_buttons. The loop also relies on kLeft0 to
  // kLeft3 being consecutive, as it passes kLeft0 + i as the control.
  const K left_kinds[4] = {K::ToggleSidebar, K::ToggleTools, K::ToggleAgentRuns, K::ToggleCloudJobs};
  static constexpr const char* kLeftIds[4] = {"tb_sidebar", "tb_tools", "tb_grid", "tb_jobs"};
  static constexpr std::string_view kLeftCards[4] = {"titlebar.sidebar", "titlebar.tools", "titlebar.agent_runs",
                                                     "titlebar.jobs"};
  for (int i = 0; i < 4; ++i) {
    icon_button_face(dl, in, l.left_buttons[i], toggled[i]);
    feature_card(kLeftIds[i], l.left_buttons[i], in, kLeftCards[i]);
    if (in.clicked(kLeft0 + i, l.left_buttons[i])) out.push_back({left_kinds[i], std::nullopt});
  }
  draw_left_icons(dl, l, f);

  // Cloud jobs badge.
  if (l.badge) {
    dl->AddCircleFilled(iv(l.badge_centre), 7, ui::success_color().packed());
    draw_text_centred(dl, l.badge_centre, *l.badge, ui::proportional_font(8.5f), badge_text());
  }

  // Window buttons.
  struct WinButton {
    const ui::Rect* r;
    bool close;
    K kind;
    int control;
  };
  // The entries hold pointers into `l`, which outlives the loop. Their order is also the order in
  // which their actions are added.
  for (const WinButton& b : {WinButton{&l.close, true, K::Close, kClose},
                             WinButton{&l.maximize, false, K::ToggleMaximize, kMax},
                             WinButton{&l.minimize, false, K::Minimize, kMin}}) {
    const bool hov = in.hovered(*b.r);
    if (hov) {
      dl->AddRectFilled(iv(b.r->min), iv(b.r->max), (b.close ? close_hover() : ui::button_hover_color()).packed());
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    const Vec2 c = b.r->center();
    // The close button gets a fill of its own on hover, so its cross switches to the ink meant for
    // filled backgrounds.
    const ImU32 col = (b.close && hov ? ui::ink_on_fill_color() : ui::strong_text_color()).packed();
    if (b.kind == K::Close) {
      dl->AddLine(ImVec2(c.x - 4.5f, c.y - 4.5f), ImVec2(c.x + 4.5f, c.y + 4.5f), col, 1.4f);
      dl->AddLine(ImVec2(c.x - 4.5f, c.y + 4.5f), ImVec2(c.x + 4.5f, c.y - 4.5f), col, 1.4f);
    } else if (b.kind == K::ToggleMaximize) {
      dl->AddRect(ImVec2(c.x - 4.5f, c.y - 4.5f), ImVec2(c.x + 4.5f, c.y + 4.5f), col, 1.5f, 0, 1.3f);
    } else {
      dl->AddLine(ImVec2(c.x - 5, c.y), ImVec2(c.x + 5, c.y), col, 1.3f);
    }
    if (in.clicked(b.control, *b.r)) out.push_back({b.kind, std::nullopt});
  }

  // Account avatar and its dot.
  {
    // The second byte decides the size. In "AB" it starts a new character, which gives 9.5; in a
    // lone "É" it is a UTF-8 continuation byte, which gives 11.5.
    const float size = f.initials.size() > 1 && (static_cast<unsigned char>(f.initials[1]) & 0xC0) != 0x80 ? 9.5f : 11.5f;
    draw_account_avatar(size, l.avatar, f.initials, ui::account_accent_color());
    if (l.avatar_dot) {
      // A disc of 5 points in the bar's colour goes under the 3.5-point dot. It leaves a ring of
      // 1.5 points that sets the dot off from the avatar, so it must be drawn first.
      dl->AddCircleFilled(iv(*l.avatar_dot), 3.5f + 1.5f, bar_fill().packed());
      dl->AddCircleFilled(iv(*l.avatar_dot), 3.5f, ui::success_color().packed());
    }
    if (in.hovered(l.avatar)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    feature_card("tb_avatar", l.avatar, in, "titlebar.account");
    if (in.clicked(kAvatar, l.avatar)) out.push_back({K::ToggleAccountMenu, account_menu_anchor(l.avatar)});
  }

  // Inbox tray.
  {
    icon_button_face(dl, in, l.inbox, f.inbox_open);
    feature_card("tb_inbox", l.inbox, in, "titlebar.inbox");
    const Vec2 c = l.inbox.center();
    const ImU32 col = (f.inbox_open ? icon_on() : icon_off()).packed();
    const float left = c.x - 7, right = c.x + 7, top = c.y - 6.5f, bottom = c.y + 6.5f;
    dl->AddRect(ImVec2(left, top), ImVec2(right, bottom), col, 2, 0, 1.3f);
    const float y = top + (bottom - top) * 0.52f;
    // Six points from side to side: flat for 3.5 points at each end, with a dip 3 points deep in
    // the middle. The line lies 52 percent of the way down the 13-point box.
    const ImVec2 tray[] = {{left, y}, {left + 3.5f, y}, {left + 5, y + 3}, {right - 5, y + 3}, {right - 3.5f, y}, {right, y}};
    dl->AddPolyline(tray, 6, col, 0, 1.3f);
    if (in.clicked(kInbox, l.inbox)) out.push_back({K::ToggleInbox, inbox_anchor(l.inbox)});
  }

  // New session.
  {
    // Never shown as toggled, as the facts do not say whether this menu is open.
    icon_button_face(dl, in, l.new_session, false);
    feature_card("tb_new", l.new_session, in, "titlebar.new_session");
    const Vec2 c = l.new_session.center();
    ui::DrawListPainter p(dl);
    ui::paint_plus_glyph(p, in.hovered(l.new_session) ? ui::strong_text_color() : icon_off(), c.x, c.y, 6.5f, 1.4f);
    if (in.clicked(kNew, l.new_session)) out.push_back({K::OpenNewSessionMenu, new_session_anchor(l.new_session)});
  }

  // Update pill.
  if (l.update_pill) {
    const ui::Rect& r = *l.update_pill;
    const bool hov = in.hovered(r);
    dl->AddRectFilled(iv(r.min), iv(r.max), ui::success_color().faded(hov ? 0.32f : 0.16f).packed(), 11);
    dl->AddRect(iv(r.min), iv(r.max), ui::success_color().faded(hov ? 0.90f : 0.55f).packed(), 11, 0, 1);
    ui::DrawListPainter p(dl);
    paint_text_left(p, r.min.x + 11, l.cy, kUpdateText, pill_font, ui::success_color());
    if (hov) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    feature_card("tb_update", r, in, "titlebar.update");
    if (in.clicked(kPill, r)) out.push_back({K::InstallUpdate, std::nullopt});
  }

  // Search box.
  if (l.search) {
    const ui::Rect& r = *l.search;
    dl->AddRectFilled(iv(r.min), iv(r.max), search_fill().packed(), 4);
    dl->AddRect(iv(r.min), iv(r.max), search_border().packed(), 4, 0, 1);
    const ImVec2 mc(r.min.x + 23, l.cy - 1);
    dl->AddCircle(mc, 4, search_text().packed(), 0, 1.3f);
    // Half the square root of two is the cosine and the sine of 45 degrees. The handle therefore
    // starts on the rim of the 4-point lens and runs down to the right until it is 7.5 points from
    // the lens centre.
    const float d = std::numbers::sqrt2_v<float> / 2;
    dl->AddLine(ImVec2(mc.x + 4 * d, mc.y + 4 * d), ImVec2(mc.x + 7.5f * d, mc.y + 7.5f * d), search_text().packed(), 1.3f);
    if (l.placeholder_width > 12) {
      const ui::FontId font = ui::proportional_font(13);
      ui::DrawListPainter p(dl);
      // The inset of 42 is the one layout_title_bar used for placeholder_width, so the two must
      // change together. The cut text is painted at once, while its buffer still holds it.
      paint_text_left(p, r.min.x + 42, l.cy, fit_text(kSearchPlaceholder, font, l.placeholder_width), font, search_text());
    }
    if (in.hovered(r)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    feature_card("tb_search", r, in, "titlebar.search");
    if (in.clicked(kSearch, r)) out.push_back({K::OpenSearch, std::nullopt});
  }

  ImGui::End();
  // One colour and three style variables were pushed before Begin; the counts must match, or the
  // style would leak into windows drawn later.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return out;
}

// Without a shell the strips still appear and change the cursor, but a press starts nothing.
void show_window_edges(WindowShell* shell) {
  if (shell && shell->maximized_or_fullscreen()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ui::Rect screen{v(vp->Pos), {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}};
  // One layer over the whole window, above every panel, that takes the pointer only on the
  // strips: presses there never reach the controls underneath (the close button in the corner).
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##window_edges", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGuiWindow* layer = ImGui::GetCurrentWindow();
  // Repeated every frame, since a panel that gained focus in the meantime may have been raised
  // above this layer.
  ImGui::BringWindowToDisplayFront(layer);
  // The hole passes the pointer through everywhere but the border: at 800 by 600 it begins 4
  // points in and measures 792 by 592. A window of 8 points or less in either direction leaves no
  // room for a hole, so none is set.
  if (screen.width() > 2 * kEdgeStrip && screen.height() > 2 * kEdgeStrip)
    ImGui::SetWindowHitTestHole(layer, ImVec2(screen.min.x + kEdgeStrip, screen.min.y + kEdgeStrip),
                                ImVec2(screen.width() - 2 * kEdgeStrip, screen.height() - 2 * kEdgeStrip));
  const Vec2 mouse = v(ImGui::GetIO().MousePos);
  ImGui::PushID("window_edge");
  // Indexed by the value of EdgeStrip, so the order must follow that enum.
  static constexpr const char* kNames[] = {"n", "s", "w", "e"};
  // A text box holding the keyboard keeps the strips from being pressed the usual way.
  const bool held_elsewhere = ImGui::GetActiveID() != 0;
  // A press in a corner can count for two overlapping strips; this lets only the first of them
  // start a resize.
  bool begun = false;
  for (const auto& [strip, r] : edge_strips(screen)) {
    ImGui::SetCursorScreenPos(iv(r.min));
    ImGui::InvisibleButton(kNames[int(strip)], ImVec2(r.width(), r.height()));
    const bool over = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const bool active = ImGui::IsItemActive();
    // A strip being held keeps its resize cursor even after the pointer has moved off it.
    if (!over && !active) continue;
    const ResizeDirection d = edge_resize_direction(strip, r, mouse);
    switch (d) {
      case ResizeDirection::North:
      case ResizeDirection::South: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS); break;
      case ResizeDirection::West:
      case ResizeDirection::East: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW); break;
      case ResizeDirection::NorthWest:
      case ResizeDirection::SouthEast: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE); break;
      // Only NorthEast and SouthWest are left for this case.
      default: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNESW); break;
    }
    // The second half catches a press while another item is active. `!active` is needed because a
    // strip being held is itself the active item and would otherwise look like one held elsewhere.
    const bool pressed = ImGui::IsItemActivated() ||
                         (held_elsewhere && over && !active && ImGui::IsMouseClicked(ImGuiMouseButton_Left));
    if (pressed && !begun && shell) {
      begun = true;
      shell->begin_resize(d);
    }
  }
  ImGui::PopID();
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace drav::app
