// Random lines through the rust and markdown grammars: every line ends (no endless loop),
// runs lie in order inside the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drav/core/textmate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace textmate = drav::core::textmate;
  if (size == 0) return 0;
  static const textmate::Grammar* grammars[] = {textmate::builtin_grammars().find("rust"),
                                                textmate::builtin_grammars().find("markdown")};
  static auto theme = textmate::builtin_theme("base16-ocean.dark");
  const textmate::Grammar* g = grammars[data[0] & 1];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto h = textmate::highlight_text(*g, *theme, text);
  std::size_t last = 0;
  for (const auto& r : h.runs) {
    if (r.begin < last || r.end < r.begin || r.end > text.size()) std::abort();
    last = r.end;
  }
  return 0;
}
