#include "drav/ui/repaint.h"

namespace drav::ui {
namespace {
std::optional<std::chrono::milliseconds> g_deadline;
}

void request_repaint_after(std::chrono::milliseconds delay) {
  if (delay.count() < 0) delay = std::chrono::milliseconds(0);
  if (!g_deadline || delay < *g_deadline) g_deadline = delay;
}

std::optional<std::chrono::milliseconds> repaint_deadline() { return g_deadline; }

void begin_repaint_frame() { g_deadline.reset(); }

}  // namespace drav::ui
