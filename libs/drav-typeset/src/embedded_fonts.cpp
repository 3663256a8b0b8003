// Fonts compiled into the engine from the Debian font packages (paths come from the build).
#include "drav/typeset/typeset.h"

#include "drav/core/embed.h"

// Places five font files in the binary and hands them out as views from the begin to the end
// symbol of each name given here; the fonts' FontWorld reads them from there. The names before
// `_begin` and `_end` below must match the first macro arguments.
DRAV_EMBED_FILE(drav_typeset_liberation_regular, DRAV_TYPESET_LIBERATION_REGULAR)
DRAV_EMBED_FILE(drav_typeset_liberation_bold, DRAV_TYPESET_LIBERATION_BOLD)
DRAV_EMBED_FILE(drav_typeset_liberation_italic, DRAV_TYPESET_LIBERATION_ITALIC)
DRAV_EMBED_FILE(drav_typeset_liberation_bold_italic, DRAV_TYPESET_LIBERATION_BOLD_ITALIC)
DRAV_EMBED_FILE(drav_typeset_symbola, DRAV_TYPESET_SYMBOLA)

namespace drav::typeset {

std::string_view symbol_font_bytes() {
  return core::embedded_bytes(drav_typeset_symbola_begin, drav_typeset_symbola_end);
}

std::string_view liberation_font_bytes(int face) {
  switch (face) {
    case 0: return core::embedded_bytes(drav_typeset_liberation_regular_begin, drav_typeset_liberation_regular_end);
    case 1: return core::embedded_bytes(drav_typeset_liberation_bold_begin, drav_typeset_liberation_bold_end);
    case 2: return core::embedded_bytes(drav_typeset_liberation_italic_begin, drav_typeset_liberation_italic_end);
    // Face 3, and also a number outside 0 to 3, gives bold italic, so a caller gets a face
    // whatever index it passes.
    default: return core::embedded_bytes(drav_typeset_liberation_bold_italic_begin, drav_typeset_liberation_bold_italic_end);
  }
}

}  // namespace drav::typeset
