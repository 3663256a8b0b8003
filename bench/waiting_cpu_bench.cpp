// CPU time of a window whose pane waits on python3 at its prompt, Drav beside kitty on one X
// server (bench/waiting_cpu.sh); prints met or missed.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_dirs.h"

int main() {
  if (std::system("for t in xvfb-run kitty xdotool openbox /usr/bin/python3; do command -v $t || exit 1; done >/dev/null") !=
      0) {
    std::puts("waiting_cpu: xvfb-run, kitty, xdotool, openbox or python3 missing (scripts/install-deps installs them)");
    return 1;
  }
  const std::string cmd = "timeout 180 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/waiting_cpu.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
