/*
 * Runs the insert menu of the plan editor, from opening to the chosen block. The menu opens from a
 * typed slash, as an insert-after popup or as a turn-into list, and s.menu holds its mode, target
 * block, anchor and selected row. Keys and drawing do not change blocks on a choice: they queue a
 * PlanEdit, and apply_insert_choice later takes mode and target from s.menu, so the menu has to
 * stay open until then. Choosing Embed first switches the popup to a list of Drive objects, filled
 * by a background listing.
 */
#include "agent/ui/plan_editor/plan_insert_menu.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "agent/ui/plan_editor/plan_editor_state.h"
#include "agent/ui/plan_editor/plan_popup_rows.h"
#include "agent/ui/plan_editor/plan_toolbar.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/key_input.h"
#include "drav/ui/repaint.h"

namespace drav::agent {

namespace {

constexpr InsertEntry entry(InsertEntryKind k, std::uint8_t level = 0) { return InsertEntry{k, level}; }

// The order here is the order of the rows, and filtering keeps it, so s.menu.selected counts along
// this order.
constexpr std::array kInsertEntries = {
    entry(InsertEntryKind::Command),      entry(InsertEntryKind::Code),         entry(InsertEntryKind::Embed),
    entry(InsertEntryKind::Heading, 1),   entry(InsertEntryKind::Heading, 2),   entry(InsertEntryKind::Heading, 3),
    entry(InsertEntryKind::Heading, 4),   entry(InsertEntryKind::Heading, 5),   entry(InsertEntryKind::Heading, 6),
    entry(InsertEntryKind::Text),         entry(InsertEntryKind::BulletedList), entry(InsertEntryKind::NumberedList),
    entry(InsertEntryKind::TodoList),     entry(InsertEntryKind::Divider)};

// Holds only kinds that can take over a block's existing text; dividers and embeds are also
// refused in apply_insert_choice.
constexpr std::array kTurnIntoEntries = {
    entry(InsertEntryKind::Text),         entry(InsertEntryKind::Heading, 1),   entry(InsertEntryKind::Heading, 2),
    entry(InsertEntryKind::Heading, 3),   entry(InsertEntryKind::Heading, 4),   entry(InsertEntryKind::Heading, 5),
    entry(InsertEntryKind::Heading, 6),   entry(InsertEntryKind::BulletedList), entry(InsertEntryKind::NumberedList),
    entry(InsertEntryKind::TodoList)};

std::string insert_entry_alias(const InsertEntry& e) {
  switch (e.kind) {
    case InsertEntryKind::Command: return "run";
    case InsertEntryKind::Heading: return "h" + std::to_string(e.level);
    case InsertEntryKind::BulletedList: return "ul";
    case InsertEntryKind::NumberedList: return "ol";
    case InsertEntryKind::TodoList: return "todo";
    case InsertEntryKind::Divider: return "hr";
    default: return {};
  }
}

// The pointer goes into s.blocks and is dead after any insert or erase there.
PlanBlock* block_by_id(PlanEditorState& s, std::uint64_t id) {
  for (PlanBlock& b : s.blocks)
    if (b.id == id) return &b;
  return nullptr;
}

// The "/" menu's query: the target's text after its slash.
std::string_view slash_query(PlanEditorState& s) {
  // Other modes have no typed filter; their empty query lets the whole list through.
  if (s.menu.mode != PlanMenuMode::Slash) return {};
  const PlanBlock* b = block_by_id(s, s.menu.target);
  if (!b || b->text.empty()) return {};
  return std::string_view(b->text).substr(1);
}

void open_drive_list(PlanEditorState& s) {
  // Dropping the old slot makes draw_insert_menu start a fresh listing, so each opening reads the
  // Drive again.
  s.drive_scan.reset();
  s.menu.embed_list_open = true;
}

}  // namespace

std::string insert_entry_label(const InsertEntry& e) {
  switch (e.kind) {
    case InsertEntryKind::Command: return "Command";
    case InsertEntryKind::Code: return "Code";
    case InsertEntryKind::Embed: return "Embed";
    case InsertEntryKind::Heading: return "Heading " + std::to_string(e.level);
    case InsertEntryKind::Text: return "Text";
    case InsertEntryKind::BulletedList: return "Bulleted list";
    case InsertEntryKind::NumberedList: return "Numbered list";
    case InsertEntryKind::TodoList: return "To-do list";
    case InsertEntryKind::Divider: return "Divider";
  }
  return {};
}

PlanBlockKind insert_entry_block_kind(const InsertEntry& e) {
  switch (e.kind) {
    case InsertEntryKind::Command: return PlanBlockKind::of(PlanKind::Command);
    case InsertEntryKind::Code: return PlanBlockKind::code({});
    // The level is held within 1 to 6, so an entry left at the default level 0 gives a level 1
    // heading.
    case InsertEntryKind::Heading: return PlanBlockKind::heading(std::clamp<std::uint8_t>(e.level, 1, 6));
    case InsertEntryKind::BulletedList: return PlanBlockKind::of(PlanKind::Bulleted);
    case InsertEntryKind::NumberedList: return PlanBlockKind::numbered(1);
    case InsertEntryKind::TodoList: return PlanBlockKind::todo(false);
    case InsertEntryKind::Divider: return PlanBlockKind::of(PlanKind::Divider);
    // Embed has no block kind of its own at this point, as the object is not chosen yet; the real
    // kind arrives with an InsertEmbed edit.
    case InsertEntryKind::Embed:
    case InsertEntryKind::Text: break;
  }
  return PlanBlockKind::of(PlanKind::Paragraph);
}

// The spans point at static tables and stay valid for the whole run.
std::span<const InsertEntry> insert_entries(PlanMenuMode mode) {
  if (mode == PlanMenuMode::TurnInto) return kTurnIntoEntries;
  if (mode == PlanMenuMode::Closed) return {};
  return kInsertEntries;
}

// Matches without regard to case against the label, the label without spaces, and a short alias.
// Rows come out in table order, with no ranking.
void filter_insert_entries(PlanMenuMode mode, std::string_view query, std::vector<InsertEntry>& out) {
  out.clear();
  const std::string q = core::to_lower(core::trim(query));
  for (const InsertEntry& e : insert_entries(mode)) {
    if (q.empty()) {
      out.push_back(e);
      continue;
    }
    const std::string label = core::to_lower(insert_entry_label(e));
    // A slash query cannot contain a space, so "heading2" has to match "Heading 2" through the
    // packed form. The alias must equal the whole query: "h2" finds that entry though neither form
    // contains it.
    std::string packed = label;
    std::erase(packed, ' ');
    if (label.find(q) != std::string::npos || packed.find(q) != std::string::npos || q == insert_entry_alias(e))
      out.push_back(e);
  }
}

std::vector<InsertEntry> filter_insert_entries(PlanMenuMode mode, std::string_view query) {
  std::vector<InsertEntry> out;
  filter_insert_entries(mode, query, out);
  return out;
}

// Text counts as a query if it starts with a slash, has no white space and is short. The slash is
// counted too, so at most 23 characters may follow it. Characters are counted rather than bytes,
// which treats accented letters like others.
bool is_slash_query(std::string_view text) {
  if (!text.starts_with('/')) return false;
  std::size_t chars = 0;
  for (const core::CodePoint c : core::code_points(text)) {
    if (core::is_white_space(c.value)) return false;
    ++chars;
  }
  return chars < 25;
}

// A second call for the same block closes the menu; for another block it moves there, with no row
// selected (-1).
void toggle_insert_menu(PlanEditorState& s, std::uint64_t block, float anchor_x, float anchor_y) {
  if (s.menu.mode == PlanMenuMode::InsertAfter && s.menu.target == block) {
    s.menu = PlanInsertMenu{};
    return;
  }
  s.menu = PlanInsertMenu{PlanMenuMode::InsertAfter, block, anchor_x, anchor_y, -1, false};
}

// Brings the slash menu in line with the block's current text. It opens or follows a query, and
// closes when the text stops being one or the user has dismissed it.
void check_slash_query(PlanEditorState& s, std::uint64_t block, float anchor_x, float anchor_y) {
  const PlanBlock* b = block_by_id(s, block);
  if (!b) return;
  const bool query = b->kind.tag == PlanKind::Paragraph && is_slash_query(b->text);
  const bool ours = s.menu.mode == PlanMenuMode::Slash && s.menu.target == block;
  if (query && s.slash_dismissed != block) {
    // An open menu only gets its new anchor, because rebuilding it would throw away the selected
    // row and the open Drive list.
    if (ours) {
      s.menu.anchor_x = anchor_x;
      s.menu.anchor_y = anchor_y;
    } else {
      s.menu = PlanInsertMenu{PlanMenuMode::Slash, block, anchor_x, anchor_y, 0, false};
    }
    return;
  }
  // The dismissal lasts as long as the text remains a query. After cancelling on "/he", typing
  // "/hea" keeps the menu closed; clearing the text lifts it, and the next slash opens the menu
  // again.
  if (!query && s.slash_dismissed == block) s.slash_dismissed.reset();
  if (ours) s.menu = PlanInsertMenu{};
}

// Returns true when a key was used by the menu. With no matching row or with the Drive list open
// it takes no key and leaves them all to others.
bool slash_menu_keys(PlanEditorState& s, std::uint64_t block, std::vector<PlanEdit>& edits) {
  if (s.menu.mode != PlanMenuMode::Slash || s.menu.target != block || s.menu.embed_list_open) return false;
  // Kept between calls so that the filtering reuses its storage.
  thread_local std::vector<InsertEntry> entries;
  filter_insert_entries(PlanMenuMode::Slash, slash_query(s), entries);
  if (entries.empty()) return false;
  const std::int32_t n = static_cast<std::int32_t>(entries.size());
  // Typing may have shortened the list since the row was selected, so the stored index is brought
  // back into range before use.
  const std::int32_t at = std::clamp(s.menu.selected, std::int32_t{-1}, n - 1);
  if (ui::consume_key(ImGuiKey_DownArrow, 0)) {
    // Wraps at both ends: from -1 Down goes to 0, from n - 1 it goes back to 0, and Up from -1 or
    // 0 goes to n - 1.
    s.menu.selected = (at + 1) % n;
    return true;
  }
  if (ui::consume_key(ImGuiKey_UpArrow, 0)) {
    s.menu.selected = at <= 0 ? n - 1 : at - 1;
    return true;
  }
  if (ui::consume_key(ImGuiKey_Enter, 0) || ui::consume_key(ImGuiKey_KeypadEnter, 0)) {
    // With no row selected, Enter takes the first.
    const InsertEntry chosen = entries[std::size_t(std::max(at, std::int32_t{0}))];
    if (chosen.kind == InsertEntryKind::Embed) {
      open_drive_list(s);
    } else {
      PlanEdit e = PlanEdit::on(PlanEditKind::ChooseMenuEntry, block);
      e.entry = chosen;
      edits.push_back(std::move(e));
    }
    return true;
  }
  return false;
}

// Draws the popup and turns a pick into a queued edit. The order matters: a pick returns before
// the outside-click test, so that the menu is still open when the edit is applied.
void draw_insert_menu(PlanEditorState& s, std::vector<PlanEdit>& edits, std::uint64_t id_salt, bool plus_hovered) {
  if (!s.menu.open()) return;
  // The target may have been deleted or given a new id by a reload; the menu has nothing to act on
  // then.
  if (!block_by_id(s, s.menu.target)) {
    s.menu = PlanInsertMenu{};
    return;
  }
  thread_local std::vector<InsertEntry> entries;
  filter_insert_entries(s.menu.mode, slash_query(s), entries);
  // No match: the menu stays open and shows again once the query matches.
  if (entries.empty() && !s.menu.embed_list_open) return;
  if (s.menu.embed_list_open && !s.drive_scan) {
    // The slot is shared with the listing, which may still be running when s.drive_scan is reset.
    // Creating it only when absent keeps this to one listing per opening.
    s.drive_scan = std::make_shared<DriveListingSlot>();
    if (auto started = spawn_drive_listing(s.drive_scan)) {
      started->detach();
    } else {
      // No thread: the picker says the Drive is empty rather than reading forever.
      const std::lock_guard lock(s.drive_scan->mutex);
      s.drive_scan->objects.emplace();
    }
  }
  // The listing ends without any input event, so frames are requested every 50 ms until its result
  // can be shown.
  if (s.menu.embed_list_open && !drive_listing_done(*s.drive_scan))
    ui::request_repaint_after(std::chrono::milliseconds(50));
  PlanInsertChoice choice;
  bool inside = false;
  if (begin_plan_popup("plan_menu", id_salt, {s.menu.anchor_x, s.menu.anchor_y})) {
    choice = draw_plan_insert_popup(entries, s.menu.selected, s.menu.embed_list_open, s.drive_scan.get());
    inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem | ImGuiHoveredFlags_ChildWindows);
  }
  // Called whether or not begin_plan_popup returned true.
  end_plan_popup();
  if (choice.entry) {
    if (choice.entry->kind == InsertEntryKind::Embed) {
      open_drive_list(s);
    } else {
      PlanEdit e = PlanEdit::on(PlanEditKind::ChooseMenuEntry, s.menu.target);
      e.entry = *choice.entry;
      edits.push_back(std::move(e));
    }
    return;
  }
  if (choice.object) {
    PlanEdit e = PlanEdit::on(PlanEditKind::InsertEmbed, s.menu.target);
    // The path goes into the block kind and the name becomes the block's text.
    e.insert_kind = PlanBlockKind::embed(choice.object->path.string());
    e.text = choice.object->name;
    edits.push_back(std::move(e));
    return;
  }
  // Slash menus are left out because check_slash_query closes them by the text. A click on the
  // plus is ignored here: closing now and toggling afterwards would open the menu again.
  if (s.menu.mode != PlanMenuMode::Slash && !inside && !plus_hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    s.menu = PlanInsertMenu{};
}

// Puts the caret at the end of a block that takes text. Any other kind gets an empty paragraph
// below to hold the caret. kind must not refer into s.blocks, because the insert may move them.
void focus_after_kind_change(PlanEditorState& s, std::uint64_t block, const PlanBlockKind& kind) {
  if (is_text_bearing(kind.tag)) {
    const PlanBlock* b = block_by_id(s, block);
    const std::size_t end = b ? core::char_count(b->text) : 0;
    s.focus_request = PlanFocusRequest{block, end, end};
    return;
  }
  for (std::size_t i = 0; i < s.blocks.size(); ++i) {
    if (s.blocks[i].id != block) continue;
    const std::uint64_t id = insert_block_at(s, i + 1, PlanBlockKind::of(PlanKind::Paragraph), 0, {});
    s.focus_request = PlanFocusRequest{id, 0, 0};
    return;
  }
}

bool apply_insert_choice(PlanEditorState& s, PlanMenuMode mode, std::uint64_t target, const PlanBlockKind& kind,
                         const std::string& text) {
  PlanBlock* b = block_by_id(s, target);
  if (!b) return false;
  switch (mode) {
    case PlanMenuMode::Closed: return false;
    case PlanMenuMode::Slash:
      // Replaces the typed slash and query; a menu entry brings empty text, an embed its object
      // name.
      b->text = text;
      b->kind = kind;
      focus_after_kind_change(s, target, kind);
      return true;
    case PlanMenuMode::TurnInto:
      // Both would leave no place for the text the block already holds.
      if (kind.tag == PlanKind::Divider || kind.tag == PlanKind::DriveEmbed) return false;
      b->kind = kind;
      focus_after_kind_change(s, target, kind);
      return true;
    case PlanMenuMode::InsertAfter: {
      // Only a list item placed after a list item takes over the indent. It is read before the
      // insert, which may leave b dangling.
      const std::uint8_t indent = is_list_kind(kind.tag) && is_list_kind(b->kind.tag) ? b->indent : 0;
      // The loop needs no bound, since block_by_id has already found the target.
      std::size_t at = 0;
      while (s.blocks[at].id != target) ++at;
      const std::uint64_t id = insert_block_at(s, at + 1, kind, indent, text);
      focus_after_kind_change(s, id, kind);
      return true;
    }
  }
  return false;
}

bool apply_insert_choice(PlanEditorState& s, const InsertEntry& e) {
  if (!s.menu.open()) return false;
  // Takes the menu's values and closes it in one step, so it ends up closed even if the target is
  // gone and nothing is inserted.
  const PlanInsertMenu menu = std::exchange(s.menu, PlanInsertMenu{});
  return apply_insert_choice(s, menu.mode, menu.target, insert_entry_block_kind(e), {});
}

// Same path for a ready-made kind with its text, used for embeds.
bool apply_insert_choice(PlanEditorState& s, const PlanBlockKind& kind, const std::string& text) {
  if (!s.menu.open()) return false;
  const PlanInsertMenu menu = std::exchange(s.menu, PlanInsertMenu{});
  return apply_insert_choice(s, menu.mode, menu.target, kind, text);
}

}  // namespace drav::agent
