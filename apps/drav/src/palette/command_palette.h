#pragma once
// The command palette: its state, refilled from its sources each time it opens, the rows a
// query lists, and the window that answers one outcome per frame.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "palette/palette_state.h"

struct ImDrawList;
struct ImVec2;

namespace drav::library {
struct LibraryIndex;
}

namespace drav::app {

struct App;

struct PaletteCommandPick {
  std::uint32_t number;
};
struct PaletteConversationPick {
  std::string id;
  std::filesystem::path file;
};
struct PaletteDrivePick {
  std::filesystem::path path;
  agent::DriveKind kind;  // as the listing found it
};
struct PaletteFilePick {
  std::string path;  // relative to the base folder
};
struct PaletteSlashPick {
  std::string name;
};
using PaletteOutcome = std::variant<std::monostate, PaletteCommandPick, PaletteConversationPick, PaletteDrivePick,
                                    PaletteFilePick, PaletteSlashPick>;

// Resets the palette and refills its sources; with a folder the file worker starts and its
// receiver replaces the previous one, so an older list is dropped unheard.
void open_command_palette(App& app, const std::optional<std::filesystem::path>& folder);

// Replaces the palette's conversations, their ages made now.
void set_palette_conversations(PaletteState& state, std::vector<pane::ConversationListEntry> list);

// The category chips; a click sets or clears the palette's filter.
void palette_chip_row(PaletteState& state);

// Takes the file worker's list when it has arrived.
void poll_palette_files(PaletteState& state);

// The folder's usable library prompts as palette candidates.
std::vector<PalettePrompt> palette_prompts(const library::LibraryIndex& index);

using PaletteRowKind = PaletteHitKind;
struct PaletteRow {
  PaletteRowKind kind;
  std::size_t index;  // the registry index, or the item's index in its source
  std::string label;
  std::string detail;  // key caps or the kind
};
// The ranked hits of the query, best first, as labelled rows.
std::vector<PaletteRow> palette_rows(const PaletteState& state);
std::vector<PaletteRow> palette_rows(const PaletteState& state, const std::vector<PaletteHit>& hits);
PaletteOutcome palette_row_outcome(const PaletteState& state, const PaletteRow& row);

// A row title: white when selected, plain without a query, else the matched characters in the
// accent and the rest muted.
void highlight_match_label(ImDrawList* dl, ImVec2 at, std::string_view label, std::string_view query,
                           bool selected);

// Draws the palette while it is open: typing filters, Up and Down move, Enter or a click
// chooses, Escape or a click outside closes. A choice closes the palette.
PaletteOutcome show_command_palette(App& app);

}  // namespace drav::app
