#pragma once
// One pane for one frame: the interactive view, the agent view, or the terminal view with its
// block list (or empty-pane panel), chip row, prompt and hints.
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "pane/input_event.h"
#include "pane/pane.h"
#include "pane/pane_ui.h"
#include "pane/prompt/prompt_box.h"
#include "pane/prompt/prompt_hints.h"

namespace drav::pane {

// Prompt area height for a `font_size`: the clamped size plus 86 pt, and the rows a prompt box
// of `box_height` (`prompt_box_height`; 0 for one row) has beyond its first.
float prompt_area_height(float font_size, float box_height = 0);
// Output area height: the pane's height less the prompt area, at least 0.
float output_area_height(float pane_height, float font_size, float box_height = 0);

inline constexpr const char* kMeltedNote = "(melted into an agent session)\n";

struct MeltRequest {
  std::string target;
  std::vector<std::string> ssh_args;
};
struct InteractiveViewResult {
  std::optional<MeltRequest> melt;
  bool open_explorer = false;
  bool view_changes = false;
  bool toggle_voice = false;
};
// The interactive view is registered by its own module; without one the pane is only filled.
// It is handed the frame's input that the window left.
using InteractiveView =
    std::function<InteractiveViewResult(Pane&, const ui::Rect&, bool focused, std::span<const InputEvent> input)>;
void set_interactive_view(InteractiveView view);

// The pill over the terminal while the agent works out of sight.
std::string background_pill_text(const agent::AgentSession& session);
ui::Rgba pill_border_color(ui::Rgba text);

// What a pane reads of the window while it draws; the window builds it.
struct PaneDrawEnv {
  PromptEnv prompt;
  HintsEnv hints;
  std::function<ZeroStateEnv()> zero_state;
  // This frame's keyboard, text, paste and copy events, less what the window's chords took.
  std::span<const InputEvent> input;
  // The label of the first chord bound to a window action ("Ctrl+Shift+D"), empty when none.
  std::function<std::string(std::string_view action)> chord_label;
  // The scroll keys are read from `input` (with the modifiers each key came with) rather than
  // from the toolkit, which only learns the modifiers later.
  bool keys_from_input = false;
  // Whether some window action is bound to the chord; such keys are the window's, not the pane's.
  std::function<bool(Key, KeyMods)> chord_bound;
  // Whether a chord of the named action is in `input` (the agent pane's shortcuts).
  std::function<bool(std::string_view action)> action_pressed;
  // Why the agent conversation cannot go to the phone now; 0 when it can.
  std::function<std::uint8_t(const agent::AgentSession&)> handoff_code;
};

// True when the user clicked or pressed in the pane while it was not focused.
bool draw_pane_view(Pane& pane, const ui::Rect& rect, ui::Rgba accent, bool focused, PaneUi& ui, const PaneDrawEnv& env);

// The chip row's action, carried out on the pane.
void apply_chip_action(Pane& pane, const ChipAction& action, PaneUi& ui);

}  // namespace drav::pane
