#pragma once
// Real C++ for the highlighting benchmarks, read at run time: this repository's own sources,
// in name order, up to 1 MB.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_dirs.h"

inline std::string one_megabyte_of_cpp() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"libs", "apps"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(DRAV_SOURCE_DIR) + "/" + dir))
      if (e.is_regular_file() && e.path().extension() == ".cpp") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& f : files) {
    if (out.size() >= (1u << 20)) break;
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out += ss.str();
    if (!out.empty() && out.back() != '\n') out += '\n';
  }
  return out;
}
