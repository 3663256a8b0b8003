#include <cstdio>

#include "lib.h"

int main(int argc, char** argv) {
  return drav::app::app_main(argc, argv, [](const std::vector<std::string>&) {
    std::fprintf(stderr, "Error: the window is not available in this build yet\n");
    return 1;
  });
}
