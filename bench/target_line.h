#pragma once
// One line per goal, so `make bench` reads as a list of goals met or missed.
#include <cstdio>
#include <string>

namespace drav::bench {

inline bool report_target(const std::string& goal, bool met, const std::string& figures) {
  std::printf("target %s: %s (%s)\n", goal.c_str(), met ? "met" : "missed", figures.c_str());
  return met;
}

}  // namespace drav::bench
