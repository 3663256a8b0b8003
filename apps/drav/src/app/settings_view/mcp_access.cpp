/*
 * Draws the settings section that lists the granted folders, and edits that list in place. Each
 * frame the rows come first, their switches writing straight into the grants; a removal is carried
 * out once the rows are done, then the add field is handled, and last comes the notice that either
 * one left. The rules of the list sit in add_mcp_folder and remove_mcp_folder, which draw nothing.
 * Nothing is saved here: `changed` is raised for the caller and never lowered.
 */
#include "app/settings_view/mcp_access.h"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "agent/harness/text_helpers.h"
#include "app/settings_view/settings_view.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"
#include "drav/ui/rtl_row.h"

namespace drav::app {
namespace mcp_rows {
namespace {

namespace C = settings_colour;

ui::Rgba notice_error() { return ui::themed(ui::rgb(179, 36, 47), ui::rgb(224, 108, 117)); }

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A line of text whose left edge is at x, centred on cy.
void paint_text_left(float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour) {
  // The painter centres text on the point it gets, so half the measured width is added: text 80
  // wide at x = 10 is centred on 50.
  settings_paint([&](ui::Painter& p) { p.text({x + ui::text_width(text, font) * 0.5f, cy}, text, font, colour); });
}

// Muted 11.5-point text that answers clicks, placed at the row's right end.
bool muted_click_text(ui::RightToLeftRow& row, std::string_view id, std::string_view text) {
  const ui::FontId font = ui::proportional_font(11.5f);
  const float w = ui::text_width(text, font);
  const ui::Rect r = row.place({w, 18});
  // Given both ends of the view, which need not be null-terminated. The button below has the same
  // name on each call, so this id alone keeps them apart.
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool clicked = ImGui::InvisibleButton("##click", ImVec2(w, 18));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopID();
  paint_text_left(r.min.x, r.center().y, text, font, C::muted_text());
  return clicked;
}

void muted_label(ui::RightToLeftRow& row, std::string_view text) {
  const ui::FontId font = ui::proportional_font(11.5f);
  const ui::Rect r = row.place({ui::text_width(text, font), 18});
  paint_text_left(r.min.x, r.center().y, text, font, C::muted_text());
}

void mcp_grant_path_label(const settings::McpFolderGrant& grant, ui::Rect column) {
  const ui::FontId font = ui::proportional_font(13);
  // A line break in a path would spill out of the row; a path that is too long is cut at the
  // column's edge by the clip below.
  const std::string line = agent::flatten_to_one_line(grant.path);
  ImGui::PushClipRect(ImVec2(column.min.x, column.min.y), ImVec2(column.max.x, column.max.y), true);
  paint_text_left(column.min.x, column.center().y, line, font, C::primary_text());
  ImGui::PopClipRect();
}

void mcp_grant_controls(settings::McpFolderGrant& grant, std::size_t i, ui::RightToLeftRow& row,
                        std::optional<std::size_t>& removal, bool& changed) {
  // Placed from the right, so Remove is outermost, then the Run commands switch with its label to
  // its left, then Edit files. The click only records the index, as the caller is still looping
  // over the list.
  if (muted_click_text(row, fmt::format("mcp_remove_{}", i), "Remove")) removal = i;
  row.place({8, 0});
  const std::pair<std::string_view, bool*> pairs[] = {{"Run commands", &grant.run}, {"Edit files", &grant.edit}};
  for (const auto& [label, flag] : pairs) {
    row.place({36, 20});
    // The row index keeps the ids apart, as in Run commands#0 and Run commands#1.
    const std::string id = fmt::format("{}#{}", label, i);
    if (settings_pill_button(ImGui::GetID(id.c_str()), *flag, false, 36, 20).clicked) {
      *flag = !*flag;
      changed = true;
    }
    row.place({6, 0});
    muted_label(row, label);
    row.place({10, 0});
  }
}

void mcp_folder_grant_row(settings::McpFolderGrant& grant, std::size_t i, std::optional<std::size_t>& removal,
                          bool& changed) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float height = kSettingsInteractHeight;
  // 326 is kept for the controls: a row 600 wide gives the path 274, and one 400 wide gives it 120
  // rather than 74.
  const float left_w = std::max(avail - 326.0f, 120.0f);
  mcp_grant_path_label(grant, {{top.x, top.y}, {top.x + left_w, top.y + height}});
  ui::RightToLeftRow row(top.x + avail, top.y + height * 0.5f, 0);
  mcp_grant_controls(grant, i, row, removal, changed);
  // The controls have moved the cursor, so it goes back to the corner and one full-size item
  // claims the row, whatever was drawn in it.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(avail, height));
}

void mcp_folder_list_editor(std::vector<settings::McpFolderGrant>& folders, std::string& typed,
                            std::optional<McpNotice>& notice, bool& changed) {
  // The 130 covers the gap of 8 and the button of 110, with 12 to spare.
  const float field_w = std::max(ImGui::GetContentRegionAvail().x - 130.0f, 160.0f);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  focus_text_field("mcp_new_folder", typed, "Full path of a folder", false, false, field_w);
  // Level with the field's box, whatever line offset the toolkit would give a same-line item.
  ImGui::SetCursorScreenPos(ImVec2(top.x + field_w + 8, top.y));
  // The add runs only on a click, and a refused one leaves `changed` alone.
  if (settings_button("Add folder", true, 110, 30).clicked && add_mcp_folder(folders, typed, notice)) changed = true;
}

void mcp_access_row(std::vector<settings::McpFolderGrant>& folders, std::string& typed,
                    std::optional<McpNotice>& notice, bool& changed) {
  settings_info_row(
      nullptr, "Read-only unless you grant a folder",
      "Apps that call Drav through `drav mcp serve` (Claude Desktop, Claude Code, Cursor, VS Code\u2026) can have "
      "Drav read and search. To let their tasks edit files or run commands in a folder without asking, add it here. "
      "Where the app supports it, Drav asks you for each other change; nothing is approved silently. These never "
      "apply to your own conversations.");
  // Erasing inside the loop would shift the later grants while their rows are being drawn, so it
  // waits until the loop ends.
  std::optional<std::size_t> removal;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    space(9);
    mcp_folder_grant_row(folders[i], i, removal, changed);
    space(9);
  }
  if (removal) {
    remove_mcp_folder(folders, *removal, notice);
    changed = true;
  }
  space(9);
  ImGui::BeginGroup();
  mcp_folder_list_editor(folders, typed, notice, changed);
  ImGui::EndGroup();
  space(9);
  // Read after the removal and the add, so an outcome shows in the same frame as its click.
  if (notice) {
    const ui::FontId font = ui::proportional_font(11.5f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    float h;
    {
      ui::FontScope f(font);
      h = ImGui::GetTextLineHeight();
    }
    paint_text_left(at.x, at.y + h * 0.5f, notice->text, font, notice->error ? notice_error() : C::muted_text());
    ImGui::Dummy(ImVec2(ui::text_width(notice->text, font), h));
    space(6);
  }
}

}  // namespace
}  // namespace mcp_rows

