#include "app/chrome/appearance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "drav/core/thread.h"
#include "drav/ui/theme.h"

namespace drav::app {

float zoom_from_setting(float zoom) {
  if (!std::isfinite(zoom)) return 1.0f;
  return std::clamp(zoom, 0.8f, 1.5f);
}

bool zoom_needs_applying(float current, float wanted) { return std::fabs(current - wanted) > 0.01f; }

float font_size_from_setting(float size) {
  if (!std::isfinite(size)) return 15.0f;
  return std::clamp(size, 12.0f, 20.0f);
}

namespace {

struct DesktopTheme {
  std::mutex lock;
  std::optional<bool> light;
  bool asking = false;
  double asked_at = -1e18;
  std::function<std::optional<bool>()> source;
};
DesktopTheme& desktop_theme() {
  static DesktopTheme* d = new DesktopTheme;  // workers may still answer during exit
  return *d;
}

}  // namespace

std::optional<bool> desktop_prefers_light_cached(double now) {
  DesktopTheme& d = desktop_theme();
  std::lock_guard hold(d.lock);
  if (!d.asking && now - d.asked_at >= 5.0) {
    d.asking = true;
    d.asked_at = now;
    auto source = d.source ? d.source : std::function<std::optional<bool>()>(ui::system_prefers_light);
    const bool started = core::spawn_named("drav-desktop-theme", [source] {
      const std::optional<bool> light = source();
      DesktopTheme& t = desktop_theme();
      std::lock_guard inner(t.lock);
      t.light = light;
      t.asking = false;
    }).has_value();
    if (!started) d.asking = false;
  }
  return d.light;
}

void set_desktop_theme_source(std::function<std::optional<bool>()> source) {
  DesktopTheme& d = desktop_theme();
  std::lock_guard hold(d.lock);
  d.source = std::move(source);
  d.light.reset();
  d.asked_at = -1e18;
}

std::string billing_save_notice(bool saved) {
  return saved ? "Billing preferences saved" : "Couldn't save billing preferences — check your connection";
}

std::string last_checked_text(double age) {
  if (!(age > 0)) age = 0;
  const auto count = [](std::uint64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
  };
  const auto a = static_cast<std::uint64_t>(age);
  if (a < 60) return "just now";
  if (a < 3600) return count(a / 60, "minute");
  if (a < 86400) return count(a / 3600, "hour");
  return count(a / 86400, "day");
}

std::optional<std::string> update_result_notice(const UpdateStatus& status, bool manual) {
  if (!manual) return std::nullopt;
  switch (status.state) {
    case UpdateState::UpToDate: return std::string("Drav ") + DRAV_VERSION + " is the latest version";
    case UpdateState::Offer: return status.version + " is available — open the menu to install";
    case UpdateState::Failed: return "Couldn't check for updates — " + status.error;
    default: return std::nullopt;
  }
}

std::optional<std::string> take_update_result(FrameWindowState& window, LastUpdateCheck& last, UpdateStatus result,
                                              double now) {
  const bool manual = window.manual_update_check;
  window.manual_update_check = false;
  window.update_status = std::move(result);
  last.done = true;
  last.at = now;
  window.update_receiver.reset();
  return update_result_notice(window.update_status, manual);
}

bool install_now_and_exit(const InstallExit& s) {
  // An installer that does not start must not cost the window: it stays open, work and all.
  if (s.launch_installer && !s.launch_installer()) return false;
  if (s.save_conversations) s.save_conversations();
  if (s.flush_checkpoints) s.flush_checkpoints(kCheckpointFlushSeconds);
  if (s.kill_process_trees) s.kill_process_trees();
  if (s.exit) {
    s.exit(0);
    return true;
  }
  // Worker threads still run; static destructors must not race them on the way out.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace drav::app
