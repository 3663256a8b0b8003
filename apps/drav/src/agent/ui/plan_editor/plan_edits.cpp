/*
 * Applies queued editor actions to the plan's block list, one action per call. apply_plan_edit
 * sends menu, embed and focus-end actions straight on, and resolves the block id to an index for
 * the rest before calling one helper. Helpers change s.blocks in place and leave the caret wish in
 * s.focus_request, whose positions count characters while string edits use byte offsets. Inserting
 * or erasing in the vector invalidates references to blocks, so ids are copied out before either
 * happens. Cancelling and reloading from Markdown also live here, since they reset the same menu,
 * toolbar and focus state.
 */
#include <algorithm>
#include <utility>

#include "agent/ui/plan_editor/plan_editor_state.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {

// Linear lookup from a block's stable id to its present index. The index holds only until the next
// insert or erase, so it is looked up afresh for each edit.
std::optional<std::size_t> index_of(const PlanEditorState& s, std::uint64_t id) {
  for (std::size_t i = 0; i < s.blocks.size(); ++i)
    if (s.blocks[i].id == id) return i;
  return std::nullopt;
}

// Stores a request that replaces the previous one. Both ends are character positions in the
// block's text; equal ends mean a bare caret.
void focus(PlanEditorState& s, std::uint64_t id, std::size_t from, std::size_t to) {
  s.focus_request = PlanFocusRequest{id, from, to};
}
void focus_at(PlanEditorState& s, std::uint64_t id, std::size_t at) { focus(s, id, at, at); }

std::size_t chars(std::string_view t) { return core::char_count(t); }
std::size_t byte_at(std::string_view t, std::size_t c) { return core::char_byte_offset(t, c); }

// Enter in a block: the text after the selection moves to a new block below, and the selected text
// is dropped. Bulleted, to-do and numbered blocks pass their kind on; other kinds are followed by
// a paragraph.
bool split(PlanEditorState& s, std::size_t i, const PlanEdit& e) {
  PlanBlock& b = s.blocks[i];
  const PlanKind k = b.kind.tag;
  // Enter on an empty list item steps out of the list instead of adding another item. At indent 2
  // it takes two presses to reach indent 0, and a third turns the item into a paragraph.
  if (is_list_kind(k) && core::trim(b.text).empty()) {
    if (b.indent > 0) {
      --b.indent;
    } else {
      b.kind = PlanBlockKind::of(PlanKind::Paragraph);
      b.indent = 0;
    }
    focus_at(s, b.id, 0);
    return true;
  }
  PlanBlockKind kind = PlanBlockKind::of(PlanKind::Paragraph);
  // A new to-do starts unchecked whatever the split one was, and a numbered item counts on, so 3
  // is followed by 4.
  if (k == PlanKind::Bulleted) kind = PlanBlockKind::of(PlanKind::Bulleted);
  else if (k == PlanKind::ToDo) kind = PlanBlockKind::todo(false);
  else if (k == PlanKind::Numbered) kind = PlanBlockKind::numbered(b.kind.number + 1);
  const std::uint8_t indent = is_list_kind(k) ? b.indent : 0;
  // The selection may have been dragged backwards, so its ends are put in order first.
  const std::size_t from = std::min(e.from, e.to), to = std::max(e.from, e.to);
  // With the caret at the start of a non-empty block, an empty block goes in above and the text
  // keeps its id and its caret. The id is copied first because the insert can move b.
  if (from == 0 && !b.text.empty()) {
    const std::uint64_t keep = b.id;
    insert_block_at(s, i, std::move(kind), indent, {});
    focus_at(s, keep, 0);
    return true;
  }
  const std::size_t bf = byte_at(b.text, from), bt = byte_at(b.text, to);
  // The tail is copied out before the resize cuts it off. For "abcd" with 1 to 3 selected, the old
  // block keeps "a" and the new one gets "d".
  std::string after = b.text.substr(bt);
  b.text.resize(bf);
  const std::uint64_t id = insert_block_at(s, i + 1, std::move(kind), indent, std::move(after));
  focus_at(s, id, 0);
  return true;
}

