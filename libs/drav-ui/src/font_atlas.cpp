#include "drav/ui/font_atlas.h"

#include <malloc.h>
#include <cstring>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>
#include <utf8proc.h>

#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/ui/repaint.h"
#include "drav/ui/theme.h"
#include "emoji_raster.h"
#include "system_fonts.h"
#include "text_hook.h"

namespace drav::ui {
namespace {

using detail::SystemFontMatch;

// Always baked: the scripts and the symbol blocks that interface and terminal text use most.
// Other code points are baked once text asks for them (want_glyph), so a start does not
// rasterise thousands of glyphs nobody draws.
const char32_t kBaseRanges[][2] = {
    {0x0020, 0x017F},  // Latin, Latin-1, Latin Extended-A
    {0x2000, 0x206F},  // general punctuation
    {0x20A0, 0x20BF},  // currency
};

// Symbol blocks baked whole once text holds one of their code points: a box edge or an arrow
// seldom comes alone, and most windows draw few of them.
const char32_t kSymbolBlocks[][2] = {
    {0x2190, 0x21FF},  // arrows
    {0x2500, 0x25FF},  // box drawing, blocks, geometric shapes
};

// The toolkit indexes a font's glyphs by code point up to its highest one, 8 bytes each, in
// every font of every size: ignorables from here up (variation selectors, the byte-order mark)
// join the fonts once text holds one, so a start's indexes stay short. Powerline and U+FFFD,
// left out of the base ranges for the same reason, are asked for like any other code point.
constexpr char32_t kHighIgnorables = 0xFE00;

// Code points asked for beyond the base ranges, at most, each counted once per height it was
// asked at; later ones draw as the fallback.
constexpr std::size_t kMaxWantedGlyphs = 4096;

// Default-ignorable code points draw nothing and take no width.
const char32_t kIgnorable[] = {0x00AD, 0x034F, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E,
                               0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061,
                               0x2062, 0x2063, 0x2064, 0x2066, 0x2067, 0x2068, 0x2069, 0xFE00,
                               0xFE01, 0xFE02, 0xFE03, 0xFE04, 0xFE05, 0xFE06, 0xFE07, 0xFE08,
                               0xFE09, 0xFE0A, 0xFE0B, 0xFE0C, 0xFE0D, 0xFE0E, 0xFE0F, 0xFEFF};

constexpr std::size_t kMaxBakedFonts = 64;
// System fonts that join a set for code points it lacks, and the fruitless lookups allowed
// before none is tried again (each walks the system's font list).
constexpr std::size_t kMaxSystemFonts = 8;
constexpr std::size_t kMaxSystemMisses = 64;
// A system font query costs about a millisecond; text full of new code points (binary noise)
// would ask dozens in one frame, so a frame asks only while it has spent less than this.
constexpr std::chrono::microseconds kSystemQueryBudget{1000};
// How soon a frame that drew a code point waiting on a lookup looks again.
constexpr std::chrono::milliseconds kSystemLookupPoll{4};
// Text faces get FreeType's light auto-hinting (crisp stems, no slow bytecode interpreter);
// symbol fallbacks, thousands of glyphs per size, are rasterised unhinted.
constexpr unsigned kTextBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
constexpr unsigned kSymbolBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;

// The FreeType builder bakes whole pixel heights; other sizes are drawn scaled from the
// nearest larger one.
int pixel_key(float size, float scale) {
  return std::max(1, int(std::ceil(double(size) * double(scale) - 0.01)));
}

struct Source {
  const FontData* data;
  const FontFace* face;
};

// A system font found for a code point the set lacked; it stays for later sets.
struct SystemFont {
  std::string name;
  SystemFontMatch match;
  FontData data;
};

struct AtlasBuild;
struct AtlasBuildDeleter {
  void operator()(AtlasBuild* b) const;
};

// font_for's flat table: one slot per family and whole pixel height 0..256.
constexpr std::size_t kFamilyCount = std::size_t(FontFamily::MediumItalic) + 1;
constexpr std::size_t kSlots = kFamilyCount * 257;
std::size_t slot_of(FontFamily family, int hp) { return std::size_t(family) * 257 + std::size_t(hp); }

// A found font's face, read from its file: a scalable face that draws the code point.
struct FoundFace {
  FontFace face;
  float extent = 0.0f;  // ascender to descender, in ems
};

std::optional<FoundFace> read_found_face(const SystemFontMatch& match, char32_t cp) {
  FontBytes bytes = FontBlob::map_file(match.file);
  if (!bytes || !parse_font_header(*bytes)) return std::nullopt;
  FontFace face{std::move(bytes), match.index};
  if (!detail::face_is_scalable(face) || !detail::face_has_glyph(face, cp)) return std::nullopt;
  const float extent = detail::face_line_extent(face);
  return FoundFace{std::move(face), extent};
}

// fontconfig walks every installed font for a code point, which takes milliseconds: once the
// window draws, one such lookup at a time runs on a worker and a later frame takes its answer.
struct SystemLookup {
  char32_t cp = 0;
  int height = 0;  // the pixel height that asked, 0 for every one
  bool with_neighbours = true;
  std::optional<SystemFontMatch> match;
  std::optional<FoundFace> found;  // read on the worker too: a cold font file never stalls a frame
  std::atomic<bool> done{false};
  core::JoinedThread worker;  // last, so it is joined before the rest goes
};

struct FontState {
  FontDefinitions defs;
  bool dirty = true;
  float content_scale = 1.0f;
  AtlasBuilder builder = AtlasBuilder::FreeType;
  std::set<std::pair<FontFamily, int>> wanted;  // whole pixels
  std::vector<FontId> start_fonts;  // baked with the text styles, see bake_with_defaults
  std::bitset<kSlots> used;  // asked for since the last rebuild
  std::size_t used_count = 0;
  std::map<std::pair<FontFamily, int>, ImFont*> baked;
  // The same as `baked`, and the family each asked-for family draws with (the proportional one
  // where the set lacks it), so a frame's lookups neither search nor insert.
  std::array<ImFont*, kSlots> exact{};
  std::array<FontFamily, kFamilyCount> drawn_family{};
  AtlasStats stats;
  std::uint64_t generation = 0;
  int built_at_frame = 0;
  bool pixels_held = false;  // the atlas's CPU copy of the texture
  // Code points asked for beyond the base ranges: those some face draws, and those none does
  // (so they are not looked up again). Text asks at the pixel height its font has, and only
  // that height's fonts bake the code point: a terminal full of noise grows its own size, not
  // every size the interface has. `extra` holds what was asked for at every height.
  std::set<char32_t> extra;
  std::map<int, std::set<char32_t>> extra_at;
  std::size_t extra_entries = 0;  // extra's and every extra_at's, against kMaxWantedGlyphs
  // Until the next build, a height not baked yet draws with a larger one's fonts: what that
  // height asks for is asked for at those heights too.
  std::map<int, std::set<int>> stands_in_for;
  std::set<char32_t> absent;
  std::vector<SystemFont> system_fonts;  // in the order found
  std::size_t system_misses = 0;
  int system_query_frame = -1;  // the frame the time below was spent in
  std::chrono::steady_clock::duration system_query_time{};
  std::unique_ptr<SystemLookup> lookup;  // the one under way on a worker
  bool high_ignorables = false;  // some text held an ignorable from kHighIgnorables up
  // Made once per font set: the colour face and the base ranges without the code points it
  // draws in colour (those are baked when asked for).
  bool faces_ready = false;
  std::unique_ptr<detail::BitmapFace> colour_face;
  std::vector<std::string> chain;           // the symbol fallbacks every family ends with
  std::vector<Source> scalable_fallbacks;   // in chain order
  std::vector<Source> before_colour;        // scalable fallbacks ahead of the colour face
  std::vector<ImWchar> base_ranges;
  // Faces of each family ahead of the shared fallbacks; the fallback font of a size only
  // needs the code points some family lacks.
  std::vector<std::vector<const FontFace*>> family_faces;
  std::vector<ImWchar> fallback_base_ranges;
  // The atlas's ranges, each size's text and fallback ones, alive while it builds.
  std::vector<std::vector<ImWchar>> ranges;
  // Once the window draws, later builds run on a worker so new glyphs never stall a frame.
  bool background = false;
  std::unique_ptr<AtlasBuild, AtlasBuildDeleter> build;  // the one under way
};

std::map<ImGuiContext*, FontState>& states() {
  static std::map<ImGuiContext*, FontState> s;
  return s;
}

FontState* state_of(ImGuiContext* ctx) {
  auto it = states().find(ctx);
  return it == states().end() ? nullptr : &it->second;
}

// Bumped when a state goes, so no thread keeps a pointer to it.
std::atomic<std::uint64_t> g_states_dropped{0};

// state_of for the context asked for last on this thread, without the map search.
FontState* current_state(ImGuiContext* ctx) {
  struct Last {
    ImGuiContext* ctx = nullptr;
    FontState* st = nullptr;
    std::uint64_t dropped = 0;
  };
  thread_local Last last;
  const std::uint64_t dropped = g_states_dropped.load(std::memory_order_acquire);
  if (last.st && last.ctx == ctx && last.dropped == dropped) return last.st;
  FontState* st = state_of(ctx);
  if (st) last = {ctx, st, dropped};
  return st;
}

// A baked font's lookup, left out at install until the font is first drawn with. Its glyphs
// stay where they are, so the fallback glyph the font holds is still good.
ImFont* with_lookup(ImFont* f) {
  if (f->IndexLookup.Size == 0 && f->Glyphs.Size > 0) f->BuildLookupTable();
  return f;
}

void mark_used(FontState& st, std::size_t slot) {
  if (st.used.test(slot) || st.used_count >= kMaxBakedFonts) return;
  st.used.set(slot);
  ++st.used_count;
}

std::set<std::pair<FontFamily, int>> used_sizes(const FontState& st) {
  std::set<std::pair<FontFamily, int>> out;
  if (st.used_count == 0) return out;
  for (std::size_t slot = 0; slot < kSlots; ++slot)
    if (st.used.test(slot)) out.insert({FontFamily(slot / 257), int(slot % 257)});
  return out;
}

bool is_emoji_presentation(char32_t cp) {
  return u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI_PRESENTATION);
}

bool is_ignorable(char32_t cp) {
  return std::find(std::begin(kIgnorable), std::end(kIgnorable), cp) != std::end(kIgnorable);
}

// The whole pixel height a baked font was made at.
int height_of(const ImFont* font) { return font ? std::max(1, int(std::lround(font->FontSize))) : 0; }

// Whether the code point is asked for at that pixel height (0: at every one).
bool is_extra(const FontState& st, char32_t cp, int height) {
  if (st.extra.contains(cp)) return true;
  if (height == 0) return false;
  const auto at = st.extra_at.find(height);
  return at != st.extra_at.end() && at->second.contains(cp);
}

void add_extra(FontState& st, char32_t cp, int height) {
  auto add = [&st, cp](int h) {
    if (is_extra(st, cp, h)) return;
    if (h == 0) st.extra.insert(cp);
    else st.extra_at[h].insert(cp);
    ++st.extra_entries;
  };
  add(height);
  if (const auto waiting = st.stands_in_for.find(height); waiting != st.stands_in_for.end())
    for (int h : waiting->second) add(h);
}

bool in_base_ranges(char32_t cp) {
  for (const auto& r : kBaseRanges)
    if (cp >= r[0] && cp <= r[1]) return true;
  return false;
}

// The text style sizes always baked, so the first frame draws at exact sizes.
void want_defaults(FontState& st) {
  const TextStyles& t = current_text_styles();
  for (FontId id : {t.body, t.small, t.heading, t.monospace}) {
    st.wanted.insert({id.family, pixel_key(id.size, st.content_scale)});
  }
  st.wanted.insert({FontFamily::Bold, pixel_key(t.body.size, st.content_scale)});
  st.wanted.insert({FontFamily::Medium, pixel_key(t.body.size, st.content_scale)});
  st.wanted.insert({FontFamily::MonoBold, pixel_key(t.monospace.size, st.content_scale)});
  for (FontId id : st.start_fonts) st.wanted.insert({id.family, pixel_key(id.size, st.content_scale)});
}

// The tail every family list shares: the symbol fallbacks.
std::vector<std::string> common_suffix(const FontDefinitions& defs) {
  std::vector<std::string> suffix;
  bool first = true;
  for (const auto& [family, list] : defs.families) {
    if (first) {
      suffix = list;
      first = false;
      continue;
    }
    std::size_t n = 0;
    while (n < suffix.size() && n < list.size() &&
           suffix[suffix.size() - 1 - n] == list[list.size() - 1 - n]) {
      ++n;
    }
    suffix.erase(suffix.begin(), suffix.end() - std::ptrdiff_t(n));
  }
  return suffix;
}

// Adds the scalable faces as one ImFont; null when there is none.
ImFont* add_font(ImFontAtlas* atlas, const std::vector<Source>& sources, float pixels,
                 unsigned builder_flags, const ImWchar* ranges) {
  ImFont* font = nullptr;
  for (const Source& s : sources) {
    ImFontConfig cfg;
    cfg.FontData = const_cast<std::uint8_t*>(s.face->bytes->data());
    cfg.FontDataSize = int(s.face->bytes->size());
    // Marked as the atlas's so it is not copied for every size; forget_sources() hands it
    // back before the atlas would free it.
    cfg.FontDataOwnedByAtlas = true;
    cfg.FontNo = int(s.face->index);
    // The builder bakes whole pixel heights (it truncates): a scaled face is rounded here.
    cfg.SizePixels = std::round(pixels * s.data->scale);
    cfg.GlyphOffset = ImVec2(s.data->x_offset, s.data->y_offset);
    cfg.GlyphRanges = ranges;
    cfg.MergeMode = font != nullptr;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    cfg.FontBuilderFlags = builder_flags;
    if (cfg.MergeMode) cfg.DstFont = font;
    ImFont* f = atlas->AddFont(&cfg);
    if (!font) font = f;
  }
  return font;
}

void add_to_ranges(std::vector<ImWchar>& ranges, char32_t cp) {
  if (!ranges.empty() && char32_t(ranges.back()) + 1 == cp) {
    ranges.back() = ImWchar(cp);
    return;
  }
  ranges.push_back(ImWchar(cp));
  ranges.push_back(ImWchar(cp));
}

// Whether each family's own faces draw the code point, so no fallback glyph is ever used.
bool every_family_has(const FontState& st, char32_t cp) {
  if (st.family_faces.empty()) return false;
  for (const auto& own : st.family_faces) {
    bool has = false;
    for (const FontFace* f : own)
      if (detail::face_has_glyph(*f, cp)) {
        has = true;
        break;
      }
    if (!has) return false;
  }
  return true;
}

// The colour face, the fallback lists and the base ranges of the installed set, made once.
void prepare_faces(FontState& st) {
  if (st.faces_ready) return;
  st.faces_ready = true;
  st.chain = common_suffix(st.defs);
  st.scalable_fallbacks.clear();
  st.before_colour.clear();
  st.colour_face.reset();
  for (const std::string& name : st.chain) {
    auto it = st.defs.font_data.find(name);
    if (it == st.defs.font_data.end()) continue;
    for (const FontFace& face : it->second.faces) {
      if (!face.bytes) continue;
      if (detail::face_is_scalable(face)) {
        st.scalable_fallbacks.push_back(Source{&it->second, &face});
        if (!st.colour_face) st.before_colour.push_back(Source{&it->second, &face});
      } else if (!st.colour_face) {
        st.colour_face = detail::BitmapFace::open(face);
      }
    }
  }
  st.family_faces.clear();
  for (const auto& [family, list] : st.defs.families) {
    std::vector<const FontFace*> own;
    for (std::size_t i = 0; i + st.chain.size() < list.size(); ++i) {
      auto it = st.defs.font_data.find(list[i]);
      if (it == st.defs.font_data.end()) continue;
      for (const FontFace& face : it->second.faces)
        if (face.bytes && detail::face_is_scalable(face)) own.push_back(&face);
    }
    st.family_faces.push_back(std::move(own));
  }
  // Emoji-presentation code points of the base ranges are left to the colour face.
  st.base_ranges.clear();
  st.fallback_base_ranges.clear();
  for (const auto& r : kBaseRanges) {
    for (char32_t cp = r[0]; cp <= r[1]; ++cp) {
      if (st.colour_face && cp >= 0xA0 && is_emoji_presentation(cp) && st.colour_face->has_glyph(cp)) continue;
      add_to_ranges(st.base_ranges, cp);
      if (!every_family_has(st, cp)) add_to_ranges(st.fallback_base_ranges, cp);
    }
  }
  st.base_ranges.push_back(0);
  st.fallback_base_ranges.push_back(0);
}

// Whether the colour face draws the code point: every emoji-presentation one it has, and the
// others that no earlier fallback has.
bool draws_in_colour(FontState& st, char32_t cp) {
  if (!st.colour_face || cp < 0xA0 || !st.colour_face->has_glyph(cp)) return false;
  if (is_emoji_presentation(cp)) return true;
  for (const Source& s : st.before_colour)
    if (detail::face_has_glyph(*s.face, cp)) return false;
  return true;
}

// Whether any face of the set draws the code point.
bool set_draws(FontState& st, char32_t cp) {
  prepare_faces(st);
  if (st.colour_face && st.colour_face->has_glyph(cp)) return true;
  for (const auto& [name, data] : st.defs.font_data) {
    for (const FontFace& face : data.faces)
      if (face.bytes && detail::face_is_scalable(face) && detail::face_has_glyph(face, cp)) return true;
  }
  return false;
}

// Puts a system font at the end of every family of the set, after the set's own fallbacks;
// when the faces are already prepared it joins them too, leaving the colour face as it is.
void join_system_font(FontState& st, const SystemFont& sys) {
  auto [it, added] = st.defs.font_data.insert_or_assign(sys.name, sys.data);
  for (auto& [family, list] : st.defs.families) list.push_back(sys.name);
  if (!st.faces_ready) return;
  st.chain.push_back(sys.name);
  for (const FontFace& face : it->second.faces) {
    st.scalable_fallbacks.push_back(Source{&it->second, &face});
    if (!st.colour_face) st.before_colour.push_back(Source{&it->second, &face});
  }
}

// Code points worth asking the system for: assigned ones that are not private use.
bool system_may_draw(char32_t cp) {
  const auto type = u_charType(UChar32(cp));
  return type != U_UNASSIGNED && type != U_PRIVATE_USE_CHAR && type != U_SURROGATE && type != U_CONTROL_CHAR;
}

// Asks the system's fonts for a code point no face of the set draws; a font that has it
// joins the set, sized so its ascender-to-descender height matches the cell font's.
bool system_query_allowed(const FontState& st, char32_t cp) {
  return system_may_draw(cp) && st.system_fonts.size() < kMaxSystemFonts && st.system_misses < kMaxSystemMisses;
}

// True when this frame has spent its time on system font queries: the code point waits for a
// later frame instead of being marked absent.
bool system_query_deferred(FontState& st) {
  const int frame = ImGui::GetFrameCount();
  if (st.system_query_frame != frame) {
    st.system_query_frame = frame;
    st.system_query_time = {};
  }
  return st.system_query_time >= kSystemQueryBudget;
}

// Joins the system font a lookup found for a code point, when it is new and draws it;
// `found` is its face when the lookup has read it already.
bool add_found_system_font(FontState& st, char32_t cp, const std::optional<SystemFontMatch>& match,
                           std::optional<FoundFace> found = std::nullopt) {
  auto miss = [&st] {
    ++st.system_misses;
    return false;
  };
  if (!match) return miss();
  for (const SystemFont& known : st.system_fonts)
    if (known.match.file == match->file && known.match.index == match->index) return miss();
  if (!found) found = read_found_face(*match, cp);
  if (!found) return miss();
  FontFace face = std::move(found->face);
  SystemFont sys;
  sys.name = "system_fallback_" + std::to_string(st.system_fonts.size());
  sys.match = *match;
  const std::vector<std::string>* mono = st.defs.family(FontFamily::Monospace);
  float reference = 0.0f;
  if (mono && !mono->empty())
    if (auto it = st.defs.font_data.find(mono->front()); it != st.defs.font_data.end() && !it->second.faces.empty())
      reference = detail::face_line_extent(it->second.faces.front());
  const float extent = found->extent;
  if (reference > 0.0f && extent > 0.0f) sys.data.scale = std::clamp(extent / reference, 0.5f, 2.0f);
  sys.data.faces.push_back(std::move(face));
  st.system_fonts.push_back(std::move(sys));
  join_system_font(st, st.system_fonts.back());
  return true;
}

bool add_system_font_for(FontState& st, char32_t cp) {
  if (!system_query_allowed(st, cp)) return false;
  const auto started = std::chrono::steady_clock::now();
  std::optional<SystemFontMatch> match = detail::find_system_font(cp);
  st.system_query_time += std::chrono::steady_clock::now() - started;
  return add_found_system_font(st, cp, match);
}

// Starts a lookup for the code point on a worker; false when none could start.
bool start_system_lookup(FontState& st, char32_t cp, bool with_neighbours, int height) {
  auto lookup = std::make_unique<SystemLookup>();
  lookup->cp = cp;
  lookup->height = height;
  lookup->with_neighbours = with_neighbours;
  SystemLookup* raw = lookup.get();
  auto worker = core::spawn_joined("drav-font-find", [raw] {
    raw->match = detail::find_system_font(raw->cp);
    if (raw->match) raw->found = read_found_face(*raw->match, raw->cp);
    raw->done.store(true, std::memory_order_release);
  });
  if (!worker) return false;
  raw->worker = std::move(*worker);
  st.lookup = std::move(lookup);
  return true;
}

bool is_two_columns(char32_t cp) { return utf8proc_charwidth(utf8proc_int32_t(cp)) == 2; }

bool is_cell_family(FontFamily f) {
  return f == FontFamily::Monospace || f == FontFamily::MonoBold || f == FontFamily::MonoItalic ||
         f == FontFamily::MonoBoldItalic;
}

// A wide character lent to a cell font takes exactly two cells, its ink centred in them and
// shrunk about the baseline when wider, so the columns after it stay where the terminal
// put them.
void fit_two_cells(ImFontGlyph& g, float width, float baseline) {
  float ink = g.X1 - g.X0;
  if (ink > width && ink > 0.0f) {
    const float k = width / ink;
    g.Y0 = baseline + (g.Y0 - baseline) * k;
    g.Y1 = baseline + (g.Y1 - baseline) * k;
    ink = width;
  }
  g.X0 = std::round((width - ink) * 0.5f);
  g.X1 = g.X0 + ink;
  g.AdvanceX = width;
}

// The sources' bytes belong to the font set: they leave the atlas's inputs without being freed.
void forget_sources(ImFontAtlas* atlas) {
  for (ImFontConfig& cfg : atlas->ConfigData) cfg.FontData = nullptr;
  atlas->ClearInputData();
}

struct EmojiPlan {
  int rect = -1;
  char32_t cp = 0;
  detail::ColourGlyph glyph;
};

struct SizeFonts {
  float pixels = 0;
  ImFont* fallback = nullptr;
  std::vector<std::pair<FontFamily, ImFont*>> families;
  std::vector<EmojiPlan> emoji;
};

// One atlas build: planned on the GUI thread, rasterised there or on a worker, installed
// between frames.
struct AtlasBuild {
  ImFontAtlas* atlas = nullptr;
  bool owns_atlas = false;  // a fresh atlas, not yet the context's
  std::vector<std::vector<ImWchar>> ranges;  // alive while it builds
  std::vector<SizeFonts> sizes;
  std::map<std::pair<FontFamily, int>, ImFont*> baked;
  AtlasStats stats;
  bool high_ignorables = false;
  core::JoinedThread worker;
  std::atomic<bool> done{false};
  AtlasBuild() = default;
  AtlasBuild(const AtlasBuild&) = delete;
  AtlasBuild& operator=(const AtlasBuild&) = delete;
  ~AtlasBuild() {
    worker.join();
    if (owns_atlas) IM_DELETE(atlas);
  }
};

void AtlasBuildDeleter::operator()(AtlasBuild* b) const { delete b; }

// Everything that reads the font set and its faces, on the GUI thread: the atlas's ranges, its
// fonts and the colour glyphs, rasterised here.
void plan_build(FontState& st, AtlasBuild& b) {
  ImFontAtlas* atlas = b.atlas;
  atlas->Clear();
  b.high_ignorables = st.high_ignorables;
  atlas->FontBuilderIO = st.builder == AtlasBuilder::FreeType ? ImGuiFreeType::GetBuilderForFreeType()
                                                               : ImFontAtlasGetBuilderForStbTruetype();
  atlas->FontBuilderFlags = 0;
  atlas->TexGlyphPadding = 1;
  // The texture as tall as its glyphs, not the next power of two: up to half of it was empty
  // rows, on the device and in the CPU copies (every renderer here takes any height).
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

  prepare_faces(st);
  const std::vector<std::string>& chain = st.chain;
  const std::vector<Source>& fallback_sources = st.scalable_fallbacks;
  detail::BitmapFace* colour_face = st.colour_face.get();

  // A size's ranges: the base ones and the code points asked for at every size or at this
  // one that the scalable faces draw; the colour face draws the rest. Sizes nothing was asked
  // for at share one pair of ranges.
  struct SizeRanges {
    const ImWchar* text = nullptr;
    const ImWchar* fallback = nullptr;
    std::vector<char32_t> colour;
  };
  auto ranges_with = [&st, &b](const std::set<char32_t>* at) {
    std::set<char32_t> asked = st.extra;
    if (at) asked.insert(at->begin(), at->end());
    std::vector<ImWchar> text = st.base_ranges;
    text.pop_back();  // the terminating zero
    std::vector<ImWchar> fallback = st.fallback_base_ranges;
    fallback.pop_back();
    SizeRanges r;
    for (char32_t cp : asked) {
      if (draws_in_colour(st, cp)) {
        r.colour.push_back(cp);
        continue;
      }
      add_to_ranges(text, cp);
      if (!every_family_has(st, cp)) add_to_ranges(fallback, cp);
    }
    text.push_back(0);
    fallback.push_back(0);
    // The inner vectors' storage stays put as the outer one grows.
    b.ranges.push_back(std::move(text));
    r.text = b.ranges.back().data();
    b.ranges.push_back(std::move(fallback));
    r.fallback = b.ranges.back().data();
    return r;
  };
  b.ranges.clear();
  const SizeRanges shared = ranges_with(nullptr);

  // Pixel sizes and the families wanted at each.
  std::map<int, std::vector<FontFamily>> by_size;
  for (const auto& [family, hp] : st.wanted) {
    if (st.defs.family(family)) by_size[hp].push_back(family);
  }

  std::vector<SizeFonts>& sizes = b.sizes;
  for (const auto& [hp, families] : by_size) {
    const auto at = st.extra_at.find(hp);
    const SizeRanges r = at == st.extra_at.end() ? shared : ranges_with(&at->second);
    const ImWchar* ranges = r.text;
    SizeFonts sf;
    sf.pixels = float(hp);
    sf.fallback = add_font(atlas, fallback_sources, sf.pixels, kSymbolBuilderFlags, r.fallback);
    for (FontFamily family : families) {
      const auto& list = *st.defs.family(family);
      std::vector<Source> own;
      for (std::size_t i = 0; i + chain.size() < list.size(); ++i) {
        auto it = st.defs.font_data.find(list[i]);
        if (it == st.defs.font_data.end()) continue;
        for (const FontFace& face : it->second.faces) {
          if (face.bytes && detail::face_is_scalable(face)) own.push_back(Source{&it->second, &face});
        }
      }
      ImFont* f = own.empty() ? sf.fallback : add_font(atlas, own, sf.pixels, kTextBuilderFlags, ranges);
      if (!f) f = sf.fallback;
      sf.families.emplace_back(family, f);
    }
    if (sf.fallback && colour_face) {
      for (char32_t cp : r.colour) {
        EmojiPlan plan;
        plan.cp = cp;
        plan.glyph = colour_face->glyph(cp, sf.pixels);
        if (plan.glyph.width <= 0) continue;
        plan.rect = atlas->AddCustomRectFontGlyph(
            sf.fallback, ImWchar(cp), plan.glyph.width, plan.glyph.height,
            std::round(plan.glyph.advance), ImVec2(std::round(plan.glyph.left), -std::round(plan.glyph.top)));
        sf.emoji.push_back(std::move(plan));
      }
    }
    sizes.push_back(std::move(sf));
  }
}

// Rasterising and packing: touches nothing but the build's own atlas, so it may run on a worker
// while the window draws with the atlas it has.
void finish_build(AtlasBuild& b) {
  ImFontAtlas* atlas = b.atlas;
  std::vector<SizeFonts>& sizes = b.sizes;
  const bool built = !atlas->ConfigData.empty() && atlas->Build();
  if (!built) {
    // Nothing usable: the toolkit's own face keeps the window drawable.
    forget_sources(atlas);
    atlas->Clear();
    atlas->AddFontDefault();
    atlas->Build();
    sizes.clear();
  }

  // Colour glyphs need the colour copy, and the renderer then reads only that one; without
  // them the alpha copy is the whole texture, a quarter of the size on the device.
  bool any_colour = false;
  for (const SizeFonts& sf : sizes) any_colour = any_colour || !sf.emoji.empty();
  std::uint32_t* tex = nullptr;
  int tw = 0, th = 0;
  if (any_colour) {
    unsigned char* pixels = nullptr;
    atlas->GetTexDataAsRGBA32(&pixels, &tw, &th);
    tex = reinterpret_cast<std::uint32_t*>(pixels);
    if (atlas->TexPixelsAlpha8) {
      IM_FREE(atlas->TexPixelsAlpha8);
      atlas->TexPixelsAlpha8 = nullptr;
    }
  }

  AtlasStats& stats = b.stats;
  stats = AtlasStats{};
  std::set<char32_t> colour_seen;
  for (SizeFonts& sf : sizes) {
    ImFont* fb = sf.fallback;
    if (!fb) continue;
    const float fb_ascent = std::round(fb->Ascent);
    for (EmojiPlan& plan : sf.emoji) {
      const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(plan.rect);
      if (!r || !r->IsPacked()) continue;
      for (int y = 0; y < plan.glyph.height; ++y) {
        std::copy_n(&plan.glyph.rgba[std::size_t(y) * plan.glyph.width], plan.glyph.width,
                    tex + std::size_t(r->Y + y) * tw + r->X);
      }
      // Custom glyphs are placed from the line top; move them onto the baseline.
      if (ImFontGlyph* g = const_cast<ImFontGlyph*>(fb->FindGlyphNoFallback(ImWchar(plan.cp)))) {
        g->Colored = 1;
        g->Y0 += fb_ascent;
        g->Y1 += fb_ascent;
      }
      atlas->TexPixelsUseColors = true;
      ++stats.colour_glyphs;
      colour_seen.insert(plan.cp);
    }
  }

  // Every font gets the zero-width ignorables; families share the fallback glyphs of their size.
  // Adding glyphs may move the glyph array, and the toolkit's lookup rebuild reads its cached
  // fallback glyph before renewing it: that pointer is dropped first.
  auto add_ignorables = [&b](ImFont* f) {
    for (char32_t cp : kIgnorable)
      if (cp < kHighIgnorables || b.high_ignorables) f->AddGlyph(nullptr, ImWchar(cp), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    f->FallbackGlyph = nullptr;
  };
  // A glyph array grows by half again whenever it fills, and a built font keeps its glyphs
  // until the next build: each is copied to an exact fit once complete, and the lookup
  // rebuilt over the copy re-points the fallback glyph (the tab glyph is already last).
  auto build_lookup = [](ImFont* f) {
    f->BuildLookupTable();
    if (f->Glyphs.Size == f->Glyphs.Capacity) return;
    ImVector<ImFontGlyph> exact;
    exact = f->Glyphs;
    f->Glyphs.swap(exact);
    f->FallbackGlyph = nullptr;
    f->BuildLookupTable();
  };
  std::set<ImFont*> done;
  for (SizeFonts& sf : sizes) {
    if (sf.fallback && done.insert(sf.fallback).second) {
      add_ignorables(sf.fallback);
      build_lookup(sf.fallback);
    }
    for (auto& [family, f] : sf.families) {
      b.baked[{family, int(sf.pixels)}] = f;
      if (f == sf.fallback || !done.insert(f).second) continue;
      ImFont* fb = sf.fallback;
      float cell = 0.0f;
      if (is_cell_family(family))
        if (const ImFontGlyph* m = f->FindGlyphNoFallback(ImWchar('M'))) cell = m->AdvanceX;
      if (fb) {
        const float dy = std::round(f->Ascent) - std::round(fb->Ascent);
        for (int i = 0; i < fb->Glyphs.Size; ++i) {
          ImFontGlyph g = fb->Glyphs[i];
          if (fb->FindGlyphNoFallback(ImWchar(g.Codepoint)) != &fb->Glyphs[i]) continue;
          const ImFontGlyph* mine = f->FindGlyphNoFallback(ImWchar(g.Codepoint));
          bool take = mine == nullptr;
          if (!take && g.Colored && is_emoji_presentation(g.Codepoint)) take = true;
          if (!take) continue;
          g.Y0 += dy;
          g.Y1 += dy;
          if (cell > 0.0f && is_two_columns(g.Codepoint)) fit_two_cells(g, 2.0f * cell, std::round(f->Ascent));
          f->Glyphs.push_back(g);
        }
      }
      add_ignorables(f);
      build_lookup(f);
    }
  }
  // A fallback font lends its glyphs to its size's families and is drawn with only when a
  // family has no face of its own (or nothing else is the default): its index goes.
  std::set<const ImFont*> drawn_with;
  for (const auto& [key, f] : b.baked) drawn_with.insert(f);
  if (!atlas->Fonts.empty()) drawn_with.insert(atlas->Fonts[0]);
  for (SizeFonts& sf : sizes) {
    if (!sf.fallback || drawn_with.contains(sf.fallback)) continue;
    sf.fallback->IndexLookup.clear();
    sf.fallback->IndexAdvanceX.clear();
  }

  // Drawing needs only the glyphs and the texture, not the sources (the toolkit's own
  // default face, when nothing else built, is its to free).
  if (built) forget_sources(atlas);
  else atlas->ClearInputData();

  for (ImFont* f : atlas->Fonts) stats.glyphs += std::size_t(f->Glyphs.Size);
  stats.fonts = std::size_t(atlas->Fonts.Size);
  stats.colour_code_points = colour_seen.size();
  stats.width = atlas->TexWidth;
  stats.height = atlas->TexHeight;
}

// Between frames, on the GUI thread: the build becomes the context's atlas.
void install_build(FontState& st, AtlasBuild& b) {
  ImGuiIO& io = ImGui::GetIO();
  if (b.owns_atlas) {
    ImFontAtlas* old = io.Fonts;
    io.Fonts = b.atlas;
    // The renderer refills the texture it has with the new pixels rather than making another.
    b.atlas->TexID = old->TexID;
    b.owns_atlas = false;
    IM_DELETE(old);
  }
  ImFontAtlas* atlas = io.Fonts;
  st.ranges = std::move(b.ranges);
  st.stands_in_for.clear();
  st.baked = std::move(b.baked);
  st.exact.fill(nullptr);
  for (const auto& [key, font] : st.baked)
    if (std::size_t(key.first) < kFamilyCount && key.second >= 1 && key.second <= 256)
      st.exact[slot_of(key.first, key.second)] = font;
  st.stats = b.stats;
  io.FontGlobalScale = 1.0f / st.content_scale;
  io.FontDefault = nullptr;
  auto body = st.baked.find(
      {FontFamily::Proportional, pixel_key(current_text_styles().body.size, st.content_scale)});
  if (body != st.baked.end()) io.FontDefault = body->second;
  else if (!atlas->Fonts.empty()) io.FontDefault = atlas->Fonts[0];
  // A font's lookup spans every code point up to its highest, 8 bytes each, and a window's
  // first screens draw with about half the sizes baked: the others get theirs when first asked
  // for (font_for). The toolkit's own default font is drawn with unasked, and the fonts drawn
  // with while this build ran keep the lookups it made: the next frame draws with them again,
  // and would otherwise make each again on the window's thread.
  std::set<const ImFont*> drawn_meanwhile;
  for (std::size_t i = 0; i < kSlots; ++i)
    if (st.used[i] && st.exact[i]) drawn_meanwhile.insert(st.exact[i]);
  for (ImFont* f : atlas->Fonts)
    if (f != io.FontDefault && f != atlas->Fonts[0] && f->IndexLookup.Size > 0 && !drawn_meanwhile.contains(f)) {
      f->IndexLookup.clear();
      f->IndexAdvanceX.clear();
    }
  if (!atlas->TexID) atlas->SetTexID(ImTextureID(intptr_t(1)));
  ++st.generation;
  st.built_at_frame = ImGui::GetFrameCount();
  st.pixels_held = true;
}


// Once a frame has started after the upload the renderer holds the texture (its device
// objects, made on the first frame, read the pixels too); the CPU copy is not read again
// before the next rebuild makes a new one.
void release_uploaded_pixels(ImGuiContext* ctx, FontState& st) {
  if (!st.pixels_held || ctx->FrameCount < st.built_at_frame + 2) return;
  ImFontAtlas* atlas = ctx->IO.Fonts;
  if (atlas->TexPixelsRGBA32) {
    IM_FREE(atlas->TexPixelsRGBA32);
    atlas->TexPixelsRGBA32 = nullptr;
  }
  if (atlas->TexPixelsAlpha8) {
    IM_FREE(atlas->TexPixelsAlpha8);
    atlas->TexPixelsAlpha8 = nullptr;
  }
  st.pixels_held = false;
  // The font files were read only to rasterise: their pages go back until a later build
  // (a zoom, a missing glyph) reads them again.
  for (const auto& [name, data] : st.defs.font_data)
    for (const FontFace& face : data.faces)
      if (face.bytes) face.bytes->release_pages();
  // The heap's free pages go back once per build, here where the most is free: the builder's
  // glyph bitmaps, the old atlas and the upload's copies.
  malloc_trim(0);
}

void on_text_drawn(const ImFont* font, const char* begin, const char* end) {
  want_missing_glyphs(const_cast<ImFont*>(font),
                      std::string_view(begin, end ? std::size_t(end - begin) : std::strlen(begin)));
}

}  // namespace

void install_font_definitions(ImGuiContext* ctx, FontDefinitions defs) {
  if (!ctx) return;
  drav_text_drawn_hook = on_text_drawn;
  FontState& st = states()[ctx];
  st.build.reset();  // it reads the old set's bytes: wait for it and drop it
  st.defs = std::move(defs);
  for (std::size_t i = 0; i < kFamilyCount; ++i)
    st.drawn_family[i] = st.defs.family(FontFamily(i)) ? FontFamily(i) : FontFamily::Proportional;
  st.faces_ready = false;
  st.scalable_fallbacks.clear();
  st.before_colour.clear();
  st.absent.clear();
  for (const SystemFont& sys : st.system_fonts) join_system_font(st, sys);
  // Sizes drawn lately stay baked; sizes nobody asked for since the last rebuild go.
  st.wanted = used_sizes(st);
  want_defaults(st);
  st.dirty = true;
}

namespace {

// A symbol block comes whole, and text in a script with its neighbours: the aligned run of 32,
// so a line of Greek costs one rebuild rather than one per letter. Colour glyphs stay single,
// and so do ideographs and syllables, whose blocks hold thousands a text uses few of.
void add_neighbours(FontState& st, char32_t cp, int height) {
  for (const auto& block : kSymbolBlocks) {
    if (cp < block[0] || cp > block[1]) continue;
    for (char32_t c = block[0]; c <= block[1] && st.extra_entries < kMaxWantedGlyphs; ++c)
      if (!draws_in_colour(st, c)) add_extra(st, c, height);
    return;
  }
  if (in_base_ranges(cp) || draws_in_colour(st, cp) || is_two_columns(cp)) return;
  const char32_t first = cp & ~char32_t(31);
  for (char32_t c = first; c < first + 32 && st.extra_entries < kMaxWantedGlyphs; ++c)
    if (c >= 0xA0 && !in_base_ranges(c) && !draws_in_colour(st, c)) add_extra(st, c, height);
}

// Files an asked-for code point as one some face draws (baked at the next rebuild, at the
// height that asked, with its block or its run of neighbours when `with_neighbours`) or as
// one none does.
void file_wanted(FontState& st, char32_t cp, bool drawn, bool with_neighbours, int height) {
  if (!drawn) {
    st.absent.insert(cp);
    return;
  }
  add_extra(st, cp, height);
  if (with_neighbours) add_neighbours(st, cp, height);
  st.dirty = true;
  request_repaint_after(std::chrono::milliseconds(0));
}

// Takes a finished lookup's answer; a font joined meanwhile may already draw its code point.
void take_system_lookup(FontState& st) {
  if (!st.lookup || !st.lookup->done.load(std::memory_order_acquire)) return;
  const std::unique_ptr<SystemLookup> lookup = std::move(st.lookup);
  lookup->worker.join();
  const char32_t cp = lookup->cp;
  if (is_extra(st, cp, lookup->height) || st.absent.contains(cp)) return;
  file_wanted(st, cp, set_draws(st, cp) || add_found_system_font(st, cp, lookup->match, std::move(lookup->found)),
              lookup->with_neighbours, lookup->height);
}

}  // namespace

bool rebuild_fonts_if_needed(ImGuiContext* ctx) {
  FontState* st = state_of(ctx);
  if (!st) return false;
  take_system_lookup(*st);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  if (st->build) {
    if (!st->build->done.load(std::memory_order_acquire)) return false;
    st->build->worker.join();
    ImGui::SetCurrentContext(ctx);
    install_build(*st, *st->build);
    ImGui::SetCurrentContext(previous);
    st->build.reset();
    return true;  // what was asked for meanwhile is built next time
  }
  // The text styles may have moved since the set was installed.
  std::size_t before = st->wanted.size();
  want_defaults(*st);
  if (st->wanted.size() != before) st->dirty = true;
  if (!st->dirty) {
    release_uploaded_pixels(ctx, *st);
    return false;
  }
  ImGui::SetCurrentContext(ctx);
  const bool background = st->background && st->generation > 0;
  std::unique_ptr<AtlasBuild, AtlasBuildDeleter> b(new AtlasBuild);
  b->atlas = background ? IM_NEW(ImFontAtlas)() : ImGui::GetIO().Fonts;
  b->owns_atlas = background;
  plan_build(*st, *b);
  st->used.reset();
  st->used_count = 0;
  st->dirty = false;
  if (background) {
    AtlasBuild* raw = b.get();
    // A worker that cannot start leaves the build to this thread, as the first build is.
    if (auto worker = core::spawn_joined("drav-font-build", [raw] {
          finish_build(*raw);
          raw->done.store(true, std::memory_order_release);
        })) {
      raw->worker = std::move(*worker);
      st->build = std::move(b);
      ImGui::SetCurrentContext(previous);
      return false;
    }
  }
  finish_build(*b);
  install_build(*st, *b);
  ImGui::SetCurrentContext(previous);
  return true;
}

void set_background_font_builds(ImGuiContext* ctx, bool on) {
  if (ctx) states()[ctx].background = on;
}

bool font_build_running(ImGuiContext* ctx) {
  FontState* st = state_of(ctx);
  return st && st->build;
}

ImFont* font_for(FontId id) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  FontState* st = current_state(ctx);
  if (!st) return ctx ? ImGui::GetFont() : nullptr;
  const std::size_t f = std::size_t(id.family);
  const FontFamily family = f < kFamilyCount ? st->drawn_family[f] : FontFamily::Proportional;
  const int hp = std::clamp(pixel_key(id.size, st->content_scale), 1, 256);
  const std::size_t slot = slot_of(family, hp);
  mark_used(*st, slot);
  if (ImFont* exact = st->exact[slot]) return with_lookup(exact);
  if (st->wanted.size() < kMaxBakedFonts && st->wanted.insert({family, hp}).second) st->dirty = true;
  ImFont* larger = nullptr;
  ImFont* largest = nullptr;
  for (const auto& [key, font] : st->baked) {
    if (key.first != family) continue;
    if (key.second > hp && !larger) larger = font;
    largest = font;
  }
  ImFont* stand_in = larger ? larger : largest;
  if (stand_in) {
    st->stands_in_for[height_of(stand_in)].insert(hp);
    return with_lookup(stand_in);
  }
  return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
}

