// Any Markdown becomes markup that the typesetting engine accepts: the converter escapes
// and shapes everything it writes, so a compile error here is the converter's fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/relay_client/pdf/pdf_markup.h"
#include "typeset_leaks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string markdown(reinterpret_cast<const char*>(data), size);
  auto m = drav::relay::markdown_to_typeset_markup(markdown, markdown.substr(0, 16), "/nonexistent-fuzz-base");
  if (!drav::typeset::check_markup(m.markup, m.images).empty()) std::abort();
  if (size < 1024) {
    auto pdf = drav::typeset::compile_markup_pdf(m.markup, m.images, {});
    if (!pdf) std::abort();
  }
  return 0;
}
