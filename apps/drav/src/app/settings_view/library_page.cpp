// The Library page: the sections of skills, prompts and MCP servers, the New form, the import
// section, and the one action a frame carries out.
#include "app/settings_view/library_page.h"
#include "agent/mcp/key_store.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "agent/harness/text_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "app/settings_view/connectors_page.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/font_id.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"
#include "library/create.h"
#include "library/skill_install.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace C = settings_colour;
namespace LA = library_action;
using Kind = LibraryItemKind;

namespace {

constexpr std::string_view kGitHubHost = "github.com";
constexpr std::string_view kGitHubExample = "https://github.com/owner/repo";

// Only these two sources count as the user's own; team_share_path refuses items from any other
// source.
bool own_source(const LibraryItem& item) {
  return item.source == LibrarySource::user || item.source == LibrarySource::project;
}

// A frame has one slot, so a later click in drawing order replaces an earlier one.
template <class T>
void choose(std::optional<LibraryAction>& slot, T action) {
  slot = LibraryAction(std::move(action));
}

std::string_view section_title(Kind k) {
  switch (k) {
    case Kind::skill: return "Skills";
    case Kind::prompt: return "Prompts";
    case Kind::mcp: return "MCP servers";
  }
  return "Skills";
}

std::string_view empty_text(Kind k) {
  switch (k) {
    case Kind::skill: return "No skills yet \u2014 create one below, or import one.";
    case Kind::prompt: return "No prompts yet \u2014 create one below.";
    case Kind::mcp: return "No MCP servers in your Library \u2014 paste an mcpServers block under Import.";
  }
  return "";
}

// The text is pushed as an ID, so two links in a row differ; the row's own PushID in section_body
// keeps "Edit" in one row apart from "Edit" in the next. The hover test reads the last item drawn,
// so it has to follow the link directly.
bool library_action_link(std::string_view text) {
  ImGui::PushID(text.data(), text.data() + text.size());
  const bool clicked = settings_link(text, C::accent());
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopID();
  return clicked;
}

// Items placed left to right that start a new line when the next would not fit.
class WrapRow {
 public:
  // Takes the cursor's x as the left edge, so build it where the row starts, before its first item
  // is drawn.
  WrapRow(float width, float gap) : left_(ImGui::GetCursorPosX()), right_(left_ + width), gap_(gap) {}
  // Call with an item's width just before drawing that item. The first call leaves the cursor
  // alone, since there is nothing to sit beside. With left 0, width 200 and gap 8, a 150 wide item
  // puts the next at 158; if that one is 50 wide it would end at 208, so it goes to a new line.
  void next(float width) {
    if (first_) {
      first_ = false;
      return;
    }
    ImGui::SameLine(0, gap_);
    // SameLine has already moved the cursor up beside the previous item, so NewLine has to leave
    // that line again before x goes back to the left edge.
    if (ImGui::GetCursorPosX() + width > right_) ImGui::NewLine(), ImGui::SetCursorPosX(left_);
  }

 private:
  // right_ is initialised from left_, and members are initialised in declaration order, so left_
  // must stay first.
  float left_, right_, gap_;
  bool first_ = true;
};

// Wrapped at the text column's right edge, not the window's.
void column_text(std::string_view text, ui::Rgba colour, float width) {
  ui::FontScope f(ui::proportional_font(12));
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // The wrap position is an x inside the window, not a width, hence the cursor's x is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Draws the text first, because its height decides where the switch goes, then jumps back up to
// place the switch and finally moves the cursor below both. With 400 available the text column is
// 346 and the switch starts at 364, which leaves 18 between them. The column never goes under 140,
// however narrow the page.
void item_row(LibraryPageState& page, const LibraryItem& item, bool share_flag, std::optional<LibraryAction>& slot) {
  settings_gap(10);
  const float avail = ImGui::GetContentRegionAvail().x;
  const float column = std::max(avail - 54, 140.0f);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  draw_library_item_text(column, item, share_flag, slot);
  // The last item here is the group that draw_library_item_text closes, so this is the bottom of
  // the whole text block. Anything drawn in between would change the answer.
  const float bottom = ImGui::GetItemRectMax().y;
  // The switch at the right end, centred on the row.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  // At least the switch's own height, so the centring offset cannot be negative. A text block 50
  // high puts the switch 15 below the top.
  const float height = std::max(bottom - top.y, 20.0f);
  ImGui::SetCursorScreenPos(ImVec2(top.x + avail - 36, top.y + (height - 20) * 0.5f));
  draw_library_toggle(page, item.kind, item, slot);
  // The cursor was left beside the switch. The next row has to start under the text or the switch,
  // whichever reaches lower.
  ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(after.y, top.y + height)));
  settings_gap(10);
}

