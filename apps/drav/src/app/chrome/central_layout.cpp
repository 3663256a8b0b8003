/*
 * Splits the central panel from left to right, each region taking its width from what the ones
 * before it left, and keeps the title bar's cloud job count current. The layout half works on
 * plain values and holds no state. The counting half is polled with the GUI clock: it adds newly
 * started runs at once, then lets a worker's listing replace that estimate through a channel, so
 * the polling thread does not wait for the relay.
 */
#include "app/chrome/central_layout.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "agent/relay_client/account/cloud_jobs.h"
#include "drav/core/panic.h"
#include "drav/core/thread.h"

namespace drav::app {
namespace {

// The lower bound is applied last, so it wins when the bounds cross.
float clamp_low_wins(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }

ui::Rect span(float left, float right, const ui::Rect& r) { return ui::Rect{{left, r.min.y}, {right, r.max.y}}; }

}  // namespace

ReviewPlacement review_placement(bool has_panel, bool expanded, bool editor_open, bool editor_focused) {
  if (!has_panel) return ReviewPlacement::none;
  if (expanded || (editor_open && editor_focused)) return ReviewPlacement::fills_area;
  return ReviewPlacement::docked;
}

CentralLayout layout_central_area(ui::Rect r, const CentralLayoutInputs& in) {
  CentralLayout out;
  // Written as negated comparisons so that a NaN size is turned away along with zero and negative
  // ones; no region is set then.
  if (!(r.width() > 0) || !(r.height() > 0)) return out;
  if (in.review == ReviewPlacement::fills_area) {
    out.review = r;
    return out;
  }
  float x0 = r.min.x;
  const float right = r.max.x;
  if (in.use_vertical_tabs && right - x0 >= 300) {
    const float w = right - x0;
    // Of 560 wide, 560 - 360 gives a 200 sidebar; at the 300 minimum the low bound gives 180 and
    // leaves exactly 120.
    const float a = std::min(clamp_low_wins(w - 360, 180, 250), w - 120);
    out.tab_sidebar = span(x0, x0 + a, r);
    x0 += a;
  }
  if (in.tools_panel_open) {
    const float w2 = right - x0;
    if (w2 >= 520) {
      // With 600 left and a wanted width of 320, the cap of 600 - 320 gives 280, keeping 320 for
      // what follows.
      const float b = std::min(std::max(std::min(in.tools_panel_width, std::max(w2 - 320, 200.0f)), 200.0f), w2 - 320);
      out.tools = span(x0, x0 + b, r);
      x0 += b;
    }
    if (in.drive_editor_open) {
      const float w3 = right - x0;
      if (w3 >= 400) {
        const float c = std::min(clamp_low_wins(w3 - 280, 280, 390), w3 - 120);
        out.drive_editor = span(x0, x0 + c, r);
        x0 += c;
      }
    }
  }
  switch (in.review) {
    case ReviewPlacement::none:
      out.panes = span(x0, right, r);
      break;
    case ReviewPlacement::docked: {
      const float w4 = right - x0;
      // Below 500 the review takes all that is left and panes stays unset, so callers must expect
      // no pane rectangle.
      if (w4 < 500) {
        out.review = span(x0, right, r);
        break;
      }
      const float e =
          std::min(std::max(std::min(w4 * in.review_width_ratio, std::max(w4 - 220, 380.0f)), 380.0f), w4 - 120);
      out.panes = span(x0, right - e, r);
      out.review = span(right - e, right, r);
      break;
    }
    case ReviewPlacement::fills_area:
      break;
  }
  return out;
}

std::optional<std::string> close_tools_panel_without_room(const CentralLayout& layout, bool& tools_panel_open) {
  if (!tools_panel_open || layout.tools) return std::nullopt;
  tools_panel_open = false;
  return std::string(kToolsPanelTooNarrow);
}

float tools_width_from_drag(float f, float panel_width) {
  // For a 1000 wide panel, a drag to 0.9 asks for 900 and gets 680; a drag to 0.1 gets 200.
  return std::max(std::min(f * panel_width, std::max(panel_width - 320, 200.0f)), 200.0f);
}

float review_ratio_from_drag(float f) { return std::clamp(1.0f - f, 0.25f, 0.85f); }

// The cloud-task worker counts every start it makes; the frame takes them with one exchange.
std::atomic<std::uint64_t>& cloud_runs_started() { return relay::started_cloud_task_counter(); }

void poll_cloud_job_count(CloudJobCount& jobs, double now, const CloudJobSource& source) {
  if (const std::uint64_t started = cloud_runs_started().exchange(0); started != 0) {
    // Adding no more than the room left makes the count stop at its maximum instead of wrapping.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - jobs.count;
    jobs.count += std::min(started, room);
    jobs.last_refresh = 0;
  }
  if (jobs.receiver) {
    auto got = jobs.receiver->try_recv();
    if (got) {
      // A failed listing keeps the old count but still restarts the spacing below.
      if (*got) jobs.count = (*got)->size();
      jobs.receiver.reset();
      jobs.last_refresh = now;
    } else if (got.error() == core::TryRecvError::Empty) {
      return;
    } else {
      jobs.receiver.reset();
    }
  }
  // A listing collected at 100 holds the next one back until 115.
  if (jobs.last_refresh != 0 && now - jobs.last_refresh < kCloudJobCountSpacing) return;
  auto token = source.token ? source.token() : std::nullopt;
  if (!token) {
    jobs.count = 0;
    jobs.last_refresh = now;
    return;
  }
  auto [tx, rx] = core::unbounded_channel<CloudJobList>();
  jobs.receiver = std::move(rx);
  // The lister is copied and the token moved in, since the thread may outlive this call.
  auto started = core::spawn_named("cloud-job-count", [tx = std::move(tx), list = source.list_jobs,
                                                       token = std::move(*token)]() mutable {
    (void)tx.send(list ? list(token) : CloudJobList(fail("no job lister")));  // a closed window has dropped its end
  });
  if (!started) panic("failed to spawn thread");
}

}  // namespace drav::app
