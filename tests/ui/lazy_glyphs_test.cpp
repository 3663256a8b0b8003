#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/core/thread.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/fonts.h"
#include "drav/ui/repaint.h"
#include "drav/ui/text_layout.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using drav::ui::FontFamily;
using drav::ui::FontId;

ImFont* body() { return drav::ui::font_for(FontId{15.0f, FontFamily::Proportional}); }

const ImFontGlyph* glyph(char32_t cp) { return body()->FindGlyphNoFallback(ImWchar(cp)); }

// A start bakes no colour glyph; asking for one emoji bakes that one and nothing else.
TEST(LazyGlyphs, AskingForOneEmojiBakesOnlyThatOne) {
  drav::test::UiHarness h;
  h.run(1, [] { body(); });
  EXPECT_EQ(drav::ui::atlas_stats(h.context()).colour_code_points, 0u);
  bool absent_before = false;
  std::optional<std::chrono::milliseconds> asked_frame;
  h.run(1, [&] {
    absent_before = glyph(U'\U0001F600') == nullptr;
    drav::ui::want_glyph(U'\U0001F600');
    asked_frame = drav::ui::repaint_deadline();
  });
  EXPECT_TRUE(absent_before);
  ASSERT_TRUE(asked_frame.has_value());  // the glyph shows without waiting for input
  EXPECT_EQ(asked_frame->count(), 0);

  const ImFontGlyph* grin = nullptr;
  const ImFontGlyph* smiley = nullptr;
  h.run(1, [&] {
    grin = glyph(U'\U0001F600');
    smiley = glyph(U'\U0001F603');
  });
  ASSERT_NE(grin, nullptr);
  EXPECT_TRUE(grin->Colored);
  EXPECT_TRUE(grin->Visible);
  EXPECT_EQ(smiley, nullptr);  // its neighbour was not asked for
  const auto stats = drav::ui::atlas_stats(h.context());
  EXPECT_EQ(stats.colour_code_points, 1u);
}

// Text drawn any of the ways the interface draws it asks for what it lacks: a laid-out text,
// the toolkit's own text, and a measurement.
TEST(LazyGlyphs, DrawnTextAsksForItsGlyphs) {
  drav::test::UiHarness h;
  h.run(1, [] { body(); });
  struct Case {
    const char* name;
    char32_t cp;
    bool colour;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"layout", U'\U0001F916', true,
       [] {
         drav::ui::LayoutJob job;
         job.append("robot \xF0\x9F\xA4\x96", drav::ui::TextFormat{});
         drav::ui::layout_text(job);
       }},
      {"toolkit text", U'\U0001F512', true, [] { ImGui::TextUnformatted("lock \xF0\x9F\x94\x92"); }},
      {"measured", U'\u2815', false, [] { drav::ui::text_width("\xE2\xA0\x95", drav::ui::proportional_font(15.0f)); }},
      {"Greek", U'\u03B1', false, [] { ImGui::TextUnformatted("\xCE\xB1\xCE\xB2"); }},
  };
  for (const Case& c : cases) {
    bool before = true;
    h.run(1, [&] {
      before = glyph(c.cp) != nullptr;
      c.draw();
    });
    EXPECT_FALSE(before) << c.name;
    const ImFontGlyph* after = nullptr;
    h.run(1, [&] { after = glyph(c.cp); });
    ASSERT_NE(after, nullptr) << c.name;
    EXPECT_TRUE(after->Visible) << c.name;
    EXPECT_EQ(bool(after->Colored), c.colour) << c.name;
  }
}

