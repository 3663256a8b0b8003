// The palette's fuzzy match on arbitrary bytes: the first byte splits the input into query and
// candidate. A match's positions ascend, stay inside the candidate and number one per
// character of the trimmed query (an invalid byte counts as one character).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drav/core/unicode.h"
#include "fuzz_check.h"
#include "palette/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = std::min<std::size_t>(data[0], all.size());
  const std::string_view query = all.substr(0, split), candidate = all.substr(split);
  const auto m = drav::app::fuzzy_match(candidate, query);
  if (!m) return 0;
  std::size_t chars = 0;
  for (const auto c : drav::core::code_points(drav::core::trim(query))) {
    (void)c;
    ++chars;
  }
  fuzz::check(m->positions.size() == chars);
  for (std::size_t i = 0; i < m->positions.size(); ++i) {
    fuzz::check(m->positions[i] < candidate.size());
    if (i > 0) fuzz::check(m->positions[i] > m->positions[i - 1]);
  }
  return 0;
}
