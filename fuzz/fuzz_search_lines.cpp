// The search's line machine on any output cut anywhere: limits hold, and the same output in
// other pieces keeps the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/relay_client/tools/bounded_search.h"
#include "drav/core/utf8.h"

using namespace drav::relay;

static std::vector<std::string> run(std::string_view text, std::size_t step, const SearchLimits& limits, SearchStop& stop) {
  const SearchFilter none;
  SearchLineSplitter s(limits, none);
  stop = SearchStop::finished;
  bool ended = false;
  for (std::size_t i = 0; i < text.size() && !ended; i += step)
    if (auto st = s.feed(text.substr(i, step))) {
      stop = *st;
      ended = true;
    }
  if (!ended) stop = s.end_of_stream();
  return s.take_lines();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const SearchLimits limits{static_cast<std::uint64_t>(data[0] % 9), static_cast<std::uint64_t>(data[1]) * 4,
                            static_cast<std::uint64_t>(data[2] % 17), std::chrono::seconds(1)};
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  SearchStop a, b;
  const auto whole = run(text, text.size() + 1, limits, a);
  const auto bytes = run(text, 1, limits, b);
  if (whole.size() > limits.max_results) std::abort();
  for (const auto& l : whole)
    if (!drav::core::is_valid_utf8(l)) std::abort();
  // Without the byte limit in play, the pieces never change the answer.
  if (a != SearchStop::byte_limit && b != SearchStop::byte_limit && (whole != bytes || a != b)) std::abort();
  return 0;
}