// Backspace at the start of a block undoes one layer per press: first list indent, then the block
// kind, and only then the boundary to the block above. A list item at indent 1 therefore needs
// three presses to merge.
bool backspace_at_start(PlanEditorState& s, std::size_t i) {
  PlanBlock& b = s.blocks[i];
  if (is_list_kind(b.kind.tag) && b.indent > 0) {
    --b.indent;
    focus_at(s, b.id, 0);
    return true;
  }
  if (b.kind.tag != PlanKind::Paragraph) {
    b.kind = PlanBlockKind::of(PlanKind::Paragraph);
    b.indent = 0;
    focus_at(s, b.id, 0);
    return true;
  }
  // The first block has nothing above it to merge into.
  if (i == 0) return false;
  PlanBlock& prev = s.blocks[i - 1];
  // A divider or embed has no text to join, so it is removed whole and the caret stays in this
  // block.
  if (prev.kind.tag == PlanKind::Divider || prev.kind.tag == PlanKind::DriveEmbed) {
    const std::uint64_t id = b.id;
    s.blocks.erase(s.blocks.begin() + std::ptrdiff_t(i - 1));
    focus_at(s, id, 0);
    return true;
  }
  // Prose is not merged into a verbatim block. An empty block is simply removed and the caret goes
  // to the end of the verbatim text; a non-empty one stays put.
  if (is_verbatim(prev.kind.tag)) {
    if (!b.text.empty()) return false;
    const std::uint64_t pid = prev.id;
    const std::size_t end = chars(prev.text);
    s.blocks.erase(s.blocks.begin() + std::ptrdiff_t(i));
    focus_at(s, pid, end);
    return true;
  }
  // The joint is measured before appending, so the caret lands between the two texts: "ab" and
  // "cd" become "abcd" with the caret at 2.
  const std::size_t meet = chars(prev.text);
  prev.text += b.text;
  const std::uint64_t pid = prev.id;
  s.blocks.erase(s.blocks.begin() + std::ptrdiff_t(i));
  focus_at(s, pid, meet);
  return true;
}

// Moves the caret to the nearest text-bearing block, passing over the others: to its end when
// going up, to its start when going down. Every path returns false because no block is altered,
// and with no such block the focus is left alone.
bool move_focus(PlanEditorState& s, std::size_t i, bool up) {
  auto usable = [&](std::size_t k) { return is_text_bearing(s.blocks[k].kind.tag); };
  if (up) {
    // The test decrements k after comparing, so the unsigned index starts at i - 1 and stops after
    // 0 without wrapping.
    for (std::size_t k = i; k-- > 0;)
      if (usable(k)) {
        focus_at(s, s.blocks[k].id, chars(s.blocks[k].text));
        return false;
      }
  } else {
    for (std::size_t k = i + 1; k < s.blocks.size(); ++k)
      if (usable(k)) {
        focus_at(s, s.blocks[k].id, 0);
        return false;
      }
  }
  return false;
}

bool indent(PlanEditorState& s, std::size_t i, bool outdent) {
  PlanBlock& b = s.blocks[i];
  if (!is_list_kind(b.kind.tag)) return false;
  const std::uint8_t before = b.indent;
  if (outdent) {
    if (b.indent > 0) --b.indent;
  } else {
    // An item may sit at most one level deeper than the list item above it, and never beyond 6.
    // Below an item at indent 1, an item at 1 goes to min(2, 6, 2) = 2; with no list item above,
    // the limit is 0.
    const int limit = i > 0 && is_list_kind(s.blocks[i - 1].kind.tag) ? s.blocks[i - 1].indent + 1 : 0;
    b.indent = std::uint8_t(std::min({b.indent + 1, 6, limit}));
  }
  return b.indent != before;
}

// Toggles a pair of marks around the selection. Marks just outside the selection are removed,
// marks at its inner edges are removed too, and otherwise the marks are added. The same words stay
// selected each time.
bool wrap_selection(PlanEditorState& s, std::size_t i, const PlanEdit& e) {
  PlanBlock& b = s.blocks[i];
  const std::string& p = e.text;
  const std::string& q = e.suffix;
  const std::size_t from = std::min(e.from, e.to), to = std::max(e.from, e.to);
  const std::size_t bf = byte_at(b.text, from), bt = byte_at(b.text, to);
  const std::size_t pl = chars(p), ql = chars(q);
  std::string& t = b.text;
  // The size check comes first so that bf - p.size() cannot wrap below zero. In "a **b** c" with 4
  // to 5 selected, both marks go and the selection becomes 2 to 3.
  if (bf >= p.size() && t.compare(bf - p.size(), p.size(), p) == 0 && t.compare(bt, q.size(), q) == 0 &&
      bt + q.size() <= t.size()) {
    t.erase(bt, q.size());
    t.erase(bf - p.size(), p.size());
    focus(s, b.id, from - pl, to - pl);
  } else if (bt - bf >= p.size() + q.size() && t.compare(bf, p.size(), p) == 0 &&
             t.compare(bt - q.size(), q.size(), q) == 0) {
    // The suffix goes before the prefix, as erasing the prefix first would shift bt. Selecting 2
    // to 7 in "a **b** c" gives 2 to 3.
    t.erase(bt - q.size(), q.size());
    t.erase(bf, p.size());
    focus(s, b.id, from, to - pl - ql);
  } else {
    t.insert(bt, q);
    t.insert(bf, p);
    focus(s, b.id, from + pl, to + pl);
  }
  return true;
}

