// The page-text pass on any bytes: no crash; the text has no blank line and no white space
// at either end; valid UTF-8 in gives valid UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/browser.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::string text = drav::relay::html_to_text(html);
  if (text.find("\n\n") != std::string::npos) std::abort();
  if (drav::core::is_valid_utf8(html)) {
    if (!drav::core::is_valid_utf8(text)) std::abort();
    if (drav::core::trim(text).size() != text.size()) std::abort();
  }
  return 0;
}
