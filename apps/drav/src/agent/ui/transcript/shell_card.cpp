// The shell command card (status square, command, exit pill, chevron) and the two output
// views a card folds open on: the sideways-scrolling shell output and a tool's output tail.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/ui_memory.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/core/unicode.h"
#include "drav/shell/ansi.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

// No exit code means the command is still running and gets the muted colour; any code but zero,
// negative ones included, gets the red.
ui::Rgba status_colour(const std::optional<std::int32_t>& exit) {
  if (!exit) return ui::muted_text_color();
  if (*exit == 0) return ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114));
  return ui::themed(ui::rgb(192, 39, 44), ui::rgb(224, 85, 85));
}

// A monospace label in the colour, with the "Select text…" menu; true when it was chosen.
bool output_label(std::uint32_t id, std::string_view text, ui::FontId font, ui::Rgba colour) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // Both ends are passed because a string_view need not be null-terminated.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  return text_context_menu(id);
}

}  // namespace

// Only paints: the caller has already handled the click and worked out the animation values. Space
// is taken from the right edge inward, chevron first, then the exit pill, and the command gets
// what is left.
void paint_shell_header(ui::Painter& p, ui::Rect row, const ShellCardInput& in, float chevron, float wash,
                        double time) {
  const ui::Rgba colour = status_colour(in.exit);
  if (in.foldable && wash > 0.01f)
    p.rect({{row.min.x - 6, row.min.y - 3}, {row.max.x + 6, row.max.y + 3}}, 6,
           ui::themed(ui::rgb(235, 236, 239), ui::rgb(32, 32, 32)).faded(wash), {});
  const ui::Vec2 sq{row.min.x + 10, row.center().y};
  p.rect({{sq.x - 10, sq.y - 10}, {sq.x + 10, sq.y + 10}}, 6, colour.faded(0.16f), {});
  // The spinner's phase comes from the time passed in, so it moves only while draw_shell_card
  // keeps asking for frames.
  if (!in.exit) paint_dot_spinner(p, colour, sq, 5.5f, time);
  else paint_icon(p, 2, colour, sq.x, sq.y);
  float right = row.max.x - 4;
  if (in.foldable) {
    paint_chevron(p, ui::muted_text_color(), {right - 6, row.center().y}, chevron);
    right -= 20;
  }
  // A zero exit gets no pill; the square's colour alone reports success.
  if (in.exit && *in.exit != 0) {
    const std::string pill = "exit " + std::to_string(*in.exit);
    const ui::FontId font = ui::monospace_font(10.5f);
    const float tw = ui::text_width(pill, font);
    const ui::Rect r{{right - tw - 12, row.center().y - 9}, {right, row.center().y + 9}};
    p.rect(r, 5, colour.faded(0.16f), {});
    p.text({r.min.x + 6 + tw / 2, row.center().y}, pill, font, colour);
    // The pill's 12 points of padding and an 8-point gap go with its text. In a foldable row from
    // 0 to 400 with pill text 40 wide, right goes 396, 376, 316, leaving the title 284.
    right -= tw + 12 + 8;
  }
  const ui::FontId title_font = ui::monospace_font(12.0f);
  // The floor of 24 keeps the width positive in a very narrow row, where the title may then run
  // under the pill or chevron.
  const float max_w = std::max(right - 4 - (row.min.x + 28), 24.0f);
  const std::string_view title = remembered_cut(CutKind::Middle, in.command, title_font, max_w);
  p.text({row.min.x + 28 + ui::text_width(title, title_font) / 2, row.center().y}, title, title_font,
         ui::strong_text_color());
}

