#pragma once
// The "Shared with your team" section of the Team page: the items of the team-shared mirror,
// their removal, and sharing one's own tab configs and an agent profile.
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_view/team_state.h"
#include "drav/core/json/value_fwd.h"

namespace drav::app {

std::string_view shared_item_kind_label(std::string_view kind);
// {"commands", "edits", "model"}: "agent_decides" or "always_ask" for the two flags.
json::Value agent_profile_body(const std::string& model, bool edits, bool commands);
std::string agent_profile_id(std::string_view name);
std::string tab_config_share_id(const OwnTabConfig& config);
// The user's tab configs whose files read whole as UTF-8, in the loader's order.
std::vector<OwnTabConfig> read_own_tab_configs();
void poll_own_tab_configs(TeamPageState& state);
void team_shared_section(TeamPageState& state);

}  // namespace drav::app
