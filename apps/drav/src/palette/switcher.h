#pragma once
// The conversation switcher: a card over the focused pane listing the account's saved
// conversations, filtered by a query and optionally by the pane's folder, and the same list
// as a drop-down under a button.
#include <cstddef>
#include <cstdint>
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

struct SwitcherRow {
  std::string path;  // a string: rows are rebuilt and filtered every frame the card is open
  std::string title;
  std::string age;     // "just now", "5 mins ago"
  std::string folder;  // where the conversation was held; may be empty
  bool open_elsewhere = false;
  bool running = false;
};

struct SwitcherRows {
  std::vector<SwitcherRow> rows;  // at most 200, newest first
  pane::Rect pane_rect;           // the focused pane of the active tab
  std::string folder;             // that pane's folder as display text
};

// The saved conversations with what the window's panes are doing with them.
SwitcherRows build_switcher_rows(const App& app);

// In order, those in the folder on the current-directory tab, whose lower-cased title holds
// the trimmed, lower-cased query.
std::vector<SwitcherRow> filter_switcher_rows(const SwitcherState& state, const std::vector<SwitcherRow>& rows,
                                              std::string_view current_folder);

// Saved conversations outside this account: other accounts', signed-out and pre-account ones.
std::uint64_t conversations_elsewhere_count();
// The text of an empty list, first match wins.
std::string switcher_empty_text(const SwitcherState& state, std::uint64_t elsewhere);

// Takes the switcher's keys out of the input: Escape closes; Shift+Tab flips the tab and goes
// to the first row; Down and Up move with wrap-around; Enter without Shift answers the
// selected row (the last when past the end) and closes.
// rows are unfiltered: a Shift+Tab of this frame changes which of them count.
std::optional<std::filesystem::path> switcher_key_step(SwitcherState& state, FrameInput& input,
                                                       const std::vector<SwitcherRow>& rows, std::string_view folder);
// The frame's key step for the open switcher: a chosen conversation opens in a tab.
void switcher_keys_step(App& app, FrameInput& input);

// Draws the card; a clicked row is answered and closes it, as does a press outside it.
std::optional<std::filesystem::path> show_conversation_switcher(SwitcherState& state,
                                                                const std::vector<SwitcherRow>& rows,
                                                                const pane::Rect& pane_rect,
                                                                std::string_view folder);
// The frame's draw step: the card while open, and the chosen conversation opened in a tab.
void conversation_switcher_step(App& app, FrameEnv& env);

// The switcher as a drop-down under a button: at least 280 wide, at the button's left edge and
// bottom. A choice or a press outside closes it; the choice is answered.
std::optional<SwitcherRow> show_conversation_dropdown(SwitcherState& state, const ui::Rect& button,
                                                      const std::vector<SwitcherRow>& rows,
                                                      std::string_view current_folder);
ui::Rect conversation_dropdown_rect(const ui::Rect& button, float height);

}  // namespace drav::app
