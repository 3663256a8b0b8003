#pragma once
// The PDF half of the engine lives in a module of its own (cairo, pango, librsvg and
// fontconfig with it), loaded the first time a PDF is made, so a window that never makes
// one does not carry those libraries. Both sides are built from this tree with one
// compiler, so the table may hold C++ types; `abi` catches a module left from an older build.
#include <string>
#include <string_view>
#include <vector>

#include "drav/typeset/typeset.h"

namespace drav::typeset {

inline constexpr int kPdfModuleAbi = 2;
inline constexpr const char* kPdfModuleFile = "libdrav_typeset_pdf.so";
inline constexpr const char* kPdfModuleEntry = "drav_typeset_pdf_module";

struct PdfModule {
  int abi = kPdfModuleAbi;
  Result<std::string> (*compile)(std::string_view markup, const std::vector<MarkupImage>& images,
                                 const FontFiles& toolkit_fonts, const CodeColorizer& colorize);
  std::string_view (*symbol_font)();
  std::string_view (*liberation_font)(int face);
};

// The module's side: lays out and writes the PDF.
Result<std::string> render_markup_pdf(std::string_view markup, const std::vector<MarkupImage>& images,
                                      const FontFiles& toolkit_fonts, const CodeColorizer& colorize);

// "drav-typeset compile: {line}:{column}: {message}", joined with "; ".
std::string compile_error(const std::vector<Diagnostic>& diags);

}  // namespace drav::typeset
