#include "drav/ui/frame_damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <imgui.h>

namespace drav::ui {

namespace {

constexpr std::uint64_t kTileSeed = 0x6a09e667f3bcc909ull;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v * 0x9e3779b97f4a7c15ull;
  return std::rotl(h, 29) * 0xbf58476d1ce4e5b9ull;
}

std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 29);
}

// Folding is order-dependent: the same triangles drawn in another order blend differently.
std::uint64_t fold(std::uint64_t tile, std::uint64_t prim) { return std::rotl((tile ^ prim) * 0xff51afd7ed558ccdull, 31); }

std::uint64_t vertex_words(std::uint64_t h, const ImDrawVert& v) {
  std::uint64_t pos = 0, uv = 0;
  std::uint32_t col = v.col;
  std::memcpy(&pos, &v.pos, sizeof pos);
  std::memcpy(&uv, &v.uv, sizeof uv);
  return mix(mix(mix(h, pos), uv), col);
}

std::uint64_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

bool integral(float f) { return f == std::floor(f); }

// An axis-aligned rectangle as the toolkit emits one (corners in order round it), one colour
// and one texel throughout.
bool solid_rect(const ImDrawVert* const v[4]) {
  for (int k = 1; k < 4; ++k)
    if (v[k]->col != v[0]->col || v[k]->uv.x != v[0]->uv.x || v[k]->uv.y != v[0]->uv.y) return false;
  return v[0]->pos.y == v[1]->pos.y && v[1]->pos.x == v[2]->pos.x && v[2]->pos.y == v[3]->pos.y &&
         v[3]->pos.x == v[0]->pos.x;
}

std::uint64_t solid_words(std::uint64_t cmd, const ImDrawVert& v) {
  std::uint64_t uv = 0;
  std::memcpy(&uv, &v.uv, sizeof uv);
  return mix(mix(mix(cmd, 0x5011d), uv), v.col);
}

// The framebuffer box a primitive can write: its corners' bounds, inside the command's clip.
struct Box {
  float x0, y0, x1, y1;
};

}  // namespace