// For use inside a settings_control_row callback: it reserves the button's size in the row, then
// draws the button there. The click goes out through the reference, which the caller reads once
// the row is done.
void plain_button_control(ui::RightToLeftRow& row, const char* text, bool& clicked) {
  ui::FontScope f(ui::proportional_font(12));
  const ImVec2 size(ImGui::CalcTextSize(text, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2, ImGui::GetFrameHeight());
  row.place({size.x, size.y});
  clicked = ImGui::Button(text, size);
}

// Tells that an option was picked, not which one. With two options the callers answer a pick by
// flipping the current scope.
bool scope_choice(const char* which, bool project) {
  static constexpr std::string_view kOptions[] = {"For me", "This project"};
  ImGui::PushID("library_scope");
  auto picked = settings_choice(which, kOptions, project ? 1 : 0);
  ImGui::PopID();
  return picked.has_value();
}

// The name is checked again on every frame, and the line under the field shows the rules, the
// resulting command or the problem. Create carries no name with it: carry_out_library_action reads
// page.new_name, trims it the same way and validates it once more.
void new_library_item_form(LibraryPageState& page, Kind kind, std::optional<LibraryAction>& slot) {
  settings_gap(11);
  settings_wrapped_text(kind == Kind::skill ? "New skill" : "New prompt", C::primary_text());
  settings_gap(6);
  {
    ui::FontScope f(ui::proportional_font(12));
    ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
    (void)ui::text_field("library_new_name", page.new_name, "my-name", false,
                         std::min(ImGui::GetContentRegionAvail().x, 320.0f));
    ImGui::PopStyleColor();
  }
  // Spaces around the name are dropped before the check, so " my-name " is judged, and later
  // created, as "my-name".
  const std::string name(core::trim(page.new_name));
  const auto problem = library::validate_library_name(name);
  settings_gap(4);
  // An empty field gets the rules in the muted colour rather than an error, as nothing has been
  // typed wrongly yet.
  if (name.empty()) settings_wrapped_text("Lowercase letters, digits and single hyphens; up to 64 characters.", C::muted_text());
  else if (!problem) settings_wrapped_text(fmt::format("Run it as /{}. {}", name, library_scope_texts(page)), C::muted_text());
  else settings_wrapped_text(*problem, library_error_text());
  settings_gap(6);
  if (scope_choice("new", page.scope_project)) choose(slot, LA::SetScope{!page.scope_project});
  settings_gap(8);
  if (settings_button("Create", !name.empty() && !problem && !page.job, 90, 30).clicked) choose(slot, LA::Create{});
  ImGui::SameLine();
  // The part after "##" does not show; it gives this button an ID apart from the other Cancel
  // buttons.
  if (ImGui::Button("Cancel##new")) choose(slot, LA::CloseNewForm{});
}

// What the skill and prompt sections pass for notices, so that section_body can take a reference
// to a list that outlives the call.
const std::vector<std::string> kNoNotices;

// Draws one section: its notices, its rows, then the New row or the open form. Rows outside the
// visible area are replaced by blanks of the height they had when last drawn, so a long list costs
// little and the scroll range stays the same.
void section_body(LibraryPageState& page, Kind kind, const std::vector<LibraryItem>& list, bool share_flag,
                  const std::vector<std::string>& notices, std::optional<LibraryAction>& slot) {
  const auto items = items_of_kind(list, kind);
  // A server list that does not read is said so, never shown as an empty one.
  for (const std::string& notice : notices) settings_wrapped_text(notice, library_error_text());
  if (items.empty()) {
    if (notices.empty()) settings_control_row(page.job && !page.own_items ? "Reading\u2026" : empty_text(kind), "", 0, {});
  } else {
    auto& cache = page.row_heights;
    const float width = ImGui::GetContentRegionAvail().x;
    // Heights hold for one list at one width: another list may carry other text, and another width
    // wraps it differently. All kinds are cleared together, since the sections share the list and
    // the width.
    if (cache.list != &list || cache.width != width) {
      cache.list = &list, cache.width = width;
      for (auto& h : cache.by_kind) h.clear();
    }
    std::vector<float>& heights = cache.by_kind[static_cast<int>(kind)];
    // New entries start at 0, which means not measured yet and makes the loop below draw the row
    // once.
    heights.resize(items.size(), 0.0f);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // IsRectVisible tests a rectangle of this size from the cursor, so it must run before
      // anything of the row is drawn.
      if (heights[i] > 0 && !ImGui::IsRectVisible(ImVec2(width, heights[i]))) {
        ImGui::Dummy(ImVec2(width, heights[i]));
        continue;
      }
      const float top = ImGui::GetCursorPosY();
      // By name, not by address: a rescan's new list keeps each row's ids, so a press that began
      // on the old list still ends as a click on the new one.
      const std::string& name = items[i]->name;
      ImGui::PushID(name.data(), name.data() + name.size());
      item_row(page, *items[i], share_flag, slot);
      ImGui::PopID();
      // Taken from cursor positions, so it includes the gaps item_row adds above and below. It
      // matches the blank exactly because child_area sets the vertical item spacing to 0; with
      // spacing left on, each blank would come out taller than its row.
      heights[i] = ImGui::GetCursorPosY() - top;
    }
  }
  // Servers have no template to create from; they come in through the paste field of the import
  // section.
  if (kind == Kind::mcp) return;
  // The open form takes the place of the New row. One value holds the kind, so the skill form and
  // the prompt form cannot be open together.
  if (page.new_form_kind == kind) {
    new_library_item_form(page, kind, slot);
    return;
  }
  const bool skill = kind == Kind::skill;
  bool clicked = false;
  ImGui::PushID(skill ? "new_skill" : "new_prompt");
  settings_control_row(skill ? "New skill" : "New prompt",
                       skill ? "A SKILL.md from the template, opened in the editor."
                             : "A prompt file from the template, opened in the editor. Run it with /name.",
                       96, [&](ui::RightToLeftRow& row) { plain_button_control(row, "New\u2026", clicked); });
  ImGui::PopID();
  if (clicked) choose(slot, LA::OpenNewForm{kind});
}

