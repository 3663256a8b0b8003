#pragma once
// Small routines beside the turn driver that serve other screens: library prompts that would
// shadow a built-in slash command and the outline points of the connector badge.
#include <chrono>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/context/library_index.h"
#include "agent/prompt_run.h"

namespace drav::agent {

std::vector<LibraryItem> drop_shadowing_prompts(std::vector<LibraryItem> prompts);

struct BadgePoint {
  float x = 0;
  float y = 0;
  bool operator==(const BadgePoint&) const = default;
};
std::vector<BadgePoint> connector_badge_points(float cx, float cy, float s, int first, int last, bool empty);

}  // namespace drav::agent
