// Fonts compiled into the engine from the Debian font packages (paths come from the build).
#include "drav/typeset/typeset.h"

#define DRAV_TYPESET_EMBED(sym, path)                           \
  asm(".section .rodata\n"                                      \
      ".balign 16\n"                                            \
      ".global " #sym "_begin\n" #sym "_begin:\n"               \
      ".incbin \"" path "\"\n"                                  \
      ".global " #sym "_end\n" #sym "_end:\n"                   \
      ".byte 0\n"                                               \
      ".previous\n");                                           \
  extern "C" const char sym##_begin[];                          \
  extern "C" const char sym##_end[];

DRAV_TYPESET_EMBED(drav_typeset_liberation_regular, DRAV_TYPESET_LIBERATION_REGULAR)
DRAV_TYPESET_EMBED(drav_typeset_liberation_bold, DRAV_TYPESET_LIBERATION_BOLD)
DRAV_TYPESET_EMBED(drav_typeset_liberation_italic, DRAV_TYPESET_LIBERATION_ITALIC)
DRAV_TYPESET_EMBED(drav_typeset_liberation_bold_italic, DRAV_TYPESET_LIBERATION_BOLD_ITALIC)
DRAV_TYPESET_EMBED(drav_typeset_symbola, DRAV_TYPESET_SYMBOLA)

namespace drav::typeset {

std::string_view symbol_font_bytes() {
  return {drav_typeset_symbola_begin, std::size_t(drav_typeset_symbola_end - drav_typeset_symbola_begin)};
}

std::string_view liberation_font_bytes(int face) {
  switch (face) {
    case 0: return {drav_typeset_liberation_regular_begin,
                    std::size_t(drav_typeset_liberation_regular_end - drav_typeset_liberation_regular_begin)};
    case 1: return {drav_typeset_liberation_bold_begin,
                    std::size_t(drav_typeset_liberation_bold_end - drav_typeset_liberation_bold_begin)};
    case 2: return {drav_typeset_liberation_italic_begin,
                    std::size_t(drav_typeset_liberation_italic_end - drav_typeset_liberation_italic_begin)};
    default: return {drav_typeset_liberation_bold_italic_begin,
                     std::size_t(drav_typeset_liberation_bold_italic_end - drav_typeset_liberation_bold_italic_begin)};
  }
}

}  // namespace drav::typeset
