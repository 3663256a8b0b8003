#pragma once
// Text put into the focused pane on the user's behalf: a Drive object's prompt or command
// (asking for its inputs first when it has any) and a library prompt run as a slash command.
#include <string>
#include <string_view>

namespace drav::app {

struct App;
struct PromptInputsForm;

// No inputs: pasted into the focused pane at once. "{{name}}" inputs: the inputs form opens,
// aimed at that pane, replacing any form already open.
void run_drive_object(App& app, std::string_view title, std::string_view text);

// "/{name}" to the focused pane's agent: a new conversation when it has none, else sent or
// queued on the one it shows. Without a pane only the notice changes.
void run_library_prompt(App& app, std::string_view name);

// The form's text with its inputs filled in.
std::string filled_prompt_text(const PromptInputsForm& form);

// Draws the inputs form while one is open; "Run" pastes the filled text into its pane,
// Escape or "Cancel" drops it.
void show_prompt_inputs(App& app, bool escape_pressed);

}  // namespace drav::app
