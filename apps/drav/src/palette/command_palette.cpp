/*
 * Draws the command palette and turns an Enter or a click into a PaletteOutcome for the caller.
 * open_command_palette resets the state, takes the conversations, drive objects and prompts, and
 * starts a worker for the file list, which poll_palette_files picks up later. While palette_open
 * is set, show_command_palette draws a frame: click catcher, keys, search field, chips, rows, and
 * finally the pick. Hits name items by index into the lists of PaletteState, so rows are rebuilt
 * when the query, the category or a list changes; replacing a list also raises generation.
 */
#include "palette/command_palette.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "agent/context/project_files.h"
#include "agent/harness/text_helpers.h"
#include "app/settings_view/library_store.h"
#include "app/app.h"
#include "app/window/window_requests.h"
#include "app/window/keybindings.h"
#include "app/chrome/window_commands.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "chips/choice.h"
#include "agent/ui/helpers/text_format.h"
#include "drav/ui/key_input.h"
#include "app/dialogs/dialog_frame.h"
#include "palette/filter.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {


std::string joined_caps(const std::vector<std::string>& caps) {
  std::string out;
  for (const auto& c : caps) out += (out.empty() ? "" : "+") + c;
  return out;
}

// Only the two flags change; query, lists and selection stay in PaletteState until the next
// open_command_palette resets them.
void close_palette(App& app) {
  app.window.palette_open = false;
  app.window.palette_has_keyboard = false;
}

}  // namespace

// Walks the label one code point at a time and compares each byte offset with the next match
// position, so the positions must be ascending and fall on starts of characters. With positions 0
// and 5 in "Open File", the O and the F get the accent colour and the rest is muted. A label
// without a match is muted throughout; a selected one is plain white against the blue row.
void highlight_match_label(ImDrawList* dl, ImVec2 at, std::string_view label, std::string_view query, bool selected) {
  if (selected || core::trim(query).empty()) {
    const ui::Rgba c = selected ? ui::rgb(255, 255, 255) : ui::strong_text_color();
    dl->AddText(at, c.packed(), label.data(), label.data() + label.size());
    return;
  }
  const auto m = fuzzy_match(label, query);
  std::size_t next = 0;  // the next match position to look for
  float x = at.x;
  for (const auto c : core::code_points(label)) {
    const bool hit = m && next < m->positions.size() && m->positions[next] == c.offset;
    if (hit) ++next;
    const char* b = label.data() + c.offset;
    const char* e = b + c.length;
    dl->AddText(ImVec2(x, at.y), (hit ? ui::accent_color() : ui::muted_text_color()).packed(), b, e);
    x += ImGui::CalcTextSize(b, e).x;
  }
}

std::vector<PalettePrompt> palette_prompts(const LibraryIndex& index) {
  std::vector<PalettePrompt> out;
  for (const LibraryItem& p : usable_prompts_of_index(index))
    out.push_back({p.name, "Run prompt: " + agent::flatten_to_one_line(prompt_display_title(p))});
  return out;
}

void set_palette_conversations(PaletteState& s, std::vector<pane::ConversationListEntry> list) {
  // The ages are made once, when the list is taken.
  const auto now = std::chrono::system_clock::now();
  s.conversation_ages.clear();
  // Ages and conversations share their indices, and this loop must come before the move takes the
  // list away.
  for (const auto& c : list) s.conversation_ages.push_back(agent::format_relative_age(c.updated, now));
  s.conversations = std::move(list);
  ++s.generation;
}

