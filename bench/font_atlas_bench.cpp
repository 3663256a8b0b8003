// The font rebuild of apply_style for the default set (size 15, zoom 1): our FreeType path
// beside the toolkit's stb_truetype builder on the same sources and ranges.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "drav/ui/font_atlas.h"
#include "drav/ui/theme.h"

namespace {

void rebuild_with(benchmark::State& state, drav::ui::AtlasBuilder builder) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx);
  ImGui::GetIO().IniFilename = nullptr;
  drav::ui::set_atlas_builder(ctx, builder);
  for (auto _ : state) {
    drav::ui::apply_style(ctx, 15.0f);
    drav::ui::rebuild_fonts_if_needed(ctx);
  }
  const auto stats = drav::ui::atlas_stats(ctx);
  state.counters["atlas_w"] = stats.width;
  state.counters["atlas_h"] = stats.height;
  state.counters["glyphs"] = double(stats.glyphs);
  state.counters["fonts"] = double(stats.fonts);
  state.counters["colour_glyphs"] = double(stats.colour_glyphs);
  drav::ui::forget_font_state(ctx);
  ImGui::DestroyContext(ctx);
}

void BM_FontAtlas_FreeType(benchmark::State& state) { rebuild_with(state, drav::ui::AtlasBuilder::FreeType); }
void BM_FontAtlas_StbTruetype(benchmark::State& state) {
  rebuild_with(state, drav::ui::AtlasBuilder::StbTruetype);
}

BENCHMARK(BM_FontAtlas_FreeType)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FontAtlas_StbTruetype)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
