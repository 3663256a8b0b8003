// A file of pseudo-random bytes in its own temporary folder, removed with the object.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace drav::bench {

// Fills one mebibyte from the seed and writes it `mebibytes` times, so equal seeds and sizes give
// equal files, and the content repeats every mebibyte.
struct RandomFile {
  std::filesystem::path dir;
  std::filesystem::path path;

  RandomFile(const std::string& name, int mebibytes, std::uint64_t seed) {
    dir = std::filesystem::temp_directory_path() / ("drav-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    path = dir / "big.bin";
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (auto& c : chunk) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The top byte is taken because this generator's low bits repeat after short cycles.
      c = static_cast<char>(seed >> 56);
    }
    for (int i = 0; i < mebibytes; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  ~RandomFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A copy's destructor would delete the folder while the other object still used it.
  RandomFile(const RandomFile&) = delete;
  RandomFile& operator=(const RandomFile&) = delete;
};

}  // namespace drav::bench