// A start bakes nothing from the variation selectors up, so no font's glyph index reaches that
// far; drawn text then bakes the replacement character and makes the byte-order mark take no
// room, in every family.
TEST(LazyGlyphs, HighCodePointsWaitUntilDrawn) {
  drav::test::UiHarness h;
  const FontFamily families[] = {FontFamily::Proportional, FontFamily::Monospace, FontFamily::Bold};
  int longest_index = 0;
  h.run(1, [&] {
    for (FontFamily f : families)
      longest_index = std::max(longest_index, drav::ui::font_for(FontId{15.0f, f})->IndexLookup.Size);
  });
  EXPECT_LE(longest_index, 0xFE00);
  EXPECT_EQ(glyph(U'\uFFFD'), nullptr);
  EXPECT_EQ(glyph(U'\uFEFF'), nullptr);

  h.run(1, [] { ImGui::TextUnformatted("bad \xEF\xBF\xBD mark \xEF\xBB\xBF here"); });
  h.run(1, [&] {
    for (FontFamily f : families) {
      ImFont* font = drav::ui::font_for(FontId{15.0f, f});
      const ImFontGlyph* replacement = font->FindGlyphNoFallback(ImWchar(0xFFFD));
      ASSERT_NE(replacement, nullptr) << drav::ui::family_name(f);
      EXPECT_TRUE(replacement->Visible);
      EXPECT_GT(replacement->AdvanceX, 0.0f);
      const ImFontGlyph* mark = font->FindGlyphNoFallback(ImWchar(0xFEFF));
      ASSERT_NE(mark, nullptr) << drav::ui::family_name(f);
      EXPECT_FALSE(mark->Visible);
      EXPECT_EQ(mark->AdvanceX, 0.0f);
      EXPECT_EQ(drav::ui::text_width("a\xEF\xBB\xBF" "b", FontId{15.0f, f}),
                drav::ui::text_width("ab", FontId{15.0f, f}));
    }
  });
}

