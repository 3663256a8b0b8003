/*
 * Draws a line of chips for the project's tools, the folder and the git branch, then the picker of
 * the chip that is open. draw_chip_bar runs every frame: it draws the chips first, notes their
 * rectangles, and places the open picker at its chip's. What lasts between frames, such as the
 * open picker, the highlighted row and the search texts, lives in ChipBarMemory. Choices come back
 * as one optional ChipAction for the caller to carry out; nothing is run here.
 */
#include "chips/bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "agent/session/composer_rules.h"
#include "chips/pickers.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/opener.h"
#include "drav/shell/login_env.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"

namespace drav::chips {

namespace {

using ui::rgb;

ui::Rgba chip_fill() { return ui::themed(rgb(237, 237, 239), rgb(17, 17, 17)); }
ui::Rgba chip_border() { return ui::themed(rgb(213, 214, 218), rgb(42, 42, 42)); }
ui::Rgba hover_overlay() { return ui::Rgba{38, 38, 38, 5}; }
ui::Rgba project_green() { return ui::themed(rgb(15, 110, 42), rgb(180, 250, 114)); }
ui::Rgba bar_primary() { return ui::themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
ui::Rgba bar_secondary() { return ui::themed(rgb(95, 97, 103), rgb(155, 155, 155)); }

// These share the signature ChipIcon needs. The badges ignore the text colour; the folder glyph is
// painted in it.
void js_icon(ui::Painter& p, ui::Rect b, ui::Rgba) { ui::paint_js_badge(p, b); }
void python_icon(ui::Painter& p, ui::Rect b, ui::Rgba) { ui::paint_two_disc_badge(p, b); }
void rust_icon(ui::Painter& p, ui::Rect b, ui::Rgba) { ui::paint_r_badge(p, b); }
void go_icon(ui::Painter& p, ui::Rect b, ui::Rgba) { ui::paint_go_badge(p, b); }
void folder_icon(ui::Painter& p, ui::Rect b, ui::Rgba c) { ui::paint_folder_glyph(p, b, c); }

// Reads the item submitted last, so it has to be called before another item is added.
ui::Rect item_rect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {{a.x, a.y}, {b.x, b.y}};
}

// A branch or toolchain name: never an option, never a control character.
bool safe_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there and
  // count as control characters.
  return std::none_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

// A clicked chip keeps the keyboard navigation's focus, and Enter would activate it again in
// the next frame, ahead of the picker it opened; the chips let go of it.
void drop_nav_focus() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // SetNavID needs a navigation window, hence the check; id 0 leaves no item focused.
  if (g.NavWindow) ImGui::SetNavID(0, g.NavLayer, 0, ImRect());
}

// Toggles the picker of a project chip.
void toggle(ChipBarMemory& m, OpenPicker which) {
  drop_nav_focus();
  // The highlight is an index into the open picker's rows and means nothing in another list.
  m.highlighted = 0;
  m.open_picker = m.open_picker == which ? OpenPicker::None : which;
}

void hover(const char* key, ui::Rect rect, bool hovered) {
  feature_info::feature_info_hover(ImGui::GetID(key), rect, hovered, key);
}

struct GitClicks {
  bool branch = false, changes = false;
  ui::Rect rect;
};

// One frame holding two buttons, the branch name and the count of changes. With text widths 40 and
// 20 the chip is 106 wide: the branch button covers 0 to 71, the changes button 72 to 106, and the
// divider is at 71. The count starts at 79 and ends at 99, which leaves 7 on the right.
GitClicks git_chip(const agent::BranchInfo& git, bool hover_card) {
  GitClicks out;
  const ui::FontId f = ui::monospace_font(12);
  const std::string changes = "\xC2\xB1 " + std::to_string(git.changed);
  const float bw = ui::text_width(git.name, f), cw = ui::text_width(changes, f);
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = bw + cw + 46;
  // Reserves the whole chip and supplies its rectangle; the cursor then goes back to lay the two
  // buttons over it.
  ImGui::Dummy(ImVec2(w, 20));
  out.rect = item_rect();
  const float left = o.x, cy = o.y + 10;
  ImGui::SetCursorScreenPos(o);
  out.branch = ImGui::InvisibleButton("chip_git_branch", ImVec2(bw + 31, 20));
  const bool branch_hovered = ImGui::IsItemHovered();
  ImGui::SetCursorScreenPos(ImVec2(left + bw + 32, o.y));
  out.changes = ImGui::InvisibleButton("chip_git_pm", ImVec2(w - bw - 32, 20));
  const bool changes_hovered = ImGui::IsItemHovered();
  ImGui::SetCursorScreenPos(ImVec2(left + w, o.y));
  // An empty item at the right edge ends the chip, and a following SameLine goes on from there.
  ImGui::Dummy(ImVec2(0, 20));
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  // Painted after both buttons, when their hover state is known: fill first, then the overlay,
  // then glyph and text on top.
  p.rect(out.rect, 4, chip_fill(), ui::Stroke{1, chip_border()});
  if (branch_hovered) p.rect({{left, o.y}, {left + bw + 31, o.y + 20}}, 4, hover_overlay(), ui::Stroke{});
  if (changes_hovered) p.rect({{left + bw + 32, o.y}, {left + w, o.y + 20}}, 4, hover_overlay(), ui::Stroke{});
  ui::paint_branch_glyph(p, {{left + 7, cy - 6}, {left + 19, cy + 6}});
  chip_text_left(p, left + 24, cy, git.name, f, project_green());
  p.line({left + bw + 31, cy - 5.5f}, {left + bw + 31, cy + 5.5f}, ui::Stroke{1, chip_border()});
  chip_text_left(p, left + bw + 39, cy, changes, f, bar_secondary());
  if (hover_card) hover("chips.git", out.rect, branch_hovered || changes_hovered);
  return out;
}

}  // namespace

