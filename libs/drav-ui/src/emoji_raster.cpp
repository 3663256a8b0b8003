/*
 * Turns the colour bitmaps of a font into RGBA glyphs of a requested size, and answers questions
 * about font faces through FreeType. BitmapFace::open() takes only faces made of fixed-size
 * strikes and selects the tallest; glyph() decodes a character from it, resamples it with
 * box_filter() and caches the result by character and size, in a cache shared by faces with the
 * same content key. The face_ functions go through query_face() instead, which keeps its opened
 * faces in a static map and must be called with ft_mutex() held.
 */
#include "emoji_raster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace drav::ui::detail {
namespace {

FT_Library library() {
  // Runs once, on first use. A failure is remembered as null and not retried, so users test the
  // result before opening a face.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// FreeType needs the opening and closing of faces on one library to be serialised.
std::mutex& ft_mutex() {
  static std::mutex m;
  return m;
}

// Faces opened for cmap queries, kept per font file for the process.
struct FaceKey {
  const FontBlob* bytes;
  std::uint32_t index;
  bool operator<(const FaceKey& o) const {
    return bytes != o.bytes ? bytes < o.bytes : index < o.index;
  }
};
struct OpenFace {
  // FreeType reads the font from this memory without copying it, so it must outlive the face.
  // Holding it also stops another blob from turning up at the address used in FaceKey.
  FontBytes keep;
  FT_Face face = nullptr;
};

FT_Face query_face(const FontFace& f) {
  static std::map<FaceKey, OpenFace> faces;
  if (!f.bytes || !library()) return nullptr;
  FaceKey key{f.bytes.get(), f.index};
  auto it = faces.find(key);
  if (it != faces.end()) return it->second.face;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library(), f.bytes->data(), FT_Long(f.bytes->size()), FT_Long(f.index),
                         &face) != 0) {
    // The failure is stored below as a null face, so a file that cannot be opened is not parsed
    // again on each query.
    face = nullptr;
  }
  // Faces of font sets nobody holds any more are closed (their bytes go with them).
  for (auto i = faces.begin(); i != faces.end();) {
    // A count of one means the map holds the last reference. The face is closed before the erase,
    // which frees the bytes it reads. This sweep runs only when a face not yet in the map is asked
    // for.
    if (i->second.keep.use_count() == 1) {
      if (i->second.face) FT_Done_Face(i->second.face);
      i = faces.erase(i);
    } else {
      ++i;
    }
  }
  faces[key] = OpenFace{f.bytes, face};
  return face;
}

// Strike glyphs decoded once per file content; later font sizes only filter them.
struct StrikeGlyph {
  int width = 0, height = 0;
  float left = 0, top = 0, advance = 0;
  std::vector<float> premul;  // r, g, b, a in 0..1 premultiplied; dropped once scaled
  std::map<int, ColourGlyph> scaled;  // by pixel size × 64
};

std::uint64_t content_key(std::span<const std::uint8_t> b) {
  std::uint64_t h = 1469598103934665603ull ^ b.size();
  // At most the first 65536 bytes are hashed, with the length mixed into the start value, so the
  // cost stays bounded for large fonts.
  std::size_t n = std::min<std::size_t>(b.size(), 65536);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Source spans and weights of each destination pixel along one axis.
struct Taps {
  // For destination pixel d, count[d] weights start at weights[offset[d]] and apply to the source
  // pixels from first[d] on.
  std::vector<int> first, count;
  std::vector<float> weights;
  std::vector<int> offset;
};
Taps taps_for(int src, int dst) {
  Taps t;
  const double step = double(src) / dst;
  for (int d = 0; d < dst; ++d) {
    double a = d * step, b = (d + 1) * step;
    // The upper bound is needed because rounding can put b just above src, and ceil would then
    // reach one pixel too far.
    int i0 = int(a), i1 = std::min(src, int(std::ceil(b)));
    t.first.push_back(i0);
    t.count.push_back(i1 - i0);
    t.offset.push_back(int(t.weights.size()));
    for (int i = i0; i < i1; ++i) {
      // The weight is the overlap of source pixel i with the span a..b. From 5 pixels to 2 the
      // step is 2.5, so the first destination pixel takes 0.4, 0.4 and 0.2 of pixels 0, 1 and 2.
      // When enlarging 2 to 4, each destination pixel has a single weight of 1.
      double w = std::min(b, double(i + 1)) - std::max(a, double(i));
      t.weights.push_back(float(std::max(0.0, w) / step));
    }
  }
  return t;
}

// Area-weighted box filter on premultiplied pixels, one axis at a time.
std::vector<float> box_filter(const std::vector<float>& src, int sw, int sh, int dw, int dh) {
  const Taps tx = taps_for(sw, dw), ty = taps_for(sh, dh);
  std::vector<float> tmp(std::size_t(dw) * sh * 4, 0.0f);
  for (int y = 0; y < sh; ++y) {
    const float* row = &src[std::size_t(y) * sw * 4];
    float* out = &tmp[std::size_t(y) * dw * 4];
    for (int x = 0; x < dw; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      const float* w = &tx.weights[std::size_t(tx.offset[std::size_t(x)])];
      const float* p = row + std::size_t(tx.first[std::size_t(x)]) * 4;
      for (int k = 0; k < tx.count[std::size_t(x)]; ++k, p += 4) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
        a += w[k] * p[3];
      }
      out[x * 4 + 0] = r;
      out[x * 4 + 1] = g;
      out[x * 4 + 2] = b;
      out[x * 4 + 3] = a;
    }
  }
  std::vector<float> out(std::size_t(dw) * dh * 4, 0.0f);
  for (int y = 0; y < dh; ++y) {
    float* o = &out[std::size_t(y) * dw * 4];
    const float* w = &ty.weights[std::size_t(ty.offset[std::size_t(y)])];
    for (int k = 0; k < ty.count[std::size_t(y)]; ++k) {
      const float* row = &tmp[std::size_t(ty.first[std::size_t(y)] + k) * dw * 4];
      for (int i = 0; i < dw * 4; ++i) o[i] += w[k] * row[i];
    }
  }
  return out;
}

}  // namespace

