/*
 * Lists a folder's subfolders, shows them in a popup with a search box and turns a choice into a
 * cd command. open_dir_picker reads the disk into DirPickerState, and later frames build their
 * rows from that saved list and the query, so typing reads no folder. Within a frame the rows are
 * built first, then the highlight is checked, the keys are handled and the rows are drawn, because
 * all these steps share the same row indexes. The system dialog runs on a worker thread, and its
 * answer comes back through a channel that choose_folder_with_dialog polls from the frames.
 */
#include "chips/dir_picker.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "agent/session/composer_rules.h"
#include "chips/pickers.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/command.h"
#include "drav/platform/opener.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::chips {

namespace fs = std::filesystem;

namespace {

using ui::rgb;

constexpr float kWidth = 360;
constexpr float kRow = 26;
constexpr ui::Rgba kDirHighlight = rgb(2, 38, 251);
// Functions rather than constants, so the theme is asked at each use and not fixed at startup.
ui::Rgba dir_primary() { return ui::themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
ui::Rgba dir_secondary() { return ui::themed(rgb(99, 101, 107), rgb(144, 144, 144)); }
ui::Rgba dir_hovered() { return ui::themed(rgb(223, 225, 230), rgb(50, 50, 50)); }
ui::Rgba dir_divider() { return ui::themed(rgb(213, 214, 218), rgb(42, 42, 42)); }

// True when the name starts or ends with a space or with one of the control characters from tab to
// carriage return; list_subfolders leaves such names out.
bool has_edge_space(std::string_view name) {
  auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  return !name.empty() && (space(name.front()) || space(name.back()));
}

void divider_line() {
  const ImVec2 d = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(d, ImVec2(d.x + kWidth, d.y + 1), dir_divider().packed());
  ImGui::Dummy(ImVec2(kWidth, 1));
}

// A clickable 360 × 26 row; true when clicked.
bool plain_row(const char* id, const char* text, float size, ui::Rgba colour, float text_x, bool glyph) {
  // Taken before the button, which moves the cursor on; the painting below needs the row's own
  // corner.
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(kWidth, kRow));
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  const ui::Rect r{{o.x, o.y}, {o.x + kWidth, o.y + kRow}};
  if (ImGui::IsItemHovered()) p.rect(r, 0, dir_hovered(), ui::Stroke{});
  if (glyph) ui::paint_folder_glyph(p, {{r.min.x + 14, r.center().y - 5.5f}, {r.min.x + 26, r.center().y + 5.5f}}, dir_primary());
  chip_text_left(p, r.min.x + text_x, r.center().y, text, ui::proportional_font(size), colour);
  return clicked;
}

}  // namespace

std::variant<std::vector<std::string>, std::string> list_subfolders(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::string("Can't read this directory");
  struct Named {
    std::string key, name;
  };
  std::vector<Named> kept;
  // A failed increment turns the iterator into the end one, so an error halfway keeps the names
  // found so far; only a folder that can't be opened gives the error text.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // A separate error code per entry: one dangling link or unreadable entry is skipped without
    // ending the whole listing.
    std::error_code sec;
    if (!fs::is_directory(it->path(), sec) || sec) continue;  // follows links
    std::string name = it->path().filename().native();
    if (!core::is_valid_utf8(name) || has_edge_space(name)) continue;
    // Braces evaluate left to right, so the lowercase key is made before the name is moved away;
    // swapping the fields would make keys from an emptied string.
    kept.push_back({core::ascii_lower(name), std::move(name)});
  }
  // Sorting by the lowercase key puts "alpha" before "Zeta"; "Src" and "src" have equal keys and
  // stay in the order the folder gave them.
  std::stable_sort(kept.begin(), kept.end(), [](const Named& a, const Named& b) { return a.key < b.key; });
  std::vector<std::string> out;
  out.reserve(kept.size());
  for (auto& k : kept) out.push_back(std::move(k.name));
  return out;
}

