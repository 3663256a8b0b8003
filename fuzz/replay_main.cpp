// Runs a fuzz target over every file of its seed corpus, so the ordinary test
// build keeps the corpus passing without libFuzzer.
//   fuzz_replays <target> <file or folder>...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay_targets.h"

// Finds the target named by the first argument and hands it the bytes of each file that the later
// arguments name, walking folders recursively. The target's return value is not looked at, so a
// failed check shows by the target ending the process.
int main(int argc, char** argv) {
  const auto& targets = replay_targets();
  // A missing name takes the same path as an unknown one: usage and exit code 2.
  const auto target = argc > 1 ? std::find_if(targets.begin(), targets.end(),
                                              [&](const ReplayTarget& t) { return t.name == argv[1]; })
                               : targets.end();
  if (target == targets.end()) {
    std::fprintf(stderr, "usage: fuzz_replays <target> <file or folder>...; targets:\n");
    // A string_view need not end in a NUL, so its length is passed along.
    for (const ReplayTarget& t : targets) std::fprintf(stderr, "  %.*s\n", int(t.name.size()), t.name.data());
    return 2;
  }
  std::size_t runs = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      for (auto& e : std::filesystem::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
    for (auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      target->one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++runs;
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  // An empty corpus folder runs nothing and exits with 1, so it cannot pass as a good replay.
  return runs > 0 ? 0 : 1;
}
