/*
 * Loads fontconfig at run time and asks it for a font file that maps one code point. The first
 * question opens the library, binds a table of its functions and loads its configuration. Later
 * questions build a pattern, try the best match and then walk the sorted list. A mutex lets one
 * question run at a time.
 */
#include "system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

#include "drav/core/shared_library.h"

namespace drav::ui::detail {
namespace {

// The one list of functions used: it is expanded once to declare the fields and once to bind them,
// so a further call needs only its name here.
#define DRAV_FC_CALLS(X)                                                                                     \
  X(FcInitLoadConfigAndFonts) X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddBool) \
  X(FcPatternAddCharSet) X(FcPatternGetString) X(FcPatternGetInteger) X(FcPatternGetBool)                     \
  X(FcPatternGetCharSet) X(FcCharSetCreate) X(FcCharSetDestroy) X(FcCharSetAddChar) X(FcCharSetHasChar)        \
  X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch) X(FcFontSort) X(FcFontSetDestroy)

// decltype takes the signature from the header without using the function, so the library need not
// be linked.
#define DRAV_FC_FIELD(name) decltype(&::name) name = nullptr;
struct FcCalls {
  DRAV_FC_CALLS(DRAV_FC_FIELD)
};
#undef DRAV_FC_FIELD

struct Fontconfig {
  core::CallTable<FcCalls> table;
  FcConfig* config = nullptr;
};

// Null when the library or its configuration cannot be loaded.
const Fontconfig* fontconfig() {
  // A failure is kept too: config stays null and later questions get nothing without another
  // attempt to load.
  static const Fontconfig once = [] {
    Fontconfig f;
    f.table = core::open_call_table<FcCalls>("libfontconfig.so.1", [](FcCalls& c, auto find) {
#define DRAV_FC_BIND(name) c.name = reinterpret_cast<decltype(c.name)>(find(#name));
      DRAV_FC_CALLS(DRAV_FC_BIND)
#undef DRAV_FC_BIND
    });
    if (f.table.ok()) f.config = f.table.calls.FcInitLoadConfigAndFonts();
    return f;
  }();
  return once.config ? &once : nullptr;
}

// The font's file and face when it is scalable and maps the code point.
std::optional<SystemFontMatch> usable(const FcCalls& fc, FcPattern* font, char32_t cp) {
  // The character set and the file name stay owned by the pattern, so nothing is freed here. The
  // path copies the name before the caller destroys the pattern.
  FcCharSet* cs = nullptr;
  if (fc.FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch || !fc.FcCharSetHasChar(cs, cp))
    return std::nullopt;
  FcBool scalable = FcFalse;
  if (fc.FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) return std::nullopt;
  FcChar8* file = nullptr;
  if (fc.FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  int index = 0;
  // A font without a usable index is taken as face 0 of its file.
  if (fc.FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch || index < 0) index = 0;
  return SystemFontMatch{reinterpret_cast<const char*>(file), std::uint32_t(index)};
}

}  // namespace

std::optional<SystemFontMatch> find_system_font(char32_t cp) {
  static std::mutex m;
  std::lock_guard lock(m);
  const Fontconfig* f = fontconfig();
  if (!f) return std::nullopt;
  const FcCalls& fc = f->table.calls;
  FcPattern* pattern = fc.FcPatternCreate();
  if (!pattern) return std::nullopt;
  // The terminal's cells are the most demanding place a fallback glyph goes to.
  fc.FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  fc.FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (FcCharSet* cs = fc.FcCharSetCreate()) {
    fc.FcCharSetAddChar(cs, cp);
    fc.FcPatternAddCharSet(pattern, FC_CHARSET, cs);
    // The pattern keeps its own hold on the set, so this one can be released.
    fc.FcCharSetDestroy(cs);
  }
  // Matching expects the configuration's rules and the defaults to be in the pattern already.
  fc.FcConfigSubstitute(f->config, pattern, FcMatchPattern);
  fc.FcDefaultSubstitute(pattern);
  std::optional<SystemFontMatch> out;
  FcResult result = FcResultNoMatch;
  // The best match usually has the code point; when the family outweighs coverage, the
  // sorted list is walked for the first font that has it.
  if (FcPattern* best = fc.FcFontMatch(f->config, pattern, &result)) {
    out = usable(fc, best, cp);
    fc.FcPatternDestroy(best);
  }
  if (!out) {
    // FcTrue trims fonts that add no characters to those ranked before them, which shortens the
    // walk.
    if (FcFontSet* set = fc.FcFontSort(f->config, pattern, FcTrue, nullptr, &result)) {
      for (int i = 0; i < set->nfont && !out; ++i) out = usable(fc, set->fonts[i], cp);
      fc.FcFontSetDestroy(set);
    }
  }
  fc.FcPatternDestroy(pattern);
  return out;
}

}  // namespace drav::ui::detail