// Lists the folder afresh and asks for focus in the search box. The query is left as it is, so a
// caller that wants an empty box clears it.
void open_dir_picker(DirPickerState& st, const fs::path& folder) {
  st.highlighted = 0;
  st.focus_query = true;
  auto listed = list_subfolders(folder);
  if (auto* names = std::get_if<std::vector<std::string>>(&listed)) {
    st.entries = std::move(*names);
    st.error.reset();
  } else {
    st.entries.clear();
    st.error = std::get<std::string>(listed);
  }
  // Recorded after a failure too, so an unreadable folder doesn't count as stale and get listed
  // again on each check.
  st.listed = folder;
}

bool dir_listing_is_stale(const DirPickerState& st, const fs::path& folder) {
  // Compares the paths part by part as text, without looking at the disk; a state that has never
  // listed anything is stale.
  return !st.listed || !std::equal(st.listed->begin(), st.listed->end(), folder.begin(), folder.end());
}

// Builds the rows in display order and gives at least one, since an error or an empty match adds a
// message row. The Parent row shows only while the query is empty.
std::vector<DirPickerRow> dir_picker_rows(const DirPickerState& st, bool has_parent) {
  std::vector<DirPickerRow> rows;
  if (st.query.empty() && has_parent) rows.push_back({DirPickerRow::Kind::Parent, "\xE2\x86\x91  .. (Parent Directory)"});
  if (st.error) {
    rows.push_back({DirPickerRow::Kind::Message, *st.error});
    return rows;
  }
  // Dot folders appear only when the query itself starts with a dot: "git" doesn't find ".github",
  // but ".git" does.
  const bool dots = st.query.starts_with('.');
  const std::string q = core::to_lower(st.query);
  std::size_t matched = 0;
  for (const auto& name : st.entries) {
    if (name.starts_with('.') && !dots) continue;
    if (!q.empty() && core::to_lower(name).find(q) == std::string::npos) continue;
    // Counting goes on past the limit so the last row can tell how many were left out: 620 matches
    // give 500 folder rows and "120 more".
    if (++matched <= kDirPickerRows) rows.push_back({DirPickerRow::Kind::Folder, name});
  }
  if (matched == 0) rows.push_back({DirPickerRow::Kind::Message, "No subdirectories"});
  if (matched > kDirPickerRows)
    rows.push_back({DirPickerRow::Kind::Message,
                    std::to_string(matched - kDirPickerRows) + " more \xE2\x80\x94 type to filter"});
  return rows;
}

