/*
 * Draws one command block from top to bottom: metadata row, command row, then either an agent's
 * answer as markdown or the filter bar and output lines. draw_block_body runs these steps in order
 * and gathers the chosen action, the row click and the bar's extent into its result, while the
 * filter and its open flag are changed in place through references in the inputs. The icon
 * painters are plain functions handed to block_icon_button, which senses the click and tells them
 * where to paint. Between frames the code here keeps only the popup flags in the window's state
 * storage and one shared markdown cache; line caches live in the caller's entry.
 */
#include "block_view/block_body.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "block_view/block_list.h"
#include "block_view/filter_bar.h"
#include "block_view/output_lines.h"
#include "block_view/render.h"
#include "block_view/select/rows.h"
#include "drav/core/unicode.h"
#include "drav/shell/login_env.h"
#include "drav/ui/repaint.h"
#include "drav/ui/text_layout.h"
#include "drav/ui/widgets.h"

namespace drav::block_view {

namespace {

// The end pointer is passed along because a string_view need not end in a zero byte; unformatted
// text also keeps a percent sign in a path or label literal.
void text_in(ui::FontId font, ui::Rgba color, std::string_view text) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, color.packed());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

// Nine points along an arc, start to end, in that order.
void append_arc(std::vector<ui::Vec2>& pts, ui::Vec2 c, float r, float start, float end) {
  // Both ends are included, as i / 8 runs from 0 to 1, and an end below the start walks the other
  // way. Screen y grows downward, so going from 0 to -pi passes over the top and from pi to 0
  // passes under the bottom.
  for (int i = 0; i <= 8; ++i) {
    const float a = start + (end - start) * static_cast<float>(i) / 8.0f;
    pts.push_back(ui::Vec2{c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
}

constexpr float kIconStroke = 1.2f;

// The toolkit has no spinner: a rotating three-quarter arc at the text height.
void spinner() {
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The space is taken before the visibility test, so the row keeps its size when the arc is not
  // painted.
  ImGui::Dummy(ImVec2(h, h));
  if (!ImGui::IsItemVisible()) return;
  const float r = h * 0.35f;
  const ImVec2 c(pos.x + h * 0.5f, pos.y + h * 0.5f);
  // The arc turns a quarter at a time, four steps a second, all spinners on the same clock.
  // It asks for no frame of its own: it steps when output, input or the caret's blink draws
  // one, so a command that prints nothing for minutes costs nothing.
  constexpr double kStepSeconds = 0.25;
  // At 2.6 seconds the step is 10, which is 2 within its cycle of four, so the arc starts at half
  // a turn.
  const double step = std::floor(ImGui::GetTime() / kStepSeconds);
  const float a0 = static_cast<float>(std::fmod(step, 4.0)) * 0.5f * std::numbers::pi_v<float>;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(c, r, a0, a0 + 1.5f * std::numbers::pi_v<float>, 16);
  dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

}  // namespace

void paint_more_icon(ui::Painter& p, const ui::Rect& a, ui::Rgba color) {
  const float m = (a.min.x + a.max.x) * 0.5f, c = (a.min.y + a.max.y) * 0.5f;
  for (float dy : {-3.5f, 0.0f, 3.5f}) p.circle(ui::Vec2{m, c + dy}, 1.2f, color, ui::Stroke{});
}

void paint_filter_icon(ui::Painter& p, const ui::Rect& a, ui::Rgba color) {
  const float l = a.min.x, t = a.min.y, r = a.max.x, b = a.max.y;
  const float m = (l + r) * 0.5f, c = (t + b) * 0.5f;
  // In a 10 × 10 area at the origin the outline runs (0, 0.5), (10, 0.5), (6.3, 5.5), (6.3, 9.5),
  // (3.7, 8), (3.7, 5.5) and closes: a funnel whose spout ends in a slant.
  const std::array<ui::Vec2, 6> pts{{{l, t + 0.5f},
                                     {r, t + 0.5f},
                                     {m + 1.3f, c + 0.5f},
                                     {m + 1.3f, b - 0.5f},
                                     {m - 1.3f, b - 2.0f},
                                     {m - 1.3f, c + 0.5f}}};
  p.polyline(pts, true, ui::Stroke{kIconStroke, color});
}

void paint_save_icon(ui::Painter& p, const ui::Rect& a, ui::Rgba color) {
  const float l = a.min.x, t = a.min.y, r = a.max.x, b = a.max.y;
  const float m = (l + r) * 0.5f;
  const ui::Stroke s{kIconStroke, color};
  // A page with its top right corner cut by 3 points; the three lines after it make an arrow
  // pointing down inside.
  const std::array<ui::Vec2, 5> page{{{l + 1, t}, {r - 4, t}, {r - 1, t + 3}, {r - 1, b}, {l + 1, b}}};
  p.polyline(page, true, s);
  p.line(ui::Vec2{m, t + 3}, ui::Vec2{m, b - 3}, s);
  p.line(ui::Vec2{m - 2.5f, b - 5.5f}, ui::Vec2{m, b - 3}, s);
  p.line(ui::Vec2{m + 2.5f, b - 5.5f}, ui::Vec2{m, b - 3}, s);
}

void paint_attach_icon(ui::Painter& p, const ui::Rect& a, ui::Rgba color) {
  const float l = a.min.x, t = a.min.y, r = a.max.x, b = a.max.y;
  const float m = (l + r) * 0.5f;
  constexpr float pi = std::numbers::pi_v<float>;
  const ui::Stroke s{kIconStroke, color};
  // The point order is the pen's path: up the right side, over the top arc, down the left side and
  // round the bottom arc. Each arc begins where the straight part before it ends, so the polyline
  // has no stray joins.
  std::vector<ui::Vec2> path{{m + 2.5f, b - 4}, {m + 2.5f, t + 2.5f}};
  append_arc(path, ui::Vec2{m, t + 2.5f}, 2.5f, 0, -pi);
  path.push_back(ui::Vec2{m - 2.5f, b - 2});
  append_arc(path, ui::Vec2{m - 0.5f, b - 2}, 2.0f, pi, 0);
  p.polyline(path, false, s);
  p.line(ui::Vec2{m + 0.5f, t + 3.5f}, ui::Vec2{m + 0.5f, b - 4.5f}, s);
}

ui::Response block_icon_button(const char* id, bool active, IconPainter icon) {
  ui::Response resp;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(20, 20));
  resp.clicked = clicked;
  resp.hovered = ImGui::IsItemHovered();
  resp.rect = ui::Rect{{pos.x, pos.y}, {pos.x + 20, pos.y + 20}};
  if (resp.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // The response is already complete here, so a clipped button still reports its state and only
  // the painting is skipped.
  if (!ImGui::IsItemVisible()) return resp;
  auto painter = ui::window_painter();
  if (resp.hovered)
    painter.rect(resp.rect, 4.0f, ui::button_hover_color(), ui::Stroke{});
  // An active button keeps the accent color even under the mouse.
  const ui::Rgba color = active ? ui::accent_color()
                         : resp.hovered ? ui::block_text_color()
                                        : ui::block_muted_text_color();
  icon(painter, ui::Rect{{pos.x + 5, pos.y + 5}, {pos.x + 15, pos.y + 15}}, color);
  return resp;
}

void block_action_buttons(const shell::CommandBlock& block, bool bookmarked, BlockMenuAction& slot,
                          bool& filter_open, const ChordLabel* chord_label) {
  ImGui::PushID("block_actions");
  // The id is taken inside the pushed scope and used for the popup calls below as it stands; the
  // two storage keys are derived from it.
  const ImGuiID popup_id = ImGui::GetID("more_popup");
  // A click on the button while its popup is open closes it: the press already closed the
  // popup, so remember that it was open when the press began.
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID open_key = popup_id + 1, suppress_key = popup_id + 2;
  // This is the state stored at the end of the last drawn frame, so it still says open in the
  // frame whose press has just closed the popup.
  const bool open_before = store->GetBool(open_key);
  const auto more = block_icon_button("more", false, paint_more_icon);
  // The press and the click usually fall in different frames, so the answer is stored until the
  // release. Each new press overwrites it, so a press released elsewhere leaves nothing behind for
  // the next one.
  if (ImGui::IsItemActivated()) store->SetBool(suppress_key, open_before);
  if (more.clicked) {
    if (!store->GetBool(suppress_key)) ImGui::OpenPopup(popup_id);
    store->SetBool(suppress_key, false);
  }
  // The position applies to the next window begun, so it is set only when the popup will be that
  // window.
  if (ImGui::IsPopupOpen(popup_id, 0)) ImGui::SetNextWindowPos(ImVec2(more.rect.min.x, more.rect.max.y));
  if (ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings)) {
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ImGui::CloseCurrentPopup();
    block_context_menu_body(230.0f, block, bookmarked, slot, chord_label);
    ImGui::EndPopup();
  }
  // Stored after the popup's body has run, so an Escape or a menu pick that closed it this frame
  // is counted.
  store->SetBool(open_key, ImGui::IsPopupOpen(popup_id, 0));
  ImGui::SameLine(0, 2);
  if (block_icon_button("filter", filter_open, paint_filter_icon).clicked) filter_open = !filter_open;
  ImGui::SetItemTooltip("Filter block output");
  ImGui::SameLine(0, 2);
  if (block_icon_button("save", false, paint_save_icon).clicked) slot = SaveAsWorkflow{block.command};
  ImGui::SetItemTooltip("Save as workflow");
  ImGui::SameLine(0, 2);
  if (block_icon_button("attach", false, paint_attach_icon).clicked) slot = AttachAsContext{block_menu_text(block)};
  ImGui::SetItemTooltip("Attach as agent context");
  ImGui::PopID();
}

bool shows_meta_row(const shell::CommandBlock& block, bool selected, bool agent_block, bool compact) {
  if (agent_block || (compact && !selected)) return false;
  // A selected block gets the row even with no folder or duration, because the row carries its
  // buttons.
  return !block.cwd.empty() || block.duration_ms.has_value() || selected;
}

BlockMenuAction block_meta_row(const shell::CommandBlock& block, bool selected, bool bookmarked, bool& filter_open,
                               float width, const ChordLabel* chord_label) {
  BlockMenuAction slot = MenuNone{};
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const std::string label =
      metadata_label(block.cwd.empty() ? std::string() : shell::display_path(block.cwd), block.duration_ms);
  // Only a selected row has the buttons' height of 20 to center the label in: a label 13 high then
  // moves down by 3.5.
  const float row_h = selected ? 20.0f : 0.0f;
  if (!label.empty()) {
    const ui::FontId font = ui::proportional_font(11);
    float text_h = 0;
    {
      ui::FontScope f(font);
      text_h = ImGui::GetTextLineHeight();
    }
    if (row_h > text_h) ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (row_h - text_h) * 0.5f));
    text_in(font, ui::block_muted_text_color(), label);
  }
  if (selected) {
    constexpr float kButtons = 4 * 20.0f + 3 * 2.0f;
    // The four buttons and three gaps take 86, so in a width of 300 they start at 214, or at the
    // label's right end if that lies further right.
    ImGui::SetCursorScreenPos(ImVec2(std::max(start.x + width - kButtons, ImGui::GetItemRectMax().x), start.y));
    // Without a label the last item belongs to something drawn earlier, so its right edge means
    // nothing here and the place is worked out from the width alone.
    if (label.empty()) ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(width - kButtons, 0.0f), start.y));
    block_action_buttons(block, bookmarked, slot, filter_open, chord_label);
  }
  return slot;
}

