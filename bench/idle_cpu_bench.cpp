// CPU time of an idle window: Drav and Debian's xterm side by side on one X server, each
// left alone for 10 seconds after it settles; the CPU seconds come from /proc.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "support/test_dirs.h"

int main() {
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xterm >/dev/null 2>&1") != 0) {
    std::puts("idle_cpu: xvfb-run or xterm missing, skipped");
    return 0;
  }
  const std::string drav = std::string(DRAV_BINARY_DIR) + "/drav";
  // utime + stime (fields 14 and 15 of /proc/PID/stat) in clock ticks, read after the name.
  const std::string script =
      "cpu() { sed 's/^.*) //' /proc/$1/stat | awk '{print $12 + $13}'; }\n"
      "home=$(mktemp -d); export HOME=$home APPDATA= XDG_DATA_HOME=$home/data\n"
      "cd $home\n"
      "'" + drav + "' >/dev/null 2>&1 & D=$!\n"
      "xterm -e sleep 60 & X=$!\n"
      "sleep 3\n"
      "d0=$(cpu $D); x0=$(cpu $X)\n"
      "sleep 10\n"
      "d1=$(cpu $D); x1=$(cpu $X)\n"
      "t=$(getconf CLK_TCK)\n"
      "kill $D $X; wait 2>/dev/null; rm -rf $home\n"
      "awk -v d=$((d1-d0)) -v x=$((x1-x0)) -v t=$t 'BEGIN { printf \"idle_cpu over 10 s: drav %.3f s, xterm %.3f s\\n\", d/t, x/t }'\n";
  const std::string server = std::to_string(200 + (::getpid() % 700));
  FILE* f = std::fopen("/tmp/drav-idle-cpu.sh", "w");
  if (!f) return 1;
  std::fputs(script.c_str(), f);
  std::fclose(f);
  const std::string cmd = "timeout 60 xvfb-run -a -n " + server + " -s '-screen 0 1280x800x24' bash /tmp/drav-idle-cpu.sh";
  const int rc = std::system(cmd.c_str());
  std::remove("/tmp/drav-idle-cpu.sh");
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
