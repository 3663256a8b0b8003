// Stands in for node, python3, rustc, rustup and go in the toolchain probe benchmark: a
// compiled program, so each spawn costs what the comparator's /bin/true costs, not a shell's
// start-up as well.
#include <cstdio>
#include <cstring>

int main(int, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* name = slash ? slash + 1 : argv[0];
  struct Line {
    const char* tool;
    const char* text;
  };
  static const Line lines[] = {{"node", "v20.11.0"},
                               {"python3", "Python 3.11.2"},
                               {"rustc", "rustc 1.75.0 (abc 2023-12-21)"},
                               {"rustup", "stable (default)"},
                               {"go", "go version go1.21.5 linux/amd64"}};
  for (const Line& l : lines)
    if (std::strcmp(l.tool, name) == 0) return std::puts(l.text) < 0;
  return 1;
}