bool block_command_row(const BlockBodyInputs& in) {
  const auto& block = in.block;
  bool clicked = false;
  const float text_size = output_text_size(in.font_size);
  ImGui::BeginGroup();
  if (block.state == shell::BlockState::Failed) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(16, 16));
    if (ImGui::IsItemVisible()) {
      auto painter = ui::window_painter();
      painter.rect(ui::Rect{{p.x, p.y}, {p.x + 16, p.y + 16}}, 4.0f, ui::error_color().faded(0.16f), ui::Stroke{});
      painter.text(ui::Vec2{p.x + 8, p.y + 8}, "✗", ui::proportional_font(11), ui::error_color());
    }
    ImGui::SameLine(0, 6);
  }
  // The command: one run, never wrapped; its line feeds start new rows.
  ui::LayoutJob job;
  ui::TextFormat f;
  f.font = ui::monospace_font(text_size);
  f.color = ui::themed(ui::rgb(0x4A, 0x4C, 0x52), ui::rgb(0xF1, 0xF1, 0xF1));
  job.append(block.command, f);
  job.break_anywhere = false;
  auto galley = ui::layout_text(job);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size(galley->size().x, std::max(galley->size().y, 1.0f));
  // The size enters the layout before the visibility test, so the group measures the same whether
  // or not the command is painted. An empty command still counts as at least 1 high.
  ImGui::ItemSize(size);
  const ui::Rect rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  if (ImGui::IsRectVisible(ImVec2(pos.x, pos.y), ImVec2(pos.x + std::max(size.x, 1.0f), pos.y + size.y))) {
    // No line index is given, which sets the command row apart from the numbered output lines in
    // the selection.
    clicked = selectable_row(in.selection, block.id, std::nullopt, rect, galley).plain_click;
    // The selection is painted before the text, so the glyphs stay on top of it.
    paint_row_selection(in.selection, block.id, std::nullopt, *galley, rect.min, 0);
    galley->paint(ImGui::GetWindowDrawList(), rect.min);
  }
  if (in.running) {
    ImGui::SameLine(0, 8);
    spinner();
  }
  // In compact mode an unselected card has no metadata row, so folder and duration follow the
  // command on its own row.
  if (in.compact && !in.selected && !in.agent_block) {
    const std::string label =
        compact_label(block.cwd.empty() ? std::string() : shell::display_path(block.cwd), block.duration_ms);
    if (!label.empty()) {
      ImGui::SameLine(0, 10);
      text_in(ui::proportional_font(10.5f), ui::block_muted_text_color(), label);
    }
  }
  ImGui::EndGroup();
  return clicked;
}

