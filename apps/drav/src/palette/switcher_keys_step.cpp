/*
 * While the switcher is open, passes it the frame's keys and opens the conversation picked by
 * them, if any, in a tab.
 */
#include "palette/switcher.h"

#include "app/tabs/agent_panes.h"
#include "app/window/frame_steps.h"

namespace drav::app {

void switcher_keys_step(App& app, FrameInput& input) {
  SwitcherState& s = app.window.switcher;
  if (!s.open) return;
  if (const auto pick = conversation_switcher_keys(s, input, switcher_conversations(app), switcher_folder(app)))
    open_conversation_in_tab(app, pick->file);
}

}  // namespace drav::app
