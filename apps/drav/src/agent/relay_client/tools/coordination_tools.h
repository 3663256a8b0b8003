#pragma once
// The routing-table entries of the tools that lead panes, workers and MCP sources, settle plan
// approval and load skills.
#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

void add_coordination_tools(ToolDispatcher& tools);

}  // namespace drav::relay