FrameDamage::Verdict FrameDamage::next(const ImDrawData& d, int fbw, int fbh, std::uint32_t fill,
                                       std::uint64_t textures) {
  const Key key{fbw, fbh, fill, textures, d.DisplayPos.x, d.DisplayPos.y, d.FramebufferScale.x, d.FramebufferScale.y};
  if (fbw <= 0 || fbh <= 0) {
    valid_ = false;
    return {};
  }
  const int tx = (fbw + kTile - 1) / kTile, ty = (fbh + kTile - 1) / kTile;
  next_.assign(std::size_t(tx) * std::size_t(ty), kTileSeed);
  const float ox = d.DisplayPos.x, oy = d.DisplayPos.y;
  const float sx = d.FramebufferScale.x, sy = d.FramebufferScale.y;
  // Partial rendering narrows clip rects; that gives the full frame's pixels only when every
  // clip rect falls on whole framebuffer pixels, as the renderer's scissor truncates them.
  bool exact = true;
  bool callbacks = false;
  // The framebuffer pixels a box may touch; empty when it touches none. A pixel is drawn when
  // its centre is covered; a pixel of margin keeps rounding out of it.
  struct Pixels {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1 || y0 > y1; }
  };
  const auto pixels_of = [&](const Box& b) {
    if (!(b.x0 < b.x1) || !(b.y0 < b.y1)) return Pixels{};
    return Pixels{std::max(0, int(std::floor(b.x0)) - 1), std::max(0, int(std::floor(b.y0)) - 1),
                  std::min(fbw - 1, int(std::ceil(b.x1)) + 1), std::min(fbh - 1, int(std::ceil(b.y1)) + 1)};
  };
  const auto hash_into_tiles = [&](const Box& clip, std::uint64_t prim, float x0, float y0, float x1, float y1) {
    Box b{std::max(x0, clip.x0), std::max(y0, clip.y0), std::min(x1, clip.x1), std::min(y1, clip.y1)};
    // A corner that is not a number leaves the whole clip to the primitive.
    if (!(x0 <= x1) || !(y0 <= y1)) b = clip;
    const Pixels p = pixels_of(b);
    if (p.empty()) return;
    for (int y = p.y0 / kTile; y <= p.y1 / kTile; ++y) {
      std::uint64_t* row = next_.data() + std::size_t(y) * std::size_t(tx);
      for (int x = p.x0 / kTile; x <= p.x1 / kTile; ++x) row[x] = fold(row[x], prim);
    }
  };
  // A rectangle of one colour draws in a tile exactly the pixels of its part inside the tile
  // (and the clip): that part is hashed rather than its corners, so a wide panel that grows
  // or narrows damages only the tiles its edges cross.
  const auto hash_rect_into_tiles = [&](const Box& clip, std::uint64_t prim, float x0, float y0, float x1, float y1) {
    const Box b{std::max(x0, clip.x0), std::max(y0, clip.y0), std::min(x1, clip.x1), std::min(y1, clip.y1)};
    const Pixels p = pixels_of(b);
    if (p.empty()) return;
    for (int y = p.y0 / kTile; y <= p.y1 / kTile; ++y) {
      std::uint64_t* row = next_.data() + std::size_t(y) * std::size_t(tx);
      const float ty0 = float(y * kTile), ty1 = float((y + 1) * kTile);
      const std::uint64_t rows = mix(prim, float_bits(std::clamp(b.y0, ty0, ty1)) |
                                               float_bits(std::clamp(b.y1, ty0, ty1)) << 32);
      for (int x = p.x0 / kTile; x <= p.x1 / kTile; ++x) {
        const float tx0 = float(x * kTile), tx1 = float((x + 1) * kTile);
        row[x] = fold(row[x], finish(mix(rows, float_bits(std::clamp(b.x0, tx0, tx1)) |
                                                   float_bits(std::clamp(b.x1, tx0, tx1)) << 32)));
      }
    }
  };
  for (int li = 0; li < d.CmdListsCount; ++li) {
    const ImDrawList* list = d.CmdLists[li];
    const ImDrawVert* vtx = list->VtxBuffer.Data;
    const ImDrawIdx* idx = list->IdxBuffer.Data;
    const std::size_t vtx_count = std::size_t(list->VtxBuffer.Size);
    const std::size_t idx_count = std::size_t(list->IdxBuffer.Size);
    for (const ImDrawCmd& c : list->CmdBuffer) {
      if (c.UserCallback) {
        // Resetting the render state draws nothing; any other callback draws what it likes.
        if (c.UserCallback != ImDrawCallback_ResetRenderState) callbacks = true;
        continue;
      }
      const Box clip{(c.ClipRect.x - ox) * sx, (c.ClipRect.y - oy) * sy, (c.ClipRect.z - ox) * sx,
                     (c.ClipRect.w - oy) * sy};
      if (!(clip.x1 > clip.x0) || !(clip.y1 > clip.y0)) continue;  // the renderer skips it
      const bool whole_clip = integral(clip.x0) && integral(clip.y0) && integral(clip.x1) && integral(clip.y1);
      if (!whole_clip) exact = false;
      const std::uint64_t cmd = mix(kTileSeed, std::uint64_t(reinterpret_cast<std::uintptr_t>(c.TextureId)));
      std::uint64_t clip_words = mix(cmd, float_bits(c.ClipRect.x) | float_bits(c.ClipRect.y) << 32);
      clip_words = mix(clip_words, float_bits(c.ClipRect.z) | float_bits(c.ClipRect.w) << 32);
      const std::size_t first = c.IdxOffset, end = std::min(idx_count, first + c.ElemCount);
      const auto vertex = [&](std::size_t i) -> const ImDrawVert* {
        const std::size_t v = std::size_t(idx[i]) + c.VtxOffset;
        return v < vtx_count ? vtx + v : nullptr;
      };
      for (std::size_t i = first; i + 2 < end;) {
        // Rectangles and glyphs come as two triangles over four vertices (0 1 2, 0 2 3): one
        // primitive for both halves.
        const int corners = i + 5 < end && idx[i + 1] == idx[i] + 1 && idx[i + 2] == idx[i] + 2 &&
                                    idx[i + 3] == idx[i] && idx[i + 4] == idx[i + 2] && idx[i + 5] == idx[i] + 3
                                ? 4
                                : 3;
        const ImDrawVert* v[4] = {vertex(i), vertex(i + 1), vertex(i + 2), corners == 4 ? vertex(i + 5) : nullptr};
        i += corners == 4 ? 6 : 3;
        std::uint64_t prim = mix(cmd, std::uint64_t(corners));
        float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        bool complete = true;
        for (int k = 0; k < corners; ++k) {
          if (!v[k]) {
            complete = false;
            continue;
          }
          prim = vertex_words(prim, *v[k]);
          const float px = (v[k]->pos.x - ox) * sx, py = (v[k]->pos.y - oy) * sy;
          if (!(px >= x0)) x0 = std::isnan(px) ? -INFINITY : px;
          if (!(px <= x1)) x1 = std::isnan(px) ? INFINITY : px;
          if (!(py >= y0)) y0 = std::isnan(py) ? -INFINITY : py;
          if (!(py <= y1)) y1 = std::isnan(py) ? INFINITY : py;
        }
        // An index past the vertices reads whatever the driver finds: the clip is its bound.
        if (!complete) x0 = y0 = -INFINITY, x1 = y1 = INFINITY;
        if (whole_clip && complete && corners == 4 && solid_rect(v)) {
          hash_rect_into_tiles(clip, solid_words(cmd, *v[0]), x0, y0, x1, y1);
          continue;
        }
        // Under a clip on whole pixels a primitive draws the pixels of its own box that the
        // clip keeps: only the edges that cut it count, so a panel that narrows damages only
        // what it really moves.
        if (whole_clip) {
          prim = mix(prim, float_bits(std::max(x0, clip.x0)) | float_bits(std::max(y0, clip.y0)) << 32);
          prim = mix(prim, float_bits(std::min(x1, clip.x1)) | float_bits(std::min(y1, clip.y1)) << 32);
        } else {
          prim = mix(prim, clip_words);
        }
        hash_into_tiles(clip, finish(prim), x0, y0, x1, y1);
      }
    }
  }

  Verdict verdict;
  if (valid_ && key == key_ && !callbacks && int(last_.size()) == tx * ty) {
    int x0 = tx, y0 = ty, x1 = -1, y1 = -1;
    for (int y = 0; y < ty; ++y) {
      const std::uint64_t* a = next_.data() + std::size_t(y) * std::size_t(tx);
      const std::uint64_t* b = last_.data() + std::size_t(y) * std::size_t(tx);
      if (std::memcmp(a, b, std::size_t(tx) * sizeof *a) == 0) continue;
      y0 = std::min(y0, y);
      y1 = y;
      for (int x = 0; x < tx; ++x)
        if (a[x] != b[x]) x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
    if (x1 < 0) {
      verdict.change = Change::none;
    } else {
      PixelRect r{x0 * kTile, y0 * kTile, 0, 0};
      r.width = std::min(fbw, (x1 + 1) * kTile) - r.x;
      r.height = std::min(fbh, (y1 + 1) * kTile) - r.y;
      // Past half the window a partial render saves little over a whole one.
      if (exact && std::int64_t(r.width) * r.height * 2 <= std::int64_t(fbw) * fbh) {
        verdict.change = Change::partial;
        verdict.rect = r;
      }
    }
  }
  if (verdict.change == Change::full) verdict.rect = PixelRect{0, 0, fbw, fbh};
  std::swap(next_, last_);
  key_ = key;
  valid_ = !callbacks;
  return verdict;
}

