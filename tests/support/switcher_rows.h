#pragma once
// Reading the conversation switcher off a real-window shot.
#include <set>
#include <string>
#include <vector>

#include "support/screenshot.h"

namespace drav::test {

// The rows of the screen holding a long run of the switcher's selected-row fill (dark or light
// theme): the selected row's band. A Down key that leaves it where it was found no second row.
inline std::set<int> switcher_highlight_rows(const Image& img) {
  std::set<int> rows;
  for (int y = 0; y < img.h; ++y) {
    int run = 0;
    for (int x = 0; x < img.w; ++x) {
      const unsigned char* p = img.at(x, y);
      // The selected row's fill, which the card's header band shares: both stay put while the
      // selection does.
      const bool dark = p[0] == 30 && p[1] == 30 && p[2] == 30;
      const bool light = p[0] == 233 && p[1] == 234 && p[2] == 237;
      run = dark || light ? run + 1 : 0;
      if (run >= 200) {
        rows.insert(y);
        break;
      }
    }
  }
  return rows;
}

// Every value of "key=" lines in a script's output, in order.
inline std::vector<std::string> script_values(const std::string& out, const std::string& key) {
  std::vector<std::string> values;
  const std::string mark = key + "=";
  std::size_t at = 0;
  while ((at = out.find(mark, at)) != std::string::npos) {
    if (at == 0 || out[at - 1] == '\n') {
      const std::size_t end = out.find('\n', at);
      values.push_back(out.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size()));
    }
    at += mark.size();
  }
  return values;
}

}  // namespace drav::test
