#include "drav/ui/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>

#include "drav/ui/theme.h"
#include "emoji_raster.h"

namespace drav::ui {
namespace {

// Scripts and symbol blocks the interface shows; no CJK font is in the set.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x024F,    // Latin, Latin-1, Latin Extended-A/B
    0x02B0, 0x02FF,    // spacing modifiers
    0x0370, 0x03FF,    // Greek
    0x0400, 0x052F,    // Cyrillic
    0x1E00, 0x1EFF,    // Latin Extended Additional
    0x2000, 0x206F,    // general punctuation
    0x2070, 0x20CF,    // super/subscripts, currency
    0x2100, 0x218F,    // letterlike, number forms
    0x2190, 0x21FF,    // arrows
    0x2200, 0x22FF,    // mathematical operators
    0x2300, 0x23FF,    // miscellaneous technical
    0x2460, 0x24FF,    // enclosed alphanumerics
    0x2500, 0x25FF,    // box drawing, blocks, geometric shapes
    0x2600, 0x27BF,    // miscellaneous symbols, dingbats
    0x27F0, 0x27FF,    // supplemental arrows A
    0x2800, 0x28FF,    // braille
    0x2900, 0x297F,    // supplemental arrows B
    0x2B00, 0x2BFF,    // miscellaneous symbols and arrows
    0x3030, 0x3030, 0x303D, 0x303D, 0x3297, 0x3297, 0x3299, 0x3299,
    0xE0A0, 0xE0D7,    // Powerline
    0xFE0E, 0xFE0F,    // variation selectors (drawn as nothing)
    0xFFFD, 0xFFFD,
    0x1F004, 0x1F004, 0x1F0CF, 0x1F0CF,
    0x1F100, 0x1F2FF,  // enclosed alphanumerics and ideographic supplements
    0x1F300, 0x1F6FF,  // pictographs, emoticons, transport
    0x1F7E0, 0x1F7EB,  // coloured circles and squares
    0x1F900, 0x1FAFF,  // supplemental pictographs, symbols and pictographs extended-A
    0,
};

// Default-ignorable code points draw nothing and take no width.
const char32_t kIgnorable[] = {0x00AD, 0x034F, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E,
                               0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061,
                               0x2062, 0x2063, 0x2064, 0x2066, 0x2067, 0x2068, 0x2069, 0xFE00,
                               0xFE01, 0xFE02, 0xFE03, 0xFE04, 0xFE05, 0xFE06, 0xFE07, 0xFE08,
                               0xFE09, 0xFE0A, 0xFE0B, 0xFE0C, 0xFE0D, 0xFE0E, 0xFE0F, 0xFEFF};

constexpr std::size_t kMaxBakedFonts = 64;
// Text faces get FreeType's light auto-hinting (crisp stems, no slow bytecode interpreter);
// symbol fallbacks, thousands of glyphs per size, are rasterised unhinted.
constexpr unsigned kTextBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
constexpr unsigned kSymbolBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;

// The FreeType builder bakes whole pixel heights; other sizes are drawn scaled from the
// nearest larger one.
int pixel_key(float size, float scale) {
  return std::max(1, int(std::ceil(double(size) * double(scale) - 0.01)));
}

struct FontState {
  FontDefinitions defs;
  bool dirty = true;
  float content_scale = 1.0f;
  AtlasBuilder builder = AtlasBuilder::FreeType;
  std::set<std::pair<FontFamily, int>> wanted;  // whole pixels
  std::set<std::pair<FontFamily, int>> used;  // asked for since the last rebuild
  std::map<std::pair<FontFamily, int>, ImFont*> baked;
  AtlasStats stats;
};

std::map<ImGuiContext*, FontState>& states() {
  static std::map<ImGuiContext*, FontState> s;
  return s;
}

FontState* state_of(ImGuiContext* ctx) {
  auto it = states().find(ctx);
  return it == states().end() ? nullptr : &it->second;
}

bool is_emoji_presentation(char32_t cp) {
  return u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI_PRESENTATION);
}

