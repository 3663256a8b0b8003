// Markup for the typesetting engine: any bytes are checked without a crash, and every error
// names a position inside the text. Short inputs that check clean are also laid out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drav/typeset/typeset.h"
#include "typeset_leaks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string markup(reinterpret_cast<const char*>(data), size);
  std::vector<drav::typeset::MarkupImage> images = {{"/img0.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"}};
  auto diags = drav::typeset::check_markup(markup, images);
  int lines = 1;
  for (char c : markup) lines += c == '\n';
  for (const auto& d : diags) {
    if (d.pos.line < 1 || d.pos.line > lines || d.pos.column < 1 || d.message.empty()) std::abort();
  }
  if (diags.empty() && size < 512) {
    auto pdf = drav::typeset::compile_markup_pdf(markup, images, {});
    if (pdf && !pdf->starts_with("%PDF-")) std::abort();
    if (!pdf && !pdf.error().message.starts_with("drav-typeset ")) std::abort();
  }
  return 0;
}
