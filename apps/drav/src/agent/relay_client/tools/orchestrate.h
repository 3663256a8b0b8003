#pragma once
// The pane tools of an orchestrating agent (list, read and type into panes, talk to other
// agents) and the start of workers (`spawn_agent`, `open_pane`), all through the window's pane
// host: each request travels to the pane that runs the conversation, which queues it for the
// window, and the host's one answer is the tool's result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/harness/pane_request.h"
#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

inline constexpr std::string_view kOrchestrationUnavailable = "<orchestration unavailable>";

// One request to the pane host; none when nothing in the window took it (or the turn stopped).
std::optional<std::string> orchestration_round(const agent::EventSender& sender, agent::PaneRequest request,
                                               const agent::SharedFlag& cancelled = {});

// `list_panes`, `read_pane`, `send_keys`, `send_agent`, `read_agent`.
std::string tool_pane_orchestration(const agent::EventSender& sender, std::string_view name, const ToolArgs& args,
                                    std::uint8_t& outcome, const agent::SharedFlag& cancelled = {});

struct SpawnBuild {
  ProposedWorker worker;
  std::optional<std::string> layout_note;
};
SpawnBuild build_agent_spawn_request(const LoggedToolCall& call);
std::vector<LoggedToolCall> spawn_batch_calls(const std::vector<LoggedToolCall>& calls);
std::string spawn_approval_detail(std::string_view message_text, std::size_t workers);
void dedupe_worker_names(std::vector<ProposedWorker>& workers);
std::string derive_worker_name(std::string_view text);
std::pair<std::string, std::optional<std::string>> validate_pane_layout(std::string_view layout,
                                                                        std::string_view fallback);
std::string harness_cli_command(const ProposedWorker& worker);

struct SpawnOutcome {
  std::string answer;
  bool started = false;
};
SpawnOutcome orchestrate_spawn(const agent::EventSender& sender, const ProposedWorker& worker,
                               std::uint32_t& batch_spawn_count, const agent::SharedFlag& cancelled = {});
// The pane number after the first "pane id ", when digits follow and fit.
std::optional<std::uint64_t> started_pane_id(std::string_view answer);

std::string tool_start_agents(ToolRunState& state, const ToolRequest& request, const ToolCallSite& site,
                              std::uint8_t& outcome);

inline constexpr std::string_view kExplorePreset =
    "INVESTIGATE ONLY. Read, search and browse to answer the question below. Do NOT change any file and do not run "
    "commands that modify anything. Finish with your findings and the exact file:line references behind them "
    "\xE2\x80\x94 the lead is going to act on your report, so an unsupported claim is worse than \"I could not "
    "determine it\".\n\n";
inline constexpr std::string_view kPlanPreset =
    "PLAN ONLY. Work out HOW the task below should be done and report the plan. Do NOT implement it and do not "
    "change any file. Give concrete steps in order, name the files each step touches, and call out anything you are "
    "unsure of rather than smoothing over it.\n\n";

}  // namespace drav::relay
