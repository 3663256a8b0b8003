/*
 * Draws one frame of the code review panel with ImGui and turns its clicks into changes on
 * ReviewPanel, which holds the state that lasts between frames. ReviewPanel::show runs the
 * language client first, hands the frame to the editor if one is open, and otherwise lays out
 * header rows, bottom bars and the scrolling diff list from the outside in. The list pass reads
 * the panel as const and returns its clicks as FileListRequests, which are applied once the list
 * has been walked. Commits and discards go to a worker through start_git_action. The functions
 * outside the unnamed namespace hold the sizes, labels and choices that the drawing code relies
 * on.
 */
#include "review/panel_frame.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "agent/ui/helpers/text_fit.h"
#include "drav/core/unicode.h"
#include "drav/shell/login_env.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/font_id.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"
#include "review/files.h"
#include "review/highlight.h"
#include "review/lang.h"
#include "review/lang_bar.h"
#include "review/paint.h"
#include "lsp/client.h"
#include "review/services.h"

namespace drav::review {
namespace {

using ui::Rect;
using ui::Rgba;
using ui::Vec2;

using namespace paint;

// A 0…1 value stored per id that follows `on` over 0.12 s, asking for frames while it moves.
float animate(ImGuiID id, bool on) {
  // The stored value starts at its target the first time an id is seen, so a control that is
  // already open or lit appears that way instead of animating in.
  float* t = ImGui::GetStateStorage()->GetFloatRef(id, on ? 1.0f : 0.0f);
  const float target = on ? 1.0f : 0.0f;
  if (*t != target) {
    // At 60 frames a second a step is about 0.0167 / 0.12 = 0.14, so a full change takes eight
    // frames. The clamp below lands exactly on 0 or 1, which lets the inequality test end the
    // animation and its repaint requests.
    const float step = ImGui::GetIO().DeltaTime / 0.12f;
    *t = on ? std::min(1.0f, *t + step) : std::max(0.0f, *t - step);
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  return *t;
}

// What the pointer did to one item this frame. `clicked` is already false for a disabled item,
// while `hovered` is reported either way, so callers combine it with their own enabled flag before
// lighting anything.
struct Hit {
  bool clicked = false;
  bool hovered = false;
};

// An invisible item over `r`; the pointing hand while hovered when asked.
Hit sense(const char* id, Rect r, bool hand, bool enabled = true) {
  // The item is placed by moving the ImGui cursor, which stays moved afterwards, so callers that
  // go on laying out must set it again. ImGui asserts on an invisible button of zero size, hence
  // the minimum of 1 by 1.
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered && hand && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return {clicked && enabled, hovered};
}

// The panel's outlined button; `label_color` of none means muted, primary when hovered.
Hit panel_button(ui::Painter& p, const char* id, Rect r, std::string_view label, float size, bool enabled,
                 std::optional<Rgba> label_color = std::nullopt) {
  // The click area is submitted before painting because the fill and ink depend on its hover. No
  // other item follows it, so a caller can still ask ImGui for the last item and get this button.
  const Hit h = sense(id, r, true, enabled);
  const bool lit = h.hovered && enabled;
  ImGui::PushID(id);
  // The fade is stored under an id nested in the button's own, which keeps one fade per button and
  // keeps its key apart from the button's item id.
  const ImGuiID fill_id = ImGui::GetID("fill");
  ImGui::PopID();
  const float fill = animate(fill_id, lit);
  p.rect(r, 6, fill > 0 ? ui::button_hover_color().faded(fill) : ui::kNoFill, ui::Stroke{1, ui::border_color()});
  const Rgba ink = label_color ? *label_color : (lit ? primary() : muted());
  // A disabled button ignores `label_color` and draws faded, so the caller need not choose a
  // second colour for that state.
  p.text(r.center(), label, ui::proportional_font(size), enabled ? ink : muted().faded(0.7f));
  return h;
}

// Rotates a right-pointing chevron by `open` times 90 degrees about `c`. Screen y grows downwards,
// so at 1 the tip offset (1.98, 0) becomes (0, 1.98) and the chevron points down; values between
// give the turn in progress.
void paint_chevron(ui::Painter& p, Vec2 c, float open, Rgba color) {
  const float a = std::clamp(open, 0.0f, 1.0f) * 1.5707964f;
  const float cs = std::cos(a), sn = std::sin(a);
  auto rot = [&](float x, float y) { return Vec2{c.x + x * cs - y * sn, c.y + x * sn + y * cs}; };
  const Vec2 a0 = rot(-1.98f, -3.6f), tip = rot(1.98f, 0), a1 = rot(-1.98f, 3.6f);
  p.line(a0, tip, ui::Stroke{1.6f, color});
  p.line(tip, a1, ui::Stroke{1.6f, color});
}

std::string counted(const char* sign, std::uint64_t n) { return sign + std::to_string(n); }

// Opens a borderless window that sizes itself to its content and is placed at `at` each frame, so
// it follows its anchor. The four style variables and two colours stay pushed until
// popup_frame_end, which must therefore be called once per begin. Item spacing is zero in between,
// so gaps inside come from explicit Dummy items.
void popup_frame_begin(const char* id, ImVec2 at, Rgba fill, Rgba border, ImVec2 padding, float rounding) {
  ImGui::SetNextWindowPos(at);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, border.packed());
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
}
void popup_frame_end() {
  ImGui::End();
  // These counts must match the pushes in popup_frame_begin: two colours, four variables. A push
  // added there without a change here would leak style into everything drawn later in the frame.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
}

// Title row: name, close, expand, refresh and the language status. Returns false on close.
bool title_row(ReviewPanel& panel, ui::Painter& p, Rect r) {
  const float cy = r.min.y + 17;
  text_left(p, r.min.x + 16, cy, "Code review", ui::proportional_font(13), primary());
  bool keep = true;
  {
    // The controls are laid out from the right edge: close covers 12 to 32 points in, expand 40 to
    // 60, and Refresh ends at 74, so its changing width moves just its left side.
    const Rect box{{r.max.x - 32, cy - 10}, {r.max.x - 12, cy + 10}};
    const Hit h = sense("rev_close", box, false);
    ui::paint_x_glyph(p, h.hovered ? primary() : muted(), box.center().x, box.center().y, 3.8025f, 1.3f);
    if (h.clicked) keep = false;
  }
  {
    const Rect box{{r.max.x - 60, cy - 10}, {r.max.x - 40, cy + 10}};
    const Hit h = sense("rev_expand", box, false);
    const Rgba c = h.hovered ? primary() : muted();
    const Vec2 m = box.center();
    // Two corner arrows in an 11-point box.
    p.line({m.x + 1, m.y - 5.5f}, {m.x + 5.5f, m.y - 5.5f}, ui::Stroke{1.2f, c});
    p.line({m.x + 5.5f, m.y - 5.5f}, {m.x + 5.5f, m.y - 1}, ui::Stroke{1.2f, c});
    p.line({m.x - 5.5f, m.y + 1}, {m.x - 5.5f, m.y + 5.5f}, ui::Stroke{1.2f, c});
    p.line({m.x - 5.5f, m.y + 5.5f}, {m.x - 1, m.y + 5.5f}, ui::Stroke{1.2f, c});
    if (h.clicked) panel.expanded = !panel.expanded;
  }
  const auto [label, w] = refresh_button_label(r.width(), panel.loading);
  const Rect box{{r.max.x - 74 - w, cy - 11}, {r.max.x - 74, cy + 11}};
  {
    const Hit h = panel_button(p, "rev_refresh_hdr", box, label, 12, true);
    // Relies on panel_button leaving its click area as the last item; an item submitted in between
    // would tie the hover info to the wrong id.
    feature_info::feature_info_hover(ImGui::GetItemID(), box, h.hovered, "review.refresh");
    // The button keeps its enabled look during a load, but a click then is dropped, so repeated
    // clicks do not restart the reload.
    if (h.clicked && !panel.loading) panel.spawn_refresh();
  }
  // Between the title and Refresh, whichever width Refresh has.
  const float title_end = r.min.x + 16 + ui::text_width("Code review", ui::proportional_font(13));
  draw_language_status(panel, Rect{{title_end + 8, r.min.y}, {box.min.x, r.min.y + 34}});
  return keep;
}

// Returns the base button's rectangle, where the picker hangs.
Rect summary_row(ReviewPanel& panel, ui::Painter& p, Rect r) {
  const float cy = r.min.y + 57;
  // Commit and Discard all share this condition: the list shows uncommitted changes, has at least
  // one file, and no commit or discard is still running.
  const bool enabled = commit_enabled(panel) && !panel.git_busy();
  // Fixed widths from the right: with the row's right edge at 500, Discard all covers 374 to 484
  // and Commit 280 to 366. The base button ends at 272, and the summary gets what is left of it.
  const Rect discard{{r.max.x - 16 - 110, cy - 13}, {r.max.x - 16, cy + 13}};
  const Rect commit{{discard.min.x - 8 - 86, cy - 13}, {discard.min.x - 8, cy + 13}};
  const std::string_view base_label = base_button_label(panel);
  const ui::FontId branch_font = ui::proportional_font(13.5f);
  const ui::FontId small = ui::proportional_font(12);
  const std::string count = std::to_string(panel.files.size());
  std::uint64_t added = 0, removed = 0;
  for (const auto& f : panel.files) {
    added += f.added;
    removed += f.removed;
  }
  const std::string plus = counted("+", added), minus = counted("-", removed);
  // From the branch's end: the icon and the count 28 on, then the sums.
  float tail = 28 + ui::text_width(count, small);
  // The sums take part in the width when at least one of them is non-zero, the same test that
  // draws them below. Both must change together or the branch would be cut for text that is not
  // there.
  if (added || removed) tail += 10 + ui::text_width(plus, small) + 6 + ui::text_width(minus, small);
  const float branch_w = ui::text_width(panel.branch, branch_font);
  const float ellipsis_w = ui::text_width(agent::kEllipsis, small);
  // The least width the base button should be squeezed to: twelve characters and an ellipsis, plus
  // 34 for its 12 point left margin and the 22 kept for the arrow. A label of at most twelve bytes
  // keeps its normal width.
  const float base_start = base_label.size() > 12 ? 34 + ui::text_width(agent::take_chars(base_label, 12), small) + ellipsis_w
                                                  : base_button_width(base_label);
  const SummarySplit split = split_summary_row(commit.min.x - 8 - (r.min.x + 16), branch_w + tail,
                                               base_button_width(base_label), base_start);
  const float bw = split.base;
  const Rect base{{commit.min.x - 8 - bw, cy - 13}, {commit.min.x - 8, cy + 13}};
  // What does not fit is cut with "…" at the end, never in a letter: the branch gives way first,
  // then the count and sums go.
  p.push_clip(Rect{{r.min.x, r.min.y + 34}, {std::max(r.min.x, base.min.x - 8), r.min.y + 80}});
  // The shortest branch text worth drawing, one character and the ellipsis. With less room than
  // this a cut branch is left out altogether.
  const float one_letter =
      ui::text_width(agent::take_chars(panel.branch, 1), branch_font) + ui::text_width(agent::kEllipsis, branch_font);
  // Say the branch is 90 wide, the tail 60 and one_letter 15. From 150 up everything shows; from
  // 75 to 149 the branch is cut and the tail stays; below 75 the tail goes and the branch has all
  // the room; below 15 nothing is drawn.
  const bool with_tail = split.summary >= branch_w + tail || split.summary - tail >= one_letter;
  const float branch_room = with_tail ? split.summary - tail : split.summary;
  std::string_view branch = panel.branch;
  if (branch_w > branch_room)
    branch = branch_room >= one_letter ? agent::remembered_cut(agent::CutKind::End, panel.branch, branch_font, branch_room)
                                       : std::string_view{};
  if (!branch.empty()) text_left(p, r.min.x + 16, cy, branch, branch_font, primary());
  if (with_tail) {
    const float branch_end = r.min.x + 16 + (branch.size() == panel.branch.size() ? branch_w : ui::text_width(branch, branch_font));
    // Two pages, the count's icon.
    p.rect(Rect{{branch_end + 10, cy - 5}, {branch_end + 17, cy + 4}}, 1, ui::kNoFill, ui::Stroke{1, muted()});
    p.rect(Rect{{branch_end + 12, cy - 3}, {branch_end + 19, cy + 6}}, 1, ui::kNoFill, ui::Stroke{1, muted()});
    const float count_x = branch_end + 28;
    text_left(p, count_x, cy, count, small, muted());
    if (added || removed) {
      const float px = count_x + ui::text_width(count, small) + 10;
      text_left(p, px, cy, plus, small, ui::success_color());
      text_left(p, px + ui::text_width(plus, small) + 6, cy, minus, small, ui::error_color());
    }
  }
  p.pop_clip();

  bool base_clicked = false;
  {
    const Hit h = sense("rev_base_btn", base, true);
    base_clicked = h.clicked;
    p.rect(base, 6, h.hovered ? ui::button_hover_color() : ui::kNoFill, ui::Stroke{1, ui::border_color()});
    p.push_clip(Rect{base.min, {base.max.x - 22, base.max.y}});
    // The 34 is the left margin of 12 and the arrow's 22, so the cut text ends before the clip set
    // above and no letter is sliced.
    text_left(p, base.min.x + 12, cy, agent::remembered_cut(agent::CutKind::End, base_label, small, bw - 34), small, primary());
    p.pop_clip();
    const Vec2 c{base.max.x - 14, cy};
    const Rgba ink = h.hovered ? primary() : muted();
    p.line({c.x - 3.5f, c.y - 1.8f}, {c.x, c.y + 1.8f}, ui::Stroke{1.6f, ink});
    p.line({c.x, c.y + 1.8f}, {c.x + 3.5f, c.y - 1.8f}, ui::Stroke{1.6f, ink});
  }
  {
    const Hit h = sense("rev_commit_btn", commit, true, enabled);
    const bool lit = h.hovered && enabled;
    p.rect(commit, 6, lit ? ui::button_hover_color() : ui::kNoFill, ui::Stroke{1, ui::border_color()});
    const Rgba ink = enabled ? primary() : muted();
    const ui::FontId f = ui::proportional_font(12);
    const float tw = ui::text_width("Commit", f);
    const float gx = commit.center().x - tw / 2 - 6;
    p.circle({gx, cy}, 3.2f, ui::kNoFill, ui::Stroke{1.3f, ink});
    p.line({gx - 6.5f, cy}, {gx - 3.2f, cy}, ui::Stroke{1.3f, ink});
    p.line({gx + 3.2f, cy}, {gx + 6.5f, cy}, ui::Stroke{1.3f, ink});
    p.text({commit.center().x + 6, cy}, "Commit", f, ink);
    // The toggle comes before the test that draws the box further down, so the box appears or goes
    // in the same frame as the click.
    if (h.clicked) panel.commit_open = !panel.commit_open;
  }
  if (base_clicked) {
    panel.base_picker_open = !panel.base_picker_open;
    // Opening starts with an empty filter, and the focus flag is taken by base_picker on its first
    // frame, so the keyboard goes to the search field once and not again on later frames.
    if (panel.base_picker_open) {
      panel.base_filter.clear();
      panel.focus_base_filter = true;
    }
  }
  {
    const char* label = panel.discard_all_armed ? "Discard all? \xe2\x80\x94 click to confirm" : "\xe2\x86\xa9 Discard all";
    const Hit h = sense("rev_discard_all", discard, true, enabled);
    const bool lit = h.hovered && enabled;
    p.rect(discard, 6, lit ? ui::button_hover_color() : ui::kNoFill, ui::Stroke{1, ui::border_color()});
    const Rgba ink = !enabled ? muted() : (panel.discard_all_armed || lit) ? ui::error_color() : primary();
    p.push_clip(discard);
    p.text(discard.center(), label, ui::proportional_font(12), ink);
    p.pop_clip();
    if (h.clicked) {
      // Discarding takes two clicks: the first arms the button and changes its label and ink, the
      // second disarms it and starts the work.
      if (!panel.discard_all_armed) {
        panel.discard_all_armed = true;
      } else {
        panel.discard_all_armed = false;
        panel.last_error.reset();
        // The job runs on a worker, so it captures its own copy of the root and does not reach
        // into the panel.
        const auto root = panel.root;
        panel.start_git_action([root] { return discard_all(root); });
      }
    } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !h.hovered) {
      // A press anywhere else disarms. ImGui reports the press here but a button's click on
      // release, so a press on the button itself must be left out through `hovered`, or the
      // confirming click would find it disarmed.
      panel.discard_all_armed = false;
    }
  }
  // The open flag alone is not enough: picking a base or a refresh that empties the list hides the
  // box at once, though the flag itself is not cleared here.
  if (panel.commit_open && commit_enabled(panel)) {
    // The box's right edge lines up with the Commit button, 6 points under it.
    popup_frame_begin("##rev_commit_box", ImVec2(commit.max.x - 280, commit.max.y + 6),
                      pick(ui::rgb(0x32, 0x32, 0x32), ui::rgb(0xdf, 0xe1, 0xe6)),
                      pick(ui::rgb(0x1e, 0x1e, 0x1e), ui::rgb(0xd8, 0xd9, 0xdc)), ImVec2(10, 10), 7);
    // Enter and the Commit button both just set this; the commit starts after the popup has ended,
    // where Escape is tested first and so wins over a request in the same frame.
    bool commit_requested = false;
    // Read before the field edits the message, so the button's enabled state can trail a keystroke
    // by one frame. The Enter path trims the message again after the edit.
    const bool blank = core::trim(panel.commit_message).empty();
    // An empty message takes the keyboard when the field does not have it already.
    if (panel.commit_message.empty() && !panel.has_keyboard_focus && !ImGui::IsAnyItemActive()) {
      ImGui::SetWindowFocus();
      // Focus goes to the next widget submitted, so this must come before the text field, with no
      // other widget between them.
      ImGui::SetKeyboardFocusHere();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, primary().packed());
    const auto field = ui::text_field("rev_commit_message", panel.commit_message, "Commit message", false, 260);
    ImGui::PopStyleColor();
    panel.has_keyboard_focus = field.active;
    if (field.submitted && !core::trim(panel.commit_message).empty()) commit_requested = true;
    // While the box is open the error is shown here, and ReviewPanel::show leaves out its own line
    // under the header, so the same text does not appear twice.
    if (panel.last_error) {
      ImGui::Dummy(ImVec2(0, 6));
      ui::FontScope fs(ui::proportional_font(11));
      ImGui::PushStyleColor(ImGuiCol_Text, removed_red().packed());
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 260);
      ImGui::TextUnformatted(panel.last_error->c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 6));
    ui::DrawListPainter bp(ImGui::GetWindowDrawList());
    const std::string label = commit_button_label(panel.files.size());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float cw = ui::text_width(label, ui::proportional_font(11.5f)) + 20;
    const Rect cbox{{at.x, at.y}, {at.x + cw, at.y + 24}};
    const Rect xbox{{cbox.max.x + 8, at.y}, {cbox.max.x + 8 + 64, at.y + 24}};
    if (panel_button(bp, "rev_commit_go", cbox, label, 11.5f, !blank).clicked) commit_requested = true;
    if (panel_button(bp, "rev_commit_cancel", xbox, "Cancel", 11.5f, true).clicked) {
      panel.commit_open = false;
      panel.last_error.reset();
    }
    // The two buttons left the cursor beside the last of them. Moving it under the row and adding
    // a 260 wide item of no height gives the window its bottom edge and a width that does not
    // depend on the label.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 24));
    ImGui::Dummy(ImVec2(260, 0));
    popup_frame_end();
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
      panel.commit_open = false;
      panel.last_error.reset();
    } else if (commit_requested && !panel.git_busy()) {
      // The message is trimmed into its own string for the worker, so typing on while the commit
      // runs cannot change what is committed. A request made while another git action runs is
      // dropped by the test above.
      const std::string message(core::trim(panel.commit_message));
      panel.last_error.reset();
      const auto root = panel.root;
      panel.start_git_action([root, message] { return commit_all(root, message); });
    }
  } else {
    // With no commit box its field cannot hold the keyboard. This runs before the comment box and
    // the base picker are drawn, so either can set the flag again from its own field later in the
    // frame.
    panel.has_keyboard_focus = false;
  }
  return base;
}

