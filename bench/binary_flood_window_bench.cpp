// A binary flood in the real window (bench/binary_flood_window.sh): Drav under Xvfb with
// openbox, its frames read from the window's own frame log, beside xterm taking the same output.
// Goal: no frame above 16 ms while the noise arrives and the block finishes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "binary_noise.h"
#include "support/test_dirs.h"

int main() {
  if (std::system("for t in xvfb-run xterm xdotool openbox; do command -v $t || exit 1; done >/dev/null") != 0) {
    std::puts("binary_flood_window: xvfb-run, xterm, xdotool or openbox missing (scripts/install-deps installs them)");
    std::puts("target binary flood in the real window, every frame <= 16 ms: missed (no X server tools)");
    return 1;
  }
  const std::filesystem::path noise =
      std::filesystem::temp_directory_path() / ("drav-flood-window-" + std::to_string(::getpid()) + ".bin");
  if (!drav::bench::write_binary_noise(noise)) return 1;
  const std::string cmd = "timeout 300 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/binary_flood_window.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav' '" + noise.string() + "'";
  const int rc = std::system(cmd.c_str());
  std::filesystem::remove(noise);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
