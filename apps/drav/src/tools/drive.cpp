/*
 * Draws the Drive tab and carries out what its clicks ask for. show_drive_tab takes the tree rows
 * from a cache that lists again when a folder or an input changes, then paints the header, the
 * list, the menu, the workflow card and the share question. Row clicks are queued while the list
 * is drawn and applied afterwards, which changes DriveTabState, opens something in the editor or
 * yields a PanelAction for the caller. DriveTabState carries the selection, the open folders and
 * the open card from frame to frame. Team sharing and removal are handed to spawned jobs with
 * their own copies of the data.
 */
#include "tools/drive.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "agent/drive/prompt_object.h"
#include "agent/harness/text_helpers.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/platform/dir_watch.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "tools/drive_editor.h"
#include "tools/mod.h"

namespace drav::tools {

namespace fs = std::filesystem;
using agent::DriveKind;

namespace {

constexpr std::string_view kRulesTemplate =
    "# Agent rules\n\nRules the Drav agent follows in every conversation on this machine.\n\n- \n";

ImU32 tab_col(ui::Rgba c) { return c.packed(); }

// Entries carry their kind as a plain byte. The sort and the listing cache test that byte against
// 0 to find folders, so Folder has to stay the enum's zero value.
DriveKind kind_of(std::uint8_t k) { return static_cast<DriveKind>(k); }

bool is_object(DriveKind k) { return k != DriveKind::Folder && k != DriveKind::None; }

// The caller lowers the search text once and passes it in; a search with capitals in it would not
// match, because the name is lowered here.
bool matches(std::string_view name, const std::string& lowered_search) {
  return core::to_lower(name).find(lowered_search) != std::string::npos;
}

// Walks the folder depth first and appends a parent before its children, so the flat vector reads
// from top to bottom like the drawn tree. The depth becomes the indent. A search filters objects
// but not folders, so a folder without any match below it still gets a row.
void add_rows(const DriveTabState& s, const fs::path& folder, int depth, const std::string& search,
              std::vector<DriveTreeRow>& out) {
  for (DriveEntry& e : collect_drive_entries(folder, s.sort_descending)) {
    const DriveKind k = kind_of(e.kind);
    if (k == DriveKind::Folder) {
      // While searching every folder counts as open, so matches inside closed ones show.
      const bool open = !search.empty() || s.open_folders.contains(e.path);
      // Copied first, because the next line moves the entry away and the recursion still needs its
      // path.
      const fs::path path = e.path;
      out.push_back({std::move(e), depth, open});
      if (open) add_rows(s, path, depth + 1, search, out);
    } else if (search.empty() || matches(agent::drive_display_name(e.path), search)) {
      out.push_back({std::move(e), depth, false});
    }
  }
}

// Draws the icon around the centre c. Folder, bubble and page are strokes; the other kinds are
// short texts in a font scope of their own, so the caller's font does not change their size.
void kind_icon(ImDrawList* dl, ImVec2 c, DriveKind k) {
  const ImU32 muted = tab_col(ui::muted_text_color());
  switch (k) {
    case DriveKind::Folder: {
      const ImVec2 pts[] = {{c.x - 6, c.y - 4}, {c.x - 2, c.y - 4}, {c.x, c.y - 2}, {c.x + 6, c.y - 2},
                            {c.x + 6, c.y + 5}, {c.x - 6, c.y + 5}};
      dl->AddPolyline(pts, 6, muted, ImDrawFlags_Closed, 1.1f);
      break;
    }
    case DriveKind::Workflow: {
      ui::FontScope f(ui::monospace_font(9.5f));
      dl->AddText(ImVec2(c.x - 6, c.y - 6), tab_col(ui::themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114))), "$_");
      break;
    }
    case DriveKind::Prompt: {
      // One outline, so the tail opens out of the bubble's lower edge.
      const float r = 2.5f, x0 = c.x - 6, x1 = c.x + 6, y0 = c.y - 5, y1 = c.y + 3;
      // PathArcToFast counts in twelfths of a circle, with 0 at the right, 3 at the bottom, 6 at
      // the left and 9 at the top. The outline runs clockwise from the upper left corner, and the
      // three tail points must come between the two lower corners or the stroke would cross
      // itself.
      dl->PathArcToFast(ImVec2(x0 + r, y0 + r), r, 6, 9);
      dl->PathArcToFast(ImVec2(x1 - r, y0 + r), r, 9, 12);
      dl->PathArcToFast(ImVec2(x1 - r, y1 - r), r, 0, 3);
      dl->PathLineTo(ImVec2(c.x - 1, y1));
      dl->PathLineTo(ImVec2(c.x - 4, y1 + 3));
      dl->PathLineTo(ImVec2(c.x - 3.5f, y1));
      dl->PathArcToFast(ImVec2(x0 + r, y1 - r), r, 3, 6);
      dl->PathStroke(muted, ImDrawFlags_Closed, 1.1f);
      break;
    }
    case DriveKind::Notebook:
      dl->AddRect(ImVec2(c.x - 5, c.y - 6), ImVec2(c.x + 5, c.y + 6), muted, 1.5f, 0, 1.1f);
      dl->AddLine(ImVec2(c.x - 2.5f, c.y - 2), ImVec2(c.x + 2.5f, c.y - 2), muted, 1.1f);
      dl->AddLine(ImVec2(c.x - 2.5f, c.y + 1), ImVec2(c.x + 2.5f, c.y + 1), muted, 1.1f);
      break;
    case DriveKind::EnvSet: {
      ui::FontScope f(ui::monospace_font(8.5f));
      dl->AddText(ImVec2(c.x - 7, c.y - 5), muted, "(x)");
      break;
    }
    case DriveKind::Rules: {
      ui::FontScope f(ui::proportional_font(11.0f));
      dl->AddText(ImVec2(c.x - 3, c.y - 7), muted, "\xC2\xA7");
      break;
    }
    case DriveKind::None: break;
  }
}

