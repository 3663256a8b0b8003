#pragma once
// Drawing one pane for a frame; its first drawing runs the pane's start command.
#include <cstdint>
#include <optional>
#include <string>

#include "pane/pane.h"
#include "pane/pane_draw.h"

namespace drav::pane {

// Starts `command` as the pane's first command in its terminal.
void run_pane_command(Pane& pane, const std::string& command);

// Draws the pane into the current child region; a pane id when the pane asks for focus.
std::optional<std::uint64_t> draw_pane(Pane& pane, const Rect& rect, std::uint32_t accent, bool focused,
                                     const PaneDrawEnv& env);

}  // namespace drav::pane
