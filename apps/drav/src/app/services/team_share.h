#pragma once
// What the frame sees of team sharing: the result texts sharing jobs leave for the window
// notice, and the team-shared mirror's background refresh when it is due.
#include <utility>

#include "agent/relay_client/team_shared/team_shared.h"

namespace drav::app {

using relay::set_team_share_status;
using relay::take_team_share_statuses;

// Tests stand in for the snapshot check and the refresh body; empty hooks are the real ones.
using TeamMirrorHooks = relay::TeamRefreshHooks;
inline void set_team_mirror_hooks(TeamMirrorHooks hooks) { relay::set_team_refresh_hooks(std::move(hooks)); }

// The window's parts of the mirror: its tab config reader and the watchers' mark.
void install_team_shared_hooks();

}  // namespace drav::app