struct BitmapFace::Impl {
  FontBytes keep;
  FT_Face face = nullptr;
  float strike_ppem = 0;
  int strike_index = 0;
  std::shared_ptr<std::unordered_map<char32_t, StrikeGlyph>> strikes;
};

std::unique_ptr<BitmapFace> BitmapFace::open(const FontFace& f) {
  std::lock_guard lock(ft_mutex());
  if (!f.bytes || !library()) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library(), f.bytes->data(), FT_Long(f.bytes->size()), FT_Long(f.index),
                         &face) != 0) {
    return nullptr;
  }
  // A font that has outlines as well as strikes is refused too.
  if (FT_IS_SCALABLE(face) || !FT_HAS_FIXED_SIZES(face) || face->num_fixed_sizes <= 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    if (face->available_sizes[i].y_ppem > face->available_sizes[best].y_ppem) best = i;
  }
  if (FT_Select_Size(face, best) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  std::unique_ptr<BitmapFace> out(new BitmapFace());
  out->impl_ = std::make_unique<Impl>();
  out->impl_->keep = f.bytes;
  out->impl_->face = face;
  out->impl_->strike_ppem = float(face->size->metrics.y_ppem);
  out->impl_->strike_index = best;
  static std::map<std::uint64_t, std::weak_ptr<std::unordered_map<char32_t, StrikeGlyph>>> caches;
  static std::shared_ptr<std::unordered_map<char32_t, StrikeGlyph>> last_used;
  // The face index goes into the top byte, so the faces of one collection file get separate
  // caches.
  std::uint64_t key = content_key(*f.bytes) ^ (std::uint64_t(f.index) << 56);
  // The map holds weak references: a cache lives as long as some BitmapFace uses it or it is the
  // last one opened. An expired or new entry locks to null and is filled afresh.
  auto cached = caches[key].lock();
  if (!cached) {
    cached = std::make_shared<std::unordered_map<char32_t, StrikeGlyph>>();
    caches[key] = cached;
  }
  last_used = cached;  // keeps the decoded strike alive across rebuilds
  out->impl_->strikes = cached;
  return out;
}

BitmapFace::~BitmapFace() {
  std::lock_guard lock(ft_mutex());
  // This runs before impl_ is destroyed, so the face is closed while keep still holds its bytes.
  if (impl_ && impl_->face) FT_Done_Face(impl_->face);
}

bool BitmapFace::has_glyph(char32_t cp) const {
  return FT_Get_Char_Index(impl_->face, FT_ULong(cp)) != 0;
}

