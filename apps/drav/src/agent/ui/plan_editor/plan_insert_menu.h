#pragma once
// The block insert menu's state and the seam through which its choices change the document.
// The menu itself (its entries, the "/" query and the Drive picker) comes with the plan panel;
// until then nothing opens it and a choice changes nothing.
#include <cstdint>
#include <string>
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

// One entry of the menu: its section and its place in it.
struct InsertEntry {
  std::uint8_t group = 0;
  std::uint8_t index = 0;
  bool operator==(const InsertEntry&) const = default;
};

// The "+" handle's click: opens the menu after the block, or closes it.
void toggle_insert_menu(PlanEditorState& state, std::uint64_t block, float anchor_x, float anchor_y);
// Draws the open menu and the "/" query's keys, appending the edits they make.
void draw_insert_menu(PlanEditorState& state, std::vector<PlanEdit>& edits);

// Applies a menu choice (an entry, or an embed picked from the Drive); whether the document
// changed.
bool apply_insert_choice(PlanEditorState& state, const InsertEntry& entry);
bool apply_insert_choice(PlanEditorState& state, const PlanBlockKind& kind, const std::string& text);

}  // namespace drav::agent
