#include <cstdio>
#include <cstring>

#include "lib.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-v") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("drav %s\n", drav::app::version().data());
    return 0;
  }
  std::fprintf(stderr, "drav: the window is not built yet\n");
  return 1;
}