// The picker under the base button; a choice, Escape or a click outside closes it.
void base_picker(ReviewPanel& panel, Rect button, float panel_bottom) {
  const Rgba line = pick(ui::rgb(0x39, 0x39, 0x39), ui::rgb(0xcd, 0xd2, 0xdd));
  popup_frame_begin("##rev_base_picker", ImVec2(button.min.x, button.max.y + 4),
                    pick(ui::rgb(0x22, 0x22, 0x22), ui::rgb(0xff, 0xff, 0xff)), line, ImVec2(8, 8), 6);
  // Two levels of optional: the outer one is empty while no row was clicked, the inner one is
  // empty when the clicked row is "Uncommitted changes". Collapsing them would make that row look
  // like no choice.
  std::optional<std::optional<std::string>> result;
  ImGui::Dummy(ImVec2(0, 8));
  {
    ImGui::Dummy(ImVec2(12, 0));
    ImGui::SameLine();
    ui::DrawListPainter gp(ImGui::GetWindowDrawList());
    const ImVec2 g = ImGui::GetCursorScreenPos();
    gp.text({g.x + 7, g.y + 11}, "\xe2\x8c\x95", ui::proportional_font(13), muted());
    ImGui::Dummy(ImVec2(18, 22));
    ImGui::SameLine();
    if (panel.focus_base_filter) {
      ImGui::SetWindowFocus();
      ImGui::SetKeyboardFocusHere();
      panel.focus_base_filter = false;
    }
    ui::FontScope fs(ui::proportional_font(12.5f));
    const auto field = ui::text_field("rev_base_filter", panel.base_filter, "Search", false, 210);
    panel.has_keyboard_focus = field.active;
  }
  ImGui::Dummy(ImVec2(0, 6));
  {
    const ImVec2 s = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(s, ImVec2(s.x + 260, s.y + 1), line.packed());
    ImGui::Dummy(ImVec2(260, 1));
  }
  ImGui::Dummy(ImVec2(0, 2));
  // Built after the search field, so what was typed this frame already filters the rows drawn this
  // frame.
  const auto rows = base_picker_rows(panel.branches, panel.base_filter);
  // As many rows as fit under the button, at least one; the rest scroll.
  const float room = std::max(26.0f, panel_bottom - ImGui::GetCursorScreenPos().y - 16);
  // Rows are 26 high: ten rows want 260 points, and with 150 free the child is 150 high and
  // scrolls. An empty result still takes one row's height, so the popup does not collapse while
  // typing.
  const float list_h = std::min(room, 26.0f * static_cast<float>(std::max<std::size_t>(rows.size(), 1)));
  ImGui::BeginChild("##rev_base_rows", ImVec2(260, list_h), false);
  ui::DrawListPainter rp(ImGui::GetWindowDrawList());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect row{{at.x, at.y}, {at.x + 260, at.y + 26}};
    // The rows share one item name, so the index is pushed to give each its own id; without it
    // ImGui could not tell their clicks apart.
    ImGui::PushID(static_cast<int>(i));
    const Hit h = sense("rev_base_row", row, true);
    ImGui::PopID();
    // Compares two optionals, so the empty row counts as selected exactly when the panel has no
    // base.
    const bool selected = rows[i] == panel.base;
    if (selected) rp.rect(row, 0, ui::rgb(0x02, 0x26, 0xfb), {});
    else if (h.hovered) rp.rect(row, 0, pick(ui::rgb(0x30, 0x30, 0x30), ui::rgb(0xea, 0xee, 0xf7)), {});
    text_left(rp, row.min.x + 12, row.center().y, rows[i] ? *rows[i] : "Uncommitted changes",
              ui::proportional_font(12.5f), selected ? ui::rgb(255, 255, 255) : primary());
    if (h.clicked) result = rows[i];
    ImGui::SetCursorScreenPos(ImVec2(at.x, row.max.y));
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 6));
  // Must be asked before popup_frame_end, while the picker is still the current window. Child
  // windows count because the rows sit in one, and so does a held item, since pressing a row or
  // the field makes it active.
  const bool inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  popup_frame_end();
  const ImVec2 m = ImGui::GetIO().MousePos;
  // A press on the base button is not an outside click. Otherwise the press would close the picker
  // and the release would toggle it open again in summary_row.
  const bool on_button = m.x >= button.min.x && m.x <= button.max.x && m.y >= button.min.y && m.y <= button.max.y;
  if (result) {
    panel.base_picker_open = false;
    // The choice is applied after the window has ended, so the reload it starts does not touch the
    // rows while they are being drawn.
    choose_base(panel, *result);
  } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) ||
             (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside && !on_button)) {
    panel.base_picker_open = false;
  }
  // Once closed, the filter field is no longer drawn and cannot clear the flag itself, and a paste
  // would still be taken for the panel's.
  if (!panel.base_picker_open) panel.has_keyboard_focus = false;
}