// A build made on a worker while frames draw: the fonts drawn meanwhile come with the lookups
// the worker made, so the first frame after the swap makes none of its own; a font last drawn
// before the build waits for its next use.
TEST(LazyGlyphs, FontsDrawnDuringABuildKeepTheirLookups) {
  drav::test::UiHarness h;
  const FontId mono{15.0f, FontFamily::Monospace};
  const FontId bold{15.0f, FontFamily::Bold};
  for (int i = 0; i < 4; ++i) h.run(1, [&] { body(), drav::ui::font_for(mono), drav::ui::font_for(bold); });
  h.run(1, [&] { ASSERT_TRUE(drav::ui::font_baked(mono) && drav::ui::font_baked(bold)); });
  drav::ui::set_background_font_builds(h.context(), true);
  const std::uint64_t before = drav::ui::atlas_generation(h.context());
  h.run(1, [&] {
    drav::ui::font_for(mono);
    drav::ui::want_glyph(U'\u03B1');
  });
  std::map<const ImFont*, int> lookups;  // at the start of the first frame after the swap
  const ImFont* mono_font = nullptr;
  const ImFont* bold_font = nullptr;
  for (int i = 0; i < 500 && !mono_font; ++i) {
    h.run(1, [&] {
      if (drav::ui::atlas_generation(h.context()) != before) {
        for (const ImFont* f : ImGui::GetIO().Fonts->Fonts) lookups[f] = f->IndexLookup.Size;
        mono_font = drav::ui::font_for(mono);
        bold_font = drav::ui::font_for(bold);
      } else {
        drav::ui::font_for(mono);
      }
    });
    if (!mono_font) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_NE(mono_font, nullptr) << "no build was installed";
  ASSERT_NE(mono_font, bold_font);
  EXPECT_GT(lookups[mono_font], 0);
  EXPECT_EQ(lookups[bold_font], 0);
  EXPECT_NE(mono_font->FindGlyphNoFallback(ImWchar(0x03B1)), nullptr);
}

// A box edge drawn bakes the rest of its block with it (the corners and shapes a frame or a
// tree needs), and leaves the arrows for when one is drawn.
TEST(LazyGlyphs, ABoxEdgeBakesItsWholeBlock) {
  drav::test::UiHarness h;
  bool before = true;
  h.run(1, [&] {
    before = glyph(U'\u2570') != nullptr || glyph(U'\u25B8') != nullptr;
    ImGui::TextUnformatted("\xE2\x94\x80");  // U+2500
  });
  EXPECT_FALSE(before);
  h.run(1, [] {});
  for (char32_t cp : {U'\u2500', U'\u2570', U'\u2588', U'\u25B8'}) {
    const ImFontGlyph* g = glyph(cp);
    ASSERT_NE(g, nullptr) << std::hex << unsigned(cp);
    EXPECT_TRUE(g->Visible) << std::hex << unsigned(cp);
  }
  EXPECT_EQ(glyph(U'\u2192'), nullptr);
}

// Text asks at its font's height: every family of that height bakes the code point and the
// other heights do not, so a terminal full of noise leaves the interface's sizes as they were.
// A glyph asked for without a font comes at every height.
TEST(LazyGlyphs, TextBakesItsGlyphsAtItsOwnHeight) {
  drav::test::UiHarness h;
  const FontId mono{13.0f, FontFamily::Monospace};
  const FontId mono_bold{13.0f, FontFamily::MonoBold};
  const FontId large{22.0f, FontFamily::Proportional};
  auto has = [](FontId id, char32_t cp) { return drav::ui::font_for(id)->FindGlyphNoFallback(ImWchar(cp)) != nullptr; };
  h.run(1, [&] { drav::ui::font_for(mono), drav::ui::font_for(mono_bold), drav::ui::font_for(large), body(); });
  h.run(1, [] {});
  const std::size_t glyphs_before = drav::ui::atlas_stats(h.context()).glyphs;
  h.run(1, [&] {
    ImGui::PushFont(drav::ui::font_for(mono));
    ImGui::TextUnformatted("\xCE\xB1");  // U+03B1 and its run of 32
    ImGui::PopFont();
  });
  struct Seen {
    bool mono, mono_bold, large, body;
  } seen{};
  h.run(1, [&] {
    seen = {has(mono, U'\u03B1'), has(mono_bold, U'\u03B2'), has(large, U'\u03B1'), has(FontId{15.0f, FontFamily::Proportional}, U'\u03B1')};
  });
  EXPECT_TRUE(seen.mono);
  EXPECT_TRUE(seen.mono_bold);
  EXPECT_FALSE(seen.large);
  EXPECT_FALSE(seen.body);
  // The run came to the fonts of one height only: a few dozen glyphs each, not every size's.
  const std::size_t fonts_at_13 = 3;  // regular, bold and that height's symbol fallback, at most
  EXPECT_LE(drav::ui::atlas_stats(h.context()).glyphs, glyphs_before + fonts_at_13 * 32);

  h.run(1, [] { drav::ui::want_glyph(U'\u0416'); });  // Zhe, asked for by no text
  h.run(1, [&] { seen = {has(mono, U'\u0416'), has(mono_bold, U'\u0416'), has(large, U'\u0416'), false}; });
  EXPECT_TRUE(seen.mono);
  EXPECT_TRUE(seen.mono_bold);
  EXPECT_TRUE(seen.large);
}

// A zoom bakes what text asked for at the height the same text has at the new scale, in the
// build that makes that height, not in a build after the text asks again.
TEST(LazyGlyphs, AZoomBakesWhatTextAskedForAtItsNewHeight) {
  drav::test::UiHarness h;
  const FontId mono{13.0f, FontFamily::Monospace};
  h.run(1, [&] { drav::ui::font_for(mono); });
  h.run(1, [&] {
    ImGui::PushFont(drav::ui::font_for(mono));
    ImGui::TextUnformatted("\xCE\xB1");  // U+03B1
    ImGui::PopFont();
  });
  h.run(1, [] {});
  drav::ui::set_font_content_scale(h.context(), 1.5f);
  float size = 0.0f;
  bool has = false;
  for (int frame = 0; frame < 4 && size != 20.0f; ++frame)
    h.run(1, [&] {
      ImFont* f = drav::ui::font_for(mono);
      size = f->FontSize;
      has = f->FindGlyphNoFallback(ImWchar(U'\u03B1')) != nullptr;
    });
  ASSERT_EQ(size, 20.0f);  // 13 at 1.5, whole pixels up
  EXPECT_TRUE(has);
}

// The symbols a window bakes for its first frame come alone, so a start rasterises no block of
// them at every size; text that then draws a neighbour brings the block as any text does.
TEST(LazyGlyphs, AWindowsOwnSymbolsComeWithoutTheirBlocks) {
  drav::test::UiHarness h;
  drav::ui::bake_with_defaults(h.context(), {}, U"\u25C8\u21B5");
  h.run(1, [] {});
  for (char32_t cp : {U'\u25C8', U'\u21B5'}) EXPECT_NE(glyph(cp), nullptr) << std::hex << unsigned(cp);
  for (char32_t cp : {U'\u2500', U'\u25B8', U'\u2191'}) EXPECT_EQ(glyph(cp), nullptr) << std::hex << unsigned(cp);

  h.run(1, [] { ImGui::TextUnformatted("\xE2\x94\x80"); });  // U+2500
  h.run(1, [] {});
  for (char32_t cp : {U'\u2500', U'\u25B8', U'\u25C8'}) EXPECT_NE(glyph(cp), nullptr) << std::hex << unsigned(cp);
}

// A code point no face of the set draws (no CJK font is in it) costs no rebuild, however often
// it is drawn.
TEST(LazyGlyphs, ACodePointNoFaceDrawsIsNotBakedOverAndOver) {
  drav::test::UiHarness h;
  h.run(1, [] { body(); });
  const std::uint64_t before = drav::ui::atlas_generation(h.context());
  std::optional<std::chrono::milliseconds> asked;
  h.run(3, [&] {
    ImGui::TextUnformatted("\xF3\xB0\x80\x80");  // U+F0000, private use: no font has it
    asked = drav::ui::repaint_deadline();
  });
  EXPECT_FALSE(asked.has_value());
  EXPECT_EQ(drav::ui::atlas_generation(h.context()), before);
  EXPECT_EQ(glyph(U'\U000F0000'), nullptr);
}

}  // namespace

