/*
 * Draws the file tree below the panel's root and carries out what the user does to its rows. Each
 * frame show_explorer_tab walks the listings held in ExplorerState; a folder without one gets a
 * background job, whose answer poll_listing_jobs later moves into the map. Clicks and drags on
 * rows are collected as actions and applied after the walk, so the sets it reads do not change
 * under it. The context menu comes next and a finished rename last. Both a delete and a rename
 * drop the listings and the pending jobs, which makes the next walk list the open folders afresh.
 */
#include "tools/tree.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/chrome/panel_parts.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/opener.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/animation.h"
#include "drav/ui/color.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using ui::rgb;
using ui::themed;

// Compares part by part without asking the file system: "a//b" equals "a/b", but "a/" has an empty
// last part and differs from "a". Links and ".." are not resolved.
bool same_path_parts(const fs::path& a, const fs::path& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

ui::Rgba selected_fill() { return themed(rgb(221, 226, 236), rgb(42, 42, 42)); }
ui::Rgba hovered_fill() { return themed(rgb(237, 239, 244), rgb(30, 30, 30)); }
ui::Rgba selected_label() { return themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
ui::Rgba label_colour() { return themed(rgb(61, 64, 70), rgb(190, 190, 190)); }
ui::Rgba dimmed_label() { return themed(rgb(85, 91, 102), rgb(116, 116, 116)); }
ui::Rgba icon_colour() { return themed(rgb(95, 97, 103), rgb(155, 155, 155)); }

// Scales alpha along with the colours and drops the fraction: 180 by 0.28 gives 50. Results above
// 255 are capped; `f` must not be negative.
ui::Rgba scaled(ui::Rgba c, float f) {
  auto s = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, v * f)); };
  return ui::Rgba{s(c.r), s(c.g), s(c.b), s(c.a)};
}

namespace tree_action {
// What a row can ask for. The paths are copies, so an action stays valid after the walk and when
// the listings are cleared.
struct Select { fs::path path; };
struct ToggleFolder { fs::path path; };
struct OpenFile { fs::path path; };
struct DragStart { fs::path path; bool is_dir; };
struct ContextMenu { fs::path path; bool is_dir; ui::Vec2 at; };
}  // namespace tree_action
using TreeAction = std::variant<tree_action::Select, tree_action::ToggleFolder, tree_action::OpenFile,
                                tree_action::DragStart, tree_action::ContextMenu>;

// A finished edit: the entry's old path and the text as typed. rename_entry does the trimming and
// the checks.
struct RenameRequest {
  fs::path path;
  bool is_dir = false;
  std::string text;
};

// A `turn` of 0 points right and 1 points down: at 1 the tip (1.98, 0) lands on (0, 1.98), and
// screen y grows downwards.
void tree_chevron(ui::Painter& p, ui::Vec2 c, float turn, ui::Rgba col) {
  // (−1.98, −3.6), (1.98, 0), (−1.98, 3.6) turned by a quarter per unit of `turn`.
  const float a = turn * 1.5707964f;
  const float cs = std::cos(a), sn = std::sin(a);
  auto at = [&](float x, float y) { return ui::Vec2{c.x + x * cs - y * sn, c.y + x * sn + y * cs}; };
  const ui::Vec2 pts[] = {at(-1.98f, -3.6f), at(1.98f, 0), at(-1.98f, 3.6f)};
  p.polyline(pts, false, ui::Stroke{1.6f, col});
}

void paint_folder(ui::Painter& p, ui::Vec2 c, ui::Rgba col) {
  const float l = c.x - 6.5f, r = c.x + 6.5f, t = c.y - 5.5f, b = c.y + 5.5f;
  const ui::Vec2 pts[] = {{l, b}, {l, t + 1}, {l + 4, t + 1}, {l + 5.5f, t + 3}, {r, t + 3}, {r, b}};
  p.polyline(pts, true, ui::Stroke{1.1f, col});
}

