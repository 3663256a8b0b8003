#pragma once
// A file's whole bytes, for checks of what a test or the code under test wrote.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace drav::test {

// Empty when the file cannot be opened.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace drav::test
