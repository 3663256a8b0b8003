/*
 * Draws a block's context menu and turns a clicked entry into a BlockMenuAction.
 * block_context_menu goes through the entries, lets block_menu_choice translate a click, puts
 * copied text on the clipboard itself and merges the result. block_context_menu_body wraps this
 * for a popup: it hands actions other than a copy to the caller's slot and closes the popup after
 * any choice. Splits, filters, bookmarks and workflows are only requested here, not carried out.
 */
#include "block_view/menu.h"

#include <imgui.h>

#include <algorithm>

#include "drav/ui/color.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/widgets.h"

namespace drav::block_view {

std::string block_menu_text(const shell::CommandBlock& block) {
  // The command comes first, then the output without its escape sequences: "ls" with output "a"
  // gives "ls", a newline and "a".
  return block.command + "\n" + shell::strip_ansi(block.output);
}

std::vector<MenuEntry> block_menu_entries(bool bookmarked, const ChordLabel* chord_label) {
  using K = MenuEntryKind;
  // Both the pointer and the function behind it are tested; if either is empty, the split entries
  // show no shortcut.
  auto chord = [&](std::string_view action) { return chord_label && *chord_label ? (*chord_label)(action) : std::string(); };
  // The right-hand texts are labels only. A bookmarked block shows the tick in place of the
  // bookmark shortcut, as both use the same column.
  return {
      {K::Copy, "Copy", ui::ctrl_shortcut_label("C", false, false)},
      {K::CopyCommand, "Copy command", ui::ctrl_shortcut_label("C", true, false)},
      {K::CopyOutput, "Copy output", ui::ctrl_shortcut_label("C", true, true)},
      {K::CopyFolder, "Copy working directory", ""},
      {K::Separator, "", ""},
      {K::SaveWorkflow, "Save as workflow", ""},
      {K::Attach, "Attach as agent context", ""},
      {K::Separator, "", ""},
      {K::ToggleFilter, "Toggle block filter", ""},
      {K::ToggleBookmark, "Toggle bookmark", bookmarked ? "✓" : ui::ctrl_shortcut_label("B", false, false)},
      {K::Separator, "", ""},
      {K::SplitRight, "Split pane right", chord("split_pane_right")},
      {K::SplitDown, "Split pane down", chord("split_pane_down")},
  };
}

BlockMenuAction block_menu_choice(MenuEntryKind kind, const shell::CommandBlock& block,
                                  const std::string& block_text, std::string* clipboard) {
  using K = MenuEntryKind;
  auto copy = [&](std::string text) -> BlockMenuAction {
    // The text is dropped when no clipboard string is given, but the choice still counts as a
    // copy. Choices that copy nothing leave the string untouched.
    if (clipboard) *clipboard = std::move(text);
    return MenuCopied{};
  };
  switch (kind) {
    // Copy and Attach use the text the caller has already built, so the output is not stripped
    // again for them.
    case K::Copy: return copy(block_text);
    case K::CopyCommand: return copy(block.command);
    case K::CopyOutput: return copy(shell::strip_ansi(block.output));
    case K::CopyFolder: return copy(block.cwd);
    case K::SaveWorkflow: return SaveAsWorkflow{block.command};
    case K::Attach: return AttachAsContext{block_text};
    case K::ToggleFilter: return ToggleFilter{block.id};
    case K::ToggleBookmark: return ToggleBookmark{block.id};
    // The flag tells the two splits apart: false for right, true for down.
    case K::SplitRight: return SplitPane{false};
    case K::SplitDown: return SplitPane{true};
    case K::Separator: break;
  }
  return MenuNone{};
}

// Ranks the results of one pass: nothing changes nothing, a copy replaces only nothing, and any
// other action replaces what was there. ToggleFilter followed by a copy stays ToggleFilter, while
// a copy followed by SplitPane becomes SplitPane.
void merge_menu_result(BlockMenuAction& result, BlockMenuAction chosen) {
  if (std::holds_alternative<MenuNone>(chosen)) return;
  if (std::holds_alternative<MenuCopied>(chosen)) {
    if (std::holds_alternative<MenuNone>(result)) result = MenuCopied{};
    return;
  }
  result = std::move(chosen);
}

bool context_menu_item(std::string_view label, std::string_view right) {
  // Read before the button, which moves the cursor to the next row.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // ImGui does not accept a button of zero width, so a menu without room still gets 1 pixel.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // Each button is named "item", so the label alone tells the rows apart and must be unique within
  // a menu.
  ImGui::PushID(label.data(), label.data() + label.size());
  const bool clicked = ImGui::InvisibleButton("item", ImVec2(width, 22.0f));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + width, pos.y + 22.0f);
  if (hovered)
    dl->AddRectFilled(pos, max, ui::is_light_theme() ? IM_COL32(0, 0, 0, 16) : IM_COL32(255, 255, 255, 18), 4.0f);
  {
    ui::FontScope f(ui::proportional_font(13));
    // Centres the text in the 22 pixel row: a 14 pixel line starts 4 pixels down.
    const float h = ImGui::GetTextLineHeight();
    dl->AddText(ImVec2(pos.x + 8, pos.y + (22.0f - h) * 0.5f), ui::block_text_color().packed(), label.data(),
                label.data() + label.size());
  }
  if (!right.empty()) {
    ui::FontScope f(ui::proportional_font(12));
    const ImVec2 size = ImGui::CalcTextSize(right.data(), right.data() + right.size());
    // Ends 8 pixels from the right edge: in a row 230 wide, a text of 40 starts at 182.
    dl->AddText(ImVec2(max.x - 8 - size.x, pos.y + (22.0f - size.y) * 0.5f),
                ui::block_muted_text_color().packed(), right.data(),
                right.data() + right.size());
  }
  return clicked;
}