void paint_badge(ui::Painter& p, std::string_view name, ui::Vec2 c) {
  const bool light = ui::is_light_theme();
  // One colour gives three shades: a faint fill, a stronger ring and the glyph at full strength.
  auto disc = [&](ui::Rgba col, const char* glyph) {
    p.circle(c, 6.5f, scaled(col, 0.28f), ui::Stroke{1, scaled(col, 0.7f)});
    p.text(c, glyph, ui::proportional_font(8), col);
  };
  // There is no default, so a badge without a case here draws nothing. A new kind needs a case
  // here and its extensions in file_badge.
  switch (file_badge(name)) {
    case FileBadge::Braces:
      p.text(c, "{ }", ui::bold_font(9), themed(rgb(15, 107, 100), rgb(95, 208, 176)));
      break;
    case FileBadge::Ts:
      p.rect(ui::Rect{{c.x - 6.5f, c.y - 6.5f}, {c.x + 6.5f, c.y + 6.5f}}, 3, themed(rgb(26, 82, 142), rgb(49, 120, 198)),
             ui::Stroke{});
      p.text(c, "TS", ui::bold_font(7), rgb(255, 255, 255));
      break;
    case FileBadge::Js:
      p.rect(ui::Rect{{c.x - 6.5f, c.y - 6.5f}, {c.x + 6.5f, c.y + 6.5f}}, 3, themed(rgb(15, 107, 100), rgb(79, 195, 161)),
             ui::Stroke{});
      p.text(c, "JS", ui::bold_font(7), light ? rgb(255, 255, 255) : rgb(28, 28, 16));
      break;
    case FileBadge::Markdown: {
      const ui::Rgba col = themed(rgb(85, 88, 95), rgb(162, 162, 162));
      p.rect(ui::Rect{{c.x - 8, c.y - 5.5f}, {c.x + 8, c.y + 5.5f}}, 2.5f, ui::kNoFill, ui::Stroke{1.1f, col});
      // The letter sits 3 px left of the middle to leave room for the down arrow that the three
      // lines form.
      p.text(ui::Vec2{c.x - 3, c.y}, "M", ui::bold_font(7.5f), col);
      const ui::Stroke s{1.1f, col};
      p.line(ui::Vec2{c.x + 4, c.y - 2.5f}, ui::Vec2{c.x + 4, c.y + 2.5f}, s);
      p.line(ui::Vec2{c.x + 2.5f, c.y + 1}, ui::Vec2{c.x + 4, c.y + 2.5f}, s);
      p.line(ui::Vec2{c.x + 5.5f, c.y + 1}, ui::Vec2{c.x + 4, c.y + 2.5f}, s);
      break;
    }
    case FileBadge::Gear: disc(themed(rgb(86, 91, 102), rgb(147, 147, 147)), "\u2699"); break;
    case FileBadge::Image: disc(themed(rgb(123, 59, 168), rgb(160, 85, 204)), "I"); break;
    case FileBadge::Rust: disc(themed(rgb(15, 110, 42), rgb(180, 250, 114)), "R"); break;
    case FileBadge::Python: disc(themed(rgb(34, 92, 135), rgb(75, 139, 190)), "P"); break;
    case FileBadge::Go: disc(themed(rgb(10, 92, 116), rgb(0, 173, 216)), "G"); break;
    case FileBadge::Shell: disc(themed(rgb(15, 107, 100), rgb(69, 200, 160)), "$"); break;
    case FileBadge::Page: {
      const float l = c.x - 4.5f, r = c.x + 4.5f, t = c.y - 6, b = c.y + 6;
      const ui::Vec2 pts[] = {{l, t}, {r - 3, t}, {r, t + 3}, {r, b}, {l, b}};
      p.polyline(pts, true, ui::Stroke{1.1f, icon_colour()});
      break;
    }
  }
}

