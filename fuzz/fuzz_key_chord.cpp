// Chord text reading on arbitrary text: a chord that reads back writes a text that reads as
// the same (normalised) chord, and its key caps are never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/window/keybindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto chord = parse_key_chord(text);
  if (!chord) return 0;
  const auto again = parse_key_chord(chord_to_text(*chord));
  if (!again || normalize_chord(*again) != normalize_chord(*chord)) std::abort();
  if (format_key_chord(*chord).empty()) std::abort();
  return 0;
}
