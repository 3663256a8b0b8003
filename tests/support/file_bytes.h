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

// Writes the bytes, making the folders on the way.
inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace drav::test