DirPickerOutcome draw_dir_picker_list(std::uint64_t id_seed, ui::Rect anchor, const fs::path& folder,
                                      DirPickerState& st) {
  DirPickerOutcome out;
  // The root folder's parent is the root itself, so the second test keeps a Parent row that leads
  // nowhere out of the list.
  const bool has_parent = folder.has_parent_path() && folder.parent_path() != folder;
  const std::vector<DirPickerRow> rows = dir_picker_rows(st, has_parent);
  std::vector<bool> selectable;
  for (const auto& r : rows) selectable.push_back(r.kind != DirPickerRow::Kind::Message);
  // The rows may have shrunk or changed since the last frame, so a highlight that is out of range
  // or on a message moves to the first row that can be chosen. With none it becomes 0, still a
  // valid index because there is at least one row.
  if (st.highlighted >= rows.size() || !selectable[st.highlighted]) {
    const auto first = std::find(selectable.begin(), selectable.end(), true);
    st.highlighted = first == selectable.end() ? 0 : std::size_t(first - selectable.begin());
  }
  // Taken after the correction above, so only a change made by the key handling counts as a move
  // and scrolls the list.
  const std::size_t before = st.highlighted;
  // Turns a row index into the outcome, for the keyboard and the mouse alike; a message row leaves
  // the outcome unchanged.
  auto activate = [&](std::size_t i) {
    if (rows[i].kind == DirPickerRow::Kind::Parent) out = {DirPickerOutcome::Kind::Parent, {}};
    else if (rows[i].kind == DirPickerRow::Kind::Folder) out = {DirPickerOutcome::Kind::Folder, rows[i].text};
  };
  if (dir_picker_keys(selectable, st.highlighted)) activate(st.highlighted);
  const bool moved = before != st.highlighted;

  const ui::DialogFrameStyle look =
      chip_popup_frame(6, 6, {rgb(255, 255, 255), rgb(29, 29, 29)}, {rgb(213, 214, 218), rgb(42, 42, 42)});
  const std::string id = "dir_picker" + std::to_string(id_seed);
  const bool closed = show_chip_popup(id, anchor, look, rows.size(), 14, kRow, [&](float scroll_height) {
    ImGui::Dummy(ImVec2(kWidth, 8));
    const ImVec2 s = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(s.x + 8, s.y), ImVec2(s.x + kWidth - 8, s.y + 28),
                                              ui::themed(rgb(232, 233, 236), rgb(12, 12, 12)).packed(), 4);
    ImGui::SetCursorScreenPos(ImVec2(s.x + 16, s.y + 4));
    // Asked for once per opening; without the reset the search box would take the focus back in
    // every frame.
    if (st.focus_query) {
      ui::focus_next_text_field();
      st.focus_query = false;
    }
    {
      ui::FontScope f(ui::proportional_font(13));
      ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
      ImGui::PushStyleColor(ImGuiCol_Text, dir_primary().packed());
      // The width is the popup's 360 less 16 on each side. A changed query puts the highlight at
      // 0, which the next frame corrects if that row can't be chosen.
      if (ui::text_field("dir_search", st.query, "Search directories...", false, 328).changed) st.highlighted = 0;
      ImGui::PopStyleColor(2);
    }
    ImGui::SetCursorScreenPos(ImVec2(s.x, s.y + 28));
    ImGui::Dummy(ImVec2(kWidth, 4));
    divider_line();
    ImGui::Dummy(ImVec2(kWidth, 4));
    ImGui::BeginChild("scroll", ImVec2(kWidth, scroll_height), false, ImGuiWindowFlags_NoBackground);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const DirPickerRow& row = rows[i];
      const ImVec2 o = ImGui::GetCursorScreenPos();
      const ui::Rect r{{o.x, o.y}, {o.x + kWidth, o.y + kRow}};
      ui::DrawListPainter p(ImGui::GetWindowDrawList());
      if (row.kind == DirPickerRow::Kind::Message) {
        ImGui::Dummy(ImVec2(kWidth, kRow));
        chip_text_left(p, r.min.x + 14, r.center().y, row.text, ui::proportional_font(12.5f), dir_secondary());
        // Message rows have no button, so they can't be clicked, but they take up a full row like
        // the others.
        continue;
      }
      // The buttons all have the name "row"; the index keeps their ids apart.
      ImGui::PushID(int(i));
      const bool clicked = ImGui::InvisibleButton("row", ImVec2(kWidth, kRow));
      ImGui::PopID();
      const bool hovered = ImGui::IsItemHovered();
      const bool lit = i == st.highlighted;
      const ui::Rgba ink = lit ? rgb(255, 255, 255) : dir_primary();
      if (lit) p.rect(r, 0, kDirHighlight, ui::Stroke{});
      else if (hovered) p.rect(r, 0, dir_hovered(), ui::Stroke{});
      const ui::FontId f = ui::proportional_font(13);
      if (row.kind == DirPickerRow::Kind::Parent) {
        chip_text_left(p, r.min.x + 14, r.center().y, row.text, f, ink);
      } else {
        ui::paint_folder_glyph(p, {{r.min.x + 14, r.center().y - 5.5f}, {r.min.x + 26, r.center().y + 5.5f}}, ink);
        chip_text_left(p, r.min.x + 34, r.center().y, row.text, f, ink);
        // The name starts 34 pixels in, which leaves 326; a wider one is cut off by the list and
        // shown in full as a tooltip. The "%s" keeps a percent sign in a folder name from being
        // read as a format.
        if (hovered && ui::text_width(row.text, f) > kWidth - 34) ImGui::SetTooltip("%s", row.text.c_str());
      }
      if (clicked) activate(i);
      // Scrolls only after a move or on first appearance, so the mouse wheel can carry the
      // highlighted row out of sight.
      if (lit && (moved || ImGui::IsWindowAppearing())) ImGui::SetScrollHereY(0.5f);
    }
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(kWidth, 4));
    divider_line();
    if (plain_row("choose_folder", "Choose folder\xE2\x80\xA6", 13, dir_primary(), 34, true))
      out = {DirPickerOutcome::Kind::ChooseWithDialog, {}};
    if (plain_row("reveal_folder", "Reveal in file manager", 12.5f, dir_secondary(), 14, false))
      out = {DirPickerOutcome::Kind::Reveal, {}};
    ImGui::Dummy(ImVec2(kWidth, 8));
  }, st.focus_query);
  // A close reported by the popup wins over a choice made in the same frame.
  if (closed) return {DirPickerOutcome::Kind::Closed, {}};
  return out;
}

