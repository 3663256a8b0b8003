// CPU time of a window flooded by `yes` and in the second after, Drav beside xterm, each alone
// with openbox on one X server (bench/flood_cpu.sh).
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_dirs.h"
#include "target_line.h"

int main() {
  if (std::system("for t in xvfb-run xterm xdotool openbox; do command -v $t || exit 1; done >/dev/null") != 0) {
    drav::bench::report_all_missed(
        {"CPU during a yes flood, window and X server, <= 1.2x xterm's", "ticks in the second after the flood <= 2"},
        "xvfb-run, xterm, xdotool or openbox missing (scripts/install-deps installs them)");
    return 1;
  }
  const std::string cmd = "timeout 240 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/flood_cpu.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
