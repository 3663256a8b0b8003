#pragma once
// One line per goal, so `make bench` reads as a list of goals met or missed.
#include <cstdio>
#include <string>

namespace drav::bench {

inline bool report_target(const std::string& goal, bool met, const std::string& figures) {
  std::printf("target %s: %s (%s)\n", goal.c_str(), met ? "met" : "missed", figures.c_str());
  return met;
}

// A goal read beside a peer (a comparator, a relay) that gave no figure, because it is not
// installed or did not start: missed, so a bench never reads as met without its peer.
inline bool report_without_peer(const std::string& goal, const std::string& peer) {
  return report_target(goal, false, peer + " gave no figure: not installed or did not start");
}

}  // namespace drav::bench
