#pragma once
// Small routines beside the turn driver that serve other screens: the outline points of the
// connector badge.
#include <vector>

namespace drav::agent {

struct BadgePoint {
  float x = 0;
  float y = 0;
  bool operator==(const BadgePoint&) const = default;
};
std::vector<BadgePoint> connector_badge_points(float cx, float cy, float s, int first, int last, bool empty);

}  // namespace drav::agent
