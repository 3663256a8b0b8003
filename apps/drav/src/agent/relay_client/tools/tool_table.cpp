/*
 * Fills one dispatcher by handing it to each tool group's registrar in turn; dispatch_tool_call
 * later looks tool names up in that table.
 */
#include "agent/relay_client/tools/tool_table.h"

#include "agent/relay_client/tools/builtin_tools.h"
#include "agent/relay_client/tools/coordination_tools.h"
#include "agent/relay_client/tools/edit.h"
#include "agent/relay_client/tools/file_tools.h"
#include "agent/relay_client/tools/local_tools.h"

namespace drav::relay {

void add_turn_tools(ToolDispatcher& tools) {
  add_command_tools(tools);
  add_media_tools(tools);
  add_coordination_tools(tools);
  add_file_tools(tools);
  add_edit_tool(tools);
}

}  // namespace drav::relay
