#include "drav/ui/repaint.h"

#include <algorithm>
#include <utility>

namespace drav::ui {
namespace {
using ms = std::chrono::milliseconds;
std::optional<ms> g_deadline;
// Of the requests that may wait: the earliest due, and the earliest any of them must be met.
std::optional<ms> g_soft_due;
std::optional<ms> g_soft_latest;
std::uint64_t g_requests = 0;
bool g_redraw = false;
}  // namespace

void request_repaint_after(ms delay) {
  ++g_requests;
  if (delay.count() < 0) delay = ms(0);
  if (!g_deadline || delay < *g_deadline) g_deadline = delay;
}

void request_repaint_within(ms delay, ms slack) {
  ++g_requests;
  if (delay.count() < 0) delay = ms(0);
  if (slack.count() < 0) slack = ms(0);
  if (!g_soft_due || delay < *g_soft_due) g_soft_due = delay;
  if (!g_soft_latest || delay + slack < *g_soft_latest) g_soft_latest = delay + slack;
}

std::optional<ms> repaint_deadline() {
  if (!g_soft_due) return g_deadline;
  // A frame due before the latest a waiting request allows serves it too.
  if (g_deadline && *g_deadline <= *g_soft_latest) return g_deadline;
  return g_soft_due;
}

std::uint64_t repaint_request_count() { return g_requests; }

void redraw_before_showing() { g_redraw = true; }

bool take_redraw_request() { return std::exchange(g_redraw, false); }

void begin_repaint_frame() {
  g_deadline.reset();
  g_soft_due.reset();
  g_soft_latest.reset();
}

}  // namespace drav::ui