// Each row pairs a button with the action it chooses. The GitHub and paste rows open a field under
// themselves; the folder and zip rows go straight to a job. The scope at the top is the same
// page.scope_project the New form uses, so changing it here changes it there.
void import_section(LibraryPageState& page, std::optional<LibraryAction>& slot) {
  settings_gap(11);
  settings_wrapped_text("Where it goes", C::primary_text());
  settings_gap(2);
  settings_wrapped_text(library_scope_texts(page), C::muted_text());
  settings_gap(6);
  if (scope_choice("import", page.scope_project)) choose(slot, LA::SetScope{!page.scope_project});
  settings_gap(11);
  struct Row {
    const char* label;
    const char* description;
    const char* button;
    LibraryAction action;
  };
  // Built anew each frame, because the text of the servers row depends on whether a credential
  // store answers at that moment.
  const Row rows[] = {
      {"From GitHub",
       "A repository, or one folder in it (\u2026/tree/<branch>/<path>). Every skill found is imported, switched off.",
       "Add URL\u2026", LA::ShowGitHubField{}},
      {"From a folder", "A skill folder (it holds SKILL.md), or a folder of them.", "Choose\u2026##folder",
       LA::ImportFolder{}},
      {"From a .zip", "A .zip holding one or more skill folders.", "Choose\u2026##zip", LA::ImportZip{}},
      {"MCP servers", mcp_paste_row_description(agent::mcp::credential_store_missing()), "Paste\u2026", LA::ShowPasteField{}},
  };
  for (const Row& r : rows) {
    bool clicked = false;
    ImGui::PushID(r.label);
    settings_control_row(r.label, r.description, 96,
                         [&](ui::RightToLeftRow& row) { plain_button_control(row, r.button, clicked); });
    ImGui::PopID();
    if (clicked) slot = r.action;
    const bool github = std::holds_alternative<LA::ShowGitHubField>(r.action);
    const bool paste = std::holds_alternative<LA::ShowPasteField>(r.action);
    // The field shows from the frame after the click, as actions are carried out once drawing is
    // over. import_field holds one value, so opening one field closes the other, while the text
    // typed in either stays.
    if ((github && page.import_field == ImportField::github) || (paste && page.import_field == ImportField::paste)) {
      {
        ui::FontScope f(github ? ui::proportional_font(12) : ui::monospace_font(11.5f));
        ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
        if (github)
          (void)ui::text_field("library_github_address", page.github_address, kGitHubExample, false,
                               ImGui::GetContentRegionAvail().x);
        else
          (void)ui::text_field("library_mcp_block", page.mcp_block, "{ \"mcpServers\": { \u2026 } }", true,
                               ImGui::GetContentRegionAvail().x, ImGui::GetTextLineHeight() * 6 + 8);
        ImGui::PopStyleColor();
      }
      settings_gap(6);
      // The button works on an empty field too: carry_out_library_action then answers with a
      // message that says what is needed.
      if (settings_button(github ? "Import" : "Add servers", !page.job, github ? 90 : 110, 30).clicked)
        slot = github ? LibraryAction(LA::ImportGitHub{}) : LibraryAction(LA::AddMcpServers{});
      ImGui::SameLine();
      if (ImGui::Button(github ? "Cancel##github" : "Cancel##paste")) choose(slot, LA::CloseImportField{});
      settings_gap(10);
    }
  }
}

// Vertical spacing is 0 inside, so the explicit gaps alone decide the distances and section_body's
// row heights add up. The child grows with its content, which leaves the scrolling to the page.
// EndChild has to run even when BeginChild returns false; the body is then skipped.
template <class F>
void child_area(const char* id, F&& body) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  if (ImGui::BeginChild(id, ImVec2(ImGui::GetContentRegionAvail().x, 0), ImGuiChildFlags_AutoResizeY)) body();
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

std::string toggle_label(bool on, std::string_view name) {
  return fmt::format("{} {}", on ? "Enabling" : "Disabling", library_quoted(name));
}

// Assigning page.job drops the receiver of any job still running, and its answer with it, so
// carry_out_library_action asks library_job_busy before each start. The work runs on another
// thread: it should capture copies, as the callers here do, and not the page.
void start_job(LibraryPageState& page, std::string label, std::function<LibraryJobResult()> work) {
  page.job = spawn_library_job(std::move(label), std::move(work));
}

// The height of the job's line and the message above the sections, as library_page draws them.
float status_lines_height(const LibraryPageState& page) {
  // Has to use the font and width that settings_wrapped_text draws with, or the measured height
  // and the drawn one drift apart.
  ui::FontScope f(ui::proportional_font(12));
  const float width = ImGui::GetContentRegionAvail().x, spacing = ImGui::GetStyle().ItemSpacing.y;
  float height = 0;
  auto line = [&](std::string_view text) {
    // The text, its spacing, the gap of 4 and the gap's spacing. A 15 high line with spacing 4
    // adds 27. If library_page changes how it draws these lines, this sum has to follow.
    height += ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, width).y + spacing + 4 + spacing;
  };
  if (page.job) line(page.job->label + "\u2026");
  if (page.message) line(*page.message);
  return height;
}

