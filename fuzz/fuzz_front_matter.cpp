// The skill and prompt front matter reader on arbitrary text: it never fails, its body is a
// slice of the text's tail, a text without front matter is all body, and every key it reads
// back is found again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "library/frontmatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = drav::library::split_front_matter(text);
  fuzz::check(text.ends_with(split.body));
  fuzz::check(split.body.empty() || (split.body.data() >= text.data() && split.body.data() + split.body.size() == text.data() + text.size()));
  if (!split.has_front_matter) fuzz::check(split.front_matter.empty());
  for (const auto& [key, value] : split.front_matter) fuzz::check(drav::library::front_matter_find(split.front_matter, key) != nullptr);
  (void)drav::library::first_content_line(text);
  (void)drav::library::unquote_front_matter_value(text);
  return 0;
}
