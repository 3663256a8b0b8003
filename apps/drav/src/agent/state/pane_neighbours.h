#pragma once
// The pane's own operations beside the approval and plan roads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace drav::agent {

struct AgentSession;
struct SidePanelItem;
struct PlanPanelState;

// Ends the phone mirror on its own thread when it has an id and is still live.
void spawn_telegram_mirror_teardown(const std::optional<std::string>& mirror_id,
                                    const std::shared_ptr<std::atomic<bool>>& live);
// What the thread runs instead of the relay's DELETE (tests).
using MirrorTeardown = std::function<void(const std::string& mirror_id)>;
void set_mirror_teardown(MirrorTeardown teardown);

void close_select_text_window(AgentSession& s);
void hide_plan_panel_for(PlanPanelState& panel, const SidePanelItem& item);
std::uint64_t plan_identity_hash(const SidePanelItem& item);

}  // namespace drav::agent
