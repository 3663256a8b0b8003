#pragma once
// The binary flood both the headless frame bench and the real window's bench print: 3 MB of
// seeded noise, the same bytes every run, so the two read the same output.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace drav::bench {

inline constexpr std::size_t kBinaryNoiseBytes = 3'000'000;

inline bool write_binary_noise(const std::filesystem::path& path) {
  std::mt19937 rng(3);
  std::string bytes(kBinaryNoiseBytes, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out);
}

}  // namespace drav::bench
