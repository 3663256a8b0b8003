// atomic-write-loop PATH SIZE [harness|project|store]: writes PATH over and over, each version
// SIZE bytes of one letter, until killed, through one of the program's writers: the harness's
// edit writer (the default), the writer of write_file and apply_patch, or the conversation
// store's. With ATOMIC_WRITE_READY_FD set, one byte goes to that descriptor once the first
// version is in place, so a caller can kill it while it is writing rather than starting.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/saved/conversation_store.h"
#include "agent/relay_client/tools/file_change_tools.h"
#include "agent/relay_client/tools/fs.h"

#include "../support/writer_forks.h"

int main(int argc, char** argv) {
  drav::test::serve_writer_forks(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: atomic-write-loop PATH SIZE [harness|project|store]\n");
    return 2;
  }
  const std::string mode = argc == 4 ? argv[3] : "harness";
  if (mode != "harness" && mode != "project" && mode != "store") return 2;
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  std::string bytes(size, 'A');
  for (unsigned i = 0;; ++i) {
    std::fill(bytes.begin(), bytes.end(), static_cast<char>('A' + i % 26));
    std::string error;
    if (mode == "harness") {
      if (auto r = drav::relay::write_file_atomic(argv[1], bytes); !r) error = r.error().message;
    } else if (mode == "project") {
      if (auto e = drav::relay::write_project_file(argv[1], bytes)) error = *e;
    } else if (auto r = drav::agent::replace_store_file(argv[1], bytes); !r) {
      error = std::strerror(r.error().os_code);
    }
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (i == 0)
      if (const char* fd = std::getenv("ATOMIC_WRITE_READY_FD")) {
        const int n = std::atoi(fd);
        (void)::write(n, "r", 1);
        ::close(n);
      }
  }
}
