// Allocations and CPU ticks of the default first window (an agent pane) left idle, beside xterm,
// both counted by the same LD_PRELOAD library on one X server: with Drav's relay the loopback
// fake, and with the built-in relay address on no network and on a network that leads nowhere
// (bench/idle_alloc.sh).
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_dirs.h"

int main() {
  constexpr const char* kModes[] = {"relay", "noroute", "deadroute"};
  if (std::system("for t in xvfb-run xterm xdotool; do command -v $t || exit 1; done >/dev/null") != 0) {
    // Each case's goal as the script names it when it ends early.
    for (const char* mode : kModes)
      std::printf("idle_alloc target 0 allocations and 0 ticks for the default first window, %s: missed (%s)\n", mode,
                  "xvfb-run, xterm or xdotool missing (scripts/install-deps installs them)");
    return 1;
  }
  int failed = 0;
  for (const char* mode : kModes) {
    const std::string cmd = "timeout 240 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                            "/bench/idle_alloc.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav' '" +
                            std::string(DRAV_ALLOC_COUNTER) + "' '" + std::string(DRAV_SOURCE_DIR) + "' " + mode;
    const int rc = std::system(cmd.c_str());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
