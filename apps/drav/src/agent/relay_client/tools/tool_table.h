#pragma once
// The routing table of the product's tools, one list for the window and the test tools, so
// that what a headless turn runs is what a pane runs.
#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

// Adds every tool of a relay-driven turn to the table; names already in it are replaced.
void add_turn_tools(ToolDispatcher& tools);

}  // namespace drav::relay