void for_each_code_point(const auto& fn) {
  for (const ImWchar* r = kGlyphRanges; r[0]; r += 2) {
    for (char32_t cp = r[0]; cp <= char32_t(r[1]); ++cp) fn(cp);
  }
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

struct Source {
  const FontData* data;
  const FontFace* face;
};

// Adds the scalable faces as one ImFont; null when there is none.
ImFont* add_font(ImFontAtlas* atlas, const std::vector<Source>& sources, float pixels,
                 unsigned builder_flags) {
  ImFont* font = nullptr;
  for (const Source& s : sources) {
    ImFontConfig cfg;
    cfg.FontData = const_cast<std::uint8_t*>(s.face->bytes->data());
    cfg.FontDataSize = int(s.face->bytes->size());
    cfg.FontDataOwnedByAtlas = false;
    cfg.FontNo = int(s.face->index);
    cfg.SizePixels = pixels * s.data->scale;
    cfg.GlyphOffset = ImVec2(s.data->x_offset, s.data->y_offset);
    cfg.GlyphRanges = kGlyphRanges;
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

struct EmojiPlan {
  int rect = -1;
  char32_t cp = 0;
  detail::ColourGlyph glyph;
};

void rebuild(ImGuiContext*, FontState& st) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->Clear();
  st.baked.clear();
  atlas->FontBuilderIO = st.builder == AtlasBuilder::FreeType ? ImGuiFreeType::GetBuilderForFreeType()
                                                               : ImFontAtlasGetBuilderForStbTruetype();
  atlas->FontBuilderFlags = 0;
  atlas->TexGlyphPadding = 1;

  const std::vector<std::string> chain = common_suffix(st.defs);

  // Fallback sources: scalable faces go to the toolkit; bitmap-only faces are ours.
  std::vector<Source> fallback_sources;
  std::vector<Source> before_bitmap;  // scalable fallbacks ahead of the colour face
  std::unique_ptr<detail::BitmapFace> colour_face;
  for (const std::string& name : chain) {
    auto it = st.defs.font_data.find(name);
    if (it == st.defs.font_data.end()) continue;
    for (const FontFace& face : it->second.faces) {
      if (!face.bytes) continue;
      if (detail::face_is_scalable(face)) {
        fallback_sources.push_back(Source{&it->second, &face});
        if (!colour_face) before_bitmap.push_back(Source{&it->second, &face});
      } else if (!colour_face) {
        colour_face = detail::BitmapFace::open(face);
      }
    }
  }

  // Code points the colour face draws: every emoji-presentation one it has, and the others
  // that no earlier fallback has.
  std::vector<char32_t> colour_cps;
  if (colour_face) {
    for_each_code_point([&](char32_t cp) {
      if (cp < 0xA0 || !colour_face->has_glyph(cp)) return;
      if (is_emoji_presentation(cp)) {
        colour_cps.push_back(cp);
        return;
      }
      for (const Source& s : before_bitmap) {
        if (detail::face_has_glyph(*s.face, cp)) return;
      }
      colour_cps.push_back(cp);
    });
  }

  // Pixel sizes and the families wanted at each.
  std::map<int, std::vector<FontFamily>> by_size;
  for (const auto& [family, hp] : st.wanted) {
    if (st.defs.family(family)) by_size[hp].push_back(family);
  }

  if (colour_face && !colour_cps.empty()) {
    std::vector<float> px;
    for (const auto& [hp, families] : by_size) px.push_back(float(hp));
    colour_face->prepare(colour_cps, px);
  }

  struct SizeFonts {
    float pixels = 0;
    ImFont* fallback = nullptr;
    std::vector<std::pair<FontFamily, ImFont*>> families;
    std::vector<EmojiPlan> emoji;
  };
  std::vector<SizeFonts> sizes;
  for (const auto& [hp, families] : by_size) {
    SizeFonts sf;
    sf.pixels = float(hp);
    sf.fallback = add_font(atlas, fallback_sources, sf.pixels, kSymbolBuilderFlags);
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
      ImFont* f = own.empty() ? sf.fallback : add_font(atlas, own, sf.pixels, kTextBuilderFlags);
      if (!f) f = sf.fallback;
      sf.families.emplace_back(family, f);
    }
    if (sf.fallback && colour_face) {
      for (char32_t cp : colour_cps) {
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

  const bool built = !atlas->ConfigData.empty() && atlas->Build();
  if (!built) {
    // Nothing usable: the toolkit's own face keeps the window drawable.
    atlas->Clear();
    atlas->AddFontDefault();
    atlas->Build();
    sizes.clear();
  }

  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &tw, &th);
  auto* tex = reinterpret_cast<std::uint32_t*>(pixels);

  st.stats = AtlasStats{};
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
      ++st.stats.colour_glyphs;
    }
  }

  // Every font gets the zero-width ignorables; families share the fallback glyphs of their size.
  auto add_ignorables = [](ImFont* f) {
    for (char32_t cp : kIgnorable) f->AddGlyph(nullptr, ImWchar(cp), 0, 0, 0, 0, 0, 0, 0, 0, 0);
  };
  std::set<ImFont*> done;
  for (SizeFonts& sf : sizes) {
    if (sf.fallback && done.insert(sf.fallback).second) {
      add_ignorables(sf.fallback);
      sf.fallback->BuildLookupTable();
    }
    for (auto& [family, f] : sf.families) {
      st.baked[{family, int(sf.pixels)}] = f;
      if (f == sf.fallback || !done.insert(f).second) continue;
      ImFont* fb = sf.fallback;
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
          f->Glyphs.push_back(g);
        }
      }
      add_ignorables(f);
      f->BuildLookupTable();
    }
  }

  for (ImFont* f : atlas->Fonts) st.stats.glyphs += std::size_t(f->Glyphs.Size);
  st.stats.fonts = std::size_t(atlas->Fonts.Size);
  st.stats.width = atlas->TexWidth;
  st.stats.height = atlas->TexHeight;

  ImGuiIO& io = ImGui::GetIO();
  io.FontGlobalScale = 1.0f / st.content_scale;
  io.FontDefault = nullptr;
  auto body = st.baked.find(
      {FontFamily::Proportional, pixel_key(current_text_styles().body.size, st.content_scale)});
  if (body != st.baked.end()) io.FontDefault = body->second;
  else if (!atlas->Fonts.empty()) io.FontDefault = atlas->Fonts[0];
  if (!atlas->TexID) atlas->SetTexID(ImTextureID(intptr_t(1)));
  st.dirty = false;
}

}  // namespace