// The card's command box: the command wrapped in a monospace font, each placeholder as its
// bare name on its own tint. True when the box was clicked.
// The command box, `box_width` wide (402 on a card of full width).
bool paint_workflow_command(const std::string& command, float box_width) {
  constexpr float kMargin = 12;
  // The minimum of 25 leaves an inner width of at least 1 on a very narrow card. At 402 the inner
  // width is 378.
  const float kWidth = std::max(box_width, 2 * kMargin + 1);
  ui::FontScope f(ui::monospace_font(11.5f));
  const float line = ImGui::GetTextLineHeight() + 2, inner = kWidth - 2 * kMargin;
  // A piece of text with its place relative to the box's inner corner. The text is a view, so the
  // command and the spans have to outlive the drawing at the end of the function.
  struct Piece {
    std::string_view text;
    bool placeholder;
    ImVec2 at;
    float width;
  };
  const auto spans = agent::workflow_command_spans(command);
  std::vector<Piece> pieces;
  float x = 0, y = 0;
  // Puts a piece at the pen and moves to a new line first when it would pass the inner width. The
  // test x > 0 keeps a piece that is too wide for any line from leaving an empty line before it. A
  // placeholder is 4 wider than its text, 2 at each side for the tint.
  auto place = [&](std::string_view text, bool placeholder) {
    const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + (placeholder ? 4 : 0);
    if (x > 0 && x + w > inner) x = 0, y += line;
    pieces.push_back({text, placeholder, ImVec2(x, y), w});
    x += w;
  };
  for (const auto& span : spans) {
    if (span.placeholder) {
      place(span.text, true);
      continue;
    }
    // Plain text breaks after spaces, and within a word only when the word fills a line.
    std::string_view rest = span.text;
    while (!rest.empty()) {
      if (rest.front() == '\n') {
        x = 0, y += line;
        rest.remove_prefix(1);
        continue;
      }
      std::size_t end = rest.find_first_of(" \n");
      // A word takes the spaces after it along: "ls  -la" gives "ls  " and then "-la". The search
      // for the next non-space stops at a newline, which the branch above handles on the next
      // pass.
      end = end == std::string_view::npos ? rest.size() : rest.find_first_not_of(' ', end);
      // Reached when the text ends in spaces; they all go with the last word.
      if (end == std::string_view::npos) end = rest.size();
      std::string_view word = rest.substr(0, std::max<std::size_t>(end, 1));
      // A word wider than a full line is cut to what fits in the rest of the current one, and the
      // remainder comes round again as a new word. The cut falls between code points, so no UTF-8
      // sequence is split.
      if (ImGui::CalcTextSize(word.data(), word.data() + word.size()).x > inner) {
        std::size_t fit = 0;
        for (auto c : core::code_points(word)) {
          const std::size_t to = c.offset + c.length;
          // The test on fit lets the first code point through even when there is no room, so each
          // pass uses up some text and the loop ends.
          if (fit && ImGui::CalcTextSize(word.data(), word.data() + to).x > inner - x) break;
          fit = to;
        }
        word = word.substr(0, fit);
      }
      place(word, false);
      rest.remove_prefix(word.size());
    }
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // y is the top of the last line, so its height is added once more: a command of one line gives
  // line + 24. The layout has to be finished before the button can be given its size.
  const float height = y + line + 2 * kMargin;
  const bool clicked = ImGui::InvisibleButton("wf_cmd_box", ImVec2(kWidth, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + kWidth, p.y + height),
                    tab_col(ui::themed(ui::rgb(255, 255, 255), ui::rgb(0x11, 0x11, 0x11))), 7.0f);
  const ImU32 plain = tab_col(ui::strong_text_color());
  const ImU32 name = tab_col(ui::themed(ui::rgb(0x12, 0x57, 0xc9), ui::rgb(0x7f, 0xb3, 0xff)));
  const ImU32 tint = tab_col(ui::themed(ui::rgb(0xe4, 0xed, 0xff), ui::rgb(0x1c, 0x2c, 0x44)));
  for (const Piece& piece : pieces) {
    const ImVec2 at(p.x + kMargin + piece.at.x, p.y + kMargin + piece.at.y);
    if (piece.placeholder) {
      dl->AddRectFilled(ImVec2(at.x, at.y - 1), ImVec2(at.x + piece.width, at.y + line - 1), tint, 3.0f);
      dl->AddText(ImVec2(at.x + 2, at.y), name, piece.text.data(), piece.text.data() + piece.text.size());
    } else {
      dl->AddText(at, plain, piece.text.data(), piece.text.data() + piece.text.size());
    }
  }
  return clicked;
}

std::optional<relay::TeamAccess> access_of(const relay::TeamSharedSnapshot* snap) {
  if (!snap) return std::nullopt;
  return snap->mirror.access;
}

// Draws the card for a hovered object, with the name, a summary for workflows and prompts, and the
// time of the last edit. Its contents are gathered again on each frame it shows. The height is
// worked out first with the same fonts and wrap width that the drawing uses; a change to one needs
// the same change in the other.
void hover_card(const DriveTabState& s, const fs::path& path, DriveKind kind, ImVec2 at) {
  const ui::FontId name_font = ui::medium_font(12.5f), summary_font = ui::proportional_font(10.5f),
                   edited_font = ui::proportional_font(11.0f);
  const std::string name = agent::drive_display_name(path);
  std::string summary;
  if (kind == DriveKind::Workflow) summary = agent::read_workflow(path).command;
  if (kind == DriveKind::Prompt) summary = agent::open_prompt_object(path).body;
  if (!summary.empty()) summary = std::string(core::truncate_chars(summary, 160));
  const std::string edited = agent::edited_ago_text(path);
  // The card is as tall as its lines in their own fonts plus its margin: fitted by the toolkit
  // in the window's default font and with no margin, its last line ran over the frame. The
  // summary wraps 8 before the card's right edge.
  const ImVec2 pad(10, 8);
  constexpr float kWrapInset = 8;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Measures within the font's own scope, because CalcTextSize uses the current font. A wrap of -1
  // means no wrapping.
  const auto height_of = [&](ui::FontId font, const std::string& text, float wrap) {
    ui::FontScope f(font);
    return ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y;
  };
  const auto height_at = [&](float width) {
    float h = 2 * pad.y + height_of(name_font, name, -1.0f) + style.ItemSpacing.y + height_of(edited_font, edited, -1.0f);
    if (!summary.empty())
      h += style.ItemSpacing.y + height_of(summary_font, summary, std::max(1.0f, width - kWrapInset - pad.x));
    return h;
  };
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ui::Rect window{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}};
  // The height goes in as a function, since the width is settled in there and a narrower card
  // wraps its summary onto more lines.
  const ui::Rect frame = drive_hover_card_frame(s.hover_rooms, window, ui::Vec2{at.x, at.y}, height_at);
  // The wrap position counts from the window's left edge and includes the padding: a frame 300
  // wide wraps at 292, which leaves 282 for text, the same as width - 8 - 10 in height_at.
  const float wrap_at = std::max(pad.x + 1, frame.width() - kWrapInset);
  ImGui::SetNextWindowPos(ImVec2(frame.min.x, frame.min.y));
  ImGui::SetNextWindowSize(ImVec2(frame.width(), frame.height()));
  // The padding has to be pushed before Begin, which reads it for this window, and popped right
  // after, so that later windows keep theirs.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pad);
  ImGui::Begin("##drive_hover_card", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_Tooltip);
  ImGui::PopStyleVar();
  {
    ui::FontScope f(name_font);
    ImGui::TextUnformatted(name.c_str());
  }
  if (!summary.empty()) {
    ui::FontScope f(summary_font);
    ImGui::PushStyleColor(ImGuiCol_Text, tab_col(ui::themed(ui::rgb(0x55, 0x58, 0x5f), ui::rgb(0xa2, 0xa2, 0xa2))));
    ImGui::PushTextWrapPos(wrap_at);
    ImGui::TextUnformatted(summary.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  {
    ui::FontScope f(edited_font);
    ImGui::PushStyleColor(ImGuiCol_Text, tab_col(ui::muted_text_color()));
    ImGui::TextUnformatted(edited.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::End();
}

}  // namespace

ui::Rect drive_hover_card_frame(const std::vector<ui::Rect>& rooms, ui::Rect window, ui::Vec2 at,
                                const std::function<float(float)>& height_at) {
  // The place under the card's corner; a row beside a strip over the panes (none under it)
  // takes the nearest place of its column.
  const ui::Rect* room = nullptr;
  float best = 0;
  for (const ui::Rect& r : rooms) {
    // A place whose column does not hold the card's left edge is passed over. If none is left, the
    // whole window serves as the area.
    if (at.x < r.min.x || at.x >= r.max.x) continue;
    // The vertical distance from the point to the place, 0 when inside. For a place from y 100 to
    // 400, a point at 60 is 40 away and one at 400 is 1 away, because the lower edge is outside.
    const float off = at.y < r.min.y ? r.min.y - at.y : at.y >= r.max.y ? at.y - r.max.y + 1 : 0;
    // Strictly less, so the earlier of two equally near places is kept.
    if (!room || off < best) room = &r, best = off;
  }
  const ui::Rect area = room ? *room : window;
  constexpr float g = kDriveHoverCardGap;
  // The left edge stays at at.x and the card gets narrower when the place ends too soon. The width
  // comes first because the height depends on it.
  const float width = std::max(1.0f, std::min(kDriveHoverCardWidth, area.max.x - g - at.x));
  const float height = std::max(1.0f, std::min(height_at(width), area.height() - g));
  // The card moves up until its lower edge clears the place by the gap, but not above the place's
  // top.
  const float y = std::max(area.min.y, std::min(at.y, area.max.y - g - height));
  return ui::Rect{{at.x, y}, {at.x + width, y + height}};
}

// The tree's rows for one set of inputs, kept until a listed folder changes on disk.
class DriveListingCache {
 public:
  // Returns the kept rows, or lists again when a watch reported a change, watching does not work,
  // or an input differs from the last listing. The reference points into the cache, and its
  // contents are replaced by the next listing.
  const std::vector<DriveTreeRow>& rows(const DriveTabState& s) {
    // Called before the long condition, so pending changes are taken even when another reason
    // would already force a listing.
    const bool changed = watch_.take_changes();
    if (!watch_.ok() || changed || !valid_ || s.root != root_ || s.search != search_ ||
        s.sort_descending != descending_ || s.open_folders != open_) {
      // After a change on disk or a new root the old watches are dropped and the lines below set
      // them anew. A different search or sort order leaves them in place.
      if (changed || s.root != root_) watch_.clear();
      // Watched before the listing reads them, so no change slips between the two.
      valid_ = watch_.watch(s.root / "Personal");
      // The result is ignored because open_folders can still name a folder that is gone. The loop
      // after the listing checks the open folders that are really shown.
      for (const fs::path& f : s.open_folders) (void)watch_.watch(f);
      rows_ = drive_tree_rows(s);
      root_ = s.root;
      search_ = s.search;
      descending_ = s.sort_descending;
      open_ = s.open_folders;
      // A search shows folders as open that are not in open_folders, so those are watched from
      // here. If one cannot be watched, its changes would go unseen; valid_ becomes false and the
      // next call lists again.
      for (const DriveTreeRow& r : rows_)
        if (r.entry.kind == 0 && r.open && !watch_.watch(r.entry.path)) valid_ = false;
    }
    return rows_;
  }

 private:
  platform::DirWatch watch_;
  // False until a listing has all its watches in place; while it is false, each call lists again.
  bool valid_ = false;
  // This and the next three fields are copies of the inputs of the last listing, kept to compare
  // with the current state.
  fs::path root_;
  std::string search_;
  bool descending_ = false;
  std::set<fs::path> open_;
  std::vector<DriveTreeRow> rows_;
};

// The cache is made on first use and stays with the tab's state, so a copy of that state shares it
// through the shared_ptr.
const std::vector<DriveTreeRow>& drive_listed_rows(DriveTabState& s) {
  if (!s.listing) s.listing = std::make_shared<DriveListingCache>();
  return s.listing->rows(s);
}

DriveEditor& drive_editor(ToolsPanel& panel) {
  if (!panel.drive.editor) panel.drive.editor = std::make_shared<DriveEditor>();
  return *panel.drive.editor;
}

// Lists a folder with its subfolders first and each group by name without regard to case. Folder
// "b" with files "A" and "c" gives b, A, c, or b, c, A in descending order.
std::vector<DriveEntry> collect_drive_entries(const fs::path& folder, bool descending) {
  std::vector<std::pair<std::string, DriveEntry>> keyed;
  // The lowered name is stored beside the entry, so it is made once per entry and not at each
  // comparison.
  for (agent::DriveObject& e : agent::drive_folder_entries(folder))
    keyed.push_back({core::to_lower(e.name), DriveEntry{std::move(e.path), std::uint8_t(e.kind)}});
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    const bool fa = a.second.kind == 0, fb = b.second.kind == 0;
    if (fa != fb) return fa;  // folders first either way
    // Descending order swaps the operands instead of reversing the result, which keeps folders
    // first and leaves names that differ only in case in their listed order.
    return descending ? b.first < a.first : a.first < b.first;
  });
  std::vector<DriveEntry> out;
  for (auto& [key, e] : keyed) out.push_back(std::move(e));
  return out;
}

std::vector<DriveTreeRow> drive_tree_rows(const DriveTabState& s) {
  std::vector<DriveTreeRow> out;
  add_rows(s, s.root / "Personal", 0, core::to_lower(s.search), out);
  return out;
}

// Joins the mirror's items with their local files by id. Items of a kind not known here and items
// without a file are left out, since a row needs a path to open.
std::vector<TeamDriveRow> team_drive_items(const relay::TeamSharedSnapshot& snapshot) {
  std::vector<TeamDriveRow> out;
  for (const relay::Item& item : snapshot.mirror.items) {
    const DriveKind kind = agent::drive_kind_of_id(item.kind);
    if (kind == DriveKind::None) continue;
    const auto file = std::find_if(snapshot.files.begin(), snapshot.files.end(),
                                   [&](const relay::SharedItemFile& f) { return f.id == item.id; });
    if (file == snapshot.files.end()) continue;
    out.push_back({item.id, kind, item.name, item.updated_by, item.version, file->path});
  }
  return out;
}

// The object's share id is worked out from its path and kind. If the mirror already holds that id,
// sharing is offered as an update of the team's copy.
std::string share_menu_label(const relay::TeamSharedSnapshot& snapshot, const fs::path& root, const DriveEntry& object) {
  const std::string id = relay::drive_share_entry(root, object.path, agent::drive_kind_id(kind_of(object.kind)));
  for (const relay::Item& item : snapshot.mirror.items)
    if (item.id == id) return "Update the team's copy";
  return "Share with team";
}

// Gives the question to ask before an environment set is shared, or nothing when no question is
// needed. Counted are the variables with a value whose source is not one of the three named below:
// two typed values, one empty one and one from a command make "holds 2 values".
std::optional<std::string> share_warning(const DriveEntry& object) {
  if (kind_of(object.kind) != DriveKind::EnvSet) return std::nullopt;
  const agent::EnvSet set = agent::read_env_set(object.path);
  std::size_t n = 0;
  for (const relay::EnvVar& v : set.vars)
    if ((v.source != "command" && v.source != "1password" && v.source != "lastpass") && !v.value.empty()) ++n;
  if (n == 0) return std::nullopt;
  return "\xE2\x80\x9C" + agent::drive_display_name(object.path) + "\xE2\x80\x9D holds " + std::to_string(n) + " value" +
         (n == 1 ? "" : "s") + " in clear; your team will see them. Share anyway?";
}

void share_drive_object(const fs::path& root, const DriveEntry& entry) {
  const DriveKind k = kind_of(entry.kind);
  if (!is_object(k)) return;
  // The job gets its own copies, because the row or the pending confirmation this entry came from
  // can be gone before the job runs.
  core::spawn_named_or_log("drav-team-share", [root, object = entry.path, id = std::string(agent::drive_kind_id(k)),
                                               label = std::string(agent::drive_kind_label(k))] {
    relay::share_drive_object_job(root, object, id, label);
  });
}

// Carries out one queued click. A folder is opened or closed, a workflow shows its card, a prompt
// becomes an action for the caller, and the remaining object kinds open in the editor.
std::optional<PanelAction> apply_drive_row_action(ToolsPanel& panel, const DriveRowAction& action) {
  DriveTabState& s = panel.drive;
  if (const auto* t = std::get_if<DriveToggle>(&action)) {
    // erase returns 0 when the folder was not open, and the folder is then added, so one line does
    // both halves of the toggle.
    if (!s.open_folders.erase(t->path)) s.open_folders.insert(t->path);
    s.selected = t->path;
    return std::nullopt;
  }
  const auto& [path, kind] = std::get<DriveOpen>(action);
  s.selected = path;
  DriveEditor& editor = drive_editor(panel);
  // A notebook being edited is on disk before anything else opens.
  editor.write_pending();
  switch (kind) {
    case DriveKind::Workflow:
      // A second click on the workflow whose card is showing closes the card.
      if (s.card == path) s.card.reset();
      else s.card = path;
      return std::nullopt;
    case DriveKind::Prompt: {
      library::PromptObj p = agent::open_prompt_object(path);
      return panel_action::RunLibraryPrompt{std::move(p.title), std::move(p.body)};
    }
    case DriveKind::Notebook:
    case DriveKind::Rules:
    case DriveKind::EnvSet: editor.open_path(path, kind); return std::nullopt;
    default: return std::nullopt;
  }
}

// Starts a new object from the menu. A folder, notebook or rules file is put on disk at once under
// a free name; for a workflow, prompt or environment set the editor opens without a path and
// nothing is written here. The menu closes whichever was chosen.
void create_drive_object(ToolsPanel& panel, DriveNewObject what) {
  DriveTabState& s = panel.drive;
  // Without this an empty root would make "Personal" a path relative to the current folder.
  if (s.root.empty()) s.root = agent::ensure_drive_starters();
  const fs::path personal = s.root / "Personal";
  std::error_code ec;
  DriveEditor& editor = drive_editor(panel);
  switch (what) {
    case DriveNewObject::Folder: fs::create_directories(agent::free_drive_path(personal, "New folder", ""), ec); break;
    case DriveNewObject::Workflow: editor.open_workflow(std::nullopt); break;
    case DriveNewObject::Prompt: editor.open_prompt(std::nullopt); break;
    case DriveNewObject::EnvSet: editor.open_env_set(std::nullopt); break;
    case DriveNewObject::Notebook: {
      // The Personal folder has to exist before a file can be written into it. The error code
      // keeps a failure from throwing.
      fs::create_directories(personal, ec);
      const fs::path f = agent::unique_notebook_path(personal);
      (void)agent::write_drive_text(f, "");
      editor.open_markdown(f);
      break;
    }
    case DriveNewObject::Rules: {
      fs::create_directories(personal, ec);
      const fs::path f = agent::free_drive_path(personal, "Agent rules", ".rules.md");
      (void)agent::write_drive_text(f, kRulesTemplate);
      editor.open_markdown(f);
      break;
    }
  }
  s.menu_open = false;
}

std::optional<PanelAction> click_workflow_command(ToolsPanel& panel) {
  DriveTabState& s = panel.drive;
  if (!s.card) return std::nullopt;
  // Read before the reset, since the card holds the path. The returned action owns the command
  // text and does not depend on the card any more.
  std::string command = agent::read_workflow(*s.card).command;
  s.card.reset();
  return panel_action::PasteIntoPane{std::move(command)};
}

std::optional<PanelAction> show_drive_tab(ToolsPanel& panel, ui::Rect body) {
  // The root has to be set before the listing in the next line reads it.
  if (panel.drive.root.empty()) panel.drive.root = agent::ensure_drive_starters();
  return show_drive_tab(panel, body, drive_listed_rows(panel.drive));
}

// Draws the tab from rows given by the caller. The rows are not changed while the list is drawn;
// clicks are collected and take effect after the list's child window has ended.
std::optional<PanelAction> show_drive_tab(ToolsPanel& panel, ui::Rect body, const std::vector<DriveTreeRow>& rows) {
  DriveTabState& s = panel.drive;
  std::optional<PanelAction> result;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float left = body.min.x, right = body.max.x;
  // Header: title, Search and Sort.
  ImGui::SetCursorScreenPos(ImVec2(left, body.min.y + 4));
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ui::FontScope f(ui::medium_font(13.5f));
    dl->AddText(ImVec2(p.x + 12, p.y + 3), tab_col(ui::strong_text_color()), "Drav Drive");
    ImGui::SetCursorScreenPos(ImVec2(right - 8 - 22 - 2 - 22, p.y));
    ImGui::PushID("drive_hdr");
    if (ImGui::InvisibleButton("search", ImVec2(22, 22))) {
      s.search_open = !s.search_open;
      // Asks for the focus once, when the field opens; the exchange further down clears the flag,
      // so the field does not take the focus back on later frames.
      s.focus_search = s.search_open;
      // The focus lands on the next frame; it must not wait for the first typed key.
      ui::request_repaint_after(std::chrono::milliseconds(0));
      // Closing the search also empties it, otherwise the tree would stay filtered with no field
      // in sight.
      if (!s.search_open) s.search.clear();
    }
    const ImVec2 sc(ImGui::GetItemRectMin().x + 10, ImGui::GetItemRectMin().y + 10);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Search");
    dl->AddCircle(sc, 4.5f, tab_col(ui::muted_text_color()), 0, 1.3f);
    dl->AddLine(ImVec2(sc.x + 3.2f, sc.y + 3.2f), ImVec2(sc.x + 6.5f, sc.y + 6.5f), tab_col(ui::muted_text_color()), 1.3f);
    ImGui::SameLine(0, 2);
    if (ImGui::InvisibleButton("sort", ImVec2(22, 22))) s.sort_descending = !s.sort_descending;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Sort");
    {
      ui::FontScope g(ui::proportional_font(12.0f));
      dl->AddText(ImVec2(ImGui::GetItemRectMin().x + 3, ImGui::GetItemRectMin().y + 3), tab_col(ui::muted_text_color()),
                  "\xE2\x86\x91\xE2\x86\x93");
    }
    ImGui::PopID();
    ImGui::SetCursorScreenPos(ImVec2(left, p.y + 22));
  }
  if (s.search_open) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::SetCursorScreenPos(ImVec2(left + 10, ImGui::GetCursorScreenPos().y));
    if (std::exchange(s.focus_search, false)) ui::focus_next_text_field();
    ui::text_field("drive_search", s.search, "Search drive", false, body.width() - 20);
  }
  ImGui::Dummy(ImVec2(0, 6));
  // PERSONAL and its "+".
  {
    const ImVec2 p(left, ImGui::GetCursorScreenPos().y);
    ui::FontScope f(ui::medium_font(10.0f));
    dl->AddText(ImVec2(p.x + 16, p.y + 12 - ImGui::GetTextLineHeight() / 2), tab_col(ui::muted_text_color()), "PERSONAL");
    ImGui::SetCursorScreenPos(ImVec2(right - 18 - 10, p.y + 2));
    if (ImGui::InvisibleButton("drive_plus", ImVec2(20, 20))) s.menu_open = !s.menu_open;
    const ImVec2 a = ImGui::GetItemRectMin();
    if (ImGui::IsItemHovered()) dl->AddRectFilled(a, ImVec2(a.x + 20, a.y + 20), tab_col(ui::hover_fill_color()), 4.0f);
    ui::FontScope g(ui::proportional_font(14.0f));
    dl->AddText(ImVec2(a.x + 5, a.y + 1), tab_col(ui::muted_text_color()), "+");
    ImGui::SetCursorScreenPos(ImVec2(left, p.y + 24));
  }
  // Marks both the top of the list and the place where the menu under the "+" opens.
  const float plus_bottom = ImGui::GetCursorScreenPos().y;
  // The rows.
  std::vector<DriveRowAction> actions;
  const auto snapshot = relay::team_shared_items();
  const auto access = access_of(snapshot.get());
  // Access is empty without a snapshot and then compares unequal to Write. can_share therefore
  // implies a snapshot, which the row menu relies on when it dereferences it.
  const bool can_share = access == relay::TeamAccess::Write;
  ImGui::BeginChild("drive_list", ImVec2(body.width(), std::max(1.0f, body.max.y - plus_bottom)), false,
                    ImGuiWindowFlags_NoBackground);
  ImDrawList* ldl = ImGui::GetWindowDrawList();
  const float list_right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
  // Draws one row, for both the personal tree and the team list, and returns whether it was
  // clicked. The salt keeps the ImGui ids of the two lists apart where they hold the same path.
  // The row's button is the last item when the call returns, and the context menus and the team
  // tooltip attach to it.
  auto draw_row = [&](const fs::path& path, DriveKind kind, int depth, bool open, const std::string& name,
                      const char* salt) -> bool {
    ImGui::PushID(salt);
    ImGui::PushID(path.c_str());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // InvisibleButton asserts on a zero width, so at least 1 is passed.
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(std::max(1.0f, list_right - p.x), 24));
    const bool hovered = ImGui::IsItemHovered();
    const bool selected = s.selected && *s.selected == path;
    if (selected || hovered)
      ldl->AddRectFilled(p, ImVec2(list_right, p.y + 24),
                         tab_col(selected ? ui::themed(ui::rgb(0xdd, 0xe2, 0xec), ui::rgb(0x2a, 0x2a, 0x2a))
                                      : ui::themed(ui::rgb(0xed, 0xef, 0xf4), ui::rgb(0x1e, 0x1e, 0x1e))),
                         5.0f);
    // Each level adds 14: at depth 2 the arrow's area starts 38 from the row's left edge, and the
    // name starts at 70.
    const float x = p.x + 10 + 14.0f * float(depth);
    if (kind == DriveKind::Folder) {
      const ImU32 m = tab_col(ui::muted_text_color());
      const ImVec2 c(x + 5, p.y + 12);
      if (open) {
        ldl->AddLine(ImVec2(c.x - 3, c.y - 1.5f), ImVec2(c.x, c.y + 1.5f), m, 1.6f);
        ldl->AddLine(ImVec2(c.x, c.y + 1.5f), ImVec2(c.x + 3, c.y - 1.5f), m, 1.6f);
      } else {
        ldl->AddLine(ImVec2(c.x - 1.5f, c.y - 3), ImVec2(c.x + 1.5f, c.y), m, 1.6f);
        ldl->AddLine(ImVec2(c.x + 1.5f, c.y), ImVec2(c.x - 1.5f, c.y + 3), m, 1.6f);
      }
    }
    kind_icon(ldl, ImVec2(x + 19, p.y + 12), kind);
    {
      ui::FontScope f(ui::proportional_font(12.5f));
      ldl->AddText(ImVec2(x + 32, p.y + 12 - ImGui::GetTextLineHeight() / 2),
                   selected ? tab_col(ui::strong_text_color()) : ImGui::GetColorU32(ImGuiCol_Text), name.c_str());
    }
    // The card starts beyond the panel's right edge, at the height of the row, so it does not
    // cover the tree.
    if (hovered && is_object(kind)) hover_card(s, path, kind, ImVec2(body.max.x + kDriveHoverCardGap, p.y));
    ImGui::PopID();
    ImGui::PopID();
    return clicked;
  };
  // Rows are all 24 high: those out of view are left out, the clipper keeps the list's height.
  ImGuiListClipper clipper;
  // The clipper needs the real distance between rows, and ImGui adds the item spacing after each
  // button. With a spacing of 4 that is 28; leaving it out would shift the rows while scrolling.
  clipper.Begin(int(rows.size()), 24 + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step())
    for (int at = clipper.DisplayStart; at < clipper.DisplayEnd; ++at) {
      const DriveTreeRow& row = rows[std::size_t(at)];
      const DriveKind k = kind_of(row.entry.kind);
      if (draw_row(row.entry.path, k, row.depth, row.open, agent::drive_display_name(row.entry.path), "drive_row")) {
        if (k == DriveKind::Folder) actions.push_back(DriveToggle{row.entry.path});
        else actions.push_back(DriveOpen{row.entry.path, k});
      }
      if (can_share && is_object(k)) {
        // draw_row has already popped its ids, so the path is pushed again to give each row a
        // popup of its own.
        ImGui::PushID(row.entry.path.c_str());
        if (ImGui::BeginPopupContextItem("drive_row_menu")) {
          if (ImGui::MenuItem(share_menu_label(*snapshot, s.root, row.entry).c_str())) {
            // An environment set with values in clear waits in share_confirm for an answer, and
            // the question is drawn further down. Other objects are shared at once.
            if (share_warning(row.entry)) s.share_confirm = row.entry;
            else share_drive_object(s.root, row.entry);
          }
          ImGui::EndPopup();
        }
        ImGui::PopID();
      }
    }
  clipper.End();
  // TEAM.
  if (snapshot) {
    const auto team = team_drive_items(*snapshot);
    // With write access the section shows even when it is empty, so there is a place for the hint
    // on how to share.
    if (!team.empty() || can_share) {
      ImGui::Dummy(ImVec2(0, 10));
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ui::FontScope f(ui::medium_font(10.0f));
      const std::string heading =
          "TEAM  \xC2\xB7  " + agent::flatten_to_one_line(snapshot->mirror.team_name);
      ldl->AddText(ImVec2(p.x + 16, p.y + 12 - ImGui::GetTextLineHeight() / 2), tab_col(ui::muted_text_color()),
                   heading.c_str());
      ImGui::Dummy(ImVec2(0, 24));
      const std::string search = core::to_lower(s.search);
      bool any = false;
      for (const TeamDriveRow& t : team) {
        if (!search.empty() && !matches(t.name, search)) continue;
        any = true;
        if (draw_row(t.path, t.kind, 0, false, agent::flatten_to_one_line(t.name), "drive_team_row"))
          actions.push_back(DriveOpen{t.path, t.kind});
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s", t.updated_by ? ("Shared by your team \xC2\xB7 last changed by " + *t.updated_by).c_str()
                                               : "Shared by your team");
        if (can_share) {
          ImGui::PushID(t.id.c_str());
          if (ImGui::BeginPopupContextItem("team_row_menu")) {
            if (ImGui::MenuItem("Remove from team")) {
              // The item's data is copied into the job, because the row list ends with this frame.
              // The version sent along is the one this snapshot showed.
              core::spawn_named_or_log("drav-team-share", [id = t.id, name = t.name, v = t.version] {
                relay::remove_team_item_worker(id, name, v);
              });
            }
            ImGui::EndPopup();
          }
          ImGui::PopID();
        }
      }
      // The hint is for a team that has nothing yet; an active search hides it.
      if (team.empty() && can_share && search.empty()) {
        (void)any;
        ImGui::Dummy(ImVec2(0, 14));
        ui::FontScope h(ui::proportional_font(11.0f));
        ImGui::SetCursorScreenPos(ImVec2(p.x + 16, ImGui::GetCursorScreenPos().y));
        ImGui::PushStyleColor(ImGuiCol_Text, tab_col(ui::muted_text_color()));
        ImGui::TextUnformatted("Right-click an item above \xE2\x86\x92 Share with team.");
        ImGui::PopStyleColor();
      }
    }
  }
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::EndChild();
  // Runs after EndChild, so the list was drawn from one unchanged state. If several actions yield
  // a result, the last one is returned.
  for (const DriveRowAction& a : actions)
    if (auto r = apply_drive_row_action(panel, a)) result = std::move(r);
  // Taken after the queued clicks were applied, to notice at the end whether the menu or the card
  // itself changed its state during this frame.
  const bool menu_was_open = s.menu_open;
  const bool card_was_set = s.card.has_value();
  // The new-object menu under the "+".
  if (s.menu_open) {
    ImGui::SetNextWindowPos(ImVec2(right - 204 - 8, plus_bottom));
    ImGui::Begin("##drive_new_menu", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    static constexpr std::pair<const char*, DriveNewObject> kEntries[] = {
        {"Folder", DriveNewObject::Folder},     {"Workflow", DriveNewObject::Workflow},
        {"Prompt", DriveNewObject::Prompt},     {"Notebook", DriveNewObject::Notebook},
        {"Rules", DriveNewObject::Rules},       {"Environment variables", DriveNewObject::EnvSet}};
    static constexpr const char* kIcons[] = {"\xF0\x9F\x97\x80", "$_", "\xF0\x9F\x92\xAC", "\xF0\x9F\x97\x88",
                                             "\xC2\xA7", "(x)"};
    ImGui::Dummy(ImVec2(0, 5));
    // Asked for here, inside the menu's Begin and End, because IsWindowHovered speaks of the
    // current window.
    bool inside = ImGui::IsWindowHovered();
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
      ImGui::PushID("drive_new");
      ImGui::PushID(kEntries[i].first);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const bool clicked = ImGui::InvisibleButton("item", ImVec2(204, 28));
      ImDrawList* mdl = ImGui::GetWindowDrawList();
      if (ImGui::IsItemHovered())
        mdl->AddRectFilled(p, ImVec2(p.x + 204, p.y + 28),
                           tab_col(ui::themed(ui::rgb(0xea, 0xee, 0xf7), ui::rgb(0x30, 0x30, 0x30))), 5.0f);
      // The fonts lack the folder, bubble and page glyphs, so those are the tree's stroke icons.
      const DriveNewObject what = kEntries[i].second;
      if (what == DriveNewObject::Folder || what == DriveNewObject::Prompt || what == DriveNewObject::Notebook) {
        kind_icon(mdl, ImVec2(p.x + 26, p.y + 14),
                  what == DriveNewObject::Folder   ? DriveKind::Folder
                  : what == DriveNewObject::Prompt ? DriveKind::Prompt
                                                   : DriveKind::Notebook);
      } else {
        ui::FontScope f(ui::proportional_font(10.5f));
        const ImVec2 size = ImGui::CalcTextSize(kIcons[i]);
        mdl->AddText(ImVec2(p.x + 26 - size.x / 2, p.y + 14 - size.y / 2), tab_col(ui::muted_text_color()), kIcons[i]);
      }
      ui::FontScope f(ui::proportional_font(12.5f));
      mdl->AddText(ImVec2(p.x + 44, p.y + 14 - ImGui::GetTextLineHeight() / 2), tab_col(ui::strong_text_color()),
                   kEntries[i].first);
      ImGui::PopID();
      ImGui::PopID();
      if (clicked) {
        create_drive_object(panel, kEntries[i].second);
        inside = true;
      }
    }
    ImGui::Dummy(ImVec2(0, 5));
    ImGui::End();
    // The "+" reports its click on release while IsMouseClicked reports the press, so the click
    // that opens the menu does not close it in the same frame.
    if (s.menu_open && (ImGui::IsKeyPressed(ImGuiKey_Escape) || (ImGui::IsMouseClicked(0) && !inside &&
                                                                  !ImGui::IsItemHovered())))
      s.menu_open = false;
  }
  // The workflow card, inside the pane whose prompt its command goes to: as wide as the pane
  // allows up to 430, its height at most the pane's, everything in it wrapped or clipped to
  // its width.
  if (s.card) {
    const agent::Workflow w = agent::read_workflow(*s.card);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Without a known pane the card is placed within the whole window.
    const ui::Rect area = s.card_pane.value_or(ui::Rect{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}});
    constexpr float kEdge = 16;
    // The card leaves 16 free at each side: a pane 500 wide gives 430, one 300 wide gives 268.
    const float width = std::max(1.0f, std::min(430.0f, area.width() - 2 * kEdge));
    // The card prefers to start 30 from the pane's left edge and moves left when its width needs
    // the room. In a pane from 0 to 300 it starts at 16.
    const float x = std::max(area.min.x + std::min(kEdge, area.width() / 4),
                             std::min(area.min.x + 30, area.max.x - kEdge - width));
    // The inner max keeps the upper bound from falling below the lower one in a pane less than 72
    // high, since std::clamp is undefined for crossed bounds.
    const float y = std::clamp(body.min.y + 60 - 32, area.min.y + kEdge, std::max(area.min.y + kEdge, area.max.y - kEdge - 40));
    ImGui::SetNextWindowPos(ImVec2(x, y));
    // Equal minimum and maximum widths fix the width, while the height follows the contents down
    // to 16 above the pane's lower edge.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, std::max(40.0f, area.max.y - kEdge - y)));
    // The central panel draws with no window padding; the card keeps a margin of its own.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 12));
    ImGui::Begin("##drive_workflow_card", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleVar();
    const bool inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    const float left = ImGui::GetWindowPos().x;
    const float content_right = left + ImGui::GetWindowContentRegionMax().x;
    // The buttons at the right, right to left at their real widths; the name is cut before them.
    const bool editable = !agent::is_team_shared_drive_path(*s.card);
    const ImGuiStyle& style = ImGui::GetStyle();
    // SmallButton keeps the horizontal frame padding, so a button is as wide as its glyph plus
    // twice that padding. Both positions are needed before anything is drawn, because the name is
    // clipped to end before the buttons.
    const float close_x = content_right - (ImGui::CalcTextSize("\xC3\x97").x + 2 * style.FramePadding.x);
    const float edit_x = close_x - style.ItemSpacing.x - (ImGui::CalcTextSize("\xE2\x9C\x8E").x + 2 * style.FramePadding.x);
    const float name_right = (editable ? edit_x : close_x) - style.ItemSpacing.x;
    {
      ui::FontScope f(ui::medium_font(14.5f));
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::PushClipRect(at, ImVec2(std::max(at.x, name_right), at.y + ImGui::GetTextLineHeight()), true);
      ImGui::TextUnformatted(w.name.c_str());
      ImGui::PopClipRect();
    }
    // SameLine takes an offset from the window's left edge, and close_x is a screen position, so
    // left is subtracted.
    ImGui::SameLine(close_x - left);
    if (ImGui::SmallButton("\xC3\x97##wf_card_close")) s.card.reset();
    // The close button may just have cleared the card, and the edit button dereferences it. A
    // team's shared workflow gets no edit button.
    if (s.card && editable) {
      ImGui::SameLine(edit_x - left);
      if (ImGui::SmallButton("\xE2\x9C\x8E##wf_card_edit")) {
        drive_editor(panel).open_workflow(*s.card);
        s.card.reset();
      }
      ImGui::SetItemTooltip("Edit workflow");
    }
    // Skipped when one of the two buttons closed the card on this frame. The window has still
    // begun, so End below has to run either way.
    if (s.card) {
      if (!w.description.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, tab_col(ui::muted_text_color()));
        ImGui::TextWrapped("%s", w.description.c_str());
        ImGui::PopStyleColor();
      }
      ImGui::Dummy(ImVec2(0, 10));
      // The click clears s.card, so the lines after this one work from w, the copy read at the
      // start of the block.
      if (paint_workflow_command(w.command, ImGui::GetContentRegionAvail().x)) result = click_workflow_command(panel);
      const auto args = agent::workflow_arguments(w.command);
      ImGui::Dummy(ImVec2(0, 8));
      for (std::size_t i = 0; i < args.size(); ++i) {
        // A name that does not fit after the last starts a row of its own.
        if (i && ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(args[i].c_str()).x <=
                     content_right)
          ImGui::SameLine();
        ImGui::TextColored(ImColor(tab_col(ui::accent_color())), "%s", args[i].c_str());
      }
      ImGui::Separator();
      if (ImGui::Button("Environment variables##wf_card_env")) {
        drive_editor(panel).open_env_set(std::nullopt);
        s.card.reset();
      }
      static constexpr const char* kHint = "Click the command to insert it";
      // The hint goes beside the button when it fits there on one line, otherwise below it, where
      // it can wrap.
      if (ImGui::GetItemRectMax().x + 6 + ImGui::CalcTextSize(kHint).x <= content_right) ImGui::SameLine(0, 6);
      ImGui::PushStyleColor(ImGuiCol_Text, tab_col(ui::muted_text_color()));
      ImGui::TextWrapped("%s", kHint);
      ImGui::PopStyleColor();
    }
    ImGui::End();
    // A press outside closes the card, unless a row action ran on this frame; that action may have
    // just opened this card.
    if (s.card && (ImGui::IsKeyPressed(ImGuiKey_Escape) || (ImGui::IsMouseClicked(0) && !inside && actions.empty())))
      s.card.reset();
  }
  // Sharing an environment set with values in clear asks first.
  if (s.share_confirm) {
    // The warning is worked out anew on each frame. If the values in clear have gone since the
    // question was put, there is nothing left to ask and the object is shared right away.
    if (auto warning = share_warning(*s.share_confirm)) {
      ImGui::SetNextWindowPos(ImVec2(body.min.x + 10, body.min.y + 80));
      ImGui::SetNextWindowSize(ImVec2(std::max(200.0f, body.width() - 20), 0));
      ImGui::Begin("##drive_share_confirm", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                                        ImGuiWindowFlags_AlwaysAutoResize);
      ImGui::TextWrapped("%s", warning->c_str());
      if (ImGui::Button("Share##drive_share_yes")) {
        // Shared before the reset, because the entry passed in lives inside share_confirm.
        share_drive_object(s.root, *s.share_confirm);
        s.share_confirm.reset();
      }
      ImGui::SameLine();
      if (ImGui::Button("Cancel##drive_share_no")) s.share_confirm.reset();
      ImGui::End();
    } else {
      share_drive_object(s.root, *s.share_confirm);
      s.share_confirm.reset();
    }
  }
  // What a click changed is drawn at once, not at the next input.
  if (!actions.empty() || menu_was_open != s.menu_open || card_was_set != s.card.has_value())
    ui::request_repaint_after(std::chrono::milliseconds(0));
  return result;
}

}  // namespace drav::tools
