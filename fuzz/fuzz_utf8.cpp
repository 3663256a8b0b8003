// Lossy decoding always yields valid UTF-8 and keeps valid input unchanged;
// cuts and boundaries never split a character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "fuzz_check.h"

using namespace drav::core;

// Decodes the input once into lossy text, then runs the cutting, counting, case and trimming
// helpers over that text, the raw bytes or both, mostly checking one helper's answer against
// another's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string clean = from_utf8_lossy(raw);
  fuzz::check(is_valid_utf8(clean));
  fuzz::check(is_valid_utf8(raw) == (clean == raw));
  fuzz::check(utf8_valid_prefix_len(raw) <= raw.size());
  // Nothing before the first bad byte is replaced, so the valid prefix sits at the same offsets in
  // both strings.
  fuzz::check(raw.substr(0, utf8_valid_prefix_len(raw)) == std::string_view(clean).substr(0, utf8_valid_prefix_len(raw)));
  fuzz::check(char_count(clean) == char_count(raw));

  // A cut position taken from the input itself.
  std::size_t n = size ? data[0] : 0;
  // The size can pass the end of the text: the one-byte input "a" gives n = 97, and the cuts must
  // still land on a boundary.
  for (std::string_view s : {std::string_view(clean), raw}) {
    auto head = truncate_bytes(s, n);
    fuzz::check(head.size() <= n && is_char_boundary(s, head.size()));
    auto tail = tail_bytes(s, n);
    fuzz::check(tail.size() <= n && is_char_boundary(s, s.size() - tail.size()));
    fuzz::check(is_char_boundary(s, floor_char_boundary(s, n)) && is_char_boundary(s, ceil_char_boundary(s, n)));
  }
  fuzz::check(is_valid_utf8(truncate_bytes(clean, n)));
  fuzz::check(is_valid_utf8(tail_bytes(clean, n)));
  fuzz::check(is_valid_utf8(truncate_chars(clean, n)));
  fuzz::check(char_count(truncate_chars(clean, n)) == std::min(n, char_count(clean)));
  fuzz::check(is_valid_utf8(tail_chars(clean, n)));
  // Raw bytes may be invalid before the cut, so the result need only be as valid as the prefix
  // ending at the same character offset.
  fuzz::check(is_valid_utf8(truncate_chars(raw, n)) == is_valid_utf8(raw.substr(0, char_byte_offset(raw, n))));

  // Code points re-encode to the lossy text.
  std::string again;
  // Reading the raw bytes here makes bad sequences yield the same replacements as the lossy
  // decoder.
  for (auto c : code_points(raw)) append_utf8(again, c.value);
  fuzz::check(again == clean);

  fuzz::check(is_valid_utf8(to_lower(raw)));
  fuzz::check(is_valid_utf8(to_upper(raw)));
  fuzz::check(is_valid_utf8(trim(clean)));
  return 0;
}
