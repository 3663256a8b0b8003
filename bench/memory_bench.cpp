// Memory of a first-start window: Drav with one shell pane beside xterm, alacritty and kitty.
// Each program runs alone on an X server of its own with openbox, as a user's desktop does;
// side by side they would share the software GL libraries and each would read lower. USS and
// PSS are read from /proc/PID/smaps_rollup ten seconds after the first frame, so start-up work
// after it (the shell, late font work) counts too. Every program runs on the same two cores:
// the software GL driver starts a thread per core it may use, so a program's memory follows the
// cores it is given, and each gets the same.
#include <sched.h>

#include <cstdio>
#include <map>

#include "target_line.h"
#include "window_peers.h"

int main() {
  using namespace drav::bench;
  if (!have_program("Xvfb") || !have_program("openbox")) {
    report_all_missed({"first-start USS <= 60 MB", "first-start USS <= 25 MB", "first-start USS below kitty's",
                       "first-start USS below alacritty's"},
                      "Xvfb or openbox missing (scripts/install-deps installs them)");
    return 1;
  }
  // The first two cores this run may use; the X servers and the programs inherit them.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 2) {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    (void)::sched_setaffinity(0, sizeof two, &two);
  }
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  std::string cores;
  if (::sched_getaffinity(0, sizeof pinned, &pinned) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &pinned)) cores += (cores.empty() ? "" : ",") + std::to_string(cpu);
  std::printf("memory: every program on cores %s\n", cores.c_str());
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
  report_target("first-start USS <= 25 MB", drav <= 25.0, figures);
  for (const char* peer : {"kitty", "alacritty"}) {
    if (!uss_mb.contains(peer)) {
      report_without_peer(std::string("first-start USS below ") + peer + "'s", peer);
      ++failed;
      continue;
    }
    std::snprintf(figures, sizeof figures, "%.1f MB beside %.1f MB", drav, uss_mb[peer]);
    report_target(std::string("first-start USS below ") + peer + "'s", drav < uss_mb[peer], figures);
  }
  return failed == 0 ? 0 : 1;
}
