#pragma once
// What the frame sees of team sharing: the result texts sharing jobs leave for the window
// notice, and the team-shared mirror's background refresh when it is due.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drav::app {

// Appended by team-sharing jobs on any thread; the frame takes the list whole.
void set_team_share_status(std::string text);
std::vector<std::string> take_team_share_statuses();

using MirrorClock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds kTeamMirrorRefreshWithSnapshot{900};
inline constexpr std::chrono::seconds kTeamMirrorRefreshWithout{3600};

// The mirror's own work: whether it holds a snapshot, and one refresh run on a worker thread.
// Empty slots: no snapshot, and a refresh that fetches nothing.
struct TeamMirrorHooks {
  std::function<bool()> has_snapshot;
  std::function<void()> refresh;
};
// Answers the hooks in place before.
TeamMirrorHooks set_team_mirror_hooks(TeamMirrorHooks hooks);

// Due when it never ran, or 900 s after the last run while a snapshot exists, 3600 s without.
bool team_mirror_refresh_due(MirrorClock::time_point now);
// Starts the refresh on a worker when it is due and none runs; answers whether it started.
bool refresh_team_mirror_when_due(MirrorClock::time_point now);

}  // namespace drav::app
