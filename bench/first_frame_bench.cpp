// Exec to the first drawn frame: Drav beside xterm, alacritty and kitty on one private X
// server, five starts each from a fresh home, the median printed with every run.
#include <cstdio>

#include "window_peers.h"

int main() {
  using namespace drav::bench;
  if (!have_program("Xvfb")) {
    std::puts("first_frame: Xvfb missing");
    return 1;
  }
  PeerRunner runner;
  if (!runner.ready()) {
    std::printf("first_frame: no X server (%s)\n", runner.problem().c_str());
    return 1;
  }
  constexpr int kRuns = 5;
  int failed = 0;
  for (const Peer& peer : window_peers()) {
    std::vector<double> times;
    std::string runs;
    for (int i = 0; i < kRuns; ++i) {
      const fs::path home = fresh_home();
      const Started s = runner.start(peer, home);
      PeerRunner::stop(s.pid);
      fs::remove_all(home);
      if (!s.first_frame_ms) {
        runs += " -";
        ++failed;
        continue;
      }
      times.push_back(*s.first_frame_ms);
      char buf[32];
      std::snprintf(buf, sizeof buf, " %.0f", *s.first_frame_ms);
      runs += buf;
    }
    std::printf("first_frame %-9s median %6.0f ms  (runs:%s ms)\n", peer.name.c_str(), median(times), runs.c_str());
  }
  return failed == 0 ? 0 : 1;
}