// Returns the command twice, first with the bare name and then with the name quoted for the shell.
// The closing "--" makes git read the name as a branch even when a file is called the same. A
// refused name gives nothing, and the caller shows a toast.
std::optional<std::pair<std::string, std::string>> checkout_command(std::string_view branch) {
  if (!safe_name(branch)) return std::nullopt;
  const std::string name(branch);
  return std::pair{"git checkout " + name, "git checkout " + platform::shell_single_quote(name) + " --"};
}

// Works like checkout_command, with the same check on the name.
std::optional<std::pair<std::string, std::string>> rustup_default_command(std::string_view toolchain) {
  if (!safe_name(toolchain)) return std::nullopt;
  const std::string name(toolchain);
  return std::pair{"rustup default " + name, "rustup default " + platform::shell_single_quote(name)};
}

ui::Response draw_chip(std::string_view id, std::string_view text, ChipIcon icon, ui::Rgba text_colour, float icon_size) {
  const ui::FontId f = ui::monospace_font(12);
  const float tw = ui::text_width(text, f);
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImGui::PushID(id.data(), id.data() + id.size());
  // The width is 7 + icon + 5 + text + 7, so a 12 wide icon and 40 of text give 71; the painting
  // below uses the same offsets. Each chip uses the label "chip", and the pushed id tells them
  // apart.
  const bool clicked = ImGui::InvisibleButton("chip", ImVec2(7 + icon_size + 5 + tw + 7, 20));
  ImGui::PopID();
  ui::Response r{clicked, ImGui::IsItemHovered(), item_rect()};
  // Only painting is skipped for a chip out of view; the response is filled in either way.
  if (ImGui::IsItemVisible()) {
    ui::DrawListPainter p(ImGui::GetWindowDrawList());
    p.rect(r.rect, 4, chip_fill(), ui::Stroke{1, chip_border()});
    if (r.hovered) p.rect(r.rect, 4, hover_overlay(), ui::Stroke{});
    const float cy = o.y + 10;
    icon(p, {{o.x + 7, cy - icon_size / 2}, {o.x + 7 + icon_size, cy + icon_size / 2}}, text_colour);
    chip_text_left(p, o.x + 7 + icon_size + 5, cy, text, f, text_colour);
  }
  return r;
}