// The comment box under the commented row.
void comment_box(ReviewPanel& panel) {
  // The caller must have checked that a target is set. This reference points into it, so resetting
  // comment_target has to be the last step that follows any use of `t`.
  const CommentTarget& t = *panel.comment_target;
  const bool light = ui::is_light_theme();
  popup_frame_begin("##rev_comment_box", ImVec2(t.pos.x + 60, t.pos.y + 4),
                    pick(ui::rgb(0x11, 0x11, 0x11), ui::rgb(0xff, 0xff, 0xff)),
                    light ? ui::premultiplied(1, 23, 151, 153) : ui::premultiplied(77, 88, 153, 153), ImVec2(8, 8), 7);
  const auto slash = t.path.rfind('/');
  const std::string caption =
      (slash == std::string::npos ? t.path : t.path.substr(slash + 1)) + ":" + std::to_string(t.line);
  {
    ui::FontScope fs(ui::proportional_font(10.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, muted().packed());
    ImGui::TextUnformatted(caption.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 4));
  // Not while a button of the box is held, or its click would be lost to the field.
  if (!panel.has_keyboard_focus && !ImGui::IsAnyItemActive()) {
    ImGui::SetWindowFocus();
    ImGui::SetKeyboardFocusHere();
  }
  ImGui::PushStyleColor(ImGuiCol_Text, primary().packed());
  const auto field = ui::text_field("rev_comment_draft", panel.comment_draft,
                                    "Type text, Markdown, or / to insert content", true, 340,
                                    2 * ImGui::GetTextLineHeight() + 8);
  ImGui::PopStyleColor();
  panel.has_keyboard_focus = field.active;
  ImGui::Dummy(ImVec2(0, 6));
  ui::DrawListPainter bp(ImGui::GetWindowDrawList());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::FontId f = ui::proportional_font(11);
  const Rect add{{at.x, at.y}, {at.x + ui::text_width("Add comment", f) + 20, at.y + 24}};
  const Rect cancel{{add.max.x + 6, at.y}, {add.max.x + 6 + ui::text_width("Cancel", f) + 16, at.y + 24}};
  const Hit ha = sense("rev_comment_add", add, true);
  bp.rect(add, 5, light ? ui::premultiplied(1, 10, 63, 64) : ui::premultiplied(32, 37, 64, 64),
          ui::Stroke{1, light ? ui::premultiplied(1, 19, 126, 128) : ui::premultiplied(65, 74, 128, 128)});
  bp.text(add.center(), "Add comment", f, primary());
  const Hit hc = sense("rev_comment_cancel", cancel, true);
  bp.text(cancel.center(), "Cancel", f, muted());
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 24));
  ImGui::Dummy(ImVec2(340, 0));
  popup_frame_end();
  const bool cancelled = hc.clicked || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  // Add with a blank draft does nothing and leaves the box open. Cancel and Escape close it but
  // keep the draft, which is cleared when the next comment target is set.
  if (ha.clicked && !core::trim(panel.comment_draft).empty()) {
    // The draft is moved into the comment to spare a copy. The values follow the field order of
    // ReviewComment, where the line's text comes before the comment's text.
    panel.comments.push_back(ReviewComment{t.path, t.line_text, std::move(panel.comment_draft), t.line});
    // A moved-from string may still hold anything, so it is cleared explicitly before the next
    // use.
    panel.comment_draft.clear();
    panel.comment_target.reset();
  } else if (cancelled) {
    panel.comment_target.reset();
  }
  if (!panel.comment_target) panel.has_keyboard_focus = false;
}