// Exact, case-sensitive names. Only the label's colour depends on this; such a folder opens like
// the others.
bool dimmed_folder(std::string_view name) {
  return name == "dist" || name == "build" || name == "target" || name == "node_modules";
}

// The rename field over the row; the request when Enter is pressed or the field loses focus.
std::optional<RenameRequest> rename_field(ExplorerState& e, ui::Rect row, float label_x) {
  // Starts 4 px left of the label; the field is then placed 4 px inside, so the edited text begins
  // at `label_x`, where the label stood.
  const ui::Rect frame{{label_x - 4, row.min.y + 2}, {row.max.x - 6, row.max.y - 2}};
  ui::DrawListPainter p = ui::window_painter();
  p.rect(frame, 4, themed(rgb(255, 255, 255), rgb(17, 17, 17)), ui::Stroke{1, themed(rgb(2, 38, 251), rgb(129, 147, 255))});
  // Asks for the keys once, in the first frame after Rename was chosen. Asking every frame would
  // pull the focus back, and losing the focus is one of the ways to finish the edit.
  if (std::exchange(e.focus_rename, false)) ui::focus_next_text_field();
  ImGui::SetCursorScreenPos(ImVec2(frame.min.x + 4, frame.min.y + 1));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, selected_label().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 2));
  ui::TextFieldResult r;
  {
    ui::FontScope font(ui::proportional_font(12.5f));
    r = ui::text_field("tree_rename", e.rename_text, {}, false, frame.width() - 8);
  }
  // The toolkit selects the whole name as the field takes the keys; typing replaces what is
  // shown selected, so the selection is the stem and the extension stays.
  if (ImGui::IsItemActivated())
    if (ImGuiInputTextState* st = ImGui::GetInputTextState(ImGui::GetItemID())) {
      // Counted in characters, not bytes. For "notes.txt" the stem is 5, so 0 to 5 is selected and
      // the cursor stands before the dot.
      const int stem = static_cast<int>(rename_stem_chars(e.rename_text, e.rename_target->is_dir));
      st->Stb.select_start = 0;
      st->Stb.select_end = stem;
      st->Stb.cursor = stem;
      st->CursorFollow = true;
    }
  // Asks about the last item submitted, so it has to stay ahead of any other widget.
  const bool lost = ImGui::IsItemDeactivated();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  // Checked before the commit below: Escape can also take the focus from the field, and that would
  // otherwise count as a finished edit and rename the entry.
  if (app::escape_pressed_this_frame()) {
    e.rename_target.reset();
    return std::nullopt;
  }
  // `rename_target` stays set here; show_explorer_tab clears it when it takes the request.
  if (r.submitted || lost) return RenameRequest{e.rename_target->path, e.rename_target->is_dir, e.rename_text};
  return std::nullopt;
}

