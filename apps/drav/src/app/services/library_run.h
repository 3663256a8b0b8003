#pragma once
// Text put into the focused pane on the user's behalf: a Drive object's prompt or command
// (asking for its inputs first when it has any) and a library prompt run as a slash command.
#include <string>
#include <string_view>

namespace drav::app {

struct App;

// No inputs: pasted into the focused pane at once. "{{name}}" inputs: the window's prompt
// inputs form opens, aimed at that pane, replacing any form already open; it pastes later.
void run_drive_object(App& app, std::string_view title, std::string_view text);

// The library prompt `name` in the focused pane's agent: a new conversation sent "/{name}" when
// it has none, else the prompt filled off the frame and sent or queued on the one it shows.
// Without a pane only the notice changes.
void run_library_prompt(App& app, std::string_view name);

}  // namespace drav::app
