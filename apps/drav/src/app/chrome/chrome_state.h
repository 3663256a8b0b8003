#pragma once
// What the title bar, the central area's chrome and the account menu keep between frames.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/chrome/central_layout.h"
#include "app/chrome/external_open.h"
#include "drav/core/channel.h"
#include "drav/ui/painter.h"

namespace drav::app {

class UpdateWorker;

struct ChromeState {
  CloudJobCount cloud_jobs;
  CloudJobSource cloud_job_source;  // empty: the relay with the session token
  ui::Vec2 account_menu_anchor{8, 43};
  std::optional<ui::Vec2> new_session_anchor;
  float tools_panel_width = 290.0f;  // the window's starting width
  float review_width_ratio = 0.5f;
  std::set<std::string> raised_notices;
  // Key files set aside so far that the notification centre has told of.
  std::uint64_t key_asides_told = 0;
  std::uint64_t frame_counter = 0;
  bool last_check_done = false;
  double last_check_time = 0;
  // The account menu's small windows, the update worker and the billing save in flight.
  bool whats_new_open = false;
  bool about_open = false;
  std::shared_ptr<UpdateWorker> update_worker;
  std::optional<core::Receiver<bool>> billing_save;  // true once saved
  std::optional<bool> system_light;                   // the desktop's theme, asked now and then
  double system_light_asked_at = -1e9;
};

}  // namespace drav::app