// Draws one folder's rows and calls itself for each expanded folder, so children follow their
// parent directly. `depth` is 0 for the root's own entries. A folder not listed yet gets no rows
// this frame; they appear once poll_listing_jobs has stored its listing.
void show_file_tree(ToolsPanel& panel, const fs::path& folder, int depth, float width, std::vector<TreeAction>& actions,
                    std::optional<RenameRequest>& rename) {
  ExplorerState& e = panel.explorer;
  auto found = e.listings.find(folder);
  if (found == e.listings.end()) {
    // Without this check each frame would start another job for the same folder until the first
    // answer came.
    const bool pending = std::any_of(e.listing_jobs.begin(), e.listing_jobs.end(),
                                     [&](const auto& j) { return same_path_parts(j.folder, folder); });
    if (!pending) e.listing_jobs.push_back({folder, chips::spawn_folder_listing(folder)});
    return;
  }
  // Listings are added only before drawing, and map nodes stay put.
  const std::vector<TreeEntry>& entries = found->second;
  ui::DrawListPainter p = ui::window_painter();
  for (const TreeEntry& entry : entries) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Rect row{{at.x, at.y}, {at.x + width, at.y + 24}};
    // A file row out of view costs its height only; a folder may hold rows that are in view.
    if (!entry.is_folder && !ImGui::IsRectVisible(ImVec2(row.min.x, row.min.y), ImVec2(row.max.x, row.max.y))) {
      ImGui::Dummy(ImVec2(width, 24));
      continue;
    }
    const fs::path full = folder / entry.name;
    const std::string id = full.string();
    // The full path keeps rows of the same name apart, such as "a/mod.rs" and "b/mod.rs", since
    // all depths share one window.
    ImGui::PushID(id.c_str());
    ImGui::InvisibleButton("tree_row", ImVec2(width, 24), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool visible = ImGui::IsItemVisible();
    const bool hovered = ImGui::IsItemHovered();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    const bool right = ImGui::IsItemClicked(ImGuiMouseButton_Right);
    // Needs 4 px of movement, so a press alone is no drag. No drag starts while a name is being
    // edited.
    const bool drag = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4) && !e.rename_target;
    // Taken while the row's path is still on the ID stack, which gives each folder's chevron an ID
    // of its own.
    const ImGuiID chev = ImGui::GetID("tree_chev");
    ImGui::PopID();
    const bool is_selected = e.selected && same_path_parts(*e.selected, full);
    const bool expanded = entry.is_folder && e.expanded.contains(full);
    // Only the painting is skipped for a folder row out of view; the code after this block must
    // still run to reach its children.
    if (visible) {
      if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      const ui::Rect fill{{row.min.x + 8, row.min.y + 0.5f}, {row.max.x - 8, row.max.y - 0.5f}};
      if (is_selected) p.rect(fill, 5, selected_fill(), ui::Stroke{});
      else if (hovered) p.rect(fill, 5, hovered_fill(), ui::Stroke{});
      // Each level indents by 16 px, and the +1 sets the first level in from the root's row: the
      // root's chevron is at 25, depth 0 at 41, depth 1 at 57. The label follows 36 px after the
      // chevron.
      const float x0 = row.min.x + 25 + (depth + 1) * 16.0f;
      const float cy = row.center().y;
      if (entry.is_folder) {
        tree_chevron(p, ui::Vec2{x0, cy}, app::hover_fade(chev, expanded, 0.16f), icon_colour());
        paint_folder(p, ui::Vec2{x0 + 20, cy}, icon_colour());
      } else {
        paint_badge(p, entry.name, ui::Vec2{x0 + 20, cy});
      }
      const bool renaming = e.rename_target && same_path_parts(e.rename_target->path, full);
      if (renaming) {
        if (auto r = rename_field(e, row, x0 + 36)) rename = std::move(r);
        // The field has moved the layout cursor. This puts it back at the row's lower edge, where
        // the next row belongs.
        ImGui::SetCursorScreenPos(ImVec2(row.min.x, row.max.y));
      } else {
        // Selection wins over dimming, so a selected "build" gets the selected colour.
        const ui::Rgba col = is_selected ? selected_label() : entry.is_folder && dimmed_folder(entry.name) ? dimmed_label()
                                                                                                          : label_colour();
        app::paint_text_left(p, x0 + 36, cy, entry.name, ui::proportional_font(12.5f), col);
      }
    }
    // The first press on a file selects it and the second opens it. A folder toggles on each
    // press, so a double click leaves it as it was.
    if (double_clicked && !entry.is_folder) actions.push_back(tree_action::OpenFile{full});
    else if (clicked)
      actions.push_back(entry.is_folder ? TreeAction{tree_action::ToggleFolder{full}} : TreeAction{tree_action::Select{full}});
    if (right) {
      const ImVec2 m = ImGui::GetIO().MousePos;
      const ui::Vec2 pos = ImGui::IsMousePosValid() ? ui::Vec2{m.x, m.y} : row.center();
      actions.push_back(tree_action::ContextMenu{full, entry.is_folder, pos});
      // Selects the row as well, so the entry the menu speaks of is highlighted.
      actions.push_back(tree_action::Select{full});
    }
    // `drag` stays true for as long as the button is held; the test of `dragged_file` keeps later
    // frames from starting the same drag again.
    if (drag && !panel.dragged_file) actions.push_back(tree_action::DragStart{full, entry.is_folder});
    // Uses the state read before this frame's clicks are applied, so a toggled folder changes in
    // the next frame.
    if (expanded) show_file_tree(panel, full, depth + 1, width, actions, rename);
  }
}

