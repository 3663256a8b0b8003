// Unique memory (USS) of a first-start window: Drav with one shell pane beside xterm,
// alacritty and kitty on one private X server, each read from /proc/PID/smaps_rollup once its
// first frame is drawn and it has settled.
#include <cstdio>

#include "window_peers.h"

int main() {
  using namespace drav::bench;
  if (!have_program("Xvfb")) {
    std::puts("memory: Xvfb missing");
    return 1;
  }
  PeerRunner runner;
  if (!runner.ready()) {
    std::printf("memory: no X server (%s)\n", runner.problem().c_str());
    return 1;
  }
  int failed = 0;
  for (const Peer& peer : window_peers()) {
    const fs::path home = fresh_home();
    const Started s = runner.start(peer, home);
    std::optional<long> kb;
    if (s.first_frame_ms) {
      // Start-up work after the first frame (the shell, late font work) counts too.
      std::this_thread::sleep_for(std::chrono::seconds(5));
      kb = uss_kb(s.pid);
    }
    PeerRunner::stop(s.pid);
    fs::remove_all(home);
    if (!kb) {
      std::printf("memory %-9s no window\n", peer.name.c_str());
      ++failed;
      continue;
    }
    std::printf("memory %-9s USS %7.1f MB\n", peer.name.c_str(), double(*kb) / 1024.0);
  }
  return failed == 0 ? 0 : 1;
}