// Lines above the sections that come or go (a switch's job, its outcome) would move every row
// under the pointer: the scroll offset takes the change in this frame, before anything is drawn,
// so the rows stay where they were.
void keep_rows_in_place(LibraryPageState& page) {
  const float height = status_lines_height(page);
  // A negative stored height means there is no earlier frame to compare with, so the first call
  // just records the height and moves nothing.
  const float was = std::exchange(page.status_height, height);
  if (was < 0 || height == was) return;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // When a 27 high line appears at scroll 200, the offset becomes 227. When it goes again at
  // scroll 10, the result would be -17 and is held at 0. ScrollMax still describes the content
  // before the change, so it is corrected by the same difference.
  const float to = std::clamp(w->Scroll.y + height - was, 0.0f, std::max(w->ScrollMax.y + height - was, 0.0f));
  const float by = to - w->Scroll.y;
  if (by == 0) return;
  w->Scroll.y = to;
  // FLT_MAX is ImGui's mark for no scroll request. A pending request was made in the old positions
  // and has to move along.
  if (w->ScrollTarget.y < FLT_MAX) w->ScrollTarget.y += by;
  // The window turned the old offset into these positions when it began, so changing Scroll alone
  // would take effect a frame late. They move by the clamped distance, not by the full change in
  // height.
  for (ImVec2* at : {&w->DC.CursorPos, &w->DC.CursorPosPrevLine, &w->DC.CursorStartPos, &w->DC.CursorMaxPos,
                     &w->DC.IdealMaxPos, &w->WorkRect.Min, &w->WorkRect.Max, &w->ContentRegionRect.Min,
                     &w->ContentRegionRect.Max})
    at->y -= by;
}

}  // namespace

// A job's own list is shown for as long as the folder's list is the very one it was based on. Once
// a rescan puts another list in place, the job's list is dropped and the scanned one takes over.
// Hold the returned pointer while using items from it.
LibraryItemList library_page_items(LibraryPageState& page) {
  LibraryItemList cache = library_for_folder(page.folder)->items;
  if (page.own_items) {
    if (page.own_items->base == cache) return page.own_items->list;
    page.own_items.reset();
  }
  return cache;
}

// Keeps one item per name, the latest, at the latest one's place: names a, b, a give b and then
// the second a. The pointers lead into `items`, so they are good only while that list lives
// unchanged.
std::vector<const LibraryItem*> items_of_kind(const std::vector<LibraryItem>& items, Kind kind) {
  std::vector<const LibraryItem*> slots;
  slots.reserve(items.size());
  // An open-addressed table of name -> place in `slots` (plus one; 0 is empty), in one block.
  std::size_t cap = 16;
  while (cap < items.size() * 2) cap <<= 1;
  // The size is a power of two, so a mask can replace the modulo, and at least twice the item
  // count, so an empty entry is left to end each probe. 20 items give 64.
  std::vector<std::uint32_t> table(cap, 0);
  const std::hash<std::string_view> hash;
  for (const LibraryItem& item : items) {
    if (item.kind != kind) continue;
    std::size_t at = hash(item.name) & (cap - 1);
    // An entry always names the live, latest item of its name.
    while (table[at] != 0 && slots[table[at] - 1]->name != item.name) at = (at + 1) & (cap - 1);
    // The earlier item is blanked rather than erased, since erasing would shift the places the
    // table holds. The blanks are removed together at the end.
    if (table[at] != 0) slots[table[at] - 1] = nullptr;
    table[at] = static_cast<std::uint32_t>(slots.size() + 1);
    slots.push_back(&item);
  }
  std::erase(slots, nullptr);
  return slots;
}

// Gives the same items in the same order as items_of_kind, but searches the result again for each
// item, so its time grows with the square of the list.
std::vector<const LibraryItem*> items_of_kind_by_scan(const std::vector<LibraryItem>& items, Kind kind) {
  std::vector<const LibraryItem*> out;
  for (const LibraryItem& item : items) {
    if (item.kind != kind) continue;
    std::erase_if(out, [&](const LibraryItem* x) { return x->name == item.name; });
    out.push_back(&item);
  }
  return out;
}

const char* mcp_paste_row_description(bool key_file) {
  // Where the secrets really go: with no keychain on this machine they land in the key file.
  return key_file ? "Paste an mcpServers block from Claude Desktop, Cursor or VS Code. Every server is added, switched "
                    "off; no OS keychain answers on this machine, so secret values go to a local key file only you can "
                    "read, never to mcp.json."
                  : "Paste an mcpServers block from Claude Desktop, Cursor or VS Code. Every server is added, switched "
                    "off; secret values go to your OS keychain, never to a file.";
}

const char* mcp_secret_values_note(bool key_file) {
  return key_file ? "Their values are in a local key file only you can read (no OS keychain answers on this machine) "
                    "\u2014 never in mcp.json."
                  : "Their values are in your OS keychain \u2014 never in mcp.json.";
}