// Clears what the last opening left behind, so the palette starts with no query, category or
// selection. Conversations, drive objects and prompts are taken at once; only the file list comes
// from a worker, so that opening does not wait for the folder to be listed.
void open_command_palette(App& app, const std::optional<fs::path>& folder) {
  PaletteState& s = app.palette;
  app.window.palette_open = true;
  app.window.palette_has_keyboard = true;
  app.window.palette_folder = folder ? std::optional(folder->string()) : std::nullopt;
  app.window.palette_request.reset();
  s.query.clear();
  s.category.reset();
  s.selected.reset();
  s.focus_request = true;
  s.rows_shown = 0;
  s.picks = 0;

  auto list = pane::conversation_list_snapshot();
  if (list.size() > kPaletteConversations) list.resize(kPaletteConversations);
  set_palette_conversations(s, std::move(list));
  s.drive_objects = agent::list_drive_objects();
  s.files.clear();
  s.folder = folder;
  s.prompts = folder ? palette_prompts(*library_for_folder(*folder)) : std::vector<PalettePrompt>();
  // Dropping the old receiver keeps a late list from the previous folder out of this one.
  s.files_rx.reset();
  ++s.generation;
  if (!folder) return;
  // One slot is enough: the worker sends a single list, so its send does not have to wait.
  auto [tx, rx] = core::bounded_channel<PaletteFileList>(1);
  const bool started = static_cast<bool>(
      core::spawn_named("drav-palette-files", [tx = std::move(tx), dir = *folder]() mutable {
        // A palette closed meanwhile has dropped its end; the list goes nowhere.
        (void)tx.send(relay::list_project_files(dir));
      }));
  // A refused worker leaves the palette without file results.
  if (started) s.files_rx = std::move(rx);
}

// Does nothing while no list has arrived. files_rx doubles as the sign that one is awaited, and it
// is dropped both on arrival and when the worker ended without sending; otherwise
// show_command_palette would go on asking for a frame every 60 ms.
void poll_palette_files(PaletteState& s) {
  if (!s.files_rx) return;
  auto got = s.files_rx->try_recv();
  if (got) {
    s.files = std::move(*got);
    s.files_rx.reset();
    ++s.generation;
  } else if (got.error() == core::TryRecvError::Disconnected) {
    s.files_rx.reset();
  }
}

std::vector<PaletteRow> palette_rows(const PaletteState& s) { return palette_rows(s, rank_palette_items(s)); }

