// The pane's operations on its session that are not part of the turn road.
#include <mutex>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/ui_memory.h"
#include "agent/state/pane_neighbours.h"

#include "agent/around_turn.h"
#include "agent/state/model_catalogue.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/text_editor.h"

namespace drav::agent {

std::optional<std::string> AgentSession::pending_approval_summary() const {
  if (!pending_approval) return std::nullopt;
  const chat::Approval* a = pending_approval->item < items.size() ? items[pending_approval->item].as<chat::Approval>()
                                                                 : nullptr;
  if (!a) return std::string("Needs your approval");
  std::string_view line = a->command;
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string first(core::ascii_trim(line));
  if (a->kind == "secret") return "Wants to read: " + first;
  if (a->kind == "danger") return "Wants to run (cannot be undone): " + first;
  if (a->kind == "edit") return "Wants to edit: " + first;
  if (a->kind == "outside") return "Wants to change a file outside the project: " + first;
  if (a->kind == "connector" || a->kind == "mcp_server") return "Wants to use: " + first;
  return "Wants to run: " + first;
}

void close_select_text_window(AgentSession& s) {
  s.select_text_window.reset();
  ui::store_text_edit_state(select_text_box_id(s.session_key), ui::TextEditState{});
}

std::uint64_t plan_identity_hash(const SidePanelItem& item) {
  return stable_pair_hash(TextPair{item.title, item.markdown});
}

void hide_plan_panel_for(PlanPanelState& panel, const SidePanelItem& item) {
  panel.hidden = true;
  panel.hidden_plan_hash = plan_identity_hash(item);
  panel.editing = false;
  panel.more_menu_open = false;
}

}  // namespace drav::agent