void comments_bar(ReviewPanel& panel, ui::Painter& p, Rect bar) {
  p.rect(bar, 0, ui::card_fill_color(), {});
  p.rect(Rect{bar.min, {bar.max.x, bar.min.y + 1}}, 0, ui::border_color(), {});
  const float cy = bar.center().y;
  text_left(p, bar.min.x + 16, cy, comments_count_text(panel.comments.size()), ui::proportional_font(11.5f), primary());
  const Rect send{{bar.max.x - 12 - 110, cy - 11}, {bar.max.x - 12, cy + 11}};
  const Rect clear{{send.min.x - 8 - 54, cy - 11}, {send.min.x - 8, cy + 11}};
  const Hit hs = sense("rev_send_agent", send, true);
  p.rect(send, 6, hs.hovered ? ui::button_hover_color() : ui::kNoFill, ui::Stroke{1, ui::border_color()});
  p.text(send.center(), "Send to Agent", ui::proportional_font(11.5f), hs.hovered ? primary() : ui::accent_color());
  if (hs.clicked) {
    // The prompt is only left in the panel here for its owner to pick up; the comments are cleared
    // at once, since their text is now in it.
    panel.agent_prompt = review_agent_text(panel.comments);
    panel.comments.clear();
    // Leaves before the Clear button is drawn, as there is nothing left to clear; with no comments
    // the whole bar is skipped from the next frame on.
    return;
  }
  if (panel_button(p, "rev_clear_comments", clear, "Clear", 12, true).clicked) panel.comments.clear();
}

// Both references name the same panel at the one call here: the const one serves for reading, and
// `mut` is used for the one change this function can make, starting a refresh.
void empty_state(const ReviewPanel& panel, ReviewPanel& mut, ui::Painter& p, Rect body) {
  const Vec2 c = body.center();
  if (panel.loading) {
    p.text(c, "Loading changes\xe2\x80\xa6", ui::proportional_font(13), muted());
    return;
  }
  p.text({c.x, c.y - 34}, "\xc2\xb1", ui::proportional_font(24), pick(ui::rgb(70, 70, 70), ui::rgb(190, 192, 198)));
  if (panel.is_repo) {
    p.text(c, "No open changes", ui::proportional_font(14), primary());
    p.text({c.x, c.y + 21}, "As you or the Agent make changes, you'll be able to track them here.",
           ui::proportional_font(12), muted());
    const Rect area{{c.x - 75, c.y + 50 - 12}, {c.x + 75, c.y + 50 + 12}};
    const Hit h = sense("rev_init", area, true);
    p.text(area.center(), "\xe2\x86\xbb Refresh", ui::proportional_font(12.5f), h.hovered ? ui::accent_color() : primary());
    if (h.clicked) mut.spawn_refresh();
  } else {
    p.text(c, "Not a git repository", ui::proportional_font(14), primary());
    const std::string hint =
        shell::display_path(panel.root.string()) + " isn't tracked by git. Editing works here; diffs need a repo.";
    p.text({c.x, c.y + 21}, hint, ui::proportional_font(12), muted());
  }
}