namespace {

// `with_neighbours`: a symbol block or a script's run comes along, as text that holds one
// code point mostly holds others; a window's own few symbols come alone.
void want_code_point(char32_t cp, bool with_neighbours, int height) {
  if (cp < 0xA0 || cp > 0x10FFFF) return;
  FontState* st = state_of(ImGui::GetCurrentContext());
  if (!st) return;
  if (is_ignorable(cp)) {
    if (st->high_ignorables) return;
    st->high_ignorables = true;
    st->dirty = true;
    request_repaint_after(std::chrono::milliseconds(0));
    return;
  }
  if (is_extra(*st, cp, height) || st->absent.contains(cp)) return;
  if (st->extra_entries + st->absent.size() >= kMaxWantedGlyphs) return;
  // A base code point missing from the atlas is one no face has, unless the colour face
  // draws it (those wait until asked for).
  bool drawn = false;
  if (in_base_ranges(cp)) {
    prepare_faces(*st);
    drawn = draws_in_colour(*st, cp);
  } else if (set_draws(*st, cp)) {
    drawn = true;
  } else if (st->background && system_query_allowed(*st, cp)) {
    take_system_lookup(*st);
    if (is_extra(*st, cp, height) || st->absent.contains(cp)) return;  // the answer just taken
    // Asked again when next drawn, until the answer for it is in.
    if (st->lookup || start_system_lookup(*st, cp, with_neighbours, height)) {
      request_repaint_after(kSystemLookupPoll);
      return;
    }
    drawn = add_system_font_for(*st, cp);  // no worker: asked here, as before the window drew
  } else if (system_query_allowed(*st, cp) && system_query_deferred(*st)) {
    request_repaint_after(std::chrono::milliseconds(0));  // asked again when next drawn
    return;
  } else {
    drawn = add_system_font_for(*st, cp);
  }
  file_wanted(*st, cp, drawn, with_neighbours, height);
}

}  // namespace

