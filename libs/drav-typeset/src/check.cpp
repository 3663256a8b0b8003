// What the program itself answers without the PDF module: checking markup.
#include "markup.h"
#include "pdf_module.h"

namespace drav::typeset {

// Parses the markup and hands back what went wrong, without laying anything out: a document that
// parses gives an empty list. compile_error joins such a list into one line of error text, which
// the PDF path returns too.
std::vector<Diagnostic> check_markup(std::string_view markup, const std::vector<MarkupImage>& images) {
  auto parsed = parse_document(markup, images);
  if (auto* err = std::get_if<ParseError>(&parsed)) return err->diagnostics;
  return {};
}

std::string compile_error(const std::vector<Diagnostic>& diags) {
  // An "x" at 2:5 and a "y" at 3:1 give "drav-typeset compile: 2:5: x; 3:1: y".
  std::string out = std::string(kEngineName) + " compile: ";
  for (std::size_t k = 0; k < diags.size(); ++k) {
    if (k) out += "; ";
    out += std::to_string(diags[k].pos.line) + ":" + std::to_string(diags[k].pos.column) + ": " + diags[k].message;
  }
  return out;
}

}  // namespace drav::typeset
