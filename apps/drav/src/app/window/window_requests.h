#pragma once
// What the window's own steps ask of the palette and the switcher; the palette's frame step
// fills the palette's sources in the same frame.
#include <filesystem>
#include <optional>

#include "app/app.h"

namespace drav::app {

// Opens the palette for the window at once (it takes the keyboard) and asks the palette's step
// to refill its sources for `folder`.
void request_command_palette(App& app, const std::optional<std::filesystem::path>& folder);

// Opens the switcher when it is closed, at its first row, scrolled to the top, its search
// field asking for focus.
void open_conversation_switcher(App& app);

// A pane's working folder as the palette takes it: none without a pane or folder.
std::optional<std::filesystem::path> pane_folder(const pane::Pane* pane);

}  // namespace drav::app