void want_glyph(char32_t cp) { want_code_point(cp, true, 0); }

void want_glyph(ImFont* font, char32_t cp) { want_code_point(cp, true, height_of(font)); }

void want_missing_glyphs(ImFont* font, std::string_view utf8) {
  if (!font) return;
  const int height = height_of(font);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const core::DecodedChar d = core::decode_utf8_char(utf8, i);
    i += d.length;
    if (!font->FindGlyphNoFallback(ImWchar(d.code_point))) want_code_point(d.code_point, true, height);
  }
}

TextDrawnHook atlas_text_hook() { return on_text_drawn; }

bool font_baked(FontId id) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  FontState* st = state_of(ctx);
  if (!st) return ctx != nullptr;
  FontFamily family = st->defs.family(id.family) ? id.family : FontFamily::Proportional;
  const int hp = std::clamp(pixel_key(id.size, st->content_scale), 1, 256);
  return st->baked.contains({family, hp});
}

bool has_font_family(ImGuiContext* ctx, FontFamily family) {
  FontState* st = state_of(ctx);
  return st && st->defs.family(family) != nullptr;
}

void bake_with_defaults(ImGuiContext* ctx, std::vector<FontId> fonts, std::u32string_view code_points) {
  if (!ctx) return;
  FontState& st = states()[ctx];
  st.start_fonts = std::move(fonts);
  want_defaults(st);
  st.dirty = true;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  for (char32_t cp : code_points) want_code_point(cp, false, 0);
  ImGui::SetCurrentContext(previous);
}

