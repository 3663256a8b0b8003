// Any Markdown becomes markup that the typesetting engine accepts: the converter escapes
// and shapes everything it writes, so a compile error here is the converter's fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/relay_client/pdf_markup.h"

// fontconfig's and cairo's own cache allocations (configuration, patterns, font caches, made
// once per process or bounded) are not ours to free; the engine's memory stays flat over many
// compiles.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcairo.so\n"; }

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