// Reacts to the press of the button, not its release. The width of 190 is also used by the
// separator, the menu's padding and the screen limit in show_context_menu; change them together.
bool tree_ctx_item(const char* label) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect r{{at.x, at.y}, {at.x + 190, at.y + 27}};
  ImGui::PushID(label);
  ImGui::InvisibleButton("tree_ctx_item", ImVec2(190, 27));
  ImGui::PopID();
  ui::DrawListPainter p = ui::window_painter();
  if (ImGui::IsItemHovered()) p.rect(r, 4, themed(rgb(234, 238, 247), rgb(48, 48, 48)), ui::Stroke{});
  app::paint_text_left(p, r.min.x + 12, r.center().y, label, ui::proportional_font(12.5f),
                       themed(rgb(23, 25, 27), rgb(230, 230, 230)));
  return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

// The line is painted without taking up room, so the second spacer covers its 1 px as well as the
// gap of 3 below it.
void tree_ctx_separator() {
  ImGui::Dummy(ImVec2(190, 3));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ui::DrawListPainter p = ui::window_painter();
  p.rect(ui::Rect{{at.x, at.y}, {at.x + 190, at.y + 1}}, 0, themed(rgb(226, 230, 238), rgb(55, 55, 55)), ui::Stroke{});
  ImGui::Dummy(ImVec2(190, 1 + 3));
}

// Draws the menu and carries out the chosen item; true when the menu is to close.
bool file_tree_context_menu(ToolsPanel& panel, std::optional<PanelAction>& action) {
  ExplorerState& e = panel.explorer;
  const ExplorerState::Menu menu = *e.context_menu;
  // For a file the two Open items use the folder that holds it: "/w/a.txt" gives "/w".
  const fs::path folder = entry_folder(menu.path, menu.is_dir);
  ImGui::Dummy(ImVec2(190, 5));
  bool close = false;
  if (tree_ctx_item("Open in New Pane")) {
    action = panel_action::OpenFolderInNewPane{folder};
    close = true;
  }
  if (tree_ctx_item("Open in New Tab")) {
    action = panel_action::OpenFolderInNewTab{folder};
    close = true;
  }
  if (tree_ctx_item("Reveal in Files")) {
    platform::reveal_in_file_manager(menu.path);
    close = true;
  }
  if (tree_ctx_item("Rename")) {
    // Only prepares the edit. The tree is already drawn at this point, so the field shows in the
    // next frame.
    e.rename_target = ExplorerState::RenameTarget{menu.path, menu.is_dir};
    e.rename_text = menu.path.has_filename() ? core::from_utf8_lossy(menu.path.filename().string()) : "";
    e.focus_rename = true;
    close = true;
  }
  // Armed for one path only, so a click on one folder never arms another.
  const bool armed = e.armed_delete && same_path_parts(*e.armed_delete, menu.path);
  if (tree_ctx_item(armed ? "Delete \u2014 click again" : "Delete")) {
    // The first click on a folder changes the label and leaves the menu open; the second deletes
    // the folder with its contents. A file is deleted at the first click.
    if (menu.is_dir && !armed) {
      e.armed_delete = menu.path;
    } else {
      action = panel_action::ShowNotice{delete_entry(menu.path)};
      e.armed_delete.reset();
      // Done after a failed delete too, since part of a folder may be gone by then. `expanded` is
      // kept, so folders that were open are listed again.
      e.listings.clear();
      // A job started before the delete could still answer with the deleted entry in its list.
      e.listing_jobs.clear();
      e.selected.reset();
      close = true;
    }
  }
  tree_ctx_separator();
  if (tree_ctx_item("Attach as Context")) {
    action = panel_action::AttachAsContext{display_relative_path(panel.root, menu.path)};
    close = true;
  }
  tree_ctx_separator();
  if (tree_ctx_item("Copy Path")) {
    ImGui::SetClipboardText(core::from_utf8_lossy(menu.path.string()).c_str());
    close = true;
  }
  if (tree_ctx_item("Copy Relative Path")) {
    ImGui::SetClipboardText(display_relative_path(panel.root, menu.path).c_str());
    close = true;
  }
  ImGui::Dummy(ImVec2(190, 5));
  return close;
}