void set_font_content_scale(ImGuiContext* ctx, float scale) {
  if (!ctx || !(scale > 0.0f)) return;
  FontState& st = states()[ctx];
  if (st.content_scale != scale) {
    // What text asked for at a height it asks for at the height the same text has now, so a
    // zoom bakes it with the new sizes instead of a build later.
    std::map<int, std::set<char32_t>> moved;
    for (auto& [height, cps] : st.extra_at) moved[pixel_key(float(height) / st.content_scale, scale)].merge(cps);
    st.extra_at = std::move(moved);
    st.extra_entries = st.extra.size();
    for (const auto& [height, cps] : st.extra_at) st.extra_entries += cps.size();
    st.stands_in_for.clear();
    st.content_scale = scale;
    st.wanted.clear();
    want_defaults(st);
    st.dirty = true;
  }
}

void set_atlas_builder(ImGuiContext* ctx, AtlasBuilder builder) {
  if (!ctx) return;
  FontState& st = states()[ctx];
  if (st.builder != builder) {
    st.builder = builder;
    st.dirty = true;
  }
}

AtlasStats atlas_stats(ImGuiContext* ctx) {
  FontState* st = state_of(ctx);
  return st ? st->stats : AtlasStats{};
}

AtlasPixels atlas_upload_pixels(ImGuiContext* ctx) {
  if (!ctx || !ctx->IO.Fonts) return {};
  const ImFontAtlas* atlas = ctx->IO.Fonts;
  AtlasPixels px;
  px.width = atlas->TexWidth;
  px.height = atlas->TexHeight;
  px.rgba = atlas->TexPixelsUseColors || !atlas->TexPixelsAlpha8;
  px.data = px.rgba ? reinterpret_cast<const unsigned char*>(atlas->TexPixelsRGBA32) : atlas->TexPixelsAlpha8;
  return px;
}

std::uint64_t atlas_generation(ImGuiContext* ctx) {
  FontState* st = state_of(ctx);
  return st ? st->generation : 0;
}

void forget_font_state(ImGuiContext* ctx) {
  if (states().erase(ctx)) g_states_dropped.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace drav::ui
