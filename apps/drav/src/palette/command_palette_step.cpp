#include "palette/command_palette.h"

#include <utility>

#include "app/window/frame_steps.h"
#include "palette/palette_outcomes.h"
#include "palette/switcher.h"

namespace drav::app {

void command_palette_step(App& app, FrameEnv& env) {
  if (auto asked = std::exchange(app.window.palette_request, std::nullopt)) open_command_palette(app, *asked);
  const bool was_open = app.window.palette_open;
  poll_palette_files(app.palette);
  PaletteOutcome outcome;
  if (env.draw) outcome = show_command_palette(app);
  apply_palette_outcome(app, outcome);
  // Closing the palette gives the keyboard back to the pane it came from.
  if (was_open && !app.window.palette_open)
    if (Pane* p = active_pane(app)) p->focus_prompt_request = true;
  conversation_switcher_step(app, env);
}

}  // namespace drav::app
