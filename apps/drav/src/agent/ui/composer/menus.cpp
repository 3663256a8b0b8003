// The slash-command menu above a prompt, the compose editor, and the key caps they share.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "agent/ui/composer/composer.h"
#include "agent/session/composer_rules.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/area.h"
#include "drav/ui/color.h"
#include "drav/ui/key_input.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"
#include "slash/slash_frame.h"
#include "slash/slash_keys.h"

namespace drav::agent {

namespace {

// Handles keys and drawing together for two prompt overlays, so each call both reads input and
// paints one frame. show_slash_menu filters the commands, lets Enter and the navigation keys act
// on the selection, then opens its own window and draws the rows that its scroll position leaves
// in view; scroll and last selection persist in that window's storage. draw_compose_editor takes
// its shortcuts before running the text editor, so the editor does not see them, and reports the
// outcome as a number. draw_key_cap returns its right edge, which lets callers string caps and
// labels together.
void paint_dot_grid(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) p.circle({c.x + i * 3.5f, c.y + j * 3.5f}, 1.1f, colour, ui::Stroke{});
}

// Strokes each icon around c, reaching about 6 points from it. A kind without a case of its own
// gets the sparkle.
void paint_slash_icon(ui::Painter& p, std::uint8_t kind, ui::Vec2 c, ui::Rgba colour) {
  const ui::Stroke st{1.4f, colour};
  switch (kind) {
    case 0:  // a new conversation: a bubble with a plus
      p.rect({{c.x - 6, c.y - 5}, {c.x + 6, c.y + 4}}, 3.0f, ui::kNoFill, st);
      p.line({c.x, c.y - 2.5f}, {c.x, c.y + 1.5f}, st);
      p.line({c.x - 2, c.y - 0.5f}, {c.x + 2, c.y - 0.5f}, st);
      break;
    case 1:
    case 2:  // a team: three heads
      for (float dx : {-4.5f, 0.0f, 4.5f}) p.circle({c.x + dx, c.y - 2}, 1.8f, ui::kNoFill, st);
      p.line({c.x - 6.5f, c.y + 4}, {c.x + 6.5f, c.y + 4}, st);
      // Kinds 1 and 2 share the heads and the line; the second, shorter line is what tells them
      // apart.
      if (kind == 2) p.line({c.x - 2, c.y + 6}, {c.x + 2, c.y + 6}, st);
      break;
    case 3:  // conversations: stacked lines
      for (float dy : {-4.0f, 0.0f, 4.0f}) p.line({c.x - 6, c.y + dy}, {c.x + 6, c.y + dy}, st);
      break;
    case 4:  // a plan document
      p.rect({{c.x - 5, c.y - 6}, {c.x + 5, c.y + 6}}, 1.5f, ui::kNoFill, st);
      p.line({c.x - 2.5f, c.y - 2}, {c.x + 2.5f, c.y - 2}, st);
      p.line({c.x - 2.5f, c.y + 1.5f}, {c.x + 2.5f, c.y + 1.5f}, st);
      break;
    case 5:  // prompts: a bookmark
      p.polyline(std::array<ui::Vec2, 5>{{{c.x - 4, c.y - 6}, {c.x + 4, c.y - 6}, {c.x + 4, c.y + 6}, {c.x, c.y + 3}, {c.x - 4, c.y + 6}}},
                 true, st);
      break;
    case 6:  // files: a folder
      p.polyline(std::array<ui::Vec2, 6>{{{c.x - 6, c.y - 4}, {c.x - 2, c.y - 4}, {c.x - 1, c.y - 2}, {c.x + 6, c.y - 2},
                                          {c.x + 6, c.y + 5}, {c.x - 6, c.y + 5}}},
                 true, st);
      break;
    default:  // the model: a sparkle
      paint_sparkle(p, colour, c.x, c.y, 6.0f, 0.0f);
      break;
  }
}
}  // namespace

// Demands that the held modifiers are exactly these before it consumes anything. With Shift held,
// consume_exact(ImGuiKey_Enter, 0) returns false and leaves the key for the call that asks for
// Shift.
bool consume_exact(int key, int modifiers) {
  return ui::held_modifiers() == modifiers && ui::consume_key(key, modifiers);
}