void draw_shell_card(const ShellCardInput& in, TranscriptRequests& out) {
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(static_cast<int>(in.id));
  // The button comes first because its rect and hover state feed the painting below. ImGui asserts
  // on a zero-sized invisible button, hence the minimum width of 1.
  const bool clicked = ImGui::InvisibleButton("header", ImVec2(std::max(width, 1.0f), 24.0f));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ui::Rect row = ui::last_item_rect();
  bool open = false;
  float chevron = 0, wash = 0;
  if (in.foldable) {
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    open = collapsible_open_state(in.id, in.exit.has_value(), in.new_item, clicked, 2);
    chevron = std::clamp(ui::animate_bool(sub_id(in.id, "chevron"), open, 0.16f), 0.0f, 1.0f);
    wash = ui::animate_bool(sub_id(in.id, "wash"), hovered, 0.12f);
  }
  const double now = current_input_time();
  {
    auto p = faded_painter();
    paint_shell_header(p, row, in, chevron, wash, now);
  }
  // About twenty frames a second keep the spinner turning; the requests stop once an exit code
  // arrives.
  if (!in.exit) ui::request_repaint_after(std::chrono::milliseconds(50));
  // A card that is not foldable ends at its header, and clicks on it do nothing. The body shows
  // the preview, while the full output is handed on only for the select-text request.
  if (in.foldable)
    fold_body(in.id, open, [&](float opacity) { draw_shell_output(opacity, in.salt, in.index, in.command, in.preview, in.output, out); });
}

void draw_shell_output(float opacity, std::uint64_t salt, std::size_t index, std::string_view command,
                       std::string_view output, std::string_view full_output, TranscriptRequests& out) {
  OpacityScope o(opacity);
  ImGui::Dummy(ImVec2(0, 6));
  // Escape sequences are removed before measuring, so they neither show nor widen the text.
  const std::string plain = shell::strip_ansi(output);
  const ui::FontId font = ui::monospace_font(11.0f);
  const std::uint32_t id = transcript_id("shell_out", index, salt);
  // Wide enough for the card, as tall as the text (plus a scroll bar when it is needed).
  const ImVec2 size = [&] {
    // CalcTextSize measures in the current font, so the scope must match the font output_label
    // draws with.
    ui::FontScope f(font);
    return ImGui::CalcTextSize(plain.data(), plain.data() + plain.size());
  }();
  const float width = ImGui::GetContentRegionAvail().x;
  // Lines are not wrapped: text 600 wide in a 500-wide card scrolls sideways, and the bar's height
  // is added so that it does not cover the last row.
  const bool needs_bar = size.x > width;
  ImGui::PushID(static_cast<int>(id));
  // With NoScrollWithMouse the wheel goes to the parent window, so the transcript still scrolls
  // while the pointer is over the output.
  ImGui::BeginChild("shell_out", ImVec2(width, size.y + (needs_bar ? ImGui::GetStyle().ScrollbarSize : 0) + 2), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse);
  if (output_label(id, plain, font, ui::themed(ui::rgb(51, 53, 59), ui::rgb(200, 200, 200))))
    out.select_text = command_select_text_request(command, full_output);
  ImGui::EndChild();
  ImGui::PopID();
}

// Returns true only in the frame the menu entry is chosen, leaving the caller to act on it. An
// empty tail draws nothing and takes no space.
bool draw_output_tail(std::uint32_t id, std::string_view output, std::size_t lines) {
  const std::string tail = output_tail(output, lines);
  if (tail.empty()) return false;
  ImGui::Dummy(ImVec2(0, 4));
  const ui::FontId font = ui::monospace_font(10.5f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 text = [&] {
    ui::FontScope f(font);
    // The 18 is 9 points of padding on each side: a 300-wide box wraps at 282. Drawing must wrap
    // at the same width, or the box height would not fit the text.
    return ImGui::CalcTextSize(tail.data(), tail.data() + tail.size(), false, width - 18);
  }();
  {
    auto p = faded_painter();
    p.rect({{at.x, at.y}, {at.x + width, at.y + text.y + 12}}, 5, ui::themed(ui::rgb(247, 248, 250), ui::rgb(14, 14, 14)),
           {});
  }
  ImGui::SetCursorScreenPos(ImVec2(at.x + 9, at.y + 6));
  bool chosen = false;
  {
    ui::FontScope f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::themed(ui::rgb(85, 88, 95), ui::rgb(162, 162, 162)).packed());
    // The wrap position is a window-local x, not a width. The cursor already stands 9 points in,
    // so this ends 9 points short of the box's right edge.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 18);
    ImGui::TextUnformatted(tail.data(), tail.data() + tail.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    chosen = text_context_menu(sub_id(id, "tail"));
  }
  // Text ends above the bottom padding, so the cursor is moved to the box's lower edge and an
  // empty item claims the full width there.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + text.y + 12));
  ImGui::Dummy(ImVec2(width, 0));
  return chosen;
}

}  // namespace drav::agent
