// Line-search output: any bytes give at most 500 hits of valid UTF-8 no longer than the cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/relay_client/wire/records/search_hits.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto hits = drav::relay::parse_search_output(text);
  if (hits.size() > drav::relay::kSearchLinesLooked) std::abort();
  for (const auto& h : hits) {
    if (!drav::core::is_valid_utf8(h.text) || !drav::core::is_valid_utf8(h.path)) std::abort();
    if (h.path.starts_with("./")) std::abort();
  }
  return 0;
}
