/*
 * Draws the list of past conversations and turns a click into a PanelAction that the caller
 * carries out. show_conversations_tab lays out the search field, the new-conversation button and
 * the rows from top to bottom. The rows are built again on each frame from the picker's snapshot
 * and the search text, so no list is kept here between frames. When no row is left, a message
 * takes the list's place, sometimes with a link. One action is returned per frame, and a later
 * assignment replaces an earlier one.
 */
#include "tools/conversations.h"

#include <imgui.h>

#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "app/chrome/panel_parts.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

using ui::rgb;
using ui::themed;

// Reads the raw mouse state instead of the button's own result, so a release over the item counts
// even when the press began elsewhere.
bool clicked_or_released_over(bool hovered) {
  return hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left));
}

// Under the pointer, whoever holds the active item.
bool pointer_in(const ui::Rect& r) {
  // The bounds are half open: a pointer exactly on the right or bottom edge is outside.
  // IsMousePosValid rejects the position ImGui reports when there is no mouse.
  const ImVec2 m = ImGui::GetIO().MousePos;
  return ImGui::IsMousePosValid() && m.x >= r.min.x && m.x < r.max.x && m.y >= r.min.y && m.y < r.max.y &&
         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem | ImGuiHoveredFlags_ChildWindows);
}

void paint_split_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba col) {
  p.rect(ui::Rect{{c.x - 5, c.y - 5}, {c.x + 5, c.y + 5}}, 1.5f, ui::kNoFill, ui::Stroke{1.5f, col});
  p.line(ui::Vec2{c.x, c.y - 5}, ui::Vec2{c.x, c.y + 5}, ui::Stroke{1.5f, col});
}

// Draws one row 28 high and reports what was clicked on it. The index goes on the ID stack because
// the rows share the label "conv_row".
std::optional<PanelAction> draw_row(const ConversationRow& row, std::size_t index, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect r{{at.x, at.y}, {at.x + width, at.y + 28}};
  ImGui::PushID(static_cast<int>(index));
  ImGui::InvisibleButton("conv_row", ImVec2(width, 28), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const bool row_hovered = ImGui::IsItemHovered();
  const bool right = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  const bool left = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  // The Split button is 52 by 18 and ends 8 before the row's right edge: in a row from x 0 to 300
  // it covers 240 to 292.
  const ui::Rect split{{r.max.x - 8 - 52, r.center().y - 9}, {r.max.x - 8, r.center().y + 9}};
  // Split has no ImGui item of its own, since it lies inside the row's button. Its hover is found
  // from the pointer position, and it also keeps the row looking hovered.
  const bool in_split = pointer_in(split);
  const bool hovered = row_hovered || in_split;
  ui::DrawListPainter p = ui::window_painter();
  const ui::Rgba muted = ui::muted_text_color();
  if (hovered) p.rect(r, 5, themed(rgb(237, 239, 244), rgb(30, 30, 30)), ui::Stroke{});
  const ui::Vec2 icon{r.min.x + 20, r.center().y};
  p.rect(ui::Rect{{icon.x - 5.5f, icon.y - 4.5f}, {icon.x + 5.5f, icon.y + 4.5f}}, 2, ui::kNoFill, ui::Stroke{1, muted});
  const ui::FontId age_font = ui::proportional_font(10);
  const float age_w = ui::text_width(row.age, age_font);
  // The title ends 8 before whatever stands at its right. In a row 300 wide with an age 20 wide it
  // ends at 260; under the pointer the age gives way to Split and the title ends at 232.
  float title_end = r.max.x - 12 - age_w - 8;
  if (!hovered) app::paint_text_left(p, r.max.x - 12 - age_w, r.center().y, row.age, age_font, muted);
  else title_end = split.min.x - 8;
  const ui::FontId title_font = ui::proportional_font(12.5f);
  const std::string title = agent::truncate_to_width(row.title, title_end - (r.min.x + 36),
                                                     [&](std::string_view t) { return ui::text_width(t, title_font); });
  app::paint_text_left(p, r.min.x + 36, r.center().y, title, title_font, themed(rgb(61, 64, 70), rgb(190, 190, 190)));
  std::optional<PanelAction> action;
  if (hovered) {
    const bool over = in_split;
    p.rect(split, 4, over ? themed(rgb(234, 238, 247), rgb(48, 48, 48)) : themed(rgb(223, 225, 230), rgb(50, 50, 50)),
           ui::Stroke{});
    paint_split_glyph(p, ui::Vec2{split.min.x + 6 + 5, split.center().y}, muted);
    app::paint_text_left(p, split.min.x + 6 + 10 + 5, split.center().y, "Split", ui::proportional_font(10), muted);
    if (over) agent::show_text_tooltip(split, "Open beside the current conversation");
    if (right) action = panel_action::ExportConversation{row.id};
    // Split is tested before the row, and the row opens only when the pointer is not over Split,
    // so one press cannot mean both.
    if (over && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) action = panel_action::OpenConversationBeside{row.id};
    else if (left && !over) action = panel_action::OpenConversation{row.id};
  } else if (right) {
    action = panel_action::ExportConversation{row.id};
  }
  ImGui::PopID();
  return action;
}

}  // namespace

