#pragma once
// One line per goal, so `make bench` reads as a list of goals met or missed.
#include <cstdio>
#include <initializer_list>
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

// Every goal of a bench that could not measure at all (a tool or an X server missing), so the
// goals read as missed in the list rather than being left out of it.
inline bool report_all_missed(std::initializer_list<const char*> goals, const std::string& why) {
  for (const char* goal : goals) report_target(goal, false, why);
  return false;
}

}  // namespace drav::bench
