/*
 * Checks the points of the badge's handle arc: a full turn, then the empty and single-point cases.
 */
#include <gtest/gtest.h>

#include "agent/ui/connector_cards/connector_marks.h"

namespace drav::cards {
namespace {

TEST(ConnectorBadge, PointsOfTheHandleArc) {
  auto pts = connector_badge_points(10, 20, 2, 0, 12, false);
  // Both ends of the step range count, so 0 to 12 gives 13 points and 3 to 3 gives one.
  ASSERT_EQ(pts.size(), 13u);
  EXPECT_NEAR(pts.front().x, pts.back().x, 1e-4);
  EXPECT_NEAR(pts.front().y, pts.back().y, 1e-4);
  EXPECT_FLOAT_EQ(pts[0].x, 10 - 6);
  EXPECT_FLOAT_EQ(pts[0].y, 20 + 0.8f);
  EXPECT_NEAR(pts[3].x, 10, 1e-5);            // θ = π/2
  EXPECT_NEAR(pts[3].y, 20 - 6.4f + 0.8f, 1e-5);
  EXPECT_TRUE(connector_badge_points(0, 0, 1, 0, 12, true).empty());
  EXPECT_TRUE(connector_badge_points(0, 0, 1, 5, 4, false).empty());
  EXPECT_EQ(connector_badge_points(0, 0, 1, 3, 3, false).size(), 1u);
}

}  // namespace
}  // namespace drav::cards
