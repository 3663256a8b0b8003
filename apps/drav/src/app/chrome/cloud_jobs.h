#pragma once
// The account's background tasks on the cloud workers: the relay listing and the panel along
// the window's right side that shows it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/chrome/central_layout.h"
#include "drav/core/channel.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::app {

inline constexpr const char* kCloudJobsSignIn = "sign in to Drav to see cloud jobs";
inline constexpr std::chrono::seconds kCloudJobsTimeout{20};

// The relay's unfinished jobs (GET /v1/jobs, 20 s); signed out is the sign-in error.
CloudJobList list_cloud_jobs();
// The listing's body: an array of jobs, or an object holding one under "jobs".
CloudJobList parse_cloud_jobs(std::string_view body);

using CloudJobLister = std::function<CloudJobList()>;

// The title bar's count from the relay: the session token, and the listing on the worker.
const CloudJobSource& relay_cloud_job_source();

struct CloudJobsPanel {
  std::optional<core::Receiver<CloudJobList>> fetch;
  std::vector<CloudJob> jobs;
  std::optional<std::string> error;
  double last_fetch = 0;  // GUI clock seconds; 0: never
  bool loading = false;
};

inline constexpr double kCloudJobsRefetchSeconds = 8.0;

void start_cloud_jobs_fetch(CloudJobsPanel& panel, const CloudJobLister& lister);
void poll_cloud_jobs(CloudJobsPanel& panel, double now, const CloudJobLister& lister);

// "▷", "●" or "·" and its colour, by the exact status text.
std::string_view job_status_dot(std::string_view status);
ui::Rgba job_status_colour(std::string_view status);

// w = min(0.4 × width, 320) at the right edge, from 35 under the top to the bottom.
ui::Rect cloud_jobs_panel_rect(ui::Rect window);

struct CloudJobsAnswer {
  bool close = false;
  std::optional<std::string> copy_id;
};
// Draws the panel into the current window; Refresh restarts the fetch through the lister.
CloudJobsAnswer draw_cloud_jobs_panel(ui::Rect rect, CloudJobsPanel& panel, const CloudJobLister& lister);

// The toast queued after a job id went to the clipboard.
std::string job_id_copied_text(std::string_view id);

// Polls and draws an open panel in its own layer; a copied id goes to the clipboard and a toast.
// Answers false when the panel closed.
bool cloud_jobs_panel_step(CloudJobsPanel& panel, double now, const CloudJobLister& lister);

}  // namespace drav::app
