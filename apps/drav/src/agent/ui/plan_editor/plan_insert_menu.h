#pragma once
// The block insert menu: its state, entries and "/" filter, its opening and closing rules, and
// how a chosen entry or Drive object changes the document.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent {

struct PlanEditorState;
struct PlanBlockKind;
struct PlanEdit;

enum class PlanMenuMode : std::uint8_t { Closed, InsertAfter, Slash, TurnInto };

struct PlanInsertMenu {
  PlanMenuMode mode = PlanMenuMode::Closed;
  std::uint64_t target = 0;
  float anchor_x = 0, anchor_y = 0;
  std::int32_t selected = -1;
  bool embed_list_open = false;
  bool open() const { return mode != PlanMenuMode::Closed; }
};

enum class InsertEntryKind : std::uint8_t {
  Command, Code, Embed, Heading, Text, BulletedList, NumberedList, TodoList, Divider
};

struct InsertEntry {
  InsertEntryKind kind = InsertEntryKind::Text;
  std::uint8_t level = 0;  // Heading only
  bool operator==(const InsertEntry&) const = default;
};

std::string insert_entry_label(const InsertEntry& entry);
// The block kind an entry makes (Embed makes none: it opens the Drive list; Text here).
PlanBlockKind insert_entry_block_kind(const InsertEntry& entry);
// The mode's fixed entry list.
std::span<const InsertEntry> insert_entries(PlanMenuMode mode);
// The entries of the mode's list matching the query, in list order.
std::vector<InsertEntry> filter_insert_entries(PlanMenuMode mode, std::string_view query);
void filter_insert_entries(PlanMenuMode mode, std::string_view query, std::vector<InsertEntry>& out);

// Whether a paragraph's text is a "/" query: a leading slash, no white space, under 25 characters.
bool is_slash_query(std::string_view text);

// The "+" handle's click: opens the menu after the block, or closes it.
void toggle_insert_menu(PlanEditorState& state, std::uint64_t block, float anchor_x, float anchor_y);
// The focused block's "/" check, after its field was drawn; (x, y) is where a menu would sit.
void check_slash_query(PlanEditorState& state, std::uint64_t block, float anchor_x, float anchor_y);
// The "/" menu's keys in its target's field (arrows and Enter); whether a key was taken.
bool slash_menu_keys(PlanEditorState& state, std::uint64_t block, std::vector<PlanEdit>& edits);
// Draws the open menu, appending the edits a choice makes. `plus_hovered` tells whether the
// pointer is on the target's "+" handle, whose own click closes the menu.
void draw_insert_menu(PlanEditorState& state, std::vector<PlanEdit>& edits, std::uint64_t id_salt,
                      bool plus_hovered);

// ChooseMenuEntry: takes the menu's mode and target, closes it and applies the entry.
bool apply_insert_choice(PlanEditorState& state, const InsertEntry& entry);
// InsertEmbed: the same with an embed's kind and text.
bool apply_insert_choice(PlanEditorState& state, const PlanBlockKind& kind, const std::string& text);
// Applies a choice to the target; whether the document changed.
bool apply_insert_choice(PlanEditorState& state, PlanMenuMode mode, std::uint64_t target, const PlanBlockKind& kind,
                         const std::string& text);
void focus_after_kind_change(PlanEditorState& state, std::uint64_t block, const PlanBlockKind& kind);

}  // namespace drav::agent