// Puts together the line under an item's name. A prompt reads as title, then description; a server
// as description, then its command or address. With one half empty the other stands alone, without
// the dash.
std::string library_item_description(const LibraryItem& item) {
  std::string out;
  switch (item.kind) {
    case Kind::skill: out = item.description; break;
    case Kind::prompt: {
      const std::string_view d = core::trim(item.description);
      if (!item.title) {
        out = d;
        break;
      }
      const std::string_view t = core::trim(*item.title);
      if (!t.empty() && !d.empty()) out = fmt::format("{} \u2014 {}", t, d);
      else out = t.empty() ? d : t;
      break;
    }
    case Kind::mcp: {
      std::string server;
      if (item.mcp && item.mcp->command) {
        server = *item.mcp->command;
        for (const auto& a : item.mcp->args) server += " " + a;
      } else if (item.mcp && item.mcp->url) {
        server = *item.mcp->url;
      }
      const std::string_view d = core::trim(item.description);
      if (!server.empty() && !d.empty()) out = fmt::format("{} \u2014 {}", d, server);
      else if (!server.empty()) out = server;
      else out = item.description;
      break;
    }
  }
  // Descriptions, titles and arguments may hold line breaks; they are flattened here for every
  // kind at once.
  return agent::flatten_to_one_line(out);
}

// Tells where a new or imported item will go, for both the New form and the import section. The
// path is converted lossily because a folder name need not be valid UTF-8.
std::string library_scope_texts(const LibraryPageState& page) {
  if (!page.scope_project) return "For you, in every folder (your Drav folder).";
  if (!page.folder) return "For this project only (.drav/ in the folder you are working in).";
  return fmt::format("For this project only: .drav/ in {}.", core::from_utf8_lossy(page.folder->string()));
}

// An item of any kind that was imported needs review, and so does a server defined by the project
// or workspace even when it was not imported. A server the user added in their own folder does
// not, unless it carries an import origin.
bool library_item_needs_review(const LibraryItem& item) {
  return item.imported_from.has_value() ||
         (item.kind == Kind::mcp && (item.source == LibrarySource::project || item.source == LibrarySource::workspace));
}

// Besides the hint in the row, this blocks sharing through team_share_path, so an imported item
// can be shared once it is switched on.
bool library_review_hint_due(const LibraryItem& item) { return !item.enabled && library_item_needs_review(item); }