namespace {

// Needs ft_mutex() held. A failed load gives an empty glyph; one without a colour bitmap, such as
// a space, still keeps its advance and offsets.
StrikeGlyph decode(FT_Face face, char32_t cp) {
  StrikeGlyph sg;
  if (FT_Load_Char(face, FT_ULong(cp), FT_LOAD_COLOR) != 0) return sg;
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  // FreeType gives the advance in 1/64 pixel: 8704 is 136 pixels.
  sg.advance = float(slot->advance.x) / 64.0f;
  sg.left = float(slot->bitmap_left);
  sg.top = float(slot->bitmap_top);
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return sg;
  sg.width = int(bm.width);
  sg.height = int(bm.rows);
  sg.premul.resize(std::size_t(sg.width) * sg.height * 4);
  for (int y = 0; y < sg.height; ++y) {
    // Rows lie pitch bytes apart, which can be more than width * 4.
    const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
    for (int x = 0; x < sg.width; ++x) {
      const unsigned char* p = row + x * 4;  // B, G, R, A premultiplied
      float* o = &sg.premul[(std::size_t(y) * sg.width + x) * 4];
      o[0] = p[2] / 255.0f;
      o[1] = p[1] / 255.0f;
      o[2] = p[0] / 255.0f;
      o[3] = p[3] / 255.0f;
    }
  }
  return sg;
}

// Sizes are told apart in steps of 1/64 pixel: 13.5 gives 864, and 13.501 rounds to the same key.
int size_key_of(float pixel_size) { return int(std::lround(pixel_size * 64.0f)); }

ColourGlyph scale(const StrikeGlyph& sg, float strike_ppem, float pixel_size) {
  ColourGlyph out;
  const float k = pixel_size / strike_ppem;
  out.advance = sg.advance * k;
  out.left = sg.left * k;
  out.top = sg.top * k;
  if (sg.width == 0 || sg.height == 0) return out;
  // A bitmap 136 wide from a strike of 109 becomes 20 wide at size 16 (19.96 rounded). The minimum
  // of 1 keeps tiny glyphs visible and box_filter() from dividing by zero.
  out.width = std::max(1, int(std::lround(sg.width * k)));
  out.height = std::max(1, int(std::lround(sg.height * k)));
  auto filtered = box_filter(sg.premul, sg.width, sg.height, out.width, out.height);
  out.rgba.resize(std::size_t(out.width) * out.height);
  for (std::size_t i = 0; i < out.rgba.size(); ++i) {
    const float* p = &filtered[i * 4];
    const float a = std::clamp(p[3], 0.0f, 1.0f);
    auto chan = [a](float c) {
      // Division by alpha undoes the premultiplication, so zero alpha needs its own answer. With
      // alpha 0.5 and a stored 0.25, the channel is 0.5 and becomes 128.
      if (a <= 0.0f) return std::uint32_t(0);
      return std::uint32_t(std::clamp(c / a, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    const std::uint32_t alpha = std::uint32_t(a * 255.0f + 0.5f);
    out.rgba[i] = chan(p[0]) | (chan(p[1]) << 8) | (chan(p[2]) << 16) | (alpha << 24);
  }
  return out;
}

}  // namespace

ColourGlyph BitmapFace::glyph(char32_t cp, float pixel_size) {
  // The strike size is a divisor in scale(), so zero must not get that far.
  if (impl_->strike_ppem <= 0 || pixel_size <= 0) return ColourGlyph{};
  auto& strikes = *impl_->strikes;
  const int key = size_key_of(pixel_size);
  auto it = strikes.find(cp);
  if (it != strikes.end()) {
    auto done = it->second.scaled.find(key);
    if (done != it->second.scaled.end()) return done->second;
  }
  StrikeGlyph sg;
  {
    std::lock_guard lock(ft_mutex());
    sg = decode(impl_->face, cp);
  }
  ColourGlyph g = scale(sg, impl_->strike_ppem, pixel_size);
  // Only finished sizes stay cached, not the decoded pixels, so another size of the same character
  // decodes the strike again. Empty results are cached as well, which spares repeated attempts at
  // characters that have no bitmap.
  sg.premul.clear();
  sg.premul.shrink_to_fit();
  if (it == strikes.end()) it = strikes.emplace(cp, std::move(sg)).first;
  it->second.scaled.emplace(key, g);
  return g;
}

bool face_is_scalable(const FontFace& f) {
  std::lock_guard lock(ft_mutex());
  FT_Face face = query_face(f);
  // A face that could not be opened counts as not scalable here, and as having no glyphs in the
  // function below.
  return face && FT_IS_SCALABLE(face);
}

bool face_has_glyph(const FontFace& f, char32_t cp) {
  std::lock_guard lock(ft_mutex());
  FT_Face face = query_face(f);
  return face && FT_Get_Char_Index(face, FT_ULong(cp)) != 0;
}

float face_line_extent(const FontFace& f) {
  std::lock_guard lock(ft_mutex());
  FT_Face face = query_face(f);
  if (!face || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) return 0.0f;
  // FreeType's descender is normally negative, so subtracting it adds the depth below the
  // baseline: 1900 and -500 at 2048 units per em give about 1.17 times the font size.
  return float(face->ascender - face->descender) / float(face->units_per_EM);
}

}  // namespace drav::ui::detail