void install_font_definitions(ImGuiContext* ctx, FontDefinitions defs) {
  if (!ctx) return;
  FontState& st = states()[ctx];
  st.defs = std::move(defs);
  // Sizes drawn lately stay baked; sizes nobody asked for since the last rebuild go.
  st.wanted = st.used;
  want_defaults(st);
  st.dirty = true;
}

bool rebuild_fonts_if_needed(ImGuiContext* ctx) {
  FontState* st = state_of(ctx);
  if (!st) return false;
  // The text styles may have moved since the set was installed.
  std::size_t before = st->wanted.size();
  want_defaults(*st);
  if (st->wanted.size() != before) st->dirty = true;
  if (!st->dirty) return false;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  rebuild(ctx, *st);
  st->used.clear();
  ImGui::SetCurrentContext(previous);
  return true;
}

ImFont* font_for(FontId id) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  FontState* st = state_of(ctx);
  if (!st) return ctx ? ImGui::GetFont() : nullptr;
  FontFamily family = st->defs.family(id.family) ? id.family : FontFamily::Proportional;
  const int hp = std::clamp(pixel_key(id.size, st->content_scale), 1, 256);
  if (st->used.size() < kMaxBakedFonts) st->used.insert({family, hp});
  auto exact = st->baked.find({family, hp});
  if (exact != st->baked.end()) return exact->second;
  if (st->wanted.size() < kMaxBakedFonts && st->wanted.insert({family, hp}).second) st->dirty = true;
  ImFont* larger = nullptr;
  ImFont* largest = nullptr;
  for (const auto& [key, font] : st->baked) {
    if (key.first != family) continue;
    if (key.second > hp && !larger) larger = font;
    largest = font;
  }
  if (larger) return larger;
  if (largest) return largest;
  return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
}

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

void set_font_content_scale(ImGuiContext* ctx, float scale) {
  if (!ctx || !(scale > 0.0f)) return;
  FontState& st = states()[ctx];
  if (st.content_scale != scale) {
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

void forget_font_state(ImGuiContext* ctx) { states().erase(ctx); }

}  // namespace drav::ui