// Turns the selection into a Markdown link whose address is e.text, and selects the label again,
// one character further on because of the opening bracket.
bool make_link(PlanEditorState& s, std::size_t i, const PlanEdit& e) {
  PlanBlock& b = s.blocks[i];
  const std::size_t from = std::min(e.from, e.to), to = std::max(e.from, e.to);
  const std::size_t bf = byte_at(b.text, from), bt = byte_at(b.text, to);
  const std::string selected = b.text.substr(bf, bt - bf);
  b.text.replace(bf, bt - bf, "[" + selected + "](" + e.text + ")");
  focus(s, b.id, from + 1, from + 1 + chars(selected));
  return true;
}

// Turns a marker typed at the start of a paragraph into the block kind it stands for and cuts the
// marker off. Bulleted items accept only the to-do boxes, which lets a list marker followed by a
// box end up as a to-do.
bool apply_shortcut(PlanEditorState& s, std::size_t i, std::size_t cursor) {
  PlanBlock& b = s.blocks[i];
  std::optional<PlanBlockKind> kind;
  std::size_t prefix = 0;  // bytes, all ASCII
  if (b.kind.tag == PlanKind::Bulleted) {
    if (b.text.starts_with("[] ")) kind = PlanBlockKind::todo(false), prefix = 3;
    else if (b.text.starts_with("[ ] ")) kind = PlanBlockKind::todo(false), prefix = 4;
  } else if (b.kind.tag == PlanKind::Paragraph) {
    const auto h = parse_plan_heading(b.text);
    // A space must be present, so a bare "##" stays a paragraph while more marks may follow. For
    // "## Plan" the level is 2 and the prefix 3, leaving "Plan".
    if (h && b.text.find(' ') != std::string::npos) {
      kind = PlanBlockKind::heading(h->level);
      prefix = h->level + 1u;
    } else if (b.text == "```") {
      kind = PlanBlockKind::code({});
      prefix = 3;
    } else if (b.text == "---") {
      kind = PlanBlockKind::of(PlanKind::Divider);
      prefix = 3;
    } else if (b.text.starts_with("> ")) {
      kind = PlanBlockKind::of(PlanKind::Quote);
      prefix = 2;
    } else if (b.text.starts_with("[] ")) {
      kind = PlanBlockKind::todo(false);
      prefix = 3;
    } else if (const auto m = parse_plan_list_marker(b.text)) {
      const std::size_t cut = b.text.size() - m->text.size();
      // Only a marker followed by its space: a lone "-" or "1." is still being typed (it may
      // become "---").
      if (cut > 0 && b.text[cut - 1] == ' ') {
        kind = m->kind;
        prefix = cut;
      }
    }
  }
  if (!kind) return true;  // the text itself changed
  b.kind = std::move(*kind);
  b.text.erase(0, std::min(prefix, b.text.size()));
  // A divider holds no caret, so an empty paragraph is added below to type in. b must not be used
  // after this insert.
  if (b.kind.tag == PlanKind::Divider) {
    b.text.clear();
    b.indent = 0;
    const std::uint64_t id = insert_block_at(s, i + 1, PlanBlockKind::of(PlanKind::Paragraph), 0, {});
    focus_at(s, id, 0);
    return true;
  }
  if (!is_list_kind(b.kind.tag)) b.indent = 0;
  // The caret moves back by the removed prefix, clamped at 0. Bytes and characters agree here
  // because the prefix is ASCII: caret 5 with prefix 3 becomes 2.
  const std::size_t at = cursor > prefix ? cursor - prefix : 0;
  focus_at(s, b.id, std::min(at, chars(b.text)));
  return true;
}

// Replaces a block by the blocks its Markdown parses to. A lone paragraph is left as it is, which
// keeps its id and focus.
bool expand_paste(PlanEditorState& s, std::size_t i) {
  std::vector<PlanBlock> parsed = parse_plan_markdown(s.blocks[i].text);
  if (parsed.size() >= 2 || (parsed.size() == 1 && parsed[0].kind.tag != PlanKind::Paragraph)) {
    // Ids are given, and the last id and length read, before the blocks are moved out of parsed.
    for (PlanBlock& p : parsed) p.id = s.fresh_id();
    const std::uint64_t last = parsed.back().id;
    const std::size_t end = chars(parsed.back().text);
    s.blocks.erase(s.blocks.begin() + std::ptrdiff_t(i));
    s.blocks.insert(s.blocks.begin() + std::ptrdiff_t(i), std::make_move_iterator(parsed.begin()),
                    std::make_move_iterator(parsed.end()));
    focus_at(s, last, end);
  }
  return true;
}

