// Fonts compiled into the program from the Debian font packages (paths come from the build).
#include "drav/ui/fonts.h"

#include "drav/core/embed.h"

// Each entry provides a symbol pair ending in _begin and _end, which embedded_font() below refers
// to by name. Another font needs a line here as well as a row in that table.
DRAV_EMBED_FILE(drav_font_roboto_regular, DRAV_FONT_ROBOTO_REGULAR)
DRAV_EMBED_FILE(drav_font_roboto_medium, DRAV_FONT_ROBOTO_MEDIUM)
DRAV_EMBED_FILE(drav_font_roboto_bold, DRAV_FONT_ROBOTO_BOLD)
DRAV_EMBED_FILE(drav_font_hack_regular, DRAV_FONT_HACK_REGULAR)
DRAV_EMBED_FILE(drav_font_hack_bold, DRAV_FONT_HACK_BOLD)
DRAV_EMBED_FILE(drav_font_symbols_dejavu, DRAV_FONT_SYMBOLS_DEJAVU)
DRAV_EMBED_FILE(drav_font_symbols_noto, DRAV_FONT_SYMBOLS_NOTO)
DRAV_EMBED_FILE(drav_font_roboto_italic, DRAV_FONT_ROBOTO_ITALIC)
DRAV_EMBED_FILE(drav_font_hack_italic, DRAV_FONT_HACK_ITALIC)
DRAV_EMBED_FILE(drav_font_hack_bold_italic, DRAV_FONT_HACK_BOLD_ITALIC)

namespace drav::ui {
namespace {

// The end pointer lies one past the last byte, so the difference of the two is the size.
FontBytes make(const char* begin, const char* end) {
  return FontBlob::of_static(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(begin), std::size_t(end - begin)));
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
      make(drav_font_roboto_italic_begin, drav_font_roboto_italic_end),
      make(drav_font_hack_italic_begin, drav_font_hack_italic_end),
      make(drav_font_hack_bold_italic_begin, drav_font_hack_bold_italic_end),
  };
  // The enum value is the index, so the rows above must follow the order of EmbeddedFont and cover
  // each value passed in. Callers get the same blob each time, and the table's own reference keeps
  // its use count above one, so the sweep in query_face() leaves faces opened on these fonts
  // alone.
  return fonts[static_cast<std::size_t>(which)];
}

}  // namespace drav::ui
