#pragma once
// What the plan block editor keeps between frames, the edits one frame collects, and how each
// edit changes the document. No drawing here.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "agent/ui/plan_editor/plan_document.h"
#include "agent/ui/plan_editor/plan_insert_menu.h"
#include "drav/ui/text_layout.h"

namespace drav::agent {

struct DriveListingSlot;

struct PlanFocusRequest {
  std::uint64_t block = 0;
  std::size_t from = 0, to = 0;  // characters
  bool operator==(const PlanFocusRequest&) const = default;
};

struct PlanSelection {
  std::uint64_t block = 0;
  std::size_t from = 0, to = 0;
  bool operator==(const PlanSelection&) const = default;
};

enum class PlanToolbar : std::uint8_t { Hidden, Shown, LinkField };

// The styled runs of one block's text, kept until its text, style or theme changes, so an
// idle frame scans nothing again.
struct PlanBlockLook {
  std::uint64_t block = 0;
  std::uint64_t key = 0;
  std::vector<ui::TextSection> runs;
  // The height the block took when last drawn, and for which text and width, so a block
  // scrolled out of view is stepped over instead of drawn.
  float height = -1;
  float width = 0;
  std::uint64_t height_key = 0;
};

struct PlanEditorState {
  std::vector<PlanBlock> blocks;
  std::optional<std::string> source;
  std::uint64_t next_block_id = 0;
  std::optional<PlanFocusRequest> focus_request;
  std::optional<std::uint64_t> active_block;
  std::optional<std::uint64_t> slash_dismissed;
  PlanInsertMenu menu;
  std::optional<PlanSelection> selection;
  PlanToolbar toolbar = PlanToolbar::Hidden;
  std::string link_text;
  float toolbar_x = 0, toolbar_y = 0;  // where the toolbar sits: under the selected block's field
  ui::Vec2 toolbar_panel;                // where the editor's area lay when the toolbar came
  // A selection whose toolbar went with a move of the panel; it does not come back for it.
  std::optional<PlanSelection> toolbar_dismissed;
  std::shared_ptr<DriveListingSlot> drive_scan;  // the Embed list's listing, once started
  std::size_t cursor_row = 0;
  std::size_t row_count = 1;
  std::vector<PlanBlockLook> looks;                     // by block position
  std::vector<std::optional<std::uint32_t>> numbers;   // the frame's list numbering

  std::uint64_t fresh_id() { return ++next_block_id; }
};

enum class PlanEditKind : std::uint8_t {
  Split, BackspaceAtStart, FocusPrevious, FocusNext, ToggleToDo, Indent, ChooseMenuEntry, InsertEmbed,
  WrapSelection, MakeLink, ApplyShortcut, ExpandPaste, FocusEnd
};

struct PlanEdit {
  PlanEditKind kind = PlanEditKind::FocusEnd;
  std::uint64_t block = 0;
  std::size_t from = 0, to = 0;  // characters; ApplyShortcut's cursor is `from`
  bool outdent = false;
  InsertEntry entry;
  PlanBlockKind insert_kind;
  std::string text;    // InsertEmbed's text, MakeLink's link, WrapSelection's prefix
  std::string suffix;  // WrapSelection

  static PlanEdit on(PlanEditKind k, std::uint64_t b) {
    PlanEdit e;
    e.kind = k;
    e.block = b;
    return e;
  }
  static PlanEdit split(std::uint64_t b, std::size_t from, std::size_t to) {
    PlanEdit e = on(PlanEditKind::Split, b);
    e.from = from;
    e.to = to;
    return e;
  }
  static PlanEdit indent(std::uint64_t b, bool out) {
    PlanEdit e = on(PlanEditKind::Indent, b);
    e.outdent = out;
    return e;
  }
  static PlanEdit wrap(std::uint64_t b, std::size_t from, std::size_t to, std::string p, std::string s) {
    PlanEdit e = split(b, from, to);
    e.kind = PlanEditKind::WrapSelection;
    e.text = std::move(p);
    e.suffix = std::move(s);
    return e;
  }
  static PlanEdit link(std::uint64_t b, std::size_t from, std::size_t to, std::string l) {
    PlanEdit e = split(b, from, to);
    e.kind = PlanEditKind::MakeLink;
    e.text = std::move(l);
    return e;
  }
  static PlanEdit shortcut(std::uint64_t b, std::size_t cursor) {
    PlanEdit e = on(PlanEditKind::ApplyShortcut, b);
    e.from = cursor;
    return e;
  }
};

// Applies one edit; whether the document changed.
bool apply_plan_edit(PlanEditorState& state, const PlanEdit& edit);

// Inserts a block with a fresh id at index (the end when past it); its id.
std::uint64_t insert_block_at(PlanEditorState& state, std::size_t index, PlanBlockKind kind, std::uint8_t indent,
                              std::string text);

// Escape: closes the menu, else hides the toolbar, else clears the given panel lists, else
// forgets the active block; whether the key was used.
bool cancel_plan_transients(PlanEditorState& state, std::span<bool* const> panel_lists = {});

// Reads markdown into the blocks when it differs from the snapshot (fresh ids, focus, menu
// and toolbar dropped); whether it did.
bool resync_plan_blocks(PlanEditorState& state, std::string_view markdown);

}  // namespace drav::agent