// `just_opened` is true in the frame of the right click that opened the menu; that same press
// could otherwise count as a click outside and close it at once. `e.context_menu` must be set.
void show_context_menu(ToolsPanel& panel, std::optional<PanelAction>& action, bool just_opened) {
  ExplorerState& e = panel.explorer;
  // Escape or a click outside closes it; the catcher sits behind the menu.
  const bool outside = app::popup_click_catcher("##tree_ctx_catcher") && !just_opened;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // Keeps the menu's right edge 8 px inside the screen: at a width of 1280 the limit is 1082, so a
  // click at 1200 opens the menu at 1082.
  const float x = std::min(e.context_menu->at.x, screen.x - 190 - 8);
  ImGui::SetNextWindowPos(ImVec2(x, e.context_menu->at.y));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::menu_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::menu_border_color().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // With no spacing or padding the items touch, and the menu's size is just the sum of its items
  // and spacers.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::Begin("##tree_ctx", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove);
  // Above the catcher, which brings itself to the front every frame.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // Has to be asked between Begin and End, while the menu is the current window.
  const bool inside = ImGui::IsWindowHovered();
  const bool chose = file_tree_context_menu(panel, action);
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // `inside` keeps the menu open when the catcher reports a click that was on the menu itself.
  if (chose || app::escape_pressed_this_frame() || (outside && !inside)) {
    e.context_menu.reset();
    // Disarms along with closing, so a menu opened later on the same folder starts at the plain
    // "Delete" again.
    e.armed_delete.reset();
  }
}

}  // namespace

// Moves finished listings into the map without waiting; true while a job is still outstanding. It
// changes `listings`, so it must not run during the tree walk, which holds references into them.
bool poll_listing_jobs(ExplorerState& explorer) {
  auto& jobs = explorer.listing_jobs;
  for (auto it = jobs.begin(); it != jobs.end();) {
    auto got = it->answer.try_recv();
    if (got) {
      explorer.listings[it->folder] = std::move(*got);
    } else if (got.error() == core::TryRecvError::Disconnected) {
      explorer.listings[it->folder] = {};  // the worker died: an empty folder
    } else {
      // Only an unfinished job steps forward here; for a finished one erase already returns the
      // next position.
      ++it;
      continue;
    }
    it = jobs.erase(it);
  }
  return !jobs.empty();
}

// Compares whole parts, so "/w/app" is no prefix of "/w/apple". Below the root "/w/app",
// "/w/app/src/a.rs" gives "src/a.rs" and the root itself gives an empty string. A path outside the
// root comes back in full.
std::string display_relative_path(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return core::from_utf8_lossy(path.string());
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return core::from_utf8_lossy(rest.string());
}

fs::path entry_folder(const fs::path& path, bool is_dir) { return is_dir ? path : path.parent_path(); }

