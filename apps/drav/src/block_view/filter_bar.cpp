/*
 * Draws the filter row with ImGui and edits the caller's BlockFilter in place. The row goes onto
 * an upper draw channel first, and its frame is painted on the lower one once the row has been
 * measured. Focus is read before and after the field is drawn, because the field can lose it
 * during that call. The result only reports a wish to close: the filter keeps its text and
 * options.
 */
#include "block_view/filter_bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "block_view/render.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/widgets.h"

namespace drav::block_view {

namespace {

ImU32 col(ui::Rgba c) { return c.packed(); }

// A small text toggle coloured by its state.
bool option_button(const char* label, bool on, ui::Rgba accent, const char* tip) {
  ui::FontScope font(ui::proportional_font(11));
  ImGui::PushStyleColor(ImGuiCol_Text, col(on ? accent : ui::block_muted_text_color()));
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  const bool clicked = ImGui::SmallButton(label);
  ImGui::PopStyleColor(2);
  // The "%s" keeps a percent sign in the tip from being read as a format.
  ImGui::SetItemTooltip("%s", tip);
  return clicked;
}

}  // namespace

bool block_filter_bar(BlockFilter& filter, std::size_t match_count, ui::Rgba accent,
                      std::uint64_t block_id, float font_size) {
  bool close = false;
  ImGui::PushID("block_filter");
  // ImGui takes an int here, so the upper half of the id is mixed into the lower: 0x100000005
  // gives 4, where a plain cast would give 5 and clash with block 5.
  ImGui::PushID(static_cast<int>(block_id ^ (block_id >> 32)));

  // The frame is painted behind the row once its size is known; the row stays in this window
  // so its field takes part in keyboard focus like any other.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Channel 0 ends up beneath channel 1. The split has to be merged before returning, and nothing
  // drawn in between may split this list again.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 6, origin.y + 3));
  ImGui::BeginGroup();
  // The id depends on the ID stack, so it must be taken after both PushID calls and with the same
  // label as the input below.
  const ImGuiID field_id = ImGui::GetID("##field");
  const bool had_focus = ImGui::GetActiveID() == field_id;
  {
    ui::FontScope mono(ui::monospace_font(clamped_font_size(font_size) - 1.0f));
    // The exchange clears the request as it is read, so one request takes the focus once and not
    // on each frame.
    if (std::exchange(filter.focus_request, false) || ui::field_asks_for_keyboard(field_id)) ui::focus_field(field_id);
    ImGui::PushStyleColor(ImGuiCol_Text, col(ui::block_text_color()));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(ui::block_muted_text_color()));
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputTextWithHint(
        "##field", "Filter...", filter.text.data(), filter.text.capacity() + 1,
        ImGuiInputTextFlags_CallbackResize,
        [](ImGuiInputTextCallbackData* d) {
          if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
            auto* s = static_cast<std::string*>(d->UserData);
            s->resize(static_cast<std::size_t>(d->BufTextLen));
            // Resizing can move the string's storage, so ImGui must be given the new pointer
            // before it goes on writing.
            d->Buf = s->data();
          }
          return 0;
        },
        &filter.text);
    ImGui::PopStyleColor(2);
  }
  const bool has_focus = ImGui::GetActiveID() == field_id;
  ui::field_drawn(field_id, has_focus);
  const bool lost_focus = had_focus && !has_focus;
  // Escape makes the field give up focus while it is being drawn, so has_focus alone would miss
  // the key; had_focus still remembers it.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && (had_focus || lost_focus || has_focus)) close = true;

  // Spaced on its own: the list around the bar may have set no item spacing, which left the
  // count against the field, under its edge.
  ImGui::SameLine(0, 8);
  {
    ui::FontScope small(ui::proportional_font(11));
    ImGui::PushStyleColor(ImGuiCol_Text, col(ui::block_muted_text_color()));
    ImGui::TextUnformatted(std::to_string(match_count).c_str());
    ImGui::PopStyleColor();
  }
  ImGui::SameLine(0, 4);
  // Only the text goes; the two options stay as set and the bar stays open.
  if (ui::close_button("clear", 20.0f, 11.0f).clicked) filter.text.clear();
  ImGui::SetItemTooltip("Clear filter");
  ImGui::SameLine(0, 2);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0, 2);
  if (option_button(".*", filter.use_regex, accent, "Match using a regular expression"))
    filter.use_regex = !filter.use_regex;
  ImGui::SameLine(0, 4);
  if (option_button("Aa", filter.match_case, accent, "Match case")) filter.match_case = !filter.match_case;
  ImGui::EndGroup();
  // The last item is now the whole group. The margins repeat those at the top left, so a row of
  // 300 by 20 gets a frame of 312 by 26.
  const ImVec2 inner = ImGui::GetItemRectMax();
  const ImVec2 outer(inner.x + 6, inner.y + 3);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(origin, outer, col(ui::card_fill_color()), 5.0f);
  dl->AddRect(origin, outer, col(ui::themed(ui::rgb(0xDB, 0xDD, 0xE3), ui::rgb(0x21, 0x21, 0x21))), 5.0f, 0, 1.0f);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(origin.x, outer.y));
  // Moving the cursor alone does not extend the window's content; an empty item makes the frame's
  // bottom margin count.
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
  ImGui::PopID();
  return close;
}

}  // namespace drav::block_view