// The sizes and symbols the file list and its cards draw with, asked for while the list loads
// so that they come in the same font build as the header's, not in a second one once rows show.
void want_file_list_fonts() {
  // The card's open pen and the gap between hunks.
  ui::want_glyph(U'\u270E');
  ui::want_glyph(U'\u22EF');
  // Mirrors the sizes used by show_review_file_list. A size added there should be added here too,
  // or it will be asked for only once the first rows are drawn.
  static constexpr ui::FontId kFonts[] = {
      ui::monospace_font(10.5f),   ui::monospace_font(11.5f),    ui::monospace_font(12),
      ui::monospace_font(13),      ui::proportional_font(10),    ui::proportional_font(10.5f),
      ui::proportional_font(11),   ui::proportional_font(11.5f), ui::proportional_font(12),
      ui::proportional_font(12.5f), ui::proportional_font(13),   ui::proportional_font(13.5f)};
  for (const ui::FontId id : kFonts) (void)ui::font_for(id);
}

}  // namespace

// The base button takes what the summary leaves, but no more than its full width and no less than
// base_start_width, unless the room itself is smaller. With room 256, summary 100, full 173 and
// start 130 the button gets 148 and the summary 100; a summary of 150 gives 130 and 118. With room
// 30 the button stops at 48 and the summary gets 0.
SummarySplit split_summary_row(float room, float summary_width, float base_width, float base_start_width) {
  float base = std::min({base_width, std::max(room, 48.0f), std::max(base_start_width, room - 8 - summary_width)});
  return {std::max(0.0f, room - 8 - base), base};
}

// An estimate of 7 points a byte plus 40 for margins and arrow, so no font is measured. "main"
// gives 68 and is raised to 120, "Uncommitted changes" gives 173, and a 40-byte name is held at
// 240.
float base_button_width(std::string_view label) {
  return std::clamp(7.0f * static_cast<float>(label.size()) + 40.0f, 120.0f, 240.0f);
}

// With a base set the view points into the panel's own string, so it must not be kept past a
// change of `base`.
std::string_view base_button_label(const ReviewPanel& panel) {
  return panel.base ? std::string_view(*panel.base) : std::string_view("Uncommitted changes");
}

std::pair<const char*, float> refresh_button_label(float panel_width, bool loading) {
  // The width goes with the label: 26 for the lone arrow in a panel narrower than 320 or during a
  // load, 78 with the word. title_row sizes both the button and the language status from it.
  if (panel_width < 320 || loading) return {"\xe2\x86\xbb", 26.0f};
  return {"\xe2\x86\xbb Refresh", 78.0f};
}

std::string comments_count_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " comment" : " comments"); }

std::string commit_button_label(std::size_t files) {
  return "Commit " + std::to_string(files) + (files == 1 ? " file" : " files");
}

// A chosen base means the list compares against that branch, so its files are not simply what a
// commit would take; committing and discarding everything are offered only without one.
bool commit_enabled(const ReviewPanel& panel) { return !panel.base && !panel.files.empty(); }

// Must add up to what show_review_file_list draws, since the card's frame and the scroll height
// come from it: 32 of header, 3 points above and below the rows, 21 a row, 14 between hunks, 18
// for the truncation note. Two hunks of 3 and 2 lines give 32 + 6 + 105 + 14 = 157.
float file_card_height(const ChangedFile& file, bool collapsed) {
  if (collapsed) return 32;
  std::size_t lines = 0;
  for (const auto& h : file.hunks) lines += h.lines.size();
  // The sizes are unsigned, so a file without hunks needs its own case; subtracting 1 from 0 would
  // wrap to a huge height.
  const std::size_t gaps = file.hunks.empty() ? 0 : file.hunks.size() - 1;
  return 32 + 6 + 21.0f * static_cast<float>(lines) + 14.0f * static_cast<float>(gaps) + (file.truncated ? 18 : 0);
}

std::vector<std::optional<std::string>> base_picker_rows(const std::vector<std::string>& branches,
                                                         std::string_view filter) {
  // Folds ASCII letters and leaves other bytes alone, so accented letters in a branch name match
  // only in the same case.
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string q = lower(filter);
  std::vector<std::optional<std::string>> rows;
  // An empty optional stands for the uncommitted changes and comes first when it matches. An empty
  // filter is found in every string, so it keeps all rows. "Main" over main, dev and maintenance
  // gives main and maintenance, in the given order.
  if (std::string_view("uncommitted changes").find(q) != std::string_view::npos) rows.emplace_back();
  for (const auto& b : branches)
    if (lower(b).find(q) != std::string::npos) rows.emplace_back(b);
  return rows;
}

void choose_base(ReviewPanel& panel, const std::optional<std::string>& choice) {
  // Picking the current base again does nothing, which keeps the folded cards and spares a reload.
  if (choice == panel.base) return;
  panel.base = choice;
  // Folding is remembered by path for the old comparison; the new one starts with its cards open.
  panel.collapsed_files.clear();
  panel.spawn_refresh();
}

std::string review_agent_text(const std::vector<ReviewComment>& comments) {
  std::string out =
      "Please address the following code review comments. Run `git diff` to see the full context.\n\n";
  // Each comment becomes two lines, such as "- src/a.cpp:12 — rename this" and then the commented
  // line itself, trimmed, behind "    > ". A line break inside the comment is kept as typed.
  for (const auto& c : comments) {
    out += "- " + c.path + ":" + std::to_string(c.line) + " \xe2\x80\x94 " + c.text + "\n";
    out += "    > " + std::string(core::trim(c.line_text)) + "\n";
  }
  return out;
}

// Matches on path and line number alone. It is asked for each visible row, so the number is
// compared first and the path only when that agrees.
bool has_comment(const ReviewPanel& panel, std::string_view path, std::uint32_t line) {
  return std::any_of(panel.comments.begin(), panel.comments.end(),
                     [&](const ReviewComment& c) { return c.line == line && c.path == path; });
}

// Joining keeps a relative path under the root, while an absolute one replaces the root, as
// std::filesystem defines. With unsaved edits in the editor request_open warns instead of opening,
// so its result needs no handling here.
void open_definition_target(ReviewPanel& panel, const std::string& path, std::uint64_t line, const core::Clock& clock) {
  (void)panel.request_open(panel.root / path, line, clock);
}

std::string hover_popup_hint(const HoverEntry& entry) {
  if (entry.def_path.empty()) return "Ctrl+Click for definition";
  return entry.def_path + ":" + std::to_string(entry.def_line) + "  \xc2\xb7  Ctrl+Click to open";
}

