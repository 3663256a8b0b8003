#pragma once
// What the session surfaces keep between frames: the session menu's place, the cloud jobs
// panel, the export and hand-off dialogs.
#include <filesystem>
#include <optional>

#include "app/chrome/cloud_jobs.h"
#include "app/services/export_dialog.h"
#include "app/services/handoff_dialog.h"
#include "drav/ui/painter.h"

namespace drav::app {

struct SessionSurfaces {
  ui::Vec2 pane_menu_anchor{};
  std::optional<CloudJobsPanel> cloud_jobs;
  CloudJobLister cloud_jobs_lister;  // empty: the relay
  std::optional<ExportDialog> export_dialog;
  std::optional<HandoffDialog> handoff_dialog;
};

}  // namespace drav::app
