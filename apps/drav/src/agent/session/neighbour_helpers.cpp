/*
 * Computes the connector badge's points along an arc in steps of 30 degrees. Around (0, 0) with s
 * = 1, step 0 gives (-3, 0.4) and step 3 gives (0, -2.8).
 */
#include "agent/session/neighbour_helpers.h"

#include <cmath>

namespace drav::agent {

std::vector<BadgePoint> connector_badge_points(float cx, float cy, float s, int first, int last, bool empty) {
  std::vector<BadgePoint> out;
  if (empty || first > last) return out;
  constexpr float kPi = 3.1415927f;
  for (int i = first;; ++i) {
    const float theta = static_cast<float>(i) * kPi / 6.0f;
    out.push_back({cx - 3.0f * s * std::cos(theta), cy - 3.2f * s * std::sin(theta) + 0.4f * s});
    // Tested after the push, so a `last` of INT_MAX does not overflow `i`.
    if (i == last) break;
  }
  return out;
}

}  // namespace drav::agent