std::pair<std::string, std::string> cd_command_for_folder(std::string_view name) { return agent::dir_cd_commands(name); }

std::pair<std::string, std::string> dialog_cd_commands(const fs::path& chosen) {
  const std::string path = chosen.string();
  // The label shows the plain path, while the command quotes it, so "/srv/my files" stays one
  // word. The "--" keeps a path with a leading dash from being read as an option.
  return {"cd " + path, "cd -- " + platform::shell_single_quote(path)};
}

// Waits until the dialog ends, so it belongs on a worker thread. An answer with an empty path
// means cancelled; ending without an answer means the dialog could not be used.
void pick_folder_dialog(core::Sender<FolderDialogAnswer> tx, fs::path folder) {
  FolderDialogAnswer a;
  if (const char* test = std::getenv("DRAV_TEST_PICK_FOLDER")) {
    const std::string_view path = core::trim(test);
    if (!path.empty()) {
      a.opened = true;
      a.chosen = std::string(path);
      (void)tx.try_send(std::move(a));
      return;
    }
  }
  platform::Command cmd("zenity");
  // The closing slash makes the dialog open inside the folder instead of selecting it in its
  // parent.
  cmd.arg("--file-selection").arg("--directory").arg("--title=Choose a folder").arg("--filename=" + folder.string() + "/");
  auto out = cmd.output();
  if (!out) return;  // no zenity: the worker ends unsent
  const auto code = out->status.exit_code();
  // zenity exits with 0 for a choice and 1 for a cancel; another code, or no code at all, ends
  // without an answer.
  if (!code || (*code != 0 && *code != 1)) return;
  a.opened = true;
  if (*code == 0) {
    std::string_view chosen = out->stdout_text;
    chosen = core::trim(chosen.substr(0, chosen.find('\n')));
    a.chosen = std::string(chosen);
  }
  (void)tx.try_send(std::move(a));
}

core::Receiver<FolderDialogAnswer> spawn_pick_folder_dialog(const fs::path& folder) {
  // One place is enough: the worker sends at most one answer, so try_send never finds the channel
  // full.
  auto [tx, rx] = core::make_channel<FolderDialogAnswer>(std::size_t{1});
  core::spawn_named_or_log("drav-folder-dlg", [tx = std::move(tx), folder]() mutable {
    pick_folder_dialog(std::move(tx), folder);
  });
  // rx is a structured binding, which a return doesn't move by itself, and the explicit move
  // avoids a copy.
  return std::move(rx);
}

std::optional<std::pair<std::string, std::string>> choose_folder_with_dialog(
    std::optional<core::Receiver<FolderDialogAnswer>>& dialog) {
  if (!dialog) return std::nullopt;
  auto got = dialog->try_recv();
  // Still open: another frame is asked for in 150 ms, since without input nothing else might come
  // round to poll again.
  if (!got && got.error() == core::TryRecvError::Empty) {
    ui::request_repaint_after(std::chrono::milliseconds(150));
    return std::nullopt;
  }
  // Dropped before the answer is looked at, so each dialog is reported once and a new one can
  // start. A worker that ended unsent also arrives here and gets the first toast.
  dialog.reset();
  if (!got || !got->opened) {
    platform::push_toast("The folder window could not open \xE2\x80\x94 nothing changed.");
    return std::nullopt;
  }
  if (got->chosen.empty()) {
    platform::push_toast("No folder chosen \xE2\x80\x94 nothing changed.");
    return std::nullopt;
  }
  return dialog_cd_commands(got->chosen);
}

}  // namespace drav::chips
