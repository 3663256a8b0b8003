#pragma once
// The card that asks whether the agent may start more agents: the question with Accept and
// Reject, the reason, a pill per proposed agent and the pickers that set the harness and the
// base model of all of them at once.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/wire/requests.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;

// "drav-agent", "claude", "codex", "shell".
std::string_view harness_name(relay::WorkerHarness h);
// The harness the picker shows: the first worker's, drav-agent for an empty list.
relay::WorkerHarness shown_harness(std::span<const relay::ProposedWorker> workers);
// Writes the picked harness into every worker when it differs from the first one's.
void apply_spawn_harness(std::span<relay::ProposedWorker> workers, relay::WorkerHarness picked);
// The model popup's values in order: "auto", then the ids of the listed catalogue rows.
const std::vector<std::string_view>& spawn_model_values();
// What the closed box shows for a model text ("auto" reads "auto (genius)").
std::string spawn_model_shown(std::string_view model);
// Writes the working text into every worker when it differs from the starting one.
void apply_spawn_model(std::span<relay::ProposedWorker> workers, const std::string& start, const std::string& working);
// "Agents (1)": the count as it stands, one agent included.
std::string spawn_agents_caption(std::size_t count);
// The disc's letter: the first character, ASCII letters upper-cased; "W" for an empty name.
std::string agent_initial(std::string_view name);

struct SpawnButtons {
  bool accept_clicked = false;
  bool reject_clicked = false;
};
// Accept (rightmost) and Reject, right-aligned in the row ending at `right`.
void draw_spawn_accept_reject(SpawnButtons& out, float right);
void draw_spawn_harness_picker(std::span<relay::ProposedWorker> workers, std::uint64_t request_key);
void draw_spawn_model_picker(std::span<relay::ProposedWorker> workers, std::uint64_t request_key);

// The whole card in its band; decides the request after the card when a button was clicked.
void draw_spawn_card(AgentSession& s, ui::Rect band);

}  // namespace drav::agent