std::optional<ChipAction> draw_chip_bar(ChipBarState s) {
  ChipBarMemory& m = s.memory;
  std::optional<ChipAction> result;
  auto run = [&](std::pair<std::string, std::string> cmd) {
    return ChipAction{ChipAction::Kind::RunCommand, std::move(cmd.first), std::move(cmd.second), {}};
  };
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
  // The seed serves as a number in pointer form, to keep the ids of several bars apart; it is
  // never dereferenced.
  ImGui::PushID(static_cast<const void*>(reinterpret_cast<const char*>(s.id_seed)));
  // Asked in each frame for the answer of a folder dialog started earlier. A chip or picker used
  // later in the same frame overwrites this result.
  if (auto chosen = choose_folder_with_dialog(m.dir_picker.dialog)) result = run(std::move(*chosen));

  // Taken once before any chip is drawn, so a click on one chip does not change how the others
  // behave in this frame.
  const bool any_open = m.open_picker != OpenPicker::None;
  struct Project {
    bool present;
    const std::string* version;
    ChipIcon icon;
    float size;
    const char* hover;
    OpenPicker opens;
  };
  // The order here is the order on screen. The version pointer is null exactly when the tool is
  // absent, and `present` is checked before it is followed.
  const Project projects[] = {
      {s.facts.node.has_value(), s.facts.node ? &s.facts.node->version : nullptr, js_icon, 13, "chips.node", OpenPicker::Node},
      {s.facts.python.has_value(), s.facts.python ? &s.facts.python->version : nullptr, python_icon, 12, "chips.python",
       OpenPicker::Python},
      {s.facts.rust.has_value(), s.facts.rust ? &s.facts.rust->version : nullptr, rust_icon, 12, "chips.rust", OpenPicker::Rust},
      {s.facts.go.has_value(), s.facts.go ? &s.facts.go->version : nullptr, go_icon, 12, "chips.go", OpenPicker::Go},
  };
  // While a picker is open Enter is its own; the chips must not take it as an activation.
  ImGui::PushItemFlag(ImGuiItemFlags_NoNav, any_open);
  // Indexed by the value of OpenPicker, so there must be a slot for the highest one. A chip that
  // is not drawn leaves its slot empty.
  std::optional<ui::Rect> anchors[7];
  bool first = true;
  auto same_line = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  for (const Project& pr : projects) {
    if (!pr.present) continue;
    same_line();
    const ui::Response r = draw_chip(pr.hover, *pr.version, pr.icon, project_green(), pr.size);
    anchors[std::size_t(pr.opens)] = r.rect;
    if (!any_open) hover(pr.hover, r.rect, r.hovered);
    if (r.clicked) toggle(m, pr.opens);
  }

  same_line();
  const ui::Response dir = draw_chip("chips.dir", s.folder_label, folder_icon, bar_primary(), 12);
  anchors[std::size_t(OpenPicker::Folder)] = dir.rect;
  if (!any_open) hover("chips.dir", dir.rect, dir.hovered);
  // Does not go through toggle, because opening must also clear the search text and read the
  // folder anew.
  if (dir.clicked) {
    drop_nav_focus();
    if (m.open_picker == OpenPicker::Folder) {
      m.open_picker = OpenPicker::None;
    } else {
      m.open_picker = OpenPicker::Folder;
      m.highlighted = 0;
      m.dir_picker.query.clear();
      open_dir_picker(m.dir_picker, s.folder);
    }
  }

  if (s.facts.branch) {
    same_line();
    const GitClicks g = git_chip(*s.facts.branch, !any_open);
    anchors[std::size_t(OpenPicker::Git)] = g.rect;
    if (g.branch) {
      drop_nav_focus();
      if (m.open_picker == OpenPicker::Git) {
        m.open_picker = OpenPicker::None;
      } else {
        m.open_picker = OpenPicker::Git;
        m.highlighted = 0;
        m.branch_query.clear();
        // A request for branch_picker, which receives this field by name along with the cleared
        // query.
        m.focus_search = true;
      }
    }
    // Asks for the review without touching the open picker.
    if (g.changes) result = ChipAction{ChipAction::Kind::ReviewChanges, {}, {}, {}};
  }

  ImGui::PopItemFlag();
  // A picker opened by a click in this frame already has its chip's rectangle. If the chip is
  // gone, the folder chip, which is always drawn, stands in until the case below closes the
  // picker.
  const ui::Rect anchor = anchors[std::size_t(m.open_picker)].value_or(dir.rect);
  const auto close = [&] { m.open_picker = OpenPicker::None; };
  switch (m.open_picker) {
    case OpenPicker::None: break;
    case OpenPicker::Node: {
      // The facts can change while the picker is open. Each tool's case and the git case check
      // theirs before use and close when it is missing.
      if (!s.facts.node) {
        close();
        break;
      }
      const auto& rows = s.facts.node->installed;
      // Stays empty when the version in use is not among the installed ones.
      std::optional<std::size_t> current;
      if (auto it = std::find(rows.begin(), rows.end(), s.facts.node->version); it != rows.end())
        current = std::size_t(it - rows.begin());
      const ListPick pick = list_picker(s.id_seed, "node", anchor, "Installed", rows, 240, current, m.highlighted);
      if (pick.kind == PickKind::Close) close();
      if (pick.kind == PickKind::Chosen) {
        close();
        // The index refers to the same `rows` that list_picker was given. The version travels as
        // plain data, with no command line built from it.
        result = ChipAction{ChipAction::Kind::UseNodeVersion, {}, {}, rows[pick.index]};
      }
      break;
    }
    case OpenPicker::Rust: {
      if (!s.facts.rust) {
        close();
        break;
      }
      const auto& rust = *s.facts.rust;
      // With no toolchains to choose from, a card with the version takes the place of the list.
      if (rust.toolchains.empty()) {
        if (show_info_card(s.id_seed, anchor, "Rust " + rust.version, {})) close();
        break;
      }
      std::optional<std::size_t> current;
      if (auto it = std::find(rust.toolchains.begin(), rust.toolchains.end(), rust.default_toolchain);
          it != rust.toolchains.end())
        current = std::size_t(it - rust.toolchains.begin());
      const ListPick pick = list_picker(s.id_seed, "rust", anchor, "Toolchains", rust.toolchains, 330, current, m.highlighted);
      if (pick.kind == PickKind::Close) close();
      if (pick.kind == PickKind::Chosen) {
        // Closes before the name is checked, so a refused name also ends the picker and leaves
        // only the toast.
        close();
        if (auto cmd = rustup_default_command(rust.toolchains[pick.index])) result = run(std::move(*cmd));
        else platform::push_toast(kUnsafeNameToast);
      }
      break;
    }
    case OpenPicker::Python: {
      if (!s.facts.python) {
        close();
        break;
      }
      // Python and Go offer nothing to choose: their cards can close but never set a result.
      std::vector<std::string> lines{"Interpreter  " + s.facts.python->interpreter};
      if (s.facts.python->venv) lines.push_back("Virtualenv  " + shell::display_path(*s.facts.python->venv));
      if (show_info_card(s.id_seed, anchor, "Python " + s.facts.python->version, lines)) close();
      break;
    }
    case OpenPicker::Go: {
      if (!s.facts.go) {
        close();
        break;
      }
      if (show_info_card(s.id_seed, anchor, "Go " + s.facts.go->version, {"Compiler  " + s.facts.go->path})) close();
      break;
    }
    case OpenPicker::Git: {
      if (!s.facts.branch) {
        close();
        break;
      }
      const BranchPick pick = branch_picker(s.id_seed, anchor, s.facts.branch->name, s.facts.branch->branches,
                                            m.branch_query, m.focus_search, m.highlighted);
      if (pick.kind == PickKind::Close) close();
      if (pick.kind == PickKind::Chosen) {
        close();
        if (auto cmd = checkout_command(pick.branch)) result = run(std::move(*cmd));
        else platform::push_toast(kUnsafeNameToast);
      }
      break;
    }
    case OpenPicker::Folder: {
      // Reads the listing again when it no longer fits the current folder, as after a directory
      // change with the picker open.
      if (dir_listing_is_stale(m.dir_picker, s.folder)) open_dir_picker(m.dir_picker, s.folder);
      const DirPickerOutcome o = draw_dir_picker_list(s.id_seed, anchor, s.folder, m.dir_picker);
      switch (o.kind) {
        case DirPickerOutcome::Kind::Nothing: break;
        case DirPickerOutcome::Kind::Closed: close(); break;
        // The picker stays open here, so one can climb several levels; the check above refreshes
        // the list once the folder has changed.
        case DirPickerOutcome::Kind::Parent: result = run({"cd ..", "cd .."}); break;
        case DirPickerOutcome::Kind::Folder:
          close();
          result = run(cd_command_for_folder(o.name));
          break;
        case DirPickerOutcome::Kind::Reveal:
          close();
          result = ChipAction{ChipAction::Kind::ShowFolder, {}, {}, {}};
          break;
        case DirPickerOutcome::Kind::ChooseWithDialog:
          close();
          // Only starts the dialog. Its answer is collected near the top of this function in a
          // later frame.
          m.dir_picker.dialog = spawn_pick_folder_dialog(s.folder);
          break;
      }
      break;
    }
  }
  // Undoes the pushes made at the top. The cases above leave by break and not by return, so that
  // this is reached on each path.
  ImGui::PopID();
  ImGui::PopStyleVar();
  return result;
}

}  // namespace drav::chips
