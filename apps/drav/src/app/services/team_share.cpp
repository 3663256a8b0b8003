#include "app/services/team_share.h"

#include <mutex>
#include <utility>

#include "drav/core/thread.h"

namespace drav::app {
namespace {

std::mutex g_status_lock;
std::vector<std::string> g_statuses;

struct Mirror {
  TeamMirrorHooks hooks;
  std::optional<MirrorClock::time_point> last_refresh;
  bool running = false;
};
std::mutex g_mirror_lock;
Mirror g_mirror;

bool due_locked(MirrorClock::time_point now) {
  if (g_mirror.running) return false;
  if (!g_mirror.last_refresh) return true;
  const bool snapshot = g_mirror.hooks.has_snapshot && g_mirror.hooks.has_snapshot();
  return now - *g_mirror.last_refresh >= (snapshot ? kTeamMirrorRefreshWithSnapshot : kTeamMirrorRefreshWithout);
}

}  // namespace

void set_team_share_status(std::string text) {
  std::lock_guard lock(g_status_lock);
  g_statuses.push_back(std::move(text));
}

std::vector<std::string> take_team_share_statuses() {
  std::lock_guard lock(g_status_lock);
  return std::exchange(g_statuses, {});
}

TeamMirrorHooks set_team_mirror_hooks(TeamMirrorHooks hooks) {
  std::lock_guard lock(g_mirror_lock);
  std::swap(g_mirror.hooks, hooks);
  g_mirror.last_refresh.reset();
  g_mirror.running = false;
  return hooks;
}

bool team_mirror_refresh_due(MirrorClock::time_point now) {
  std::lock_guard lock(g_mirror_lock);
  return due_locked(now);
}

bool refresh_team_mirror_when_due(MirrorClock::time_point now) {
  std::function<void()> refresh;
  {
    std::lock_guard lock(g_mirror_lock);
    if (!due_locked(now)) return false;
    g_mirror.last_refresh = now;
    refresh = g_mirror.hooks.refresh;
    if (!refresh) return true;  // nothing to fetch yet; the time still counts as a refresh
    g_mirror.running = true;
  }
  const bool started = core::spawn_named("drav-team-mirror", [refresh = std::move(refresh)] {
    refresh();
    std::lock_guard lock(g_mirror_lock);
    g_mirror.running = false;
  }).has_value();
  if (!started) {
    std::lock_guard lock(g_mirror_lock);
    g_mirror.running = false;
  }
  return started;
}

}  // namespace drav::app