// The inputs are const, but their reference members still write through to the caller's filter,
// selection and cache entry.
BlockBodyResult draw_block_body(const BlockBodyInputs& in) {
  BlockBodyResult out;
  const auto& block = in.block;
  const bool was_open = in.filter_open;
  if (shows_meta_row(block, in.selected, in.agent_block, in.compact)) {
    out.action = block_meta_row(block, in.selected, in.bookmarked, in.filter_open, in.width, in.chord_label);
    ImGui::Dummy(ImVec2(0, 2));
  }
  // The filter button in the metadata row may just have flipped the flag; comparing it with the
  // earlier value asks for focus once, in the frame of opening.
  if (!was_open && in.filter_open) in.filter.focus_request = true;
  out.row_clicked = block_command_row(in);
  if (in.agent_block) {
    if (!core::trim(block.output).empty()) {
      ImGui::Dummy(ImVec2(0, 6));
      // Block cards know no pane, so they share one view cache.
      static agent::MarkdownViewCache cache = agent::load_syntax_assets();
      agent::MarkdownWidthLimit limit(in.width);
      agent::draw_markdown_table(cache, block.output, block.id);
    }
    // An agent block ends here, so it gets neither filter bar nor output rows.
    return out;
  }
  const auto& lines = cached_block_lines(block, in.entry);
  if (in.filter_open) {
    // Matches are counted before the bar runs, so a pattern edited in the bar shows its new count
    // in the next frame.
    const std::size_t count = filtered_lines(in.entry, lines, block, in.filter).size();
    ImGui::Dummy(ImVec2(0, 4));
    const float bar_top = ImGui::GetCursorScreenPos().y;
    if (block_filter_bar(in.filter, count, in.accent, block.id, in.font_size)) in.filter_open = false;
    out.bar_span = std::pair{bar_top, ImGui::GetCursorScreenPos().y};
  }
  if (!block.output.empty()) {
    ImGui::Dummy(ImVec2(0, 4));
    // When the bar was closed just above, the filter is already null here and the whole output
    // returns in the same frame.
    filter_block_lines(block, lines, in.filter_open ? &in.filter : nullptr, in.selection, in.font_size, in.width,
                       in.entry);
  }
  return out;
}

}  // namespace drav::block_view
