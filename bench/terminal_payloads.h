#pragma once
// Console output made up for the terminal benchmarks, seeded so every run feeds the same bytes.
#include <cstddef>
#include <random>
#include <string>

namespace drav::bench {

// Lines of 20 to 79 lowercase letters ended by CR LF, cut to `size` bytes.
inline std::string plain_lines(std::size_t size) {
  std::string out;
  std::mt19937 rng(1);
  while (out.size() < size) {
    std::size_t len = 20 + rng() % 60;
    for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<char>('a' + rng() % 26));
    out += "\r\n";
  }
  out.resize(size);
  return out;
}

// A colour change per word, as `ls --color` and `git diff --color` print: 16-colour,
// 256-colour and bold truecolor, each word reset after; cut to `size` bytes.
inline std::string sgr_per_word(std::size_t size) {
  std::string out;
  std::mt19937 rng(2);
  while (out.size() < size) {
    for (int w = 0; w < 8; ++w) {
      switch (rng() % 3) {
        case 0: out += "\x1b[" + std::to_string(30 + rng() % 8) + "m"; break;
        case 1: out += "\x1b[38;5;" + std::to_string(rng() % 256) + "m"; break;
        default:
          out += "\x1b[1;38;2;" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + ";" +
                 std::to_string(rng() % 256) + "m";
      }
      std::size_t len = 3 + rng() % 8;
      for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<char>('a' + rng() % 26));
      out += "\x1b[0m ";
    }
    out += "\r\n";
  }
  out.resize(size);
  return out;
}

}  // namespace drav::bench
