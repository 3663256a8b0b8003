#pragma once
// What the agent pane borrows from the window: the model menu's key-hint row, the plan
// divider, and the account fetch that fills the credit cache.
namespace drav::app {

void install_agent_pane_hooks();

}  // namespace drav::app
