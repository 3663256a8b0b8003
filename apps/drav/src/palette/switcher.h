#pragma once
// The conversation switcher: a window listing saved conversations, filtered by a query and
// optionally by the focused pane's folder, and the same list as a drop-down under a button.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/window/frame_input.h"
#include "app/window/frame_loop.h"
#include "app/window/window_requests.h"
#include "drav/ui/painter.h"

namespace drav::app {

struct SwitcherItem {
  std::string id;
  std::string title;
  std::string folder;  // where the conversation was held; may be empty
  std::filesystem::path file;
  bool open_elsewhere = false;
  bool busy = false;
};

// The saved conversations with what the window's panes are doing with them.
std::vector<SwitcherItem> switcher_conversations(const App& app);
// The focused pane's folder (empty without a pane).
std::string switcher_folder(App& app);

// In order, those in the folder when the this-folder-only toggle is on, whose lower-cased
// title holds the trimmed, lower-cased query.
std::vector<SwitcherItem> filter_switcher_conversations(const SwitcherState& state,
                                                        const std::vector<SwitcherItem>& conversations,
                                                        std::string_view current_folder);

// Takes the switcher's keys out of the input: Escape closes; Shift+Tab flips the list mode
// and goes to the first row; Down and Up move with wrap-around; Enter without Shift answers
// the selected row (the last when past the end) and closes.
std::optional<SwitcherItem> conversation_switcher_keys(SwitcherState& state, FrameInput& input,
                                                       const std::vector<SwitcherItem>& conversations,
                                                       std::string_view current_folder);
// The frame's key step for the open switcher: a chosen conversation opens in a tab.
void switcher_keys_step(App& app, FrameInput& input);

// Draws the switcher while it is open and opens the conversation chosen in it.
std::optional<SwitcherItem> show_conversation_switcher(App& app, FrameEnv& env);

// The switcher as a drop-down under a button: at least 280 wide, at the button's left edge and
// bottom. A choice or a press outside closes it; the choice is answered.
std::optional<SwitcherItem> show_conversation_dropdown(SwitcherState& state, const ui::Rect& button,
                                                       const std::vector<SwitcherItem>& conversations,
                                                       std::string_view current_folder);
ui::Rect conversation_dropdown_rect(const ui::Rect& button, float height);

}  // namespace drav::app
