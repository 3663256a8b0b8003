// CPU time of an idle window, Drav beside xterm, alacritty and kitty on one X server: each
// settles first, then all four are measured over the same 30 seconds (bench/idle_cpu.sh).
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_dirs.h"

int main() {
  if (std::system("for t in xvfb-run xterm alacritty kitty xdotool; do command -v $t || exit 1; done >/dev/null") !=
      0) {
    std::puts("idle_cpu: xvfb-run, xterm, alacritty, kitty or xdotool missing (scripts/install-deps installs them)");
    return 1;
  }
  const std::string cmd = "timeout 180 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/idle_cpu.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