// Goes by the text after the last dot, with case: "a.d.ts" counts as "ts", while "A.PNG",
// "Makefile" and a name ending in a dot get the plain page.
FileBadge file_badge(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return FileBadge::Page;
  const std::string_view ext = name.substr(dot + 1);
  struct Row {
    std::string_view ext;
    FileBadge badge;
  };
  static constexpr Row kRows[] = {
      {"json", FileBadge::Braces}, {"lock", FileBadge::Braces}, {"ts", FileBadge::Ts},       {"tsx", FileBadge::Ts},
      {"js", FileBadge::Js},       {"mjs", FileBadge::Js},      {"cjs", FileBadge::Js},      {"jsx", FileBadge::Js},
      {"md", FileBadge::Markdown}, {"toml", FileBadge::Gear},   {"yaml", FileBadge::Gear},   {"yml", FileBadge::Gear},
      {"png", FileBadge::Image},   {"jpg", FileBadge::Image},   {"jpeg", FileBadge::Image},  {"svg", FileBadge::Image},
      {"gif", FileBadge::Image},   {"rs", FileBadge::Rust},     {"py", FileBadge::Python},   {"go", FileBadge::Go},
      {"sh", FileBadge::Shell},    {"bash", FileBadge::Shell},
  };
  for (const Row& r : kRows)
    if (r.ext == ext) return r.badge;
  return FileBadge::Page;
}

// Returns the notice to show for success and failure alike; file system errors arrive through `ec`
// and are not thrown.
std::string delete_entry(const fs::path& path) {
  const std::string shown = core::from_utf8_lossy(path.string());
  std::error_code ec;
  // The entry itself: a link to a folder loses only the link.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (!ec) {
    // remove_all may fail partway, with some of the contents already deleted; the notice then
    // carries its error.
    if (fs::is_directory(st)) fs::remove_all(path, ec);
    else fs::remove(path, ec);
  }
  if (ec) return "Could not delete " + shown + ": " + ec.message();
  return "Deleted " + shown;
}

// Gives the new path on success, a notice on failure, and neither when there is nothing to do.
// Spaces around the typed name are dropped first.
Renamed rename_entry(const fs::path& path, std::string_view typed) {
  const std::string name(core::trim(typed));
  const std::string current = path.has_filename() ? path.filename().string() : "";
  // Leaving the field without a change ends here, with no file operation and no notice.
  if (name.empty() || name == current) return {};
  // A name that leaves the folder would move the entry somewhere else.
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." || name == "..")
    return {std::nullopt, "Could not rename to \u201c" + name + "\u201d: a name cannot hold a folder part"};
  const fs::path target = path.parent_path() / name;
  // A plain rename would replace a file already named so without a word.
  int err = 0;
  // With this flag the kernel itself refuses with EEXIST when the target exists, so the check and
  // the rename are one step.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Read at once, before another call can overwrite it.
    err = errno;
    if (err == EINVAL || err == ENOSYS) {  // a file system without the flag
      std::error_code ec;
      // Looks at the entry itself, so a link at the target counts as taken even when it points
      // nowhere. When the target is not found, the plain rename goes ahead.
      if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) err = EEXIST;
      else err = ::rename(path.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
  }
  if (err != 0)
    return {std::nullopt, "Could not rename to \u201c" + name + "\u201d: " + std::generic_category().message(err)};
  return {target, std::nullopt};
}

// Counts characters, not bytes, up to the last dot: "archive.tar.gz" gives 11, which leaves only
// ".gz" outside the selection.
std::size_t rename_stem_chars(std::string_view name, bool is_dir) {
  const std::size_t dot = name.rfind('.');
  // A dot file (".env") or a folder has no extension to keep.
  if (is_dir || dot == std::string_view::npos || dot == 0) return core::char_count(name);
  return core::char_count(name.substr(0, dot));
}