BlockMenuAction block_context_menu(const shell::CommandBlock& block, bool bookmarked, const ChordLabel* chord_label) {
  // A minimum only: a wider width set by the caller stays.
  ImGui::Dummy(ImVec2(230.0f, 0.0f));
  // Built on each frame the menu is drawn, so a block with long output pays for stripping it while
  // the menu is open.
  const std::string text = block_menu_text(block);
  BlockMenuAction result = MenuNone{};
  // Entries touch; only the separators add space.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  for (const auto& e : block_menu_entries(bookmarked, chord_label)) {
    if (e.kind == MenuEntryKind::Separator) {
      ImGui::Dummy(ImVec2(0, 3.0f));
      ImGui::Separator();
      ImGui::Dummy(ImVec2(0, 3.0f));
      continue;
    }
    if (!context_menu_item(e.label, e.right)) continue;
    std::string clip;
    auto chosen = block_menu_choice(e.kind, block, text, &clip);
    // Only a copy may write to the clipboard; for other choices clip is empty and would wipe what
    // the user had there.
    if (std::holds_alternative<MenuCopied>(chosen)) ImGui::SetClipboardText(clip.c_str());
    merge_menu_result(result, std::move(chosen));
  }
  ImGui::PopStyleVar();
  return result;
}

void block_context_menu_body(float min_width, const shell::CommandBlock& block, bool bookmarked,
                             BlockMenuAction& slot, const ChordLabel* chord_label) {
  ImGui::Dummy(ImVec2(min_width, 0.0f));
  auto result = block_context_menu(block, bookmarked, chord_label);
  // Without a choice the popup stays open and the slot keeps its value.
  if (std::holds_alternative<MenuNone>(result)) return;
  // A copy is already finished, so it leaves the slot alone and an action waiting there is not
  // lost; the popup closes either way.
  if (!std::holds_alternative<MenuCopied>(result)) slot = std::move(result);
  ImGui::CloseCurrentPopup();
}

}  // namespace drav::block_view
