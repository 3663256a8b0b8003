/*
 * Draws the AI page's switches and model pickers straight onto the caller's settings values. Each
 * group sets the shared changed flag when a row reports an edit and never clears it, so one flag
 * can be passed through several groups and tested once at the end. The caller must set it to false
 * beforehand.
 */
#include "app/settings_view/ai_rows.h"

#include "app/settings_view/pickers.h"
#include "app/settings_view/widgets.h"

namespace drav::app {

// The three rows are separate tests and not one joined condition, because a short-circuit would
// leave later rows undrawn in the frame of a click.
void input_hint_rows(bool& changed, bool& autodetect_shell_in_agent, bool& show_input_hints, bool& ai_ghost) {
  if (settings_toggle_row("Autodetect terminal commands in agent input",
                          "Typed shell commands run as commands inside a conversation (Ctrl+I overrides).",
                          autodetect_shell_in_agent, false))
    changed = true;
  if (settings_toggle_row("Show input hint text", "Ghost autocomplete + hint rows under inputs.", show_input_hints,
                          false))
    changed = true;
  if (settings_toggle_row("AI command suggestions",
                          "When local autocomplete has nothing, ask the relay for a next-command completion (ghost "
                          "text).",
                          ai_ghost, false))
    changed = true;
}

void thoughts_auto_open_row(bool& changed, bool& thinking_auto_open) {
  if (settings_toggle_row("Auto-open thoughts while streaming",
                          "The Thoughts section expands during reasoning and collapses when done.", thinking_auto_open,
                          false))
    changed = true;
}

// The description comes from the caller, while the label and the binding stay the same.
void voice_input_row(bool& changed, std::string_view description, bool& voice_enabled) {
  if (settings_toggle_row("Voice input", description, voice_enabled, false)) changed = true;
}

// Each picker edits its own model name, so changing the standard model leaves the autonomous one
// as it was.
void default_models_rows(bool& changed, std::string& default_model_base, std::string& default_model_full_terminal) {
  if (settings_model_row("Standard", "New agent conversations start on this model.", default_model_base))
    changed = true;
  if (settings_model_row("Autonomous", "Orchestrator / autonomous conversations (the agent drives the terminal).",
                         default_model_full_terminal))
    changed = true;
}

}  // namespace drav::app
