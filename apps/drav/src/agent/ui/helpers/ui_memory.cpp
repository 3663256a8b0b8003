/*
 * Thin typed access to values kept between frames under a widget id, plus the window's link notice
 * and the prompt box id. Loads return copies, or nothing when no value of that type is stored
 * under the id.
 */
#include "agent/ui/helpers/ui_memory.h"

#include "agent/ui/helpers/links.h"

#include <imgui.h>
#include <imgui_internal.h>


namespace drav::agent {
namespace {

struct SeenFlag {
  bool seen = false;
};


}  // namespace

double current_input_time() { return ImGui::GetTime(); }

bool mark_seen_once(std::uint32_t id) {
  SeenFlag& flag = ui::temp_get_or_insert(id, SeenFlag{});
  const bool was = flag.seen;
  flag.seen = true;
  return was;
}

void store_reveal_progress(std::uint32_t id, double time, float count) { ui::temp_set(id, RevealProgress{time, count}); }

std::optional<RevealProgress> load_reveal_progress(std::uint32_t id) {
  if (const RevealProgress* s = ui::temp_get<RevealProgress>(id)) return *s;
  return std::nullopt;
}

void store_collapsible_state(std::uint32_t id, const CollapsibleRecord& record) { ui::temp_set(id, record); }

std::optional<CollapsibleRecord> load_collapsible_state(std::uint32_t id) {
  if (const CollapsibleRecord* r = ui::temp_get<CollapsibleRecord>(id)) return *r;
  return std::nullopt;
}

void set_link_notice(std::string text) { window_link_prompt().notice = std::move(text); }

std::uint32_t prompt_box_id_for(std::uint64_t session_key) {
  // The session key's hash seeds the hash of the name, so the id depends on the session alone and
  // not on ImGui's current id stack, and can be worked out from outside the pane.
  return ImHashStr("agent_input", 0, ImHashData(&session_key, sizeof session_key));
}

}  // namespace drav::agent
