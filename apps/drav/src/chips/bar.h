#pragma once
// The chip row beside the pane's prompt: the project's tool versions, the folder and the git
// branch with its change count. Each chip opens a picker or a card; a choice comes back as the
// one action of the frame, which the pane carries out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/context/toolchain_probe.h"
#include "chips/dir_picker.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/painter.h"

namespace drav::chips {

enum class OpenPicker : std::uint8_t { None = 0, Node = 1, Git = 2, Python = 3, Rust = 4, Go = 5, Folder = 6 };

struct ChipAction {
  enum class Kind : std::uint8_t { RunCommand, UseNodeVersion, ShowFolder, ReviewChanges };
  Kind kind = Kind::RunCommand;
  std::string shown;    // RunCommand: the block's command line
  std::string line;     // RunCommand: what the shell runs
  std::string version;  // UseNodeVersion
};

// What the pane keeps for its bar between frames.
struct ChipBarMemory {
  OpenPicker open_picker = OpenPicker::None;
  std::string branch_query;
  bool focus_search = false;
  std::size_t highlighted = 0;
  DirPickerState dir_picker;
  // The folder chip's text and the folder it was made for: an idle frame builds no text.
  std::string label_folder;
  std::string label;
};

struct ChipBarState {
  std::string_view folder_label;  // the folder with the home folder as "~"
  const agent::ToolchainInfo& facts;
  const std::filesystem::path& folder;
  ChipBarMemory& memory;
  std::uint64_t id_seed = 0;
};

// Draws the bar into the current row; the action of this frame, if any.
std::optional<ChipAction> draw_chip_bar(ChipBarState state);

// One chip: 20 high, 7 + icon + 5 + text + 7 wide; the icon painter gets its square.
using ChipIcon = void (*)(ui::Painter& p, ui::Rect box, ui::Rgba colour);
ui::Response draw_chip(std::string_view id, std::string_view text, ChipIcon icon, ui::Rgba text_colour, float icon_size);

// The block's line and the shell's command for a branch or a toolchain; none for a name that
// can't be passed to the shell safely (a leading "-" or a control character).
std::optional<std::pair<std::string, std::string>> checkout_command(std::string_view branch);
std::optional<std::pair<std::string, std::string>> rustup_default_command(std::string_view toolchain);
inline constexpr const char* kUnsafeNameToast = "Not run \xE2\x80\x94 that name can't be passed to the shell safely.";

}  // namespace drav::chips
