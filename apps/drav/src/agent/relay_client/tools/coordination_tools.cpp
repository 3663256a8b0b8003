#include "agent/relay_client/tools/coordination_tools.h"

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/mcp_tool.h"
#include "agent/relay_client/tools/orchestrate.h"
#include "agent/relay_client/tools/plan_approval.h"
#include "agent/relay_client/tools/skill_tool.h"

namespace drav::relay {
namespace ev = agent::event;

namespace {

std::string skill(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::string name = text_arg(call.args, "name");
  open_tool_card(st.sender, "Load skill", name);
  // A review or an SSH turn has no project of its own here: only global and built-in skills.
  std::optional<std::filesystem::path> project;
  if (!st.ctx.remote && !st.ctx.review_root) project = st.ctx.cwd;
  std::string text = load_skill_tool(name, project);
  // A closed pane takes no note of the skill; the model gets its text either way.
  if (auto loaded = parse_skill_header_line(text)) (void)agent::EventSender(st.sender).send(ev::SkillUsed{*loaded});
  end_tool_card(call.outcome, st.sender, text.starts_with('<') ? kOutcomeFailed : kOutcomeOk);
  return text;
}

}  // namespace

void add_coordination_tools(ToolDispatcher& tools) {
  for (const char* name : {"list_panes", "read_pane", "send_keys", "send_agent", "read_agent"})
    tools[name] = [](ToolCall& call) {
      return tool_pane_orchestration(call.state.sender, call.name, call.args, call.outcome, call.state.ctx.cancelled);
    };
  for (const char* name : {"open_pane", "spawn_agent"})
    tools[name] = [](ToolCall& call) {
      return tool_start_agents(call.state, ToolRequest{call.id, call.name, std::string(call.args_text), 0}, call.site, call.outcome);
    };
  for (const char* name : {"call_mcp_tool", "mcp_list_tools", "mcp_resources"})
    tools[name] = [](ToolCall& call) { return tool_mcp_call(call.state, call.name, call.args, call.site, call.outcome); };
  tools["exit_plan_mode"] = [](ToolCall& call) { return tool_plan_approval(call.state, call.args); };
  tools["skill"] = skill;
}

}  // namespace drav::relay