// A hit's index counts in the list its kind names: a File hit with index 3 is s.files[3]. The
// lookups are mostly unchecked, so the hits must have been ranked against the lists as they are
// now. Rows keep the order of the hits, so a position in one is a position in the other.
std::vector<PaletteRow> palette_rows(const PaletteState& s, const std::vector<PaletteHit>& hits) {
  const auto registry = palette_registry();
  std::vector<PaletteRow> rows;
  rows.reserve(hits.size());
  for (const PaletteHit& h : hits) {
    PaletteRow r{h.kind, h.index, {}, {}};
    switch (h.kind) {
      case PaletteHitKind::Command: {
        const PaletteEntry& e = registry[h.index];
        r.label = e.name;
        r.detail = joined_caps(action_shortcut_text(e.name, e.keys));
        break;
      }
      case PaletteHitKind::Conversation: {
        const auto& c = s.conversations[h.index];
        r.label = c.title.empty() ? "Untitled" : c.title;
        // A list that did not come through set_palette_conversations may lack ages; its rows then
        // show none.
        r.detail = h.index < s.conversation_ages.size() ? s.conversation_ages[h.index] : std::string();
        break;
      }
      case PaletteHitKind::DriveObject:
        r.label = s.drive_objects[h.index].name;
        r.detail = s.drive_objects[h.index].kind_label;
        break;
      case PaletteHitKind::File:
        r.label = s.files[h.index];
        r.detail = "file";
        break;
      case PaletteHitKind::Prompt:
        r.label = s.prompts[h.index].title;
        r.detail = "prompt";
        break;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// Only kind and index are used, not the texts, so a row has to be resolved before the lists
// change.
PaletteOutcome palette_row_outcome(const PaletteState& s, const PaletteRow& row) {
  return resolve_palette_hit(s, {row.kind, row.index});
}

namespace {

// The drawing has offsets that go with this width: the divider ends at left + 542, which leaves 14
// on the right as on the left.
constexpr float kPaletteWidth = 556.0f;
constexpr float kPaletteRow = 30.0f;

ui::Rgba white() { return ui::rgb(255, 255, 255); }

// A command takes the mark of the first chip with its category, or a plain arrow when no chip has
// it. The same arrow after the switch covers a value outside the enumeration.
std::string_view row_mark(const PaletteRow& r) {
  switch (r.kind) {
    case PaletteHitKind::Command: {
      const std::string_view category = palette_registry()[r.index].category;
      for (const PaletteChip& c : palette_chips())
        if (c.category == category) return c.mark;
      return "\u203A";
    }
    case PaletteHitKind::Conversation: return "\U0001F5E8";
    case PaletteHitKind::DriveObject: return "\U0001F5C4";
    case PaletteHitKind::File: return "\U0001F5CE";
    case PaletteHitKind::Prompt: return "\u25B6";
  }
  return "\u203A";
}

void text_at(ImDrawList* dl, ImVec2 at, ui::Rgba colour, std::string_view text) {
  dl->AddText(at, colour.packed(), text.data(), text.data() + text.size());
}

// One 30-point row; answers whether it was activated (a click, or the button let go over it).
bool palette_row_of(const PaletteState& s, const PaletteRow& r, std::size_t i, bool selected, bool scroll) {
  ImGui::PushID(int(i));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("row", ImVec2(kPaletteWidth, kPaletteRow));
  const bool hovered = ImGui::IsItemHovered();
  const bool activated = ImGui::IsItemClicked(ImGuiMouseButton_Left) || (hovered && ImGui::IsMouseReleased(0));
  ImGui::PopID();
  // SetScrollHereY goes by the last item, so it has to follow the button. Scrolling only after an
  // arrow key leaves the mouse wheel free to move the list.
  if (selected && scroll) ImGui::SetScrollHereY(0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + kPaletteWidth, p.y + kPaletteRow);
  if (selected)
    dl->AddRectFilled(p, q, ui::rgb(2, 38, 251).packed());
  else if (hovered)
    dl->AddRectFilled(p, q, ui::row_highlight_color().packed());
  const float cy = p.y + kPaletteRow * 0.5f;
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    const std::string_view mark = row_mark(r);
    const ImVec2 ms = ImGui::CalcTextSize(mark.data(), mark.data() + mark.size());
    text_at(dl, ImVec2(p.x + 23 - ms.x * 0.5f, cy - ms.y * 0.5f), selected ? white() : ui::muted_text_color(), mark);
  }
  const bool command = r.kind == PaletteHitKind::Command;
  {
    ui::FontScope f(ui::proportional_font(12.5f));
    const float ty = cy - ImGui::GetFontSize() * 0.5f;
    // Labels other than commands are cut off 90 before the right edge to leave room for the
    // detail; commands are drawn without this clip.
    if (!command) dl->PushClipRect(p, ImVec2(q.x - 90, q.y), true);
    highlight_match_label(dl, ImVec2(p.x + 38, ty), r.label, s.query, selected);
    if (!command) dl->PopClipRect();
  }
  if (command) {
    // The bound chord's caps, left to right, ending 14 before the right edge.
    const PaletteEntry& e = palette_registry()[r.index];
    const std::vector<std::string> caps = action_shortcut_text(e.name, e.keys);
    ui::FontScope f(ui::proportional_font(10));
    float total = 0;
    // Each cap is its text plus 5 of padding on either side and a gap of 3, and the last gap is
    // taken off again. Texts 20 and 8 wide give 33 + 21 = 54, so the caps start 14 + 51 before the
    // right edge.
    for (const auto& c : caps) total += ImGui::CalcTextSize(c.c_str()).x + 10 + 3;
    float x = q.x - 14 - (caps.empty() ? 0 : total - 3);
    for (const auto& c : caps) {
      const ImVec2 ts = ImGui::CalcTextSize(c.c_str());
      const ImVec2 a(x, p.y + 6), b(x + ts.x + 10, p.y + 24);
      dl->AddRectFilled(a, b, ui::control_fill_color().packed(), 3.0f);
      dl->AddRect(a, b, ui::control_border_color().packed(), 3.0f, 0, 1.0f);
      text_at(dl, ImVec2(x + 5, p.y + 15 - ts.y * 0.5f), ui::themed(ui::rgb(36, 38, 43), white()), c);
      x = b.x + 3;
    }
  } else {
    ui::FontScope f(ui::proportional_font(10.5f));
    const ImVec2 ts = ImGui::CalcTextSize(r.detail.c_str());
    text_at(dl, ImVec2(q.x - 14 - ts.x, cy - ts.y * 0.5f), selected ? white() : ui::muted_text_color(), r.detail);
  }
  return activated;
}

// Shifts the next item right by w; SameLine without spacing keeps that item on the same line.
void gap(float w) {
  ImGui::Dummy(ImVec2(w, 0));
  ImGui::SameLine(0, 0);
}

}  // namespace

void palette_chip_row(PaletteState& s) {
  static const std::vector<chips::ChoiceChip> chips = [] {
    std::vector<chips::ChoiceChip> out;
    for (const PaletteChip& c : palette_chips())
      out.push_back({std::string(c.mark), std::string(c.category), std::string(c.label)});
    return out;
  }();
  // A copy: a click on the active chip clears the filter, which the chips cannot tell apart.
  std::string current(s.category.value_or(std::string()));
  if (const auto clicked = chips::draw_choice_chips(chips, current))
    click_palette_chip(s, palette_chips()[*clicked].category);
}

// Answers an empty outcome unless this frame brought a pick. The rows are worked out again after
// each step that can change them, so that the list drawn is also the one a click is resolved
// against.
PaletteOutcome show_command_palette(App& app) {
  if (!app.window.palette_open) return {};
  PaletteState& s = app.palette;
  // A changed number of conversations replaces the list; a changed title waits for the next opening.
  {
    const pane::ConversationListShared shared = pane::conversation_list_shared();
    // Capped like the list taken on opening. Without that, a longer shared list would differ from
    // the stored count in every frame and be copied each time.
    const std::size_t n = std::min<std::size_t>(shared->size(), kPaletteConversations);
    if (n != s.conversations.size()) {
      set_palette_conversations(s, std::vector<pane::ConversationListEntry>(shared->begin(), shared->begin() + n));
      ui::request_repaint_after(std::chrono::milliseconds(0));
    }
  }
  // While the file list is awaited, a frame every 60 ms shows it soon after it arrives.
  if (s.files_rx) ui::request_repaint_after(std::chrono::milliseconds(60));

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Kept in a local because focus_request is cleared further down, while the search field still
  // has to know.
  const bool first_frame = s.focus_request;
  // The click catcher: a click anywhere outside the palette closes it.
  {
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    bool caught = false;
    if (ImGui::Begin("##palette_catcher", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoBringToFrontOnFocus)) {
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      ImGui::InvisibleButton("##palette_catch", vp->Size);
      // Not in the frame it opened: that press opened it.
      caught = !first_frame && (ImGui::IsItemClicked(ImGuiMouseButton_Left) ||
                                (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)));
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    // Returning only here, after End and PopStyleVar, keeps ImGui's window and style stacks
    // balanced.
    if (caught) {
      close_palette(app);
      return {};
    }
  }
  // Taken, so the search field and the panes never see them.
  const chips::ConfirmKeys confirm = chips::take_confirm_keys();
  if (confirm.escape) {
    close_palette(app);
    return {};
  }

  std::vector<PaletteRow> rows = palette_rows(s, palette_hits(s));
  const bool up = ui::consume_key(ImGuiKey_UpArrow, 0);
  const bool down = ui::consume_key(ImGuiKey_DownArrow, 0);
  std::size_t sel = palette_key_step(s.selected.value_or(0), rows.size(), up, down);
  const bool scroll = up || down;
  // Enter takes the selected hit of the list as it stood before this frame's typing.
  std::optional<PaletteOutcome> enter_pick;
  // The check for rows comes first because rows[sel] is unchecked; with an empty list Enter picks
  // nothing and the palette stays open.
  if (!rows.empty() && (confirm.enter || ui::consume_key(ImGuiKey_KeypadEnter, 0)))
    enter_pick = palette_row_outcome(s, rows[sel]);
  s.focus_request = false;

  std::optional<std::size_t> click_pick;
  // Centred, but held at the left edge when the viewport is too narrow: a width of 1000 gives an
  // offset of 222, and 500 gives 0 instead of -28.
  const ImVec2 at(vp->Pos.x + std::max((vp->Size.x - kPaletteWidth) * 0.5f, 0.0f), vp->Pos.y + 82.0f);
  const DialogArea area{"##command_palette", DialogLayer::Tooltip, {at.x, at.y}, {0, 0}};
  show_styled_window(area, dialog_frame_style(DialogKind::CommandPalette), [&] {
    hold_contents_width(kPaletteWidth);
    const float left = ImGui::GetCursorScreenPos().x;
    // No spacing between items, so that each row takes exactly kPaletteRow; list_h below counts on
    // that.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::Dummy(ImVec2(0, 12));
    // The search row: the magnifier, then the field that keeps the keyboard.
    gap(16);
    const ImVec2 icon = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(14, 14));
    ImGui::SameLine(0, 8);
    {
      ui::FontScope f(ui::proportional_font(13));
      // The field gets the keyboard back when nothing is held, for example after a click on a
      // chip; while an item is active the focus is left alone.
      if (first_frame || !ImGui::IsAnyItemActive()) ui::focus_next_text_field();
      ui::text_field("palette_query", s.query, "Search commands, files, conversations\u2026", false, 408.0f);
    }
    const ImVec2 fmin = ImGui::GetItemRectMin(), fmax = ImGui::GetItemRectMax();
    const float row_cy = (fmin.y + fmax.y) * 0.5f;
    {
      ui::DrawListPainter painter(ImGui::GetWindowDrawList());
      ui::paint_search_glyph(painter, ui::muted_text_color(), icon.x + 7, row_cy, 5, 1.3f);
    }
    // Typing can change the list in this frame.
    rows = palette_rows(s, palette_hits(s));
    if (const auto counted = palette_count_text(s, rows.size())) {
      ui::FontScope f(ui::proportional_font(11.5f));
      const ImVec2 ts = ImGui::CalcTextSize(counted->c_str());
      text_at(ImGui::GetWindowDrawList(), ImVec2(left + kPaletteWidth - 16 - ts.x, row_cy - ts.y * 0.5f),
              ui::muted_text_color(), *counted);
    }
    ImGui::Dummy(ImVec2(0, 8));
    // Chips and the heading only while nothing at all is typed; a query of spaces hides them.
    if (s.query.empty()) {
      ImGui::Dummy(ImVec2(0, 4));
      palette_chip_row(s);
      ImGui::Dummy(ImVec2(0, 14));
      gap(16);
      ui::FontScope f(ui::proportional_font(11.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
      ImGui::TextUnformatted("Suggested");
      ImGui::PopStyleColor();
      ImGui::Dummy(ImVec2(0, 5));
      // A chip's click changes the rows in this frame.
      rows = palette_rows(s, palette_hits(s));
    }
    // Typing or a chip may have shortened the list: selection 7 with 3 rows left becomes 2.
    sel = rows.empty() ? 0 : std::min(sel, rows.size() - 1);
    // 5 rows make 150; 12 would make 360 and are cut to 310, so the list scrolls. Without rows the
    // height holds the "No matches" line.
    const float list_h = rows.empty() ? 8 + 18 + 4 : float(rows.size()) * kPaletteRow;
    ImGui::BeginChild("palette_rows", ImVec2(kPaletteWidth, std::min(310.0f, list_h)), false);
    if (rows.empty()) {
      ImGui::Dummy(ImVec2(0, 8));
      gap(16);
      ui::FontScope f(ui::proportional_font(12.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
      ImGui::TextUnformatted("No matches");
      ImGui::PopStyleColor();
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (palette_row_of(s, rows[i], i, i == sel, scroll)) click_pick = i;
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 6));
    {
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddLine(ImVec2(left + 14, p.y + 0.5f), ImVec2(left + 542, p.y + 0.5f),
                                          ui::divider_color().packed(), 1.0f);
      ImGui::Dummy(ImVec2(0, 1));
    }
    ImGui::Dummy(ImVec2(0, 8));
    // The key hints.
    gap(16);
    const std::pair<const char*, const char*> hints[] = {{"\u2191\u2193", "navigate"}, {"\u21B5", "run"}, {"esc", "close"}};
    for (std::size_t i = 0; i < std::size(hints); ++i) {
      if (i > 0) ImGui::SameLine(0, 8);
      ui::keycap_chip(hints[i].first);
      ImGui::SameLine(0, 5);
      ui::FontScope f(ui::proportional_font(11));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
      ImGui::TextUnformatted(hints[i].second);
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 9));
    ImGui::PopStyleVar();
  });
  s.rows_shown = rows.size();
  s.selected = sel;
  // A click on a row beats an Enter of the same frame.
  std::optional<PaletteOutcome> out;
  // The index still fits the rows it was drawn from, as nothing has changed them since the loop.
  if (click_pick && *click_pick < rows.size()) out = palette_row_outcome(s, rows[*click_pick]);
  else out = std::move(enter_pick);
  if (!out) return {};
  ++s.picks;
  close_palette(app);
  return std::move(*out);
}

}  // namespace drav::app
