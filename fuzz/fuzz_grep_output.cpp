// Search program output: any bytes give at most 500 hits of valid UTF-8 without a leading blank, no longer
// than the cut, with no leading "./"; lines after the 500th change nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/relay_client/wire/records/search_hits.h"
#include "drav/core/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto hits = parse_search_output(text);
  fuzz::check(hits.size() <= kSearchLinesLooked);
  for (const auto& h : hits) {
    fuzz::check(drav::core::is_valid_utf8(h.text) && drav::core::is_valid_utf8(h.path));
    fuzz::check(!h.path.starts_with("./"));
    fuzz::check(trim_unicode_space(h.text).data() == h.text.data());  // no leading blank
    fuzz::check(drav::core::char_count(h.text) <= kSearchHitChars);
  }
  std::size_t at = 0;
  for (std::size_t n = 0; n < kSearchLinesLooked && at < text.size(); ++n) {
    const std::size_t nl = text.find('\n', at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  if (at < text.size()) fuzz::check(parse_search_output(text.substr(0, at)) == hits);
  return 0;
}
