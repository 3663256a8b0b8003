// JSONC blanking on any text: same length, line breaks where they were, and every string
// outside a comment unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/syntax.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!drav::core::is_valid_utf8(text)) return 0;  // bad bytes are replaced, which moves positions
  const std::string out = drav::relay::blank_jsonc(text);
  if (out.size() != text.size()) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '\n') != (out[i] == '\n')) std::abort();
    if (out[i] != text[i] && out[i] != ' ') std::abort();
  }
  // Strings: a quote in the output opens a run that the input holds byte for byte.
  bool in_string = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (in_string && out[i] != text[i]) std::abort();
    if (in_string) {
      if (out[i] == '\\') {
        ++i;
        if (i < out.size() && out[i] != text[i]) std::abort();
      } else if (out[i] == '"') {
        in_string = false;
      }
    } else if (out[i] == '"') {
      in_string = true;
    }
  }
  return 0;
}
