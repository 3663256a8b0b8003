// Glob matching on any pattern and text: no crash, a pattern without special bytes matches
// only itself, and "**" matches everything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/relay_client/tools/bounded_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = in.find('\n');
  const std::string_view pattern = in.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  const bool m = drav::relay::glob_match(pattern, text);
  if (pattern.find_first_of("*?[") == std::string_view::npos && m != (pattern == text)) std::abort();
  if (!drav::relay::glob_match("**", text)) std::abort();
  return 0;
}
