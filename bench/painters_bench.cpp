// A headless frame painting the icon gallery ×100 through the Painter interface, beside the
// same shapes issued as direct ImDrawList calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include <imgui.h>

#include "drav/ui/font_atlas.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/painter.h"
#include "drav/ui/theme.h"

namespace {

using namespace drav::ui;

// Compares the CPU cost of painting a grid of icon galleries through the Painter interface with
// issuing the same shapes straight to ImDrawList. Each benchmark owns one ImGui context with no
// window or GPU backend, so the measured work ends once the draw data is built. An untimed warm-up
// frame makes the text sizes known and the fonts are rebuilt between frames, after which the timed
// loop paints a hundred galleries a frame. Both report their vertex count, which shows how closely
// the two sets of geometry agree.
struct Frame {
  ImGuiContext* ctx;
  Frame() {
    ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    // A null name stops ImGui from loading or saving window settings, so an earlier run cannot
    // influence this one.
    ImGui::GetIO().IniFilename = nullptr;
    // With no platform backend to fill these in, the display size and a positive time step have to
    // be set by hand before the first NewFrame.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    apply_style(ctx, 15.0f);
    rebuild_fonts_if_needed(ctx);
  }
  ~Frame() {
    // Runs while the context still exists, since the font state is looked up by this pointer.
    forget_font_state(ctx);
    ImGui::DestroyContext(ctx);
  }
  template <class Fn>
  void run(Fn&& paint) {
    // The window covers the whole display and has no title bar or scrollbar, so little besides the
    // painted shapes reaches the draw list. The callback must do its drawing between Begin and
    // End, and Render completes the draw data that the benchmarks read afterwards.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    paint(ImGui::GetWindowDrawList());
    ImGui::End();
    ImGui::Render();
  }
};

// Lays the icons out in one row that reaches x + 272 and is about 20 units high, so it fits a 300
// by 30 grid cell. Positions, sizes and colours here have to stay in step with gallery_direct, or
// the two timings stop describing the same picture.
void gallery(Painter& p, float x, float y) {
  const Rgba c = rgb(155, 155, 155);
  paint_x_glyph(p, c, x + 10, y + 10, 5, 1.5f);
  paint_plus_glyph(p, c, x + 30, y + 10, 5, 1.5f);
  paint_search_glyph(p, c, x + 50, y + 10, 5, 1.5f);
  paint_copy_glyph(p, c, x + 70, y + 10, 4, 1.2f);
  paint_info_glyph(p, c, x + 90, y + 10, 4.4f, 1.1f);
  paint_mic_glyph(p, true, Vec2{x + 110, y + 10}, 8);
  paint_tick_glyph(p, Vec2{x + 130, y + 10});
  paint_send_split_glyph(p, x + 140, y + 10);
  paint_go_badge(p, Rect{{x + 180, y + 4}, {x + 192, y + 16}});
  paint_js_badge(p, Rect{{x + 196, y + 4}, {x + 208, y + 16}});
  paint_r_badge(p, Rect{{x + 212, y + 4}, {x + 224, y + 16}});
  paint_two_disc_badge(p, Rect{{x + 228, y + 4}, {x + 240, y + 16}});
  paint_branch_glyph(p, Rect{{x + 244, y + 4}, {x + 256, y + 16}});
  paint_dir_chip_glyph(p, Rect{{x + 260, y + 4}, {x + 272, y + 16}});
}

ImU32 col(Rgba c) { return c.packed(); }

// The same shapes, written against the draw list by hand.
void gallery_direct(ImDrawList* d, ImFont* mono11, ImFont* mono9, ImFont* prop, float x, float y) {
  const ImU32 c = col(rgb(155, 155, 155));
  // Two diagonals around a centre, with s as the half extent: centre (10, 10) and s = 5 run from
  // (5, 5) to (15, 15) and from (5, 15) to (15, 5).
  auto X = [&](float cx, float cy, float s, float w) {
    d->AddLine({cx - s, cy - s}, {cx + s, cy + s}, c, w);
    d->AddLine({cx - s, cy + s}, {cx + s, cy - s}, c, w);
  };
  X(x + 10, y + 10, 5, 1.5f);
  d->AddLine({x + 25, y + 10}, {x + 35, y + 10}, c, 1.5f);
  d->AddLine({x + 30, y + 5}, {x + 30, y + 15}, c, 1.5f);
  {
    // The lens sits up and left of the icon centre to leave room for the handle. With s = 5 the
    // shift is 0.9 and the radius 3.6.
    float s = 5, lx = x + 50 - 0.18f * s, ly = y + 10 - 0.18f * s, r = 0.72f * s;
    d->AddCircle({lx, ly}, r, c, 0, 1.5f);
    // k is the cosine of 45 degrees, so the handle starts exactly on the circle's lower right and
    // runs 0.62 * s outwards along the diagonal.
    float k = std::numbers::sqrt2_v<float> / 2;
    d->AddLine({lx + r * k, ly + r * k}, {lx + r * k + 0.62f * s * k, ly + r * k + 0.62f * s * k}, c, 1.5f);
  }
  {
    // h is half the side of each square. With s = 4 it is 2.6, and the centres move 1.36 either
    // way along the diagonal, so the two 5.2-unit outlines overlap.
    float s = 4, h = 1.3f * s / 2;
    d->AddRect({x + 70 + 0.34f * s - h, y + 10 - 0.34f * s - h}, {x + 70 + 0.34f * s + h, y + 10 - 0.34f * s + h}, c, 0, 0, 1.2f);
    d->AddRect({x + 70 - 0.34f * s - h, y + 10 + 0.34f * s - h}, {x + 70 - 0.34f * s + h, y + 10 + 0.34f * s + h}, c, 0, 0, 1.2f);
  }
  d->AddCircle({x + 90, y + 10}, 4.4f, c, 0, 1.1f);
  d->AddCircleFilled({x + 90, y + 10 - 0.46f * 4.4f}, 0.7f, c);
  d->AddLine({x + 90, y + 10 - 0.44f}, {x + 90, y + 10 + 2.2f}, c, 1.1f);
  d->AddCircleFilled({x + 110, y + 10}, 8, col(rgb(224, 85, 85)));
  d->AddRectFilled({x + 110 - 2.6f, y + 10 - 2.6f}, {x + 110 + 2.6f, y + 10 + 2.6f}, IM_COL32_WHITE, 0.9f);
  ImVec2 tick[3] = {{x + 125.5f, y + 10.5f}, {x + 128.5f, y + 13.5f}, {x + 134.5f, y + 6.5f}};
  d->AddPolyline(tick, 3, IM_COL32_WHITE, 0, 1.6f);
  d->AddRectFilled({x + 140, y + 1.5f}, {x + 176, y + 18.5f}, col(rgb(42, 42, 42)), 4);
  d->AddRect({x + 140, y + 1.5f}, {x + 176, y + 18.5f}, col(rgb(42, 42, 42)), 4, 0, 1);
  auto centred = [&](ImFont* f, float size, float cx, float cy, const char* t) {
    // FLT_MAX and a wrap width of 0 measure the text as a single unwrapped line. AddText takes the
    // top left corner, hence the half size subtracted below.
    ImVec2 sz = f->CalcTextSizeA(size, FLT_MAX, 0, t);
    d->AddText(f, size, {cx - sz.x / 2, cy - sz.y / 2}, IM_COL32_WHITE, t);
  };
  centred(mono11, 11, x + 150, y + 10, "\u2192");
  d->AddLine({x + 159.5f, y + 5}, {x + 159.5f, y + 15}, col(rgb(42, 42, 42)), 1);
  centred(mono9, 9.5f, x + 168, y + 10, "\u2304");
  d->AddCircleFilled({x + 186, y + 10}, 6, col(rgb(0, 173, 216)));
  centred(prop, 6.5f, x + 186, y + 10, "Go");
  ImVec2 hex[6];
  // Starts at -90 degrees, which is the top because y grows downwards, and steps by 60: the first
  // points are (202, 4) and about (207.2, 7) relative to x and y. That order is clockwise on
  // screen, which ImGui's filled polygons need for their anti-aliased edge.
  for (int i = 0; i < 6; ++i) {
    float a = (-90.0f + 60.0f * i) * std::numbers::pi_v<float> / 180.0f;
    hex[i] = {x + 202 + 6 * std::cos(a), y + 10 + 6 * std::sin(a)};
  }
  d->AddConvexPolyFilled(hex, 6, col(rgb(111, 191, 78)));
  centred(prop, 6.5f, x + 202, y + 10, "JS");
  d->AddCircleFilled({x + 218, y + 10}, 6, col(rgb(180, 250, 114)));
  centred(prop, 8, x + 218, y + 10, "R");
  d->AddCircleFilled({x + 233, y + 9}, 5, col(rgb(75, 139, 190)));
  d->AddCircleFilled({x + 236, y + 12}, 3.1f, col(rgb(156, 195, 234)));
  const ImU32 g = col(rgb(180, 250, 114));
  d->AddCircle({x + 246.5f, y + 6.2f}, 1.9f, g, 0, 1.2f);
  d->AddCircle({x + 246.5f, y + 13.8f}, 1.9f, g, 0, 1.2f);
  d->AddLine({x + 246.5f, y + 8.4f}, {x + 246.5f, y + 11.6f}, g, 1.2f);
  d->AddLine({x + 247.7f, y + 11}, {x + 253, y + 8}, g, 1.2f);
  d->AddCircle({x + 253.8f, y + 6.2f}, 1.9f, g, 0, 1.2f);
  ImVec2 folder[6] = {{x + 260, y + 14.5f}, {x + 260, y + 5.5f}, {x + 265, y + 5.5f},
                      {x + 266.5f, y + 8}, {x + 272, y + 8}, {x + 272, y + 14.5f}};
  // The closed flag joins the last point back to the first, so the bottom edge needs no seventh
  // point.
  d->AddPolyline(folder, 6, col(rgb(230, 230, 230)), ImDrawFlags_Closed, 1.2f);
}

void BM_Painters_Painter(benchmark::State& state) {
  Frame f;
  // One frame asks for the text sizes; they are baked before timing starts.
  f.run([](ImDrawList* list) {
    DrawListPainter p(list);
    gallery(p, 0, 0);
  });
  // Has to come after the warm-up frame has ended and before the next one begins, because glyphs
  // cannot be rebuilt in the middle of a frame that uses them.
  rebuild_fonts_if_needed(f.ctx);
  for (auto _ : state) {
    f.run([](ImDrawList* list) {
      DrawListPainter p(list);
      // Four columns and 25 rows: i = 99 lands at (900, 720), so even the last gallery stays
      // inside the 1280 by 800 window.
      for (int i = 0; i < 100; ++i) gallery(p, float(i % 4) * 300, float(i / 4) * 30);
    });
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}

void BM_Painters_DirectDrawList(benchmark::State& state) {
  Frame f;
  ImFont* mono11 = nullptr;
  ImFont* mono9 = nullptr;
  ImFont* prop = nullptr;
  // Fonts are looked up once, as a hand-written painter would keep them.
  f.run([&](ImDrawList*) {
    mono11 = font_for(monospace_font(11));
    mono9 = font_for(monospace_font(9.5f));
    prop = font_for(proportional_font(6.5f));
  });
  rebuild_fonts_if_needed(f.ctx);
  // Fetches the pointers again, since a rebuild may replace the fonts that the first frame
  // returned. The timed loop then uses these without a lookup.
  f.run([&](ImDrawList*) {
    mono11 = font_for(monospace_font(11));
    mono9 = font_for(monospace_font(9.5f));
    prop = font_for(proportional_font(6.5f));
  });
  for (auto _ : state) {
    f.run([&](ImDrawList* list) {
      for (int i = 0; i < 100; ++i) gallery_direct(list, mono11, mono9, prop, float(i % 4) * 300, float(i / 4) * 30);
    });
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  // Reads the last timed frame, whose draw data stays valid until another NewFrame.
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}

BENCHMARK(BM_Painters_Painter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Painters_DirectDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