void hover_or_definition(ReviewPanel& panel, const std::optional<HoverTarget>& target, const core::Clock& clock) {
  using std::chrono::milliseconds;
  if (!target) {
    // Leaving the word forgets the rest time, so coming back starts it anew. A lookup already
    // running is left alone.
    panel.hover_key.reset();
    return;
  }
  // For `foo` on row 12 of src/a.cpp the key is "src/a.cpp:11:foo", as the target's line counts
  // from 0. The column is not part of it, so moving within the word does not restart the wait.
  const std::string key = target->path + ":" + std::to_string(target->line) + ":" + target->word;
  const std::filesystem::path abs = panel.root / target->path;
  if (target->definition_click) {
    // A removed row carries a line number of the old file, which the server does not have, so such
    // rows skip the server and use a cached hover entry if that names a definition.
    if (panel.lsp && panel.lsp->ready() && target->on_new_side) {
      // The server is told about the file before it is asked for a position in it, here and in the
      // hover branch below.
      lsp_did_open(panel, abs);
      // Only the request's id is kept, so nothing opens in this frame; a second click before the
      // answer replaces the id of the first.
      panel.pending_definition = lsp::lsp_request(*panel.lsp, "textDocument/definition",
                                                  lsp::lsp_position_params(abs, target->line, target->column));
    } else if (auto hit = panel.hover_cache.find(key);
               hit != panel.hover_cache.end() && hit->second && !hit->second->def_path.empty()) {
      open_definition_target(panel, hit->second->def_path, hit->second->def_line, clock);
    }
    return;
  }
  const auto now = clock.steady_now();
  if (panel.hover_key != key) {
    panel.hover_key = key;
    panel.hover_at = target->pos;
    panel.hover_since = now;
    // A little past the 300 ms threshold below, so that the frame woken by it already counts the
    // pointer as rested even if no other input arrives.
    ui::request_repaint_after(milliseconds(320));
  } else {
    const auto rested = std::chrono::duration_cast<milliseconds>(now - panel.hover_since.value_or(now));
    // One lookup at a time, whichever way it goes. A cached empty entry also counts as known, so a
    // word without a result is not looked up again and again.
    if (rested.count() > 300 && !panel.pending_hover && !panel.grep_hover_job && !panel.hover_cache.contains(key)) {
      if (panel.lsp && panel.lsp->ready() && target->on_new_side) {
        lsp_did_open(panel, abs);
        const auto id = lsp::lsp_request_hover(*panel.lsp, abs, target->line, target->column);
        panel.pending_hover = PendingHover{key, id, target->word};
      } else {
        // With no ready server, or on a removed row, the word alone is searched for, without a
        // position.
        start_grep_hover(panel, key, target->word);
      }
    }
    // Keeps frames coming while the pointer rests, so an answer that arrives without any input
    // still gets shown.
    ui::request_repaint_after(milliseconds(120));
  }
  const auto hit = panel.hover_cache.find(key);
  // An empty entry means the lookup found nothing, and then no popup appears.
  if (hit == panel.hover_cache.end() || !hit->second) return;
  const HoverEntry& entry = *hit->second;
  // The pivot (0, 1) puts the popup's lower left corner 4 points above the row's top, so it grows
  // upwards and leaves the word uncovered. It also takes no input, or it could steal the hover
  // that keeps it open.
  ImGui::SetNextWindowPos(ImVec2(target->pos.x, target->pos.y - 4), ImGuiCond_Always, ImVec2(0, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, pick(ui::rgb(0x22, 0x22, 0x22), ui::rgb(0xff, 0xff, 0xff)).packed());
  ImGui::PushStyleColor(ImGuiCol_Border, pick(ui::rgb(0x39, 0x39, 0x39), ui::rgb(0xcd, 0xd2, 0xdd)).packed());
  ImGui::Begin("##rev_hover", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440);
  {
    ui::FontScope fs(ui::monospace_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, primary().packed());
    ImGui::TextUnformatted(entry.text.c_str());
    ImGui::PopStyleColor();
  }
  {
    ui::FontScope fs(ui::proportional_font(10.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, muted().packed());
    ImGui::TextUnformatted(hover_popup_hint(entry).c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

FileListRequests show_review_file_list(const ReviewPanel& panel) {
  // Clicks are collected here and not acted on: discarding, folding or reloading in the middle of
  // the loops would change what they are walking over and what the heights were computed from.
  FileListRequests req;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::DrawListPainter p(dl);
  const ImVec2 clip_min = dl->GetClipRectMin(), clip_max = dl->GetClipRectMax();
  const float width = ImGui::GetContentRegionAvail().x - 24;
  const float left_x = ImGui::GetCursorScreenPos().x + 12;
  // ImGui adds its item spacing after each item, so subtracting it makes the gap exactly 10. The
  // other spacers in this function do the same.
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));

  if (panel.files.size() >= 2) {
    ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect hdr{{left_x, at.y}, {left_x + width, at.y + 24}};
    if (sense("rev_list_hdr", hdr, true).clicked) req.toggle_list = true;
    const float cy = hdr.center().y;
    paint_chevron(p, {hdr.min.x + 6, cy}, animate(ImGui::GetID("rev_list_open"), panel.file_list_open), muted());
    // Large enough for the longest count: 15 characters before it, at most 20 digits of a 64-bit
    // size, the bracket and the terminator make 37.
    char caption[40];
    const int n = std::snprintf(caption, sizeof caption, "CHANGED FILES (%zu)", panel.files.size());
    text_left(p, hdr.min.x + 18, cy, std::string_view(caption, static_cast<std::size_t>(std::max(n, 0))),
              ui::proportional_font(10.5f), muted());
    ImGui::SetCursorScreenPos(ImVec2(at.x, hdr.max.y));
    if (panel.file_list_open) {
      for (std::size_t i = 0; i < panel.files.size(); ++i) {
        const auto& f = panel.files[i];
        const ImVec2 rat = ImGui::GetCursorScreenPos();
        // Rows are 24 high after a gap of 10, so each takes 34 points; the cursor is set to the
        // row's bottom below to keep that step.
        const Rect row{{left_x, rat.y + 10}, {left_x + width + 2, rat.y + 34}};
        ImGui::PushID(static_cast<int>(i));
        const Hit h = sense("rev_name", row, true);
        ImGui::PopID();
        if (h.hovered) p.rect(row, 5, pick(ui::rgb(0x30, 0x30, 0x30), ui::rgb(0xea, 0xee, 0xf7)), {});
        const float rcy = row.center().y;
        const auto slash = f.path.rfind('/');
        const std::string_view name =
            slash == std::string::npos ? std::string_view(f.path) : std::string_view(f.path).substr(slash + 1);
        text_left(p, row.min.x + 20, rcy, name, ui::monospace_font(11.5f), primary());
        const std::string minus = counted("-", f.removed), plus = counted("+", f.added);
        const ui::FontId nf = ui::proportional_font(11);
        text_right(p, row.max.x - 8, rcy, minus, nf, removed_red());
        text_right(p, row.max.x - 13 - ui::text_width(minus, nf), rcy, plus, nf, added_green());
        if (h.clicked) req.jump_to_file = f.path;
        ImGui::SetCursorScreenPos(ImVec2(rat.x, row.max.y));
      }
    }
    ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
  }

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // False while a popup lies over the list, so its clicks do not also reach the rows behind it.
  const bool pointer_here = ImGui::IsWindowHovered() && ImGui::IsMousePosValid();
  const bool clicked = pointer_here && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const bool ctrl = ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeySuper;
  // The code font is monospace, so one letter's width turns a pointer position into a column. The
  // minimum of 1 keeps the division below from dividing by zero.
  const float glyph_w = std::max(1.0f, ui::text_width("M", ui::monospace_font(13)));
  const ui::FontId mono_small = ui::monospace_font(10.5f);
  const ui::FontId code = ui::monospace_font(13);
  std::optional<float> jump_top;  // the jumped-to card's top, in the unscrolled area
  for (std::size_t i = 0; i < panel.files.size(); ++i) {
    const auto& f = panel.files[i];
    const bool collapsed = panel.collapsed_files.contains(f.path);
    const float height = file_card_height(f, collapsed);
    ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float left = left_x, top = at.y, right = left_x + width, bottom = at.y + height;
    if (panel.scroll_to_file && *panel.scroll_to_file == f.path) {
      // The position is given relative to the window as now scrolled, and ratio 0 asks for it at
      // the top. The next line adds the scroll offset to get the card's place in the whole
      // content, which the room computed at the end needs.
      ImGui::SetScrollFromPosY(top - ImGui::GetWindowPos().y, 0.0f);
      jump_top = top - ImGui::GetWindowPos().y + ImGui::GetScrollY();
      // The scroll lands in the next frame.
      ui::request_repaint_after(std::chrono::milliseconds(0));
    }
    ImGui::PushID(static_cast<int>(i));
    // A single file can be discarded only when the list shows uncommitted changes; without that
    // button the rest of the header moves to the right to fill its place.
    const bool show_discard = !panel.base;
    p.rect(Rect{{left, top}, {right, bottom}}, 6, pick(ui::rgb(0x11, 0x11, 0x11), ui::rgb(0xff, 0xff, 0xff)),
           ui::Stroke{1, pick(ui::rgb(0x2a, 0x2a, 0x2a), ui::rgb(0xd5, 0xd6, 0xda))});
    const Rgba band = pick(ui::rgb(0x18, 0x18, 0x18), ui::rgb(0xf2, 0xf3, 0xf6));
    p.rect(Rect{{left, top}, {right, top + 32}}, 6, band, {});
    if (!collapsed) {
      // The lower half is painted again with square corners, so the band meets the dividing line
      // without the rounding that suits a folded card.
      p.rect(Rect{{left, top + 16}, {right, top + 32}}, 0, band, {});
      p.line({left, top + 32}, {right, top + 32},
             ui::Stroke{1, pick(ui::rgb(0x1e, 0x1e, 0x1e), ui::rgb(0xdc, 0xd9, 0xd8))});
    }
    const float hy = top + 16;
    // Width kept for the icon buttons. The header's click area stops short of it, so opening or
    // discarding a file does not also fold its card.
    const float buttons = show_discard ? 58 : 32;
    const Hit hdr = sense("rev_card_hdr", Rect{{left, top}, {right - buttons, top + 32}}, false);
    if (hdr.clicked) req.toggle_file = f.path;
    paint_chevron(p, {left + 15, hy}, animate(ImGui::GetID("open"), !collapsed), hdr.hovered ? primary() : muted());
    p.push_clip(Rect{{left, top}, {right - buttons - 70, top + 32}});
    text_left(p, left + 28, hy, f.path, ui::monospace_font(12), primary());
    p.pop_clip();
    {
      const Rect box{{right - 20 - 9, hy - 9}, {right - 20 + 9, hy + 9}};
      const Hit h = sense("rev_open", box, true);
      feature_info::feature_info_hover(ImGui::GetItemID(), box, h.hovered, "review.open_file");
      p.text(box.center(), "\xe2\x9c\x8e", ui::proportional_font(12), h.hovered ? primary() : muted());
      if (h.clicked) req.open_file = std::pair{f.path, std::uint64_t{1}};
    }
    if (show_discard) {
      const Rect box{{right - 46 - 9, hy - 9}, {right - 46 + 9, hy + 9}};
      // Disabled while a git action runs, since start_git_action takes no second job until the
      // first has ended.
      const Hit h = sense("rev_discard", box, true, !panel.git_busy());
      feature_info::feature_info_hover(ImGui::GetItemID(), box, h.hovered, "review.discard_file");
      p.text(box.center(), "\xe2\x86\xa9", ui::proportional_font(13),
             panel.git_busy() ? muted().faded(0.6f) : h.hovered ? removed_red() : muted());
      if (h.clicked) req.discard_file = i;
    }
    const ui::FontId cf = ui::proportional_font(11.5f);
    const std::string minus = counted("-", f.removed), plus = counted("+", f.added);
    const float minus_right = right - (show_discard ? 64 : 38);
    text_right(p, minus_right, hy, minus, cf, removed_red());
    text_right(p, minus_right - ui::text_width(minus, cf) - 6, hy, plus, cf, added_green());

    if (!collapsed) {
      const float gutter = left + 50, code_x = left + 60;
      float y = top + 35;
      // Counts through all hunks of the file, including rows that are skipped as out of view,
      // because diff_row_galley looks a row up by file index and this number.
      std::size_t line_index = 0;
      for (std::size_t hi = 0; hi < f.hunks.size(); ++hi) {
        if (hi > 0) {
          if (y + 14 >= clip_min.y && y <= clip_max.y)
            p.text({left + 42, y + 7}, "\xe2\x8b\xaf", ui::proportional_font(10), muted());
          y += 14;
        }
        for (const auto& line : f.hunks[hi].lines) {
          // Rows outside the clip rectangle are not drawn, but y and line_index still advance
          // below. In a view 600 high that leaves about 30 rows of 21 points to draw, however long
          // the diff is.
          if (y + 21 >= clip_min.y && y <= clip_max.y) {
            const float cy = y + 10.5f;
            Rgba number_ink = muted();
            switch (line.kind) {
              case DiffLineKind::Context:
                p.rect(Rect{{left + 1, y}, {gutter, y + 21}}, 0, pick(ui::rgb(0x0e, 0x0e, 0x0e), ui::rgb(0xf7, 0xf8, 0xfa)), {});
                break;
              case DiffLineKind::Added:
                p.rect(Rect{{left + 1, y}, {right - 1, y + 21}}, 0, pick(ui::rgb(0x0e, 0x2b, 0x1c), ui::rgb(0xdf, 0xf5, 0xe6)), {});
                p.rect(Rect{{left + 1, y}, {gutter, y + 21}}, 0, pick(ui::rgb(0x09, 0x21, 0x14), ui::rgb(0xd2, 0xf0, 0xdc)), {});
                number_ink = pick(ui::rgb(0x4e, 0x9a, 0x6a), ui::rgb(0x17, 0x6b, 0x3c));
                break;
              case DiffLineKind::Removed:
                p.rect(Rect{{left + 1, y}, {right - 1, y + 21}}, 0, pick(ui::rgb(0x33, 0x14, 0x16), ui::rgb(0xfb, 0xe3, 0xe5)), {});
                p.rect(Rect{{left + 1, y}, {gutter, y + 21}}, 0, pick(ui::rgb(0x28, 0x0e, 0x11), ui::rgb(0xf7, 0xd8, 0xdb)), {});
                number_ink = pick(ui::rgb(0xa8, 0x52, 0x55), ui::rgb(0xa0, 0x2c, 0x33));
                break;
            }
            text_right(p, left + 42, cy, std::to_string(line.number), mono_small, number_ink);
            const Rect marker{{right - 21, cy - 8}, {right - 5, cy + 8}};
            // Tests only the row's upper edge; both users of it below add the lower edge, y + 21.
            const bool on_row = pointer_here && mouse.x >= left + 1 && mouse.x <= right - 1 && mouse.y >= y;
            const bool in_marker = mouse.x >= marker.min.x && mouse.x <= marker.max.x && mouse.y >= marker.min.y &&
                                   mouse.y <= marker.max.y;
            if (panel.language_enabled && on_row && mouse.y <= y + 21 && mouse.x >= code_x && !in_marker) {
              // With letters 7.8 wide, a pointer 47 points right of the code's start gives 47 /
              // 7.8 = 6.03, so column 6, counted from 0.
              const auto column = static_cast<std::size_t>(std::max(0.0f, std::floor((mouse.x - code_x) / glyph_w)));
              if (auto word = identifier_at(line.text, column)) {
                // The position pairs the pointer's x with the row's top, where the popup hangs.
                // The line is turned from 1-based to 0-based, so row 12 becomes 11 and a number of
                // 0 stays 0.
                req.hover_target = HoverTarget{std::move(*word), f.path, ScreenPos{mouse.x, y},
                                               line.number > 0 ? line.number - 1 : 0, static_cast<std::uint32_t>(column),
                                               ctrl && clicked, line.kind != DiffLineKind::Removed};
              }
            }
            // A commented row shows its marker in the accent colour at all times and no longer
            // offers a click; other rows show a muted one while hovered, and that one opens the
            // comment box.
            if (has_comment(panel, f.path, line.number)) {
              p.text(marker.center(), "\xf0\x9f\x92\xac", ui::proportional_font(11), ui::accent_color());
            } else if (on_row && mouse.y <= y + 21) {
              p.text(marker.center(), "\xf0\x9f\x92\xac", ui::proportional_font(11), muted());
              if (clicked && in_marker)
                req.comment_target = CommentTarget{f.path, line.text, ScreenPos{left + 1, y + 21}, line.number};
            }
            p.push_clip(Rect{{code_x, y}, {right - 24, y + 21}});
            // The highlighted row is used when there is one; otherwise the plain text stands in at
            // the same place, so a row is readable before its colours are ready.
            if (const ui::Galley* g = diff_row_galley(panel, i, line_index, line.text, primary()))
              g->paint(dl, Vec2{code_x, cy - g->size().y / 2});
            else
              text_left(p, code_x, cy, line.text, code, primary());
            p.pop_clip();
          }
          ++line_index;
          y += 21;
        }
      }
      p.line({gutter, top + 32}, {gutter, bottom - 1}, ui::Stroke{1, band});
      if (f.truncated)
        text_left(p, code_x, y + 9, "\xe2\x80\xa6 diff truncated", ui::proportional_font(11), muted());
    }
    ImGui::PopID();
    // The click areas moved the cursor around inside the card. Going back to its top and adding
    // one item of the card's full size makes the layout and scroll height right even when no row
    // was drawn.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(width, height));
    ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
  }
  ImGui::Dummy(ImVec2(0, 6));
  // The last cards can stand at the top only with room below them: a jump makes what its card
  // needs, and the room melts as the view scrolls back up.
  const float pad = ImGui::GetStyle().WindowPadding.y;
  // The end of the content measured from its unscrolled top, the same measure as jump_top.
  const float end = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  const float view = ImGui::GetWindowHeight() - pad;
  // The room can shrink to what the current scroll still needs but not grow past last frame's.
  // With a view of 600 and content ending at 1000, a jump to a card at 700 makes 300 of room;
  // scrolled back to 550 it is 150, and at 400 it is gone.
  float room = std::clamp(ImGui::GetScrollY() + view - end, 0.0f, panel.jump_room);
  if (jump_top) room = std::max(room, *jump_top + view - end);
  if (room > 0) ImGui::Dummy(ImVec2(0, room));
  req.jump_room = room;
  return req;
}

void apply_file_list_requests(ReviewPanel& panel, FileListRequests req) {
  if (req.toggle_file) {
    // erase returns how many entries it removed, so 0 means the card was open and is now folded.
    if (!panel.collapsed_files.erase(*req.toggle_file)) panel.collapsed_files.insert(*req.toggle_file);
  }
  if (req.discard_file) {
    // An index past the end of the list is not used; the list is reloaded instead.
    if (*req.discard_file < panel.files.size()) {
      const auto& f = panel.files[*req.discard_file];
      const auto root = panel.root;
      // Path and flag are copied because a refresh may replace the files while the worker still
      // runs.
      const std::string path = f.path;
      const bool untracked = f.untracked;
      panel.start_git_action([root, path, untracked] { return discard_file(root, path, untracked); });
    } else {
      panel.spawn_refresh();
    }
  }
  if (req.open_file) (void)panel.request_open(panel.root / req.open_file->first, req.open_file->second);
  if (req.toggle_list) panel.file_list_open = !panel.file_list_open;
  // Carried into the next frame, where it is the upper limit for the room left below the cards.
  panel.jump_room = req.jump_room;
  if (req.jump_to_file) {
    // The card is unfolded first, so the jump lands on its diff. The list pass of the next frame
    // does the scroll, and this function then resets the request in its other branch, which keeps
    // the view from being pulled back each frame.
    panel.collapsed_files.erase(*req.jump_to_file);
    panel.scroll_to_file = *req.jump_to_file;
    ui::request_repaint_after(std::chrono::milliseconds(0));
  } else {
    panel.scroll_to_file.reset();
  }
  if (req.comment_target) {
    // A new target starts with an empty draft, dropping what a cancelled comment left behind.
    panel.comment_draft.clear();
    panel.comment_target = std::move(req.comment_target);
  }
}

bool ReviewPanel::show(ui::Rect rect, const core::Clock& clock) {
  // Runs before anything is drawn. The test after it can then leave early without a child window
  // or style still open, and the false result tells the caller to close the panel.
  pump_lsp(*this, clock);
  if (refused) return false;
  if (loading && files.empty()) want_file_list_fonts();
  ImGui::SetCursorScreenPos(ImVec2(rect.min.x, rect.min.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##review_panel", ImVec2(rect.width(), rect.height()), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // The padding is read when the child begins, so it is popped at once and does not reach the
  // windows inside.
  ImGui::PopStyleVar();
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  p.rect(rect, 0, ui::panel_fill_color(), {});
  p.rect(Rect{rect.min, {rect.min.x + 1, rect.max.y}}, 0, ui::border_color(), {});
  if (editor) {
    show_editor(rect, clock);
    ImGui::EndChild();
    // The editor covers the whole panel, close button included, so a frame spent in it reports the
    // panel as staying open.
    return true;
  }

  // A click on close is remembered and returned at the end, so the rest of the frame is still
  // drawn and each window opened is ended.
  const bool keep = title_row(*this, p, rect);
  const Rect base_rect = summary_row(*this, p, rect);
  p.rect(Rect{{rect.min.x, rect.min.y + kReviewHeaderHeight}, {rect.max.x, rect.min.y + kReviewHeaderHeight + 1}}, 0,
         ui::border_color(), {});
  float body_top = rect.min.y + kReviewHeaderHeight + 1;
  if (last_error && !commit_open) {
    const ui::FontId f = ui::proportional_font(11.5f);
    text_left(p, rect.min.x + 16, rect.min.y + kReviewHeaderHeight + 13, *last_error, f, ui::error_color());
    body_top += 26;
  }
  float bottom = rect.max.y;
  // The bottom edge moves up by the height each bar reports or takes, so the language bar lies
  // lowest, the comments bar above it, and the list gets the remainder.
  bottom -= draw_language_bar(*this, rect);
  if (!comments.empty()) {
    comments_bar(*this, p, Rect{{rect.min.x, bottom - kCommentsBarHeight}, {rect.max.x, bottom}});
    bottom -= kCommentsBarHeight;
  }
  // In a very low panel the bars can reach above the body's top; the body then has height 0 and
  // not a negative one.
  const Rect body{{rect.min.x + 1, body_top}, {rect.max.x, std::max(bottom, body_top)}};
  if (!files.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(body.min.x, body.min.y));
    ImGui::BeginChild("##rev_body", ImVec2(body.width(), body.height()), false);
    FileListRequests req = show_review_file_list(*this);
    ImGui::EndChild();
    // Taken out before the requests are moved away on the next line.
    const std::optional<HoverTarget> req_hover = std::move(req.hover_target);
    // Applied once the list's window has ended and before the comment box is drawn, so a click on
    // a row's marker opens the box in the same frame.
    apply_file_list_requests(*this, std::move(req));
    if (comment_target) comment_box(*this);
    hover_or_definition(*this, req_hover, clock);
  } else {
    empty_state(*this, *this, p, body);
  }
  // Drawn last, with the button rectangle from the summary row, and it may reach down to the
  // panel's lower edge.
  if (base_picker_open) base_picker(*this, base_rect, rect.max.y);
  ImGui::EndChild();
  return keep;
}

}  // namespace drav::review
