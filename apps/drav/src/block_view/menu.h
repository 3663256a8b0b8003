#pragma once
// The block context menu: copy entries handled in place, everything else handed back.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/shell/block.h"

namespace drav::block_view {

struct MenuNone {};
struct MenuCopied {};
struct ToggleBookmark {
  std::uint64_t id = 0;
};
struct ToggleFilter {
  std::uint64_t id = 0;
};
struct SaveAsWorkflow {
  std::string command;
};
struct AttachAsContext {
  std::string text;
};
struct SplitPane {
  bool down = false;
};
using BlockMenuAction =
    std::variant<MenuNone, MenuCopied, ToggleBookmark, ToggleFilter, SaveAsWorkflow, AttachAsContext, SplitPane>;

// The command, a line feed and the plain output.
std::string block_menu_text(const shell::CommandBlock& block);

enum class MenuEntryKind : std::uint8_t {
  Copy, CopyCommand, CopyOutput, CopyFolder, Separator, SaveWorkflow, Attach, ToggleFilter,
  ToggleBookmark, SplitRight, SplitDown
};

struct MenuEntry {
  MenuEntryKind kind;
  std::string label;
  std::string right;  // shortcut label or "✓"; empty for none
};

// The label of the chord the window binds to an action ("Ctrl+Shift+D"), empty when unbound.
using ChordLabel = std::function<std::string(std::string_view action)>;

// The split entries show the window's own chords for splitting, so the menu never names a
// chord that does something else; without `chord_label` they show none.
std::vector<MenuEntry> block_menu_entries(bool bookmarked, const ChordLabel* chord_label = nullptr);

// What clicking an entry does: copy entries put `clipboard` text and give copied.
BlockMenuAction block_menu_choice(MenuEntryKind kind, const shell::CommandBlock& block,
                                  const std::string& block_text, std::string* clipboard);

// A later action replaces an earlier result; copied never replaces an action.
void merge_menu_result(BlockMenuAction& result, BlockMenuAction chosen);

// Draws into the current menu window; copies go to the toolkit's clipboard.
bool context_menu_item(std::string_view label, std::string_view right);
BlockMenuAction block_context_menu(const shell::CommandBlock& block, bool bookmarked,
                                   const ChordLabel* chord_label = nullptr);

// Popup content: runs the menu, stores a real action in `slot`, closes on any result.
void block_context_menu_body(float min_width, const shell::CommandBlock& block, bool bookmarked,
                             BlockMenuAction& slot, const ChordLabel* chord_label = nullptr);

}  // namespace drav::block_view