namespace {

// A display coordinate that the renderer maps to exactly `px`, if one exists.
bool display_edge(int px, float off, float scale, float& out) {
  float v = off + float(px) / scale;
  for (int step = 0; step < 8; ++step) {
    const float back = (v - off) * scale;
    if (back == float(px)) {
      out = v;
      return true;
    }
    v = std::nextafter(v, back < float(px) ? INFINITY : -INFINITY);
  }
  return false;
}

}  // namespace

bool clip_draw_data(ImDrawData& d, const PixelRect& r) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const ImVec2 off = d.DisplayPos, scale = d.FramebufferScale;
  if (!(scale.x > 0) || !(scale.y > 0)) return false;
  if (!display_edge(r.x, off.x, scale.x, x0) || !display_edge(r.y, off.y, scale.y, y0) ||
      !display_edge(r.x + r.width, off.x, scale.x, x1) || !display_edge(r.y + r.height, off.y, scale.y, y1))
    return false;
  // The renderer shades every vertex it is given, wherever the scissor is: triangles wholly
  // outside the rect (by a pixel's margin) are left out of each command's indices.
  const float mx = 1.0f / scale.x, my = 1.0f / scale.y;
  for (int li = 0; li < d.CmdListsCount; ++li) {
    ImDrawList* list = d.CmdLists[li];
    const ImDrawVert* vtx = list->VtxBuffer.Data;
    ImDrawIdx* idx = list->IdxBuffer.Data;
    const std::size_t vtx_count = std::size_t(list->VtxBuffer.Size);
    const std::size_t idx_count = std::size_t(list->IdxBuffer.Size);
    for (ImDrawCmd& c : list->CmdBuffer) {
      if (c.UserCallback) continue;
      ImVec4& k = c.ClipRect;
      k = ImVec4(std::max(k.x, x0), std::max(k.y, y0), std::min(k.z, x1), std::min(k.w, y1));
      if (!(k.z > k.x) || !(k.w > k.y)) {
        k = ImVec4(x0, y0, x0, y0);
        continue;
      }
      const std::size_t first = c.IdxOffset, end = std::min(idx_count, first + c.ElemCount);
      std::size_t kept = first;
      for (std::size_t i = first; i + 2 < end; i += 3) {
        float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
        bool known = true;
        for (std::size_t j = i; j < i + 3; ++j) {
          const std::size_t v = std::size_t(idx[j]) + c.VtxOffset;
          if (v >= vtx_count) {
            known = false;
            break;
          }
          const ImVec2 p = vtx[v].pos;
          lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
          lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
        }
        // Not a number compares false either way: such a triangle stays.
        const bool outside = known && (hi_x + mx < k.x || lo_x - mx > k.z || hi_y + my < k.y || lo_y - my > k.w);
        if (outside) continue;
        if (kept != i) std::memmove(idx + kept, idx + i, 3 * sizeof *idx);
        kept += 3;
      }
      c.ElemCount = unsigned(kept - first);
      if (c.ElemCount == 0) k = ImVec4(x0, y0, x0, y0);
    }
  }
  return true;
}

}  // namespace drav::ui