// Everything is drawn in one group, because item_row measures the block by the group's rectangle
// to centre the switch. The name and badge share one wrapping line and the links another.
void draw_library_item_text(float column, const LibraryItem& item, bool share_flag, std::optional<LibraryAction>& slot) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
  ImGui::BeginGroup();
  {
    WrapRow name_line(column, 8);
    const std::string shown =
        agent::flatten_to_one_line(item.kind == Kind::prompt ? "/" + item.name : item.name);
    const ui::FontId font12 = ui::proportional_font(12);
    name_line.next(ui::text_width(shown, font12));
    {
      ui::FontScope f(font12);
      ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
      ImGui::TextUnformatted(shown.c_str());
      ImGui::PopStyleColor();
    }
    const std::string label = agent::flatten_to_one_line(library_scope_label(item));
    // A label too long for the column is cut, leaving room for the badge's padding, and the
    // tooltip then gives it in full. The floor of 60 keeps some text in a very narrow column.
    const std::string badge =
        agent::truncate_to_width(label, ui::proportional_font(11.5f), std::max(column - 16, 60.0f));
    name_line.next(ui::text_width(badge, ui::proportional_font(11)) + 12);
    settings_badge(badge, false);
    if (badge != label && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", label.c_str());
  }
  if (const std::string d = library_item_description(item); !d.empty()) column_text(d, C::muted_text(), column);
  if (library_review_hint_due(item))
    column_text("Off until you review it \u2014 switch it on to see what it does.", C::muted_text(), column);
  {
    WrapRow actions(column, 12);
    const ui::FontId font = ui::proportional_font(12);
    bool any = false;
    if (item.kind == Kind::prompt && item.enabled) {
      actions.next(ui::text_width("Run", font)), any = true;
      if (library_action_link("Run")) choose(slot, LA::Run{item.name});
    }
    if (auto file = library_editable_file(item)) {
      actions.next(ui::text_width("Edit", font)), any = true;
      if (library_action_link("Edit")) choose(slot, LA::Edit{*file});
    }
    // Asks the same team_share_path that the Share action asks again, so the link shows just where
    // the action would find a path.
    if (share_flag && team_share_path(item)) {
      actions.next(ui::text_width("Share with team", font)), any = true;
      if (library_action_link("Share with team")) choose(slot, LA::Share{item.kind, item.name});
    }
    (void)any;
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

// While a switch's job runs, its target state is shown faded in place of the stored one. When the
// job ends, poll_library_page clears pending_toggle, and the switch shows the stored state again,
// also after a failure.
void draw_library_toggle(const LibraryPageState& page, LibraryItemKind kind, const LibraryItem& item,
                         std::optional<LibraryAction>& slot) {
  bool shown_on = item.enabled, dimmed = false;
  if (page.pending_toggle && page.pending_toggle->kind == kind && page.pending_toggle->name == item.name)
    shown_on = page.pending_toggle->on, dimmed = true;
  // The kind is part of the ID because a skill and a prompt may have the same name.
  const std::string id_text = fmt::format("library_toggle/{}/{}", library_kind_noun(kind), item.name);
  const std::uint32_t id = ImGui::GetID(id_text.c_str());
  // The opposite of the stored state, not of the shown one: a faded switch takes clicks too.
  if (settings_pill_button(id, shown_on, dimmed, 36, 20).clicked) choose(slot, LA::Toggle{kind, !item.enabled, item.name});
}

std::optional<fs::path> library_editable_file(const LibraryItem& item) {
  return library::skill_file_of(item);
}

// The path to share, or none when the item comes from elsewhere, still waits for review, has no
// file, or is a prompt whose file is not Markdown.
std::optional<fs::path> team_share_path(const LibraryItem& item) {
  if (!own_source(item)) return std::nullopt;
  if (library_review_hint_due(item)) return std::nullopt;
  if (!item.path) return std::nullopt;
  if (item.kind == Kind::prompt && !has_md_extension(*item.path)) return std::nullopt;
  return *item.path;
}

// Names the one refusal the user can lift from this page. For other refusals it returns none and
// the caller falls back to a general text.
std::optional<std::string> share_blocked_reason(const LibraryItem& item) {
  if (library_review_hint_due(item))
    return fmt::format("Review and enable {} before you share it with your team.", library_quoted(item.name));
  return std::nullopt;
}

// Searches the filtered list, so when a name occurs twice it finds the one whose row is shown. The
// result points into `items` and is null when the name is gone.
const LibraryItem* find_listed_item(const std::vector<LibraryItem>& items, Kind kind, std::string_view name) {
  for (const LibraryItem* item : items_of_kind(items, kind))
    if (item->name == name) return item;
  return nullptr;
}

std::optional<std::string> check_github_address(std::string_view address) {
  // Slashes at the end are removed next, so "github.com/owner/" cannot pass off an empty last part
  // as a repository.
  std::string_view a = core::trim(address);
  while (a.ends_with('/')) a.remove_suffix(1);
  const std::string error_a = fmt::format("Use a {} address: {}", kGitHubHost, kGitHubExample);
  if (a.empty()) return error_a;
  std::string_view rest;
  bool matched = false;
  // The empty scheme accepts an address typed without one. Each prefix ends in a slash, so a
  // longer host name that merely starts the same does not match. The comparison is exact, so
  // capitals in the host are refused.
  for (std::string_view scheme : {"https://", "http://", ""}) {
    const std::string prefix = fmt::format("{}{}/", scheme, kGitHubHost);
    if (a.starts_with(prefix)) {
      rest = a.substr(prefix.size());
      matched = true;
      break;
    }
  }
  if (!matched) return error_a;
  std::vector<std::string_view> parts;
  // Splits at each slash and keeps empty parts: "owner/repo/tree/main/skills" gives five, and
  // "owner//repo" gives three with an empty one in the middle.
  for (std::size_t at = 0;;) {
    const std::size_t slash = rest.find('/', at);
    parts.push_back(rest.substr(at, slash == rest.npos ? rest.npos : slash - at));
    if (slash == rest.npos) break;
    at = slash + 1;
  }
  if (parts.size() < 2) return fmt::format("Name the repository too: {}", kGitHubExample);
  if (parts.size() > 2 && parts[2] != "tree" && parts[2] != "blob")
    return std::string("A folder in a repository looks like \u2026/tree/<branch>/<path>");
  // Goes by code points rather than bytes, so a space encoded as several bytes is tested as one
  // character.
  for (std::string_view p : parts)
    for (const auto c : core::code_points(p))
      if (core::is_white_space(c.value)) return std::string("A GitHub address has no spaces in it");
  return std::nullopt;
}

// Asking also posts the wait message, so call this just where a job is about to start. The label
// is put in lower case to fit mid-sentence: "Reading your Library" becomes "reading your library".
bool library_job_busy(LibraryPageState& page) {
  if (!page.job) return false;
  page.message = fmt::format("Wait a moment \u2014 {} is still in progress.", core::to_lower(page.job->label));
  page.message_ok = false;
  return true;
}

// The folder is copied into the job, so the switch is written for the folder it was clicked in
// even if the working folder changes meanwhile. pending_toggle is set first, which lets the row
// show its new state at once.
void start_toggle_job(LibraryPageState& page, Kind kind, std::string name, bool on) {
  page.pending_toggle = PendingToggle{kind, name, on};
  start_job(page, toggle_label(on, name), [kind, name, on, folder = page.folder] {
    return set_library_item_enabled_job(kind, name, on, folder);
  });
}

// Does nothing without an open review, so the window's hook may call it at any time. Switching on
// starts the job directly; going through the Toggle action would open the review again.
void close_library_review(LibraryPageState& page, bool switch_on) {
  if (!page.review) return;
  // Moved out before the reset, because the kind and name are still needed below.
  LibraryReview review = std::move(*page.review);
  page.review.reset();
  if (switch_on) {
    start_toggle_job(page, review.kind, review.name, true);
  } else {
    page.message = fmt::format("{} stays disabled \u2014 switch it on to review it again.", library_quoted(review.name));
    page.message_ok = true;
  }
}

// Runs before the page is drawn, so a finished job's result shows in the same frame. It takes in
// the job's answer, then opens the next waiting review, and hands a file to open to the caller
// through `action`.
void poll_library_page(LibraryPageState& page, std::optional<SettingsAction>& action) {
  if (page.job) {
    auto got = page.job->receiver.try_recv();
    // Empty means still running. A repaint is requested because the answer itself does not wake
    // the window; without it the result could wait for the next input. Any other error means the
    // channel closed without a result.
    if (!got && got.error() == core::TryRecvError::Empty) {
      ui::request_repaint_after(std::chrono::milliseconds(100));
      return;
    }
    page.job.reset();
    page.pending_toggle.reset();
    if (!got) {
      page.message = "That Library job stopped without an answer \u2014 try again.";
      page.message_ok = false;
    } else {
      LibraryJobResult& r = *got;
      // A result without a message leaves the earlier one standing, such as the "Sending" text
      // that the Share action posted.
      if (r.message) page.message = std::move(r.message), page.message_ok = r.message_ok;
      // Tied to the folder's list as it is now, so library_page_items can tell when a later scan
      // has replaced it.
      if (r.items)
        page.own_items = OwnItems{library_for_folder(page.folder)->items,
                                  std::make_shared<const std::vector<LibraryItem>>(std::move(*r.items))};
      for (auto& ref : r.to_review) page.review_queue.push_back(std::move(ref));
      // Without this flag the typed text and the open form stay, ready for another try.
      if (r.clear_inputs) {
        page.new_name.clear(), page.github_address.clear(), page.mcp_block.clear();
        page.import_field = ImportField::none;
        page.new_form_kind.reset();
      }
      if (r.open_path) action = SettingsAction{settings_action::EditLibraryFile{*r.open_path}};
    }
  }
  // One review at a time, and none while a job runs. Items waiting in the queue stay there for a
  // later frame.
  if (page.job || page.review) return;
  // Drops entries that are gone or already on, and stops at the first that is still off. With a
  // on, b off and c off, a is dropped, b opens and c waits until b is answered.
  while (!page.review_queue.empty()) {
    const LibraryItemRef ref = std::move(page.review_queue.front());
    page.review_queue.pop_front();
    // Held in a local so that the item found in it stays alive while the review is opened.
    const LibraryItemList list = library_page_items(page);
    if (const LibraryItem* item = find_listed_item(*list, ref.kind, ref.name); item && !item->enabled) {
      page.review = open_library_review(*item);
      break;
    }
  }
}

// Called once the frame is drawn, with the one action chosen in it. Actions that need a job first
// check their input, then library_job_busy, so bad input gets its own message even while another
// job runs. Run and Edit are passed on to the settings window through `slot`.
void carry_out_library_action(LibraryPageState& page, LibraryAction action, std::optional<SettingsAction>& slot) {
  const bool project = page.scope_project;
  const Folder folder = page.folder;
  if (auto* t = std::get_if<LA::Toggle>(&action)) {
    if (library_job_busy(page)) return;
    const LibraryItemList list = library_page_items(page);
    const LibraryItem* item = find_listed_item(*list, t->kind, t->name);
    if (!item) {
      page.message = fmt::format("{} is no longer in your Library.", library_quoted(t->name));
      page.message_ok = false;
    } else if (t->on && !item->enabled && library_item_needs_review(*item)) {
      // Nothing is switched yet. The user's answer comes back in a later frame as ReviewSwitchOn
      // or ReviewKeepOff.
      page.message.reset();
      page.review = open_library_review(*item);
    } else {
      start_toggle_job(page, t->kind, t->name, t->on);
    }
  } else if (std::holds_alternative<LA::ReviewSwitchOn>(action)) {
    // When a job is running the review stays open, so the answer can be given again afterwards.
    if (library_job_busy(page)) return;
    close_library_review(page, true);
  } else if (std::holds_alternative<LA::ReviewKeepOff>(action)) {
    close_library_review(page, false);
  } else if (auto* o = std::get_if<LA::OpenNewForm>(&action)) {
    page.new_form_kind = o->kind;
    // Closing the form keeps its text, so it is cleared here for the form to open blank.
    page.new_name.clear();
  } else if (std::holds_alternative<LA::CloseNewForm>(action)) {
    page.new_form_kind.reset();
  } else if (std::holds_alternative<LA::Create>(action)) {
    const std::string name(core::trim(page.new_name));
    if (auto bad = library::validate_library_name(name)) {
      page.message = *bad, page.message_ok = false;
      return;
    }
    if (library_job_busy(page)) return;
    const Kind kind = page.new_form_kind.value_or(Kind::skill);
    start_job(page, fmt::format("Creating {}", library_quoted(name)),
              [kind, name, project, folder] { return create_library_item_job(kind, name, project, folder); });
  } else if (auto* s = std::get_if<LA::SetScope>(&action)) {
    page.scope_project = s->project;
  } else if (std::holds_alternative<LA::ShowGitHubField>(action)) {
    page.import_field = ImportField::github;
  } else if (std::holds_alternative<LA::ShowPasteField>(action)) {
    page.import_field = ImportField::paste;
  } else if (std::holds_alternative<LA::CloseImportField>(action)) {
    page.import_field = ImportField::none;
  } else if (std::holds_alternative<LA::ImportGitHub>(action)) {
    const std::string address(core::trim(page.github_address));
    if (auto bad = check_github_address(address)) {
      page.message = *bad, page.message_ok = false;
      return;
    }
    if (library_job_busy(page)) return;
    start_job(page, "Importing from GitHub", [address, project, folder] {
      ImportSource source;
      source.text = address;
      return import_skills_job(std::move(source), project, folder);
    });
  } else if (std::holds_alternative<LA::AddMcpServers>(action)) {
    const std::string block(core::trim(page.mcp_block));
    if (block.empty()) {
      page.message = "Paste an mcpServers block first.", page.message_ok = false;
      return;
    }
    if (library_job_busy(page)) return;
    start_job(page, "Adding MCP servers", [block, project, folder] { return import_mcp_servers_job(block, project, folder); });
  } else if (std::holds_alternative<LA::ImportFolder>(action) || std::holds_alternative<LA::ImportZip>(action)) {
    // The picker is part of the job and opens on the worker, so the page keeps drawing while the
    // user chooses.
    if (library_job_busy(page)) return;
    const bool zip = std::holds_alternative<LA::ImportZip>(action);
    start_job(page, zip ? "Importing a .zip" : "Importing a folder",
              [zip, project, folder] { return pick_skill_import_source(zip, project, folder); });
  } else if (auto* sh = std::get_if<LA::Share>(&action)) {
    if (library_job_busy(page)) return;
    const LibraryItemList list = library_page_items(page);
    const LibraryItem* item = find_listed_item(*list, sh->kind, sh->name);
    // The path is worked out afresh from the current list, not carried in the action, so an item
    // that changed since the click is judged as it is now.
    const auto path = item ? team_share_path(*item) : std::nullopt;
    if (item && path) {
      page.message = fmt::format("Sending {} to your team \u2014 the result shows at the top of the window.", library_quoted(sh->name));
      page.message_ok = true;
      start_job(page, fmt::format("Sharing {} with your team", library_quoted(sh->name)),
                [kind = sh->kind, name = sh->name, p = *path] { return library_share_job(kind, name, p); });
    } else {
      const auto reason = item ? share_blocked_reason(*item) : std::nullopt;
      page.message = reason ? *reason : fmt::format("{} cannot be shared from here.", library_quoted(sh->name));
      page.message_ok = false;
    }
  } else if (auto* r = std::get_if<LA::Run>(&action)) {
    slot = SettingsAction{settings_action::RunLibraryPrompt{r->name}};
  } else if (auto* e = std::get_if<LA::Edit>(&action)) {
    slot = SettingsAction{settings_action::EditLibraryFile{e->path}};
  }
}

// One frame of the page, in a fixed order: the folder is set first because polling and jobs use
// it, then the old job's result is taken in, the scroll is corrected, the page is drawn, and last
// the chosen action is carried out. Acting last keeps the list and the page's state steady while
// rows are being drawn.
void library_page(SettingsView& view, std::optional<SettingsAction>& action) {
  if (!view.library) view.library = std::make_shared<LibraryPageState>();
  LibraryPageState& page = *view.library;
  page.folder = view.working_folder;
  poll_library_page(page, action);
  // The first read starts once per page state. Coming after the poll, it is first asked for a
  // result in the next frame.
  if (!page.started) {
    page.started = true;
    start_job(page, "Reading your Library", [folder = page.folder] { return read_library_job(folder); });
  }
  keep_rows_in_place(page);
  settings_page_header("Library",
                       "Skills teach Drav how to do a kind of task, prompts are saved tasks you run with /name, and "
                       "MCP servers connect Drav to other tools. Anything you import stays off until you have "
                       "reviewed it.");
  // This line and the message below it are what status_lines_height measures; change them
  // together.
  if (page.job) settings_wrapped_text(page.job->label + "\u2026", C::muted_text()), settings_gap(4);
  if (page.message) settings_wrapped_text(*page.message, page.message_ok ? C::accent() : library_error_text()), settings_gap(4);
  const auto index = library_for_folder(page.folder);
  {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    for (const auto& problem : index->warnings) settings_wrapped_text(agent::flatten_to_one_line(problem), library_error_text());
    ImGui::PopStyleVar();
  }
  // Kept for the whole frame, as the rows use pointers into this list and the height cache
  // compares its address.
  const LibraryItemList list = library_page_items(page);
  const bool share_flag = team_write_access();
  std::optional<LibraryAction> chosen;
  for (Kind kind : {Kind::skill, Kind::prompt, Kind::mcp}) {
    settings_section_heading(section_title(kind));
    // The sections share one child name, and items of different kinds may share a name, so the
    // kind keeps their IDs apart.
    ImGui::PushID(static_cast<int>(kind));
    child_area("library_section", [&] {
      section_body(page, kind, *list, share_flag, kind == Kind::mcp ? index->server_list_notices : kNoNotices, chosen);
    });
    ImGui::PopID();
    settings_gap(2);
  }
  settings_section_heading("Import");
  child_area("library_import", [&] { import_section(page, chosen); });
  settings_gap(2);
  // Comes after the sections, so an answer in the review replaces a click made elsewhere in the
  // same frame.
  if (page.review) {
    const ReviewAnswer answer = show_library_review(*page.review);
    if (answer == ReviewAnswer::SwitchOn) chosen = LibraryAction(LA::ReviewSwitchOn{});
    else if (answer == ReviewAnswer::KeepOff) chosen = LibraryAction(LA::ReviewKeepOff{});
  }
  if (chosen) carry_out_library_action(page, std::move(*chosen), action);
}

// Starts from the hooks already set and replaces two of them, so the others survive. Both check
// v.library, which is empty until the page has been shown once.
void install_library_review_hooks() {
  SettingsWindowHooks h = settings_window_hooks();
  h.library_review_open = [](const SettingsView& v) { return v.library && v.library->review.has_value(); };
  h.close_library_review = [](SettingsView& v, bool on) {
    if (v.library) close_library_review(*v.library, on);
  };
  set_settings_window_hooks(h);
}

}  // namespace drav::app