// Draws the tab and then applies the frame's input. It starts listing jobs but does not collect
// their answers; poll_listing_jobs has to run between frames for rows to appear.
std::optional<PanelAction> show_explorer_tab(ToolsPanel& panel, ui::Rect body) {
  ExplorerState& e = panel.explorer;
  // One action leaves per frame, and a later writer replaces an earlier one: first the opened
  // file, then the menu's choice, then a rename's notice.
  std::optional<PanelAction> action;
  const float width = body.width();
  ImGui::SetCursorScreenPos(ImVec2(body.min.x, body.min.y));
  ImGui::BeginChild("tree_list", ImVec2(width, body.height()), false, ImGuiWindowFlags_NoBackground);
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Rect row{{at.x, at.y}, {at.x + width, at.y + 24}};
    // The root's row is only a spacer with paint over it, so it takes no clicks and cannot be
    // folded, renamed or deleted here.
    ImGui::Dummy(ImVec2(width, 24));
    ui::DrawListPainter p = ui::window_painter();
    p.rect(ui::Rect{{row.min.x + 8, row.min.y + 0.5f}, {row.max.x - 8, row.max.y - 0.5f}}, 5, selected_fill(), ui::Stroke{});
    tree_chevron(p, ui::Vec2{row.min.x + 25, row.center().y}, 1, icon_colour());
    paint_folder(p, ui::Vec2{row.min.x + 45, row.center().y}, icon_colour());
    // A root such as "/" has no last part, so the whole path is shown.
    const std::string name = panel.root.has_filename() ? panel.root.filename().string() : panel.root.string();
    app::paint_text_left(p, row.min.x + 61, row.center().y, core::from_utf8_lossy(name), ui::proportional_font(12.5f),
                         selected_label());
  }
  std::vector<TreeAction> actions;
  std::optional<RenameRequest> rename;
  show_file_tree(panel, panel.root, 0, width, actions, rename);
  ImGui::Dummy(ImVec2(1, 8));
  ImGui::EndChild();

  bool menu_opened = false;
  // Applied in the order collected, after the child window is closed. A double click's OpenFile
  // sets `action`, the others change the panel's state.
  for (TreeAction& a : actions) {
    if (auto* s = std::get_if<tree_action::Select>(&a)) {
      e.selected = s->path;
    } else if (auto* t = std::get_if<tree_action::ToggleFolder>(&a)) {
      // erase returns 0 when the folder was not expanded, and only then is it added.
      if (!e.expanded.erase(t->path)) e.expanded.insert(t->path);
      e.selected = t->path;
    } else if (auto* o = std::get_if<tree_action::OpenFile>(&a)) {
      action = panel_action::OpenFileInEditor{o->path, std::nullopt};
    } else if (auto* d = std::get_if<tree_action::DragStart>(&a)) {
      panel.dragged_file = ToolsPanel::DraggedFile{d->path, display_relative_path(panel.root, d->path)};
    } else if (auto* c = std::get_if<tree_action::ContextMenu>(&a)) {
      e.context_menu = ExplorerState::Menu{c->path, c->is_dir, c->at};
      menu_opened = true;
    }
  }
  // Comes after the loop, so a menu opened by this frame's right click is already drawn in this
  // frame.
  if (e.context_menu) show_context_menu(panel, action, menu_opened);
  if (rename) {
    // Cleared before the outcome is known: the field closes even when the name is refused, and the
    // notice gives the reason.
    e.rename_target.reset();
    const Renamed done = rename_entry(rename->path, rename->text);
    if (done.path) {
      e.selected = *done.path;
      // Keeps the old path beside the new one, so that state still holding the old path can be
      // matched to the entry.
      e.moved = ExplorerState::Moved{rename->path, *done.path};
    }
    if (done.notice) action = panel_action::ShowNotice{*done.notice};
    // As after a delete, an older listing or a job under way could still hold the old name. This
    // also runs when nothing was renamed, at the cost of a fresh listing.
    e.listings.clear();
    e.listing_jobs.clear();
  }
  return action;
}

}  // namespace drav::tools