// Puts the caret at the end of the plan, reusing the last block if it takes ordinary text. After a
// verbatim or textless block, or in an empty plan, a new paragraph is appended.
bool focus_end(PlanEditorState& s) {
  if (!s.blocks.empty()) {
    const PlanBlock& last = s.blocks.back();
    if (last.kind.tag == PlanKind::Paragraph && last.text.empty()) {
      focus_at(s, last.id, 0);
      return false;
    }
    if (is_text_bearing(last.kind.tag) && !is_verbatim(last.kind.tag)) {
      focus_at(s, last.id, chars(last.text));
      return false;
    }
  }
  const std::uint64_t id = insert_block_at(s, s.blocks.size(), PlanBlockKind::of(PlanKind::Paragraph), 0, {});
  focus_at(s, id, 0);
  return false;
}

}  // namespace

std::uint64_t insert_block_at(PlanEditorState& s, std::size_t index, PlanBlockKind kind, std::uint8_t indent,
                              std::string text) {
  const std::uint64_t id = s.fresh_id();
  // An index past the end means append.
  index = std::min(index, s.blocks.size());
  s.blocks.insert(s.blocks.begin() + std::ptrdiff_t(index), PlanBlock{std::move(text), std::move(kind), id, indent});
  return id;
}

bool apply_plan_edit(PlanEditorState& s, const PlanEdit& e) {
  // These three do not look at e.block: the menu ones take their target from s.menu, and the last
  // uses the end of the plan.
  switch (e.kind) {
    case PlanEditKind::ChooseMenuEntry: return apply_insert_choice(s, e.entry);
    case PlanEditKind::InsertEmbed: return apply_insert_choice(s, e.insert_kind, e.text);
    case PlanEditKind::FocusEnd: return focus_end(s);
    default: break;
  }
  const auto i = index_of(s, e.block);
  // The block may have gone since the edit was queued; such an edit is dropped.
  if (!i) return false;
  switch (e.kind) {
    case PlanEditKind::Split: return split(s, *i, e);
    case PlanEditKind::BackspaceAtStart: return backspace_at_start(s, *i);
    case PlanEditKind::FocusPrevious: return move_focus(s, *i, true);
    case PlanEditKind::FocusNext: return move_focus(s, *i, false);
    case PlanEditKind::ToggleToDo:
      if (s.blocks[*i].kind.tag != PlanKind::ToDo) return false;
      s.blocks[*i].kind.checked = !s.blocks[*i].kind.checked;
      return true;
    case PlanEditKind::Indent: return indent(s, *i, e.outdent);
    case PlanEditKind::WrapSelection: return wrap_selection(s, *i, e);
    case PlanEditKind::MakeLink: return make_link(s, *i, e);
    case PlanEditKind::ApplyShortcut: return apply_shortcut(s, *i, e.from);
    case PlanEditKind::ExpandPaste: return expand_paste(s, *i);
    default: return false;
  }
}

// Closes one layer per call, in the order menu, toolbar, panel lists, active block. Returns false
// once there was nothing left to close.
bool cancel_plan_transients(PlanEditorState& s, std::span<bool* const> panel_lists) {
  if (s.menu.open()) {
    // Remembers the block so that check_slash_query does not reopen the menu while its text is
    // still a query.
    if (s.menu.mode == PlanMenuMode::Slash) s.slash_dismissed = s.menu.target;
    s.menu = PlanInsertMenu{};
    return true;
  }
  const bool shown = s.toolbar != PlanToolbar::Hidden;
  s.toolbar = PlanToolbar::Hidden;
  s.link_text.clear();
  if (shown) return true;
  bool any = false;
  for (bool* f : panel_lists)
    if (f && *f) any = true;
  if (any) {
    for (bool* f : panel_lists)
      if (f) *f = false;
    return true;
  }
  return std::exchange(s.active_block, std::nullopt).has_value();
}

bool resync_plan_blocks(PlanEditorState& s, std::string_view markdown) {
  // Unchanged Markdown keeps the blocks, their ids and the caret.
  if (s.source && *s.source == markdown) return false;
  s.blocks = parse_plan_markdown(markdown);
  for (PlanBlock& b : s.blocks) b.id = s.fresh_id();
  s.source = std::string(markdown);
  // The new blocks have new ids, so a pending focus or menu target would point at blocks that are
  // gone.
  s.focus_request.reset();
  s.menu = PlanInsertMenu{};
  s.toolbar = PlanToolbar::Hidden;
  s.link_text.clear();
  return true;
}

}  // namespace drav::agent
