// The one symbol the PDF module shows to the program that loads it.
#include "pdf_module.h"

extern "C" __attribute__((visibility("default"))) const drav::typeset::PdfModule* drav_typeset_pdf_module() {
  static const drav::typeset::PdfModule table{
      drav::typeset::kPdfModuleAbi,
      &drav::typeset::render_markup_pdf,
      &drav::typeset::symbol_font_bytes,
      &drav::typeset::liberation_font_bytes,
  };
  return &table;
}