float draw_key_cap(ui::Painter& p, std::string_view key, float left, float cy, float text_size, float height,
                   float pad) {
  const ui::FontId font = ui::proportional_font(text_size);
  // Never narrower than it is high, so a single sign gets a square cap. With height 13 and padding
  // 7, text 5 wide gives 13 and text 20 wide gives 27. The idle footer repeats this sum to measure
  // its hints and must follow a change here.
  const float w = std::max(ui::text_width(key, font) + pad, height);
  const ui::Rect r{{left, cy - height / 2}, {left + w, cy + height / 2}};
  p.rect(r, 3.0f, ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42)),
         ui::Stroke{1.0f, ui::themed(ui::rgb(201, 203, 208), ui::rgb(42, 42, 42))});
  p.text(r.center(), key, font, ui::themed(ui::rgb(36, 38, 43), ui::rgb(255, 255, 255)));
  return r.max.x;
}

SlashMenuResult show_slash_menu(std::uint64_t salt, std::string_view query, const std::vector<SlashEntry>& extra,
                                std::size_t& selected, bool enter, ui::Rect prompt, ui::Rect room) {
  SlashMenuResult res;
  const std::vector<SlashEntry> matches = slash_matches(query, extra);
  // With no match the keys are left alone and no window is opened, so the navigation keys stay
  // free for other uses.
  if (matches.empty()) return res;
  // The list shrinks as the query grows: a selection of 5 becomes 2 when three matches remain. The
  // subtraction cannot wrap because an empty list has already returned.
  selected = std::min(selected, matches.size() - 1);
  // Runs before the navigation keys can move the selection, so Enter picks the row that was
  // highlighted when the user pressed it. An entry's run_text takes precedence over its name.
  if (enter) res.picked = matches[selected].run_text ? *matches[selected].run_text : matches[selected].name;
  slash::slash_menu_keys(matches.size(), selected, res.dismissed);
  // The head above the rows, and the rule and key hints below them.
  constexpr float head_h = 7 + 26, foot_h = 7 + 1 + 7 + 16 + 7, row_h = 30.0f;
  const float rows_h = matches.size() * row_h;
  const ui::Rect area = slash::slash_list_area(room, prompt.min.x, std::max(prompt.width(), 420.0f),
                                               head_h + rows_h + foot_h, head_h + row_h + foot_h, prompt.min.y);
  const float inner = area.width() - 2 * slash::kSlashFrameMargin;
  // What is left for the rows once the area has been fitted into the room; it can be less than
  // rows_h, and then the list scrolls.
  const float view_h = area.height() - head_h - foot_h;
  char id[48];
  // The salt makes the window's name, and with it the stored scroll position, separate for each
  // prompt. The part after ## counts towards the id but would not be displayed.
  std::snprintf(id, sizeof id, "slash_menu##%llx", static_cast<unsigned long long>(salt));
  ImGui::SetNextWindowPos(ImVec2(area.min.x, area.min.y));
  ImGui::SetNextWindowSize(ImVec2(area.width(), area.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // The window's own background is transparent because paint_slash_frame paints the visible one.
  // This colour and the two style variables are popped after End.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, 0);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  // Over the transcript's jump pill, raised as it is drawn earlier in the frame.
  ui::place_current_window_in(ui::AreaOrder::Foreground);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // The rows scroll under the head when the room holds fewer than all: the wheel moves them, and
  // a list just shown or a selection just moved brings the selected row into view.
  ImGuiStorage& kept = *ImGui::GetStateStorage();
  const ImGuiID scroll_key = ImGui::GetID("rows_scroll"), selected_key = ImGui::GetID("rows_selected"),
                frame_key = ImGui::GetID("rows_frame");
  float scroll = kept.GetFloat(scroll_key, 0.0f);
  // True when the menu was not drawn in the frame before, meaning it has just appeared. The
  // default of -2 matches no frame count, so the very first showing counts as well.
  const bool fresh = kept.GetInt(frame_key, -2) != ImGui::GetFrameCount() - 1;
  if (!fresh && ImGui::IsWindowHovered()) scroll -= ImGui::GetIO().MouseWheel * row_h;
  // Done only on a change of selection; if done every frame it would pull the list back to the
  // selected row and undo the wheel.
  if (fresh || kept.GetInt(selected_key, -1) != int(selected))
    scroll = slash::scroll_to_show(fresh ? 0.0f : scroll, selected * row_h, (selected + 1) * row_h, view_h);
  // Whole points, so a row scrolled to the foot is drawn as crisp as the rest.
  scroll = std::ceil(std::clamp(scroll, 0.0f, std::max(rows_h - view_h, 0.0f)));
  kept.SetFloat(scroll_key, scroll);
  kept.SetInt(selected_key, int(selected));
  kept.SetInt(frame_key, ImGui::GetFrameCount());
  auto p = ui::window_painter();
  slash::paint_slash_frame(p, area);
  const float x = area.min.x + slash::kSlashFrameMargin, top = area.min.y + slash::kSlashFrameMargin;
  const ui::FontId head = ui::proportional_font(10.5f);
  p.text({x + 18 + ui::text_width("/COMMANDS", head) / 2, top + 13}, "/COMMANDS", head, secondary_text_color());
  paint_dot_grid(p, {x + inner - 22, top + 13}, secondary_text_color());
  const ui::FontId name_font = ui::proportional_font(13.0f);
  const ui::FontId desc_font = ui::proportional_font(12.5f);
  const float rows_top = top + 26;
  // Cuts rows that are partly scrolled out, which would otherwise paint over the head or the foot.
  ImGui::PushClipRect(ImVec2(x, rows_top), ImVec2(x + inner, rows_top + view_h), true);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const SlashEntry& e = matches[i];
    const ui::Rect row{{x, rows_top + i * row_h - scroll}, {x + inner, rows_top + (i + 1) * row_h - scroll}};
    // Skips rows wholly out of view. At a scroll of 95 the first three end at 90 or less and are
    // passed over, while the fourth, from 90 to 120, is drawn and clipped.
    if (row.max.y <= rows_top || row.min.y >= rows_top + view_h) continue;
    ImGui::SetCursorScreenPos(ImVec2(row.min.x, row.min.y));
    // The name identifies the button, so names have to be unique within the matches.
    ImGui::PushID(e.name.c_str());
    const bool clicked = ImGui::InvisibleButton("slash_row", ImVec2(row.width(), row.height()));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    // The highlight for the selection wins over the hover one. Hovering does not move the
    // selection; a click picks the row directly.
    if (i == selected)
      p.rect({{row.min.x + 2, row.min.y + 2}, {row.max.x - 6, row.max.y - 2}}, 5.0f,
             ui::themed(ui::rgb(223, 225, 230), ui::rgb(50, 50, 50)), ui::Stroke{});
    else if (hovered)
      p.rect({{row.min.x + 6, row.min.y + 2}, {row.max.x - 6, row.max.y - 2}}, 5.0f,
             ui::themed(ui::rgb(235, 236, 239), ui::rgb(32, 32, 32)), ui::Stroke{});
    const float cy = row.center().y;
    paint_slash_icon(p, e.kind, {x + 24, cy}, secondary_text_color());
    const float nw = ui::text_width(e.name, name_font);
    p.text({x + 44 + nw / 2, cy}, e.name, name_font, primary_text_color());
    float end = x + 44 + nw;
    if (e.name == "/drav") {
      const ui::FontId or_font = ui::proportional_font(11.5f);
      const float ow = ui::text_width("or", or_font);
      p.text({end + 9 + ow / 2, cy}, "or", or_font, secondary_text_color());
      float k = draw_key_cap(p, "ctrl", end + 9 + ow + 8, cy, 9.5f, 16, 9);
      k = draw_key_cap(p, "\xE2\x86\xB5", k + 4, cy, 9.5f, 16, 9);
      end = k;
    }
    // Descriptions line up at x + 214 unless the name, with its key caps, reaches too far: a name
    // 90 wide ends at x + 134 and keeps the column, one 190 wide ends at x + 234 and pushes its
    // description to x + 250.
    const float start = std::max(x + 214, end + 16);
    const float room_w = std::max(row.max.x - start - 14, 40.0f);
    const std::string d = truncate_to_width(flatten_to_one_line(e.description), desc_font, room_w);
    p.text({start + ui::text_width(d, desc_font) / 2, cy}, d, desc_font, secondary_text_color());
    // Comes after the Enter handling, so a click in the same frame replaces that pick.
    if (clicked) res.picked = e.run_text ? *e.run_text : e.name;
  }
  ImGui::PopClipRect();
  float y = rows_top + view_h + 7;
  p.line({x, y}, {x + inner, y}, ui::Stroke{1.0f, rule_colour()});
  y += 8 + 8;
  const ui::FontId hint = ui::proportional_font(11.5f);
  // Captures y by reference, so it uses the hint line's final height. Like draw_key_cap it returns
  // the right edge for the next item to start from.
  auto label = [&](float left, std::string_view t) {
    const float tw = ui::text_width(t, hint);
    p.text({left + tw / 2, y}, t, hint, secondary_text_color());
    return left + tw;
  };
  float k = draw_key_cap(p, "\xE2\x86\x91", x + 18, y, 9.5f, 16, 9);
  k = draw_key_cap(p, "\xE2\x86\x93", k + 3, y, 9.5f, 16, 9);
  k = label(k + 6, "to navigate");
  k = draw_key_cap(p, "\xE2\x86\xB5", k + 14, y, 9.5f, 16, 9);
  k = label(k + 6, "to run");
  k = draw_key_cap(p, "esc", k + 14, y, 9.5f, 16, 9);
  label(k + 6, "to dismiss");
  // Asks about the current window, so it has to come before End.
  res.pointer_over = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  res.shown = true;
  return res;
}

// Returns 1 to send, 2 to cancel and 0 to carry on. The text is changed in place and not cleared
// on either outcome, which is left to the caller.
std::uint8_t draw_compose_editor(ui::Rect r, const ComposeEditor& d, std::string& text, bool& focus_request) {
  auto p = ui::window_painter();
  p.rect(r, 0.0f, ui::themed(ui::rgb(255, 255, 255), ui::rgb(17, 17, 17)), ui::Stroke{});
  p.line({r.min.x, r.min.y}, {r.max.x, r.min.y}, ui::Stroke{1.0f, ui::themed(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30))});
  p.rect({{r.min.x + 6, r.min.y + 8}, {r.min.x + 8, r.max.y - 8}}, 0.0f,
         ui::themed(ui::rgb(2, 38, 251), ui::rgb(129, 147, 255)), ui::Stroke{});
  const std::uint32_t id = ui::text_editor_id(d.id);
  bool send = false, close = false;
  if (ui::text_editor_has_focus(id)) {
    const int ctrl = ui::ctrl_modifier(), shift = ui::shift_modifier(), alt = ui::alt_modifier();
    // Shift+Enter, Alt+Enter and Ctrl+J add a line, while plain Enter sends. The exact modifier
    // match keeps one press from doing both.
    if (consume_exact(ImGuiKey_Enter, shift) || consume_exact(ImGuiKey_Enter, alt) || consume_exact(ImGuiKey_J, ctrl))
      insert_newline_at_cursor(id, text);
    if (consume_exact(ImGuiKey_Enter, 0) || consume_exact(ImGuiKey_KeypadEnter, 0)) send = true;
  }
  // Outside the focus test, so Escape cancels even when the editor does not have the focus.
  if (consume_exact(ImGuiKey_Escape, 0)) close = true;
  const ui::Rect in{{r.min.x + 10 + 8, r.min.y + 8}, {r.max.x - 10, r.max.y - 8}};
  const float key_row = 24.0f;
  ui::TextEditorOptions o;
  o.id = d.id;
  o.hint = d.placeholder;
  o.format.font = ui::monospace_font(12.5f);
  o.format.color = ui::themed(ui::rgb(23, 24, 27), ui::rgb(230, 230, 230));
  o.hint_color = secondary_text_color();
  o.caret_color = o.format.color;
  o.vertical_keys = true;
  o.width = in.width();
  // Leaves the bottom 24 for the key row and a gap of 6, but keeps at least 16 for the text. A
  // rectangle 120 high has 104 inside its margins and gives the editor 74.
  o.height = std::max(in.height() - key_row - 6, 16.0f);
  // Clears the caller's flag as it reads it, so the focus is requested once and not taken back on
  // every frame.
  if (std::exchange(focus_request, false)) ui::request_text_editor_focus(id);
  ImGui::SetCursorScreenPos(ImVec2(in.min.x, in.min.y));
  (void)ui::text_editor(text, o);  // edits the text in place; its keys were taken above
  const float cy = in.max.y - key_row / 2;
  const ui::FontId key_font = ui::proportional_font(10.5f);
  const std::string keys = std::string("\xE2\x86\xB5 ") + std::string(d.action) + "   " +
                           ui::shortcut_label("\xE2\x86\xB5", false, true, false) + " newline   esc cancel";
  p.text({in.min.x + ui::text_width(keys, key_font) / 2, cy}, keys, key_font, secondary_text_color());
  const ui::FontId cancel_font = ui::proportional_font(11.5f);
  const float cw = ui::text_width("Cancel", cancel_font) + 20;
  const ui::Rect cancel{{in.max.x - cw, cy - 11}, {in.max.x, cy + 11}};
  ImGui::SetCursorScreenPos(ImVec2(cancel.min.x, cancel.min.y));
  if (ImGui::InvisibleButton("compose_cancel", ImVec2(cancel.width(), cancel.height()))) close = true;
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  p.rect(cancel, 5.0f, ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42)), ui::Stroke{});
  p.text(cancel.center(), "Cancel", cancel_font, secondary_text_color());
  // Sending wins if a send and a cancel arrive in the same frame.
  if (send) return 1;
  if (close) return 2;
  return 0;
}

}  // namespace drav::agent