std::vector<ConversationRow> conversation_rows(const std::vector<pane::ConversationListEntry>& entries,
                                               std::string_view search, std::chrono::system_clock::time_point now) {
  const std::string needle = core::to_lower(search);
  std::vector<ConversationRow> rows;
  // The limit counts the entries looked at, not the matches: with 80 entries and a single match at
  // index 60, a search finds nothing.
  for (std::size_t i = 0; i < entries.size() && i < kConversationRowsConsidered; ++i) {
    const auto& e = entries[i];
    if (!needle.empty() && core::to_lower(e.title).find(needle) == std::string::npos) continue;
    // An entry without a file is identified by its id, carried as a path.
    rows.push_back(ConversationRow{e.file.empty() ? std::filesystem::path(e.id) : e.file, e.title,
                                   agent::format_relative_age(e.updated, now)});
  }
  return rows;
}

// An active search decides the message by itself, whatever the counts say, and offers no link.
// Without a search, the link needs both a signed-in account and at least one signed-out
// conversation.
ConversationsEmpty conversations_empty_state(std::string_view search, const agent::OutsideConversationCounts& counts,
                                             bool signed_in) {
  if (!search.empty()) return {"No conversations match that search", false};
  ConversationsEmpty out;
  out.message = agent::pluralized_count_text(counts, signed_in).value_or("No conversations yet");
  out.adopt_link = signed_in && counts.signed_out > 0;
  return out;
}

std::optional<PanelAction> show_conversations_tab(ToolsPanel& panel, ui::Rect body) {
  const float width = body.width();
  std::optional<PanelAction> action;
  ImGui::SetCursorScreenPos(ImVec2(body.min.x + 10, body.min.y + 8));
  const auto field =
      app::focus_text_field("tools_conv_search", panel.conversation_search, "Search", true, panel.focus_request, width - 20);
  settle_focus_request(panel, field.focused);
  // "New conversation".
  const float top = ImGui::GetCursorScreenPos().y + 8;
  const ui::Rect button{{body.min.x + 10, top + 1}, {body.min.x + width - 10, top + 31}};
  ImGui::SetCursorScreenPos(ImVec2(button.min.x, button.min.y));
  ImGui::InvisibleButton("tools_new_conv", ImVec2(button.width(), button.height()));
  const bool new_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const float wash = app::hover_fade(ImGui::GetID("tools_new_conv_wash"), new_hovered, 0.12f);
  {
    ui::DrawListPainter p = ui::window_painter();
    const ui::Rgba accent = ui::accent_color();
    ui::Rgba fill = accent;
    // The accent colour's alpha goes from 35 at wash 0 to 66 at wash 1 (255 * 0.14 and 255 * 0.26,
    // cut to whole numbers).
    fill.a = static_cast<std::uint8_t>(255 * (0.14f + 0.12f * wash));
    p.rect(button, 8, fill, ui::Stroke{});
    ui::paint_plus_glyph(p, accent, button.min.x + 16, button.center().y, 5, 1.5f);
    app::paint_text_left(p, button.min.x + 32, button.center().y, "New conversation", ui::proportional_font(12.5f), accent);
  }
  if (clicked_or_released_over(new_hovered)) action = panel_action::NewConversation{};
  ImGui::SetCursorScreenPos(ImVec2(body.min.x, top + 32 + 10));
  app::paint_section_heading("PAST");
  ImGui::Dummy(ImVec2(1, 2));

  const auto rows = conversation_rows(pane::conversation_list_snapshot(), panel.conversation_search,
                                      std::chrono::system_clock::now());
  if (!rows.empty()) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui reads a child height of zero or less as "relative to the space left", so the height is
    // held at 1 or more when the panel is too short.
    ImGui::BeginChild("tools_conv_list", ImVec2(width, std::max(1.0f, body.max.y - at.y)), false,
                      ImGuiWindowFlags_NoBackground);
    ImGuiListClipper clip;
    clip.Begin(static_cast<int>(rows.size()), 28);
    while (clip.Step())
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i)
        if (auto a = draw_row(rows[static_cast<std::size_t>(i)], static_cast<std::size_t>(i), width)) action = std::move(a);
    ImGui::Dummy(ImVec2(1, 8));
    ImGui::EndChild();
    // Returning here keeps the empty-state code below for the case without rows.
    return action;
  }
  const pane::PickerEnv env = pane::current_picker_env();
  const ConversationsEmpty empty =
      conversations_empty_state(panel.conversation_search, env.counts, settings::current_account_key().has_value());
  ui::DrawListPainter p = ui::window_painter();
  const float y = ImGui::GetCursorScreenPos().y + 14;
  const ui::FontId font = ui::proportional_font(12);
  p.text(ui::Vec2{body.center().x, y + 8}, empty.message, font, ui::muted_text_color());
  if (empty.adopt_link) {
    const char* link = "Move the signed-out conversations into this account \u2192";
    // The link's hit area is as wide as its measured text, so the empty space at either side does
    // not react.
    const float w = ui::text_width(link, font);
    const ui::Rect r{{body.center().x - w / 2, y + 16 + 20}, {body.center().x + w / 2, y + 16 + 36}};
    ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
    ImGui::InvisibleButton("tools_adopt_link", ImVec2(r.width(), r.height()));
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    p.text(r.center(), link, font, ui::accent_color());
    if (clicked_or_released_over(hovered)) action = panel_action::AdoptSignedOutConversations{};
  }
  return action;
}

}  // namespace drav::tools
