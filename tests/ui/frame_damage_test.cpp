// Damage between two frames' draw lists: which part of the framebuffer differs, so that
// rendering and presenting only it shows what a full redraw would.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <imgui.h>

#include "drav/ui/frame_damage.h"

namespace drav::ui {
namespace {

constexpr int kW = 256, kH = 128;

struct Quad {
  float x0, y0, x1, y1;
  ImU32 col = 0xff00ff00;
  ImVec4 clip = ImVec4(0, 0, kW, kH);
  ImTextureID tex = nullptr;
  bool glyph = false;     // texture coordinates across it, as a glyph has
  ImU32 right_col = 0;    // its right corners' colour, when it shades across
};

struct Scene {
  std::vector<Quad> quads;
  ImVec2 scale{1, 1};
  int fbw = kW, fbh = kH;
  std::uint32_t fill = 0xff202020;
  std::uint64_t textures = 1;
  bool callback = false;
  bool triangles = false;  // each quad as two triangles with their own vertices
};

// Draw data as the toolkit hands it to the renderer: one command per quad.
class Frame {
 public:
  explicit Frame(const Scene& s) : list_(std::make_unique<ImDrawList>(nullptr)) {
    for (const Quad& q : s.quads) {
      ImDrawCmd cmd;
      cmd.ClipRect = q.clip;
      cmd.TextureId = q.tex;
      cmd.IdxOffset = unsigned(list_->IdxBuffer.Size);
      const ImVec2 corners[4] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
      const ImVec2 uvs[4] = {{0.1f, 0.1f}, {0.2f, 0.1f}, {0.2f, 0.2f}, {0.1f, 0.2f}};
      const auto vertex = [&](int k) {
        ImDrawVert v{};
        v.pos = corners[k];
        v.col = q.right_col && (k == 1 || k == 2) ? q.right_col : q.col;
        if (q.glyph) v.uv = uvs[k];
        list_->VtxBuffer.push_back(v);
        return ImDrawIdx(list_->VtxBuffer.Size - 1);
      };
      if (s.triangles) {
        for (int k : {0, 1, 2, 0, 2, 3}) list_->IdxBuffer.push_back(vertex(k));
      } else {
        const ImDrawIdx b = vertex(0);
        for (int k = 1; k < 4; ++k) vertex(k);
        for (int k : {0, 1, 2, 0, 2, 3}) list_->IdxBuffer.push_back(ImDrawIdx(b + k));
      }
      cmd.ElemCount = 6;
      list_->CmdBuffer.push_back(cmd);
    }
    if (s.callback) {
      ImDrawCmd cmd;
      cmd.UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
      list_->CmdBuffer.push_back(cmd);
    }
    lists_.push_back(list_.get());
    data_.Valid = true;
    data_.CmdListsCount = 1;
    data_.CmdLists = lists_;
    data_.DisplayPos = ImVec2(0, 0);
    data_.DisplaySize = ImVec2(float(s.fbw) / s.scale.x, float(s.fbh) / s.scale.y);
    data_.FramebufferScale = s.scale;
  }
  ImDrawData& data() { return data_; }

