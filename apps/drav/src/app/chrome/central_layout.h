#pragma once
// Where the central panel's regions go (sidebar, tools, Drive editor, panes, review) and the
// cloud job count the title bar shows.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "drav/ui/painter.h"

namespace drav::app {

enum class ReviewPlacement : std::uint8_t { none, fills_area, docked };

// `expanded`, or an open editor that was popped out, fill the area; any other panel docks.
ReviewPlacement review_placement(bool has_panel, bool expanded, bool editor_open, bool editor_focused);

struct CentralLayoutInputs {
  ReviewPlacement review = ReviewPlacement::none;
  float review_width_ratio = 0.5f;
  float tools_panel_width = 320.0f;
  bool use_vertical_tabs = false;
  bool tools_panel_open = false;
  bool drive_editor_open = false;
};

struct CentralLayout {
  std::optional<ui::Rect> tab_sidebar, tools, drive_editor, panes, review;
};

// Pure: no side effects, every region spans the panel's full height.
CentralLayout layout_central_area(ui::Rect r, const CentralLayoutInputs& in);

inline constexpr const char* kToolsPanelTooNarrow = "Window too narrow for the tools panel";

// The tools panel was wanted but found no room: it closes and the notice says why.
// Returns the notice to show, if any.
std::optional<std::string> close_tools_panel_without_room(const CentralLayout& layout, bool& tools_panel_open);

// New widths from a dragged border; `f` is the pointer's fraction of the panel's width.
float tools_width_from_drag(float f, float panel_width);
float review_ratio_from_drag(float f);

// A cloud job as the relay lists it.
struct CloudJob {
  std::string id;
  std::string status;
  std::string title;
  std::string repo;
  std::string created_at;
};
using CloudJobList = Result<std::vector<CloudJob>>;

// Raised by the cloud run worker for every cloud run it starts.
std::atomic<std::uint64_t>& cloud_runs_started();

struct CloudJobCount {
  std::optional<core::Receiver<CloudJobList>> receiver;
  std::uint64_t count = 0;
  double last_refresh = 0;  // GUI clock seconds; 0 means due now
};

struct CloudJobSource {
  std::function<std::optional<std::string>()> token;               // the session token, if signed in
  std::function<CloudJobList(const std::string& token)> list_jobs;  // runs on the worker
};

inline constexpr double kCloudJobCountSpacing = 15.0;

// Takes the started-run counter, collects a finished count and starts the next listing when due.
void poll_cloud_job_count(CloudJobCount& jobs, double now, const CloudJobSource& source);

}  // namespace drav::app