bool is_absolute_posix_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool is_absolute_windows_path(std::string_view path) {
  if (path.size() >= 2 && mcp_rows::is_separator(path[0]) && mcp_rows::is_separator(path[1])) return true;  // a share or device prefix
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // C:\x and c:/x pass; C: and C:x do not, being relative to the drive's current folder.
  return path.size() >= 3 && letter(path[0]) && path[1] == ':' && mcp_rows::is_separator(path[2]);
}

bool add_mcp_folder(std::vector<settings::McpFolderGrant>& folders, std::string& typed,
                    std::optional<McpNotice>& notice, bool (*is_absolute)(std::string_view)) {
  // An owned copy, because the notice still needs the text after `typed` is cleared.
  const std::string t(core::trim(typed));
  if (t.empty()) {
    notice = McpNotice{"Type the folder's full path first.", true};
    return false;
  }
  if (!is_absolute(t)) {
    notice = McpNotice{"Use the folder's full path (for example /home/you/project or C:\\code\\app).", true};
    return false;
  }
  // Compares whole trimmed texts, so /srv/a and /srv/a/ count as two folders.
  if (std::ranges::any_of(folders, [&](const auto& g) { return core::trim(g.path) == t; })) {
    notice = McpNotice{"That folder is already in the list.", true};
    return false;
  }
  // Listing a folder grants nothing by itself: both permissions start off.
  folders.push_back({t, false, false});
  typed.clear();
  notice = McpNotice{fmt::format("Added {} \u2014 turn on what outside apps may do there (both are off).", t), false};
  return true;
}

void remove_mcp_folder(std::vector<settings::McpFolderGrant>& folders, std::size_t index,
                       std::optional<McpNotice>& notice) {
  // An index past the end changes neither the list nor the notice.
  if (index >= folders.size()) return;
  // Copied before the erase, which destroys the grant that holds it.
  const std::string path(core::trim(folders[index].path));
  folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
  notice = McpNotice{fmt::format("Removed {} \u2014 outside apps are read-only there again.", path), false};
}

void mcp_access_section(SettingsView& view, bool& changed) {
  settings_section_heading("Other apps (MCP server)");
  ImGui::BeginGroup();
  mcp_rows::mcp_access_row(view.settings.mcp_folders, view.mcp_new_folder, view.mcp_notice, changed);
  ImGui::EndGroup();
  mcp_rows::space(2);
}

}  // namespace drav::app