// With background builds on, a frame that asks for new glyphs does not wait for them: the old
// atlas keeps drawing (the same fonts, the glyph still missing) until a later frame finds the
// worker done and swaps the new atlas in, which then has the glyph.
TEST(LazyGlyphs, BackgroundBuildKeepsTheOldAtlasUntilTheNewOneIsIn) {
  drav::test::UiHarness h;
  h.run(1, [] { body(); });
  drav::ui::set_background_font_builds(h.context(), true);
  const std::uint64_t generation = drav::ui::atlas_generation(h.context());
  const ImFontAtlas* first_atlas = ImGui::GetIO().Fonts;
  h.run(1, [] { ImGui::TextUnformatted("\xD0\x96 \xCE\xB1"); });  // Cyrillic Zhe, Greek alpha
  h.run(1, [] {});  // starts the build
  EXPECT_TRUE(drav::ui::font_build_running(h.context()));
  EXPECT_EQ(ImGui::GetIO().Fonts, first_atlas);
  EXPECT_EQ(glyph(U'\u0416'), nullptr);
  EXPECT_NE(glyph(U'A'), nullptr);  // the old atlas still draws
  int frames = 0;
  while (drav::ui::font_build_running(h.context()) && frames < 2000) {
    h.run(1, [] {});
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(drav::ui::font_build_running(h.context()));
  EXPECT_EQ(drav::ui::atlas_generation(h.context()), generation + 1);
  EXPECT_NE(ImGui::GetIO().Fonts, first_atlas);
  const ImFontGlyph* zhe = nullptr;
  const ImFontGlyph* alpha = nullptr;
  h.run(1, [&] {
    zhe = glyph(U'\u0416');
    alpha = glyph(U'\u03B1');
  });
  ASSERT_NE(zhe, nullptr);
  EXPECT_TRUE(zhe->Visible);
  EXPECT_NE(alpha, nullptr);
}

namespace {

// Allocations through the toolkit's allocator on one thread at or above a size.
std::atomic<std::size_t> g_big_allocations{0};
std::size_t g_big_from = 0;
std::thread::id g_watched_thread;
void* watching_alloc(std::size_t n, void*) {
  if (n >= g_big_from && std::this_thread::get_id() == g_watched_thread) ++g_big_allocations;
  return std::malloc(n);
}
void watching_free(void* p, void*) { std::free(p); }

// Frames until a background build started by `ask` is in; the pixels it hands the renderer.
drav::ui::AtlasPixels build_in_background(drav::test::UiHarness& h, const std::function<void()>& ask) {
  const std::uint64_t generation = drav::ui::atlas_generation(h.context());
  h.run(1, ask);
  for (int i = 0; i < 2000 && drav::ui::atlas_generation(h.context()) == generation; ++i) {
    h.run(1, [] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(drav::ui::atlas_generation(h.context()), generation + 1);
  return drav::ui::atlas_upload_pixels(h.context());
}

}  // namespace

// What the renderer uploads after a background build is ready when the build is in: the
// coverage bytes as built (no full-colour copy made), or, once colour glyphs are in, the
// colour copy the worker made, with the glyph's colours in it. The window's thread allocates
// nothing the size of that copy on the way.
TEST(LazyGlyphs, ABackgroundBuildHandsTheRendererReadyPixels) {
  drav::test::UiHarness h;
  h.run(1, [] { body(); });
  drav::ui::set_background_font_builds(h.context(), true);
  const ImFontAtlas* first = ImGui::GetIO().Fonts;
  g_big_from = std::size_t(first->TexWidth) * std::size_t(first->TexHeight) * 2;
  g_watched_thread = std::this_thread::get_id();
  ImGuiMemAllocFunc alloc = nullptr;
  ImGuiMemFreeFunc free_fn = nullptr;
  void* user = nullptr;
  ImGui::GetAllocatorFunctions(&alloc, &free_fn, &user);
  ImGui::SetAllocatorFunctions(watching_alloc, watching_free);

  const auto coverage = build_in_background(h, [] { ImGui::TextUnformatted("\xD0\x96"); });  // Cyrillic Zhe
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  EXPECT_FALSE(coverage.rgba);
  EXPECT_EQ(coverage.data, atlas->TexPixelsAlpha8);
  EXPECT_NE(coverage.data, nullptr);
  EXPECT_EQ(coverage.width, atlas->TexWidth);
  EXPECT_EQ(coverage.height, atlas->TexHeight);
  EXPECT_EQ(atlas->TexPixelsRGBA32, nullptr);

  const auto colour = build_in_background(h, [] { drav::ui::want_glyph(U'\U0001F600'); });
  const std::size_t big = g_big_allocations.load();
  ImGui::SetAllocatorFunctions(alloc, free_fn, user);
  atlas = ImGui::GetIO().Fonts;
  ASSERT_TRUE(colour.rgba);
  ASSERT_NE(colour.data, nullptr);
  EXPECT_EQ(colour.data, reinterpret_cast<const unsigned char*>(atlas->TexPixelsRGBA32));
  EXPECT_EQ(big, 0u);
  const ImFontGlyph* grin = glyph(U'\U0001F600');
  ASSERT_NE(grin, nullptr);
  ASSERT_TRUE(grin->Colored);
  // The middle of the glyph's cell in the texture: a face's yellow, not white coverage.
  const int x = int((grin->U0 + grin->U1) * 0.5f * float(colour.width));
  const int y = int((grin->V0 + grin->V1) * 0.5f * float(colour.height));
  const unsigned char* texel = colour.data + (std::size_t(y) * std::size_t(colour.width) + std::size_t(x)) * 4;
  EXPECT_GT(int(texel[3]), 0);
  EXPECT_GT(std::abs(int(texel[0]) - int(texel[2])), 40)
      << int(texel[0]) << " " << int(texel[1]) << " " << int(texel[2]);
}

// A background build whose worker cannot start is built in that frame instead: the glyph
// comes at once rather than never.
TEST(LazyGlyphs, BackgroundBuildThatCannotStartItsWorkerBuildsInTheFrame) {
  drav::test::UiHarness h;
  h.run(1, [] { body(); });
  drav::ui::set_background_font_builds(h.context(), true);
  const std::uint64_t generation = drav::ui::atlas_generation(h.context());
  const ImFontAtlas* first_atlas = ImGui::GetIO().Fonts;
  drav::core::testing::refuse_thread_starts("drav-font-build");
  h.run(1, [] { ImGui::TextUnformatted("\xD0\x96"); });  // Cyrillic Zhe
  h.run(1, [] {});
  drav::core::testing::refuse_thread_starts("");
  EXPECT_FALSE(drav::ui::font_build_running(h.context()));
  EXPECT_EQ(drav::ui::atlas_generation(h.context()), generation + 1);
  EXPECT_NE(ImGui::GetIO().Fonts, first_atlas);
  const ImFontGlyph* zhe = nullptr;
  h.run(1, [&] { zhe = glyph(U'\u0416'); });
  ASSERT_NE(zhe, nullptr);
  EXPECT_TRUE(zhe->Visible);
}

// A new font set while a background build runs drops that build (it reads the old set).
TEST(LazyGlyphs, NewFontSetDropsABackgroundBuild) {
  drav::test::UiHarness h;
  h.run(1, [] { body(); });
  drav::ui::set_background_font_builds(h.context(), true);
  h.run(1, [] { ImGui::TextUnformatted("\xD0\x96"); });
  h.run(1, [] {});
  ASSERT_TRUE(drav::ui::font_build_running(h.context()));
  drav::ui::install_font_definitions(
      h.context(), drav::ui::build_font_definitions(drav::ui::default_symbol_font_paths(),
                                                    drav::ui::default_interface_font_paths()));
  EXPECT_FALSE(drav::ui::font_build_running(h.context()));
  const std::uint64_t generation = drav::ui::atlas_generation(h.context());
  for (int i = 0; i < 2000 && drav::ui::atlas_generation(h.context()) == generation; ++i) {
    h.run(1, [] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(drav::ui::atlas_generation(h.context()), generation + 1);
  const ImFontGlyph* a = nullptr;
  h.run(1, [&] { a = glyph(U'A'); });
  EXPECT_NE(a, nullptr);
}
