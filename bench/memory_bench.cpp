// Memory of a first-start window: Drav with one shell pane beside xterm, alacritty and kitty.
// Each program runs alone on an X server of its own with openbox, as a user's desktop does;
// side by side they would share the software GL libraries and each would read lower. USS and
// PSS are read from /proc/PID/smaps_rollup ten seconds after the first frame, so start-up work
// after it (the shell, late font work) counts too.
#include <cstdio>
#include <map>

#include "target_line.h"
#include "window_peers.h"

int main() {
  using namespace drav::bench;
  if (!have_program("Xvfb") || !have_program("openbox")) {
    std::puts("memory: Xvfb or openbox missing");
    return 1;
  }
  std::map<std::string, double> uss_mb;
  int failed = 0;
  for (const Peer& peer : window_peers()) {
    PeerRunner runner(true);
    if (!runner.ready()) {
      std::printf("memory: no X server (%s)\n", runner.problem().c_str());
      return 1;
    }
    const fs::path home = fresh_home();
    const Started s = runner.start(peer, home);
    std::optional<long> uss, pss;
    if (s.first_frame_ms) {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      uss = uss_kb(s.pid);
      pss = pss_kb(s.pid);
    }
    PeerRunner::stop(s.pid);
    fs::remove_all(home);
    if (!uss || !pss) {
      std::printf("memory %-9s no window\n", peer.name.c_str());
      ++failed;
      continue;
    }
    uss_mb[peer.name] = double(*uss) / 1024.0;
    std::printf("memory %-9s USS %7.1f MB  PSS %7.1f MB\n", peer.name.c_str(), uss_mb[peer.name],
                double(*pss) / 1024.0);
  }
  if (!uss_mb.contains("drav")) return 1;
  const double drav = uss_mb["drav"];
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.1f MB", drav);
  report_target("first-start USS <= 60 MB", drav <= 60.0, figures);
  for (const char* peer : {"kitty", "alacritty"}) {
    if (!uss_mb.contains(peer)) continue;
    std::snprintf(figures, sizeof figures, "%.1f MB beside %.1f MB", drav, uss_mb[peer]);
    report_target(std::string("first-start USS below ") + peer + "'s", drav < uss_mb[peer], figures);
  }
  return failed == 0 ? 0 : 1;
}
