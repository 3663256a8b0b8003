/*
 * Holds one process-wide zoom factor that stays finite and above zero; other input resets it to 1.
 */
#include "drav/ui/zoom.h"

#include <atomic>
#include <cmath>

namespace drav::ui {
namespace {
std::atomic<float> g_zoom{1.0f};
}

float zoom_factor() { return g_zoom.load(std::memory_order_relaxed); }

void set_zoom_factor(float zoom) {
  if (!std::isfinite(zoom) || zoom <= 0.0f) zoom = 1.0f;
  g_zoom.store(zoom, std::memory_order_relaxed);
}

}  // namespace drav::ui