 private:
  std::unique_ptr<ImDrawList> list_;
  ImVector<ImDrawList*> lists_;
  ImDrawData data_;
};

FrameDamage::Verdict step(FrameDamage& damage, const Scene& s) {
  Frame f(s);
  return damage.next(f.data(), s.fbw, s.fbh, s.fill, s.textures);
}

bool covers(const PixelRect& r, float x0, float y0, float x1, float y1) {
  return r.x <= std::floor(x0) && r.y <= std::floor(y0) && r.x + r.width >= std::ceil(x1) &&
         r.y + r.height >= std::ceil(y1);
}

const Scene kBase{{{10, 10, 20, 20}, {100, 60, 140, 80, 0xffff0000}}};

TEST(FrameDamage, TheFirstFrameIsFullAndTheSameFrameAgainChangesNothing) {
  for (bool triangles : {false, true}) {
    SCOPED_TRACE(triangles ? "separate triangles" : "quads");
    Scene s = kBase;
    s.triangles = triangles;
    FrameDamage damage;
    const auto first = step(damage, s);
    EXPECT_EQ(first.change, FrameDamage::Change::full);
    EXPECT_EQ(first.rect, (PixelRect{0, 0, kW, kH}));
    EXPECT_EQ(step(damage, s).change, FrameDamage::Change::none);
    damage.forget();
    EXPECT_EQ(step(damage, s).change, FrameDamage::Change::full);
  }
}

TEST(FrameDamage, AChangeDamagesOnlyWhereItsOldAndNewPixelsLie) {
  struct Case {
    const char* name;
    Scene next;
    float x0, y0, x1, y1;  // what must be redrawn
  };
  Scene moved = kBase;
  moved.quads[0] = {50, 10, 60, 20};
  Scene recoloured = kBase;
  recoloured.quads[1].col = 0xff0000ff;
  Scene added = kBase;
  added.quads.push_back({200, 100, 203, 118, 0xffffffff});
  Scene removed = kBase;
  removed.quads.erase(removed.quads.begin() + 1);
  // The same two overlapping quads drawn the other way round: the overlap shows the other.
  Scene over = kBase;
  over.quads.push_back({15, 15, 30, 30, 0xff0000ff});
  Scene swapped = over;
  std::swap(swapped.quads[0], swapped.quads[2]);
  Scene clipped = kBase;
  clipped.quads[1].clip = ImVec4(0, 0, 120, kH);
  Scene textured = kBase;
  textured.quads[0].tex = reinterpret_cast<ImTextureID>(std::intptr_t(7));
  const struct {
    const Scene* before;
    Case c;
  } cases[] = {
      {&kBase, {"a moved quad", moved, 10, 10, 60, 20}},
      {&kBase, {"a new colour", recoloured, 100, 60, 140, 80}},
      {&kBase, {"a quad added", added, 200, 100, 203, 118}},
      {&kBase, {"a quad removed", removed, 100, 60, 140, 80}},
      {&over, {"drawn in another order", swapped, 15, 15, 20, 20}},
      {&kBase, {"a narrower clip", clipped, 120, 60, 140, 80}},
      {&kBase, {"another texture", textured, 10, 10, 20, 20}},
  };
  for (const auto& [before, c] : cases) {
    SCOPED_TRACE(c.name);
    FrameDamage damage;
    step(damage, *before);
    const auto v = step(damage, c.next);
    ASSERT_EQ(v.change, FrameDamage::Change::partial);
    EXPECT_TRUE(covers(v.rect, c.x0, c.y0, c.x1, c.y1))
        << v.rect.x << "," << v.rect.y << " " << v.rect.width << "x" << v.rect.height;
    // Within a tile and a pixel of margin of the change, and inside the framebuffer.
    const int slack = 2 * (FrameDamage::kTile + 1);
    EXPECT_LE(v.rect.width, c.x1 - c.x0 + slack);
    EXPECT_LE(v.rect.height, c.y1 - c.y0 + slack);
    EXPECT_GE(v.rect.x, 0);
    EXPECT_GE(v.rect.y, 0);
    EXPECT_LE(v.rect.x + v.rect.width, kW);
    EXPECT_LE(v.rect.y + v.rect.height, kH);
    // Nothing else changed, so the next frame draws what is on screen.
    EXPECT_EQ(step(damage, c.next).change, FrameDamage::Change::none);
  }
}

// A panel that narrows (a pane making room for another beside it) keeps its left part's
// pixels: its background, the text inside its clip and the text cut by a clip edge that stayed
// put damage nothing there, while what really changes there (a shade across its whole width)
// still does.
TEST(FrameDamage, APanelThatNarrowsDamagesOnlyWhatReallyMoves) {
  const ImVec4 wide(0, 0, kW, kH), narrow(0, 0, 160, kH);
  const ImVec4 wide_cut(0, 0, kW, 120), narrow_cut(0, 0, 160, 120);
  Scene before{{{0, 0, kW, kH, 0xff1e1e1e, wide},
                {20, 40, 28, 52, 0xffffffff, wide, nullptr, true},
                {40, 112, 48, 124, 0xffffffff, wide_cut, nullptr, true}}};
  Scene after{{{0, 0, 160, kH, 0xff1e1e1e, narrow},
               {20, 40, 28, 52, 0xffffffff, narrow, nullptr, true},
               {40, 112, 48, 124, 0xffffffff, narrow_cut, nullptr, true}}};
  FrameDamage damage;
  step(damage, before);
  const auto v = step(damage, after);
  ASSERT_EQ(v.change, FrameDamage::Change::partial);
  EXPECT_TRUE(covers(v.rect, 160, 0, kW, kH)) << v.rect.x << " " << v.rect.width;
  EXPECT_GE(v.rect.x, 160 - FrameDamage::kTile - 1);
  // A shade across the panel changes every pixel of it when the panel narrows.
  const Scene shade_before{{{0, 60, kW, 70, 0xff000000, wide, nullptr, false, 0xffffffff}}};
  const Scene shade_after{{{0, 60, 160, 70, 0xff000000, narrow, nullptr, false, 0xffffffff}}};
  FrameDamage shaded;
  step(shaded, shade_before);
  const auto s = step(shaded, shade_after);
  ASSERT_EQ(s.change, FrameDamage::Change::partial);
  EXPECT_TRUE(covers(s.rect, 0, 60, kW, 70)) << s.rect.x << "," << s.rect.y << " " << s.rect.width;
}

TEST(FrameDamage, WhatDecidesEveryPixelRedrawsTheWholeFrame) {
  Scene bigger = kBase;
  bigger.fbw = 300;
  Scene zoomed = kBase;
  zoomed.scale = ImVec2(2, 2);
  Scene filled = kBase;
  filled.fill = 0xff303030;
  Scene uploaded = kBase;
  uploaded.textures = 2;
  Scene large = kBase;
  large.quads.push_back({0, 0, 200, 100});
  Scene called = kBase;
  called.callback = true;
  const struct {
    const char* name;
    const Scene* next;
  } cases[] = {{"a resized framebuffer", &bigger}, {"another scale", &zoomed},  {"another clear colour", &filled},
               {"a texture upload", &uploaded},    {"most of the window", &large}, {"a draw callback", &called}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameDamage damage;
    step(damage, kBase);
    const auto v = step(damage, *c.next);
    EXPECT_EQ(v.change, FrameDamage::Change::full);
    EXPECT_EQ(v.rect, (PixelRect{0, 0, c.next->fbw, c.next->fbh}));
  }
  // A callback draws what it likes, so the frame after it cannot trust what is on screen.
  FrameDamage damage;
  step(damage, called);
  EXPECT_EQ(step(damage, called).change, FrameDamage::Change::full);
}

TEST(FrameDamage, PixelsNoCommandCanReachDoNotCount) {
  // A quad outside its own clip, or past the framebuffer's edge, draws nothing.
  Scene hidden = kBase;
  hidden.quads.push_back({150, 10, 160, 20, 0xffffffff, ImVec4(0, 0, 100, kH)});
  Scene hidden_moved = hidden;
  hidden_moved.quads[2].x0 = 170;
  hidden_moved.quads[2].x1 = 180;
  Scene outside = kBase;
  outside.quads.push_back({300, 10, 310, 20});
  Scene outside_moved = outside;
  outside_moved.quads[2].x0 = 320;
  outside_moved.quads[2].x1 = 330;
  for (auto [a, b] : {std::pair{&hidden, &hidden_moved}, std::pair{&outside, &outside_moved}}) {
    FrameDamage damage;
    step(damage, *a);
    EXPECT_EQ(step(damage, *b).change, FrameDamage::Change::none);
  }
}

TEST(FrameDamage, ClipsOffWholePixelsAreNeededForAPartialRedraw) {
  // At a scale of 1.5 a clip edge at 101 falls inside a pixel (151.5): narrowing that clip
  // would cut where the renderer's own rounding does not, so the frame is drawn whole.
  Scene s = kBase;
  s.scale = ImVec2(1.5f, 1.5f);
  s.quads[1].clip = ImVec4(0, 0, 101, 80);
  Scene changed = s;
  changed.quads[0].col = 0xffffffff;
  FrameDamage damage;
  step(damage, s);
  EXPECT_EQ(step(damage, changed).change, FrameDamage::Change::full);
  // With every edge on a whole pixel the same change is partial.
  s.quads[1].clip = ImVec4(0, 0, 100, 80);
  changed.quads[1].clip = s.quads[1].clip;
  step(damage, s);
  EXPECT_EQ(step(damage, s).change, FrameDamage::Change::none);
  EXPECT_EQ(step(damage, changed).change, FrameDamage::Change::partial);
}

TEST(FrameDamage, NarrowedClipsMapOntoTheRectsPixelsExactly) {
  // What the renderer makes of a clip rect: framebuffer pixels [x0, x1) x [y0, y1).
  const auto pixels = [](const ImDrawData& d, const ImDrawCmd& c) {
    const float x0 = (c.ClipRect.x - d.DisplayPos.x) * d.FramebufferScale.x;
    const float y0 = (c.ClipRect.y - d.DisplayPos.y) * d.FramebufferScale.y;
    const float x1 = (c.ClipRect.z - d.DisplayPos.x) * d.FramebufferScale.x;
    const float y1 = (c.ClipRect.w - d.DisplayPos.y) * d.FramebufferScale.y;
    return std::array<float, 4>{x0, y0, x1, y1};
  };
  for (float scale : {1.0f, 1.25f, 1.5f, 3.0f}) {
    SCOPED_TRACE(scale);
    Scene s;
    s.scale = ImVec2(scale, scale);
    s.quads = {{0, 0, 256, 128, 0xffffffff, ImVec4(0, 0, 256, 128)},
               {0, 0, 256, 128, 0xffffffff, ImVec4(40, 8, 48, 200)},
               {0, 0, 256, 128, 0xffffffff, ImVec4(200, 100, 210, 110)},
               // Wholly outside the rect: nothing of it is handed to the renderer.
               {200, 100, 210, 110, 0xffffffff, ImVec4(0, 0, 256, 128)}};
    Frame f(s);
    const PixelRect r{37, 19, 33, 45};
    ASSERT_TRUE(clip_draw_data(f.data(), r));
    const ImVector<ImDrawCmd>& cmds = f.data().CmdLists[0]->CmdBuffer;
    for (int i = 0; i < cmds.Size; ++i) {
      SCOPED_TRACE(i);
      const auto before = std::array<float, 4>{s.quads[i].clip.x * scale, s.quads[i].clip.y * scale,
                                               s.quads[i].clip.z * scale, s.quads[i].clip.w * scale};
      const auto got = pixels(f.data(), cmds[i]);
      const float ix0 = std::max(before[0], float(r.x)), iy0 = std::max(before[1], float(r.y));
      const float ix1 = std::min(before[2], float(r.x + r.width)), iy1 = std::min(before[3], float(r.y + r.height));
      const bool gone = i == 3;
      if (gone) {
        EXPECT_EQ(cmds[i].ElemCount, 0u);
      } else if (ix1 <= ix0 || iy1 <= iy0) {
        EXPECT_FALSE(got[2] > got[0] && got[3] > got[1]) << "a clip outside the rect draws nothing";
      } else {
        EXPECT_EQ(got, (std::array<float, 4>{ix0, iy0, ix1, iy1}));
        EXPECT_EQ(cmds[i].ElemCount, 6u);
      }
    }
  }
}

}  // namespace
}  // namespace drav::ui
