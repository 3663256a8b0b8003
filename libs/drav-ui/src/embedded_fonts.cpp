// Fonts compiled into the program from the Debian font packages (paths come from the build).
#include "drav/ui/fonts.h"

#define DRAV_STR2(x) #x
#define DRAV_STR(x) DRAV_STR2(x)
#define DRAV_EMBED(sym, path)                                   \
  asm(".section .rodata\n"                                      \
      ".balign 16\n"                                            \
      ".global " #sym "_begin\n" #sym "_begin:\n"               \
      ".incbin \"" path "\"\n"                                  \
      ".global " #sym "_end\n" #sym "_end:\n"                   \
      ".byte 0\n"                                               \
      ".previous\n");                                           \
  extern "C" const unsigned char sym##_begin[];                 \
  extern "C" const unsigned char sym##_end[];

DRAV_EMBED(drav_font_roboto_regular, DRAV_FONT_ROBOTO_REGULAR)
DRAV_EMBED(drav_font_roboto_medium, DRAV_FONT_ROBOTO_MEDIUM)
DRAV_EMBED(drav_font_roboto_bold, DRAV_FONT_ROBOTO_BOLD)
DRAV_EMBED(drav_font_hack_regular, DRAV_FONT_HACK_REGULAR)
DRAV_EMBED(drav_font_hack_bold, DRAV_FONT_HACK_BOLD)
DRAV_EMBED(drav_font_symbols_dejavu, DRAV_FONT_SYMBOLS_DEJAVU)
DRAV_EMBED(drav_font_symbols_noto, DRAV_FONT_SYMBOLS_NOTO)

namespace drav::ui {
namespace {

FontBytes make(const unsigned char* begin, const unsigned char* end) {
  return FontBlob::of_static(std::span<const std::uint8_t>(begin, std::size_t(end - begin)));
}

}  // namespace

FontBytes embedded_font(EmbeddedFont which) {
  // Made once per process so every font set can share them; the program's own pages.
  static const FontBytes fonts[] = {
      make(drav_font_roboto_regular_begin, drav_font_roboto_regular_end),
      make(drav_font_roboto_medium_begin, drav_font_roboto_medium_end),
      make(drav_font_roboto_bold_begin, drav_font_roboto_bold_end),
      make(drav_font_hack_regular_begin, drav_font_hack_regular_end),
      make(drav_font_hack_bold_begin, drav_font_hack_bold_end),
      make(drav_font_symbols_dejavu_begin, drav_font_symbols_dejavu_end),
      make(drav_font_symbols_noto_begin, drav_font_symbols_noto_end),
  };
  return fonts[static_cast<std::size_t>(which)];
}

}  // namespace drav::ui
