// atomic-write-loop PATH SIZE: writes PATH over and over through the harness writer, each
// version SIZE bytes of one letter, until killed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/relay_client/tools/fs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: atomic-write-loop PATH SIZE\n");
    return 2;
  }
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  std::string bytes(size, 'A');
  for (unsigned i = 0;; ++i) {
    std::fill(bytes.begin(), bytes.end(), static_cast<char>('A' + i % 26));
    if (auto r = drav::relay::write_file_atomic(argv[1], bytes); !r) {
      std::fprintf(stderr, "%s\n", r.error().message.c_str());
      return 1;
    }
  }
}
