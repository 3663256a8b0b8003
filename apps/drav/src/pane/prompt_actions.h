#pragma once
// What the terminal prompt, the zero state and the agent view ask of a pane.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/clock.h"
#include "pane/pane.h"
#include "pane/pane_ui.h"

namespace drav::pane {

inline constexpr std::size_t kHistoryPickerCommands = 40;
inline constexpr const char* kAttachedOutputNotice = "Attached last command output as context";

void run_typed_command(Pane& pane, std::string_view text, PaneUi& ui);

// Sends a line typed in the prompt to the command running in the pane, ended as the Enter
// key ends it (the terminal turns CR into a new line). An answer is not a command: it never
// enters the pane's history.
void answer_running_command(Pane& pane, std::string line);

// The pane's own slash commands; anything else opens the agent view without a prompt.
void run_pane_slash_command(Pane& pane, std::string_view command);

// The pane's newest distinct commands, oldest first, with their unix times.
std::vector<std::pair<std::string, std::uint64_t>> recent_pane_commands(const Pane& pane, const core::Clock& clock);

void open_history_picker(Pane& pane, const core::Clock& clock = core::system_clock());

void attach_last_output_as_context(Pane& pane);
// Appends attached context to the prompt (a blank first unless it already ends in one) and
// marks the prompt as holding it.
void attach_to_prompt(Pane& pane, std::string_view text);

}  // namespace drav::pane
