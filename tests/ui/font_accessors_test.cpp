#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/fonts.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using drav::ui::FontFamily;
using drav::ui::FontId;

TEST(FontAccessors, IdentifiersCarryFamilyAndSize) {
  EXPECT_EQ(drav::ui::bold_font(13.0f), (FontId{13.0f, FontFamily::Bold}));
  EXPECT_EQ(drav::ui::medium_font(11.5f), (FontId{11.5f, FontFamily::Medium}));
  EXPECT_EQ(drav::ui::family_name(FontFamily::MonoBold), "mono-bold");
  EXPECT_EQ(drav::ui::family_name(FontFamily::Proportional), "proportional");
}

// The harness starts with a set that has the family; the second half swaps in one without it. Only
// the family may change in the fallback: a request for 14 stays 14.
TEST(FontAccessors, MonoBoldFallsBackToMonospace) {
  drav::test::UiHarness h;
  FontId with{}, without{};
  h.run(1, [&] { with = drav::ui::mono_bold_font(ImGui::GetCurrentContext(), 14.0f); });
  EXPECT_EQ(with, (FontId{14.0f, FontFamily::MonoBold}));

  auto defs = drav::ui::default_font_definitions();
  // Guards the premise: if the default set ever gained this family, the fallback below would no
  // longer be exercised.
  ASSERT_FALSE(defs.family(FontFamily::MonoBold));
  drav::ui::install_font_definitions(h.context(), defs);
  h.run(1, [&] { without = drav::ui::mono_bold_font(ImGui::GetCurrentContext(), 14.0f); });
  EXPECT_EQ(without, (FontId{14.0f, FontFamily::Monospace}));
}

// The interface's symbols are real glyphs in every family, emoji in colour.
TEST(FontAccessors, EveryFamilyDrawsTheInterfaceSymbols) {
  drav::test::UiHarness h;
  // Code points above U+FFFF survive the ImWchar casts below only when ImWchar is 32 bits wide; a
  // 16-bit one would cut U+1F600 down to 0xF600.
  const char32_t plain[] = {U'\u2192', U'\u2014', U'\u2026', U'\u00B1', U'\u25B8', U'\u2713',
                            U'\u2717', U'\u26A0', U'\u26A1', U'\u23F1', U'\u2318', U'\u2303',
                            U'\u21E7', U'\u2325', U'\u21E5', U'\u21B5', U'\u2304', U'\U0001F600',
                            U'\U0001F916', U'\U0001F512'};
  // Each entry here and in text_style must also be in plain. The loops below rely on it to skip
  // null checks, and the atlas bounds at the end, 4 and 20, rely on it too.
  const char32_t coloured[] = {U'\U0001F600', U'\U0001F916', U'\U0001F512', U'\u26A1'};
  const char32_t text_style[] = {U'\u26A0', U'\u2713'};
  // Symbols are baked once text with them is drawn.
  std::string all;
  for (char32_t cp : plain) all += drav::core::encode_utf8(cp);
  for (char32_t cp : coloured) all += drav::core::encode_utf8(cp);
  for (char32_t cp : {U'\uFE0F', U'\u200D', U'\uFE0E'}) all += drav::core::encode_utf8(cp);
  h.run(1, [&] {
    for (FontFamily f : {FontFamily::Proportional, FontFamily::Monospace, FontFamily::Bold, FontFamily::Medium,
                         FontFamily::MonoBold, FontFamily::Italic, FontFamily::MonoItalic,
                         FontFamily::MonoBoldItalic}) {
      drav::ui::FontScope scope(FontId{15.0f, f});
      ImGui::TextUnformatted(all.c_str());
    }
  });
  // A second frame is needed because the first one only requests the glyphs; here they are looked
  // up in the fonts baked from that request.
  h.run(1, [&] {
    for (FontFamily f : {FontFamily::Proportional, FontFamily::Monospace, FontFamily::Bold, FontFamily::Medium,
                         FontFamily::MonoBold, FontFamily::Italic, FontFamily::MonoItalic,
                         FontFamily::MonoBoldItalic}) {
      ImFont* font = drav::ui::font_for(FontId{15.0f, f});
      ASSERT_NE(font, nullptr);
      // Equality shows the 15-pixel font itself is in use and not another size scaled to fit. A
      // failed ASSERT leaves only this lambda, so the atlas checks after the run still execute.
      ASSERT_EQ(font->FontSize, 15.0f) << drav::ui::family_name(f);
      for (char32_t cp : plain) {
        // The lookup without fallback returns null for an absent glyph, where FindGlyph would
        // return the replacement glyph and hide the gap.
        const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(cp));
        ASSERT_NE(g, nullptr) << drav::ui::family_name(f) << " U+" << std::hex << unsigned(cp);
        EXPECT_TRUE(g->Visible) << drav::ui::family_name(f) << " U+" << std::hex << unsigned(cp);
        EXPECT_GT(g->AdvanceX, 0.0f);
      }
      for (char32_t cp : coloured) {
        EXPECT_TRUE(font->FindGlyphNoFallback(ImWchar(cp))->Colored)
            << drav::ui::family_name(f) << " U+" << std::hex << unsigned(cp);
      }
      for (char32_t cp : text_style) {
        // These two must come from a monochrome face, so that they take the text colour, even
        // though the set also holds a colour face.
        EXPECT_FALSE(font->FindGlyphNoFallback(ImWchar(cp))->Colored)
            << drav::ui::family_name(f) << " U+" << std::hex << unsigned(cp);
      }
      // The variation selectors and the joiner need entries of their own, or ImGui would show its
      // fallback glyph for them. They must be found, yet take no width and paint nothing.
      for (char32_t cp : {U'\uFE0F', U'\u200D', U'\uFE0E'}) {
        const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(cp));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->AdvanceX, 0.0f);
        EXPECT_FALSE(g->Visible);
      }
      // Emoji sit on the text's line, not above it.
      const ImFontGlyph* smile = font->FindGlyphNoFallback(ImWchar(0x1F600));
      // Glyph Y grows downwards from the top of the line, so Y1 is the bottom edge. With an ascent
      // of 10 the emoji must start above 6 and end below it.
      EXPECT_GT(smile->Y1, font->Ascent * 0.6f);
      EXPECT_LT(smile->Y0, font->Ascent * 0.6f);
    }
  });
  const auto stats = drav::ui::atlas_stats(h.context());
  EXPECT_LE(stats.width, 4096);
  EXPECT_LE(stats.height, 4096);
  // Only code points drawn were prepared, not the whole colour font: at least the four
  // emoji, at most every symbol drawn (the colour face also draws those no other face has).
  EXPECT_GE(stats.colour_code_points, std::size(coloured));
  EXPECT_LE(stats.colour_code_points, std::size(plain));
}

TEST(FontAccessors, OtherSizesAreDrawnFromTheNearestLargerUntilBaked) {
  drav::test::UiHarness h;
  // Despite their names, width_first and width_second hold the font size in effect, not a width.
  float first = 0, second = 0, width_first = 0, width_second = 0;
  h.run(1, [&] {
    first = drav::ui::font_for(FontId{12.5f, FontFamily::Bold})->FontSize;
    drav::ui::FontScope scope(FontId{12.5f, FontFamily::Bold});
    width_first = ImGui::GetFontSize();
  });
  h.run(1, [&] {
    second = drav::ui::font_for(FontId{12.5f, FontFamily::Bold})->FontSize;
    drav::ui::FontScope scope(FontId{12.5f, FontFamily::Bold});
    width_second = ImGui::GetFontSize();
  });
  EXPECT_EQ(first, 15.0f);  // bold is baked at the body size first
  EXPECT_EQ(second, 13.0f);  // whole pixels are baked, 12.5 drawn from 13
  EXPECT_FLOAT_EQ(width_first, 12.5f);
  EXPECT_FLOAT_EQ(width_second, 12.5f);
}

TEST(FontAccessors, KeycapChipSize) {
  drav::test::UiHarness h;
  drav::ui::Rect empty{}, ctrl{};
  float w = 0;
  drav::ui::RecordingPainter rec;
  h.run(2, [&] {
    // The lambda runs once per frame; without clearing, two frames would leave four rectangles
    // instead of the two expected.
    rec.clear();
    empty = drav::ui::keycap_chip("", &rec);
    ctrl = drav::ui::keycap_chip("Ctrl", &rec);
    w = drav::ui::text_width("Ctrl", drav::ui::proportional_font(11.0f));
  });
  EXPECT_FLOAT_EQ(empty.width(), 7.0f);
  EXPECT_FLOAT_EQ(empty.height(), 13.0f);
  EXPECT_GT(w, 10.0f);
  // The cap adds a fixed 7 points to its label, so a label 20 points wide gives a cap of 27. The
  // empty cap is that padding alone.
  EXPECT_FLOAT_EQ(ctrl.width(), w + 7.0f);
  auto rects = rec.all<drav::ui::RectShape>();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rounding, 3.0f);
  EXPECT_EQ(rects[0].fill, drav::ui::rgb(42, 42, 42));
  EXPECT_EQ(rects[0].stroke, (drav::ui::Stroke{1.0f, drav::ui::rgb(42, 42, 42)}));
  auto texts = rec.all<drav::ui::TextShape>();
  ASSERT_EQ(texts.size(), 1u);  // the empty cap shows only its frame
  EXPECT_EQ(texts[0].text, "Ctrl");
  EXPECT_EQ(texts[0].font, drav::ui::proportional_font(11.0f));
  EXPECT_EQ(texts[0].color, drav::ui::rgb(255, 255, 255));
  EXPECT_FLOAT_EQ(texts[0].anchor.x, ctrl.center().x);
}

TEST(FontAccessors, FillAvailableRectAndDivider) {
  drav::test::UiHarness h;
  drav::ui::RecordingPainter rec;
  drav::ui::Rect rule{}, zero{}, divider{};
  float y_before = 0, y_after = 0;
  h.run(2, [&] {
    rec.clear();
    rule = drav::ui::fill_available_rect(drav::ui::rgb(30, 30, 30), &rec);
    // The child is exactly as wide as the later indent, so the second rule has no width left, and
    // narrow enough to shrink the divider's line to nothing.
    ImGui::BeginChild("narrow", ImVec2(24.0f, 100.0f));
    y_before = ImGui::GetCursorScreenPos().y;
    divider = drav::ui::paint_divider_line(&rec);
    y_after = ImGui::GetCursorScreenPos().y;
    ImGui::Indent(24.0f);  // nothing left to the right edge
    zero = drav::ui::fill_available_rect(drav::ui::rgb(30, 30, 30), &rec);
    ImGui::EndChild();
  });
  EXPECT_FLOAT_EQ(rule.height(), 1.0f);
  EXPECT_FLOAT_EQ(rule.width(), 1280.0f - 16.0f);
  EXPECT_FLOAT_EQ(zero.width(), 0.0f);
  auto rects = rec.all<drav::ui::RectShape>();
  ASSERT_EQ(rects.size(), 1u);  // the zero-width rule paints nothing
  EXPECT_EQ(rects[0].fill, drav::ui::rgb(30, 30, 30));
  EXPECT_EQ(rects[0].rounding, 0.0f);

  auto lines = rec.all<drav::ui::LineShape>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(divider.height(), 1.0f);
  EXPECT_FLOAT_EQ(divider.width(), 24.0f);
  EXPECT_FLOAT_EQ(lines[0].a.x, lines[0].b.x);  // 24 points wide: a zero-length line
  EXPECT_FLOAT_EQ(lines[0].a.y, divider.center().y);
  EXPECT_EQ(lines[0].stroke, (drav::ui::Stroke{1.0f, drav::ui::rgb(55, 55, 55)}));
  // 4 + spacing, the row, 4 + spacing.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // ImGui adds the item spacing after each of the three items: gap, row, gap. With a spacing of 4
  // the row starts 8 points down and the cursor ends 4 + 1 + 4 + 12 = 21 points down.
  EXPECT_FLOAT_EQ(divider.min.y - y_before, 4.0f + spacing);
  EXPECT_FLOAT_EQ(y_after - y_before, 4.0f + 1.0f + 4.0f + 3 * spacing);
}

}  // namespace

namespace {

TEST(FontAccessors, SizesInUseSurviveAStyleChange) {
  drav::test::UiHarness h;
  // Asking for the font is enough to get it baked; no text has to be drawn with it.
  auto draw = [] { drav::ui::font_for(drav::ui::bold_font(18.0f)); };
  h.run(2, draw);
  float baked = 0;
  h.run(1, [&] { baked = drav::ui::font_for(drav::ui::bold_font(18.0f))->FontSize; });
  EXPECT_EQ(baked, 18.0f);
  // The mode is set without naming a context, so it is put back to 0 at the end for the tests that
  // follow.
  drav::ui::set_theme_mode(1);
  drav::ui::apply_style(h.context(), 15.0f);
  h.run(1, [&] { baked = drav::ui::font_for(drav::ui::bold_font(18.0f))->FontSize; });
  EXPECT_EQ(baked, 18.0f);  // drawn exactly in the first frame after the switch
  drav::ui::set_theme_mode(0);
}

}  // namespace

namespace {

// Compares addresses only and never reads through the pointer, so it can be given a font whose
// atlas is already gone.
bool in_atlas_of_current_context(const ImFont* f) {
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
    if (font == f) return true;
  return false;
}

// Frames of two windows in turn, and a window opened after another closed: each asks its own
// atlas for its fonts.
TEST(FontAccessors, EachContextGetsItsOwnAtlasFonts) {
  // Held by pointer so that it can be destroyed while b lives on.
  auto a = std::make_unique<drav::test::UiHarness>();
  drav::test::UiHarness b;
  const FontId id = drav::ui::bold_font(16.0f);
  auto check = [&] { EXPECT_TRUE(in_atlas_of_current_context(drav::ui::font_for(id))); };
  // Alternating contexts would expose a font remembered from the previous frame's context, since
  // its address is not in the current atlas.
  for (int i = 0; i < 3; ++i) {
    a->run(1, check);
    b.run(1, check);
  }
  a.reset();
  // Created right after a is destroyed, so memory may be reused at the same address; a lookup that
  // went by address alone could then return a dead font.
  drav::test::UiHarness c;
  c.run(2, check);
  b.run(1, check);
}

// A family the set lacks draws with the proportional font of the size once that is baked.
TEST(FontAccessors, AMissingFamilyDrawsWithTheProportionalFont) {
  drav::test::UiHarness h;
  auto defs = drav::ui::default_font_definitions();
  ASSERT_FALSE(defs.family(FontFamily::MonoBold));
  drav::ui::install_font_definitions(h.context(), defs);
  const ImFont* asked = nullptr;
  const ImFont* proportional = nullptr;
  // Both fonts are requested in each frame and only the last frame's answers are kept, by which
  // time the proportional 14 is baked.
  h.run(3, [&] {
    asked = drav::ui::font_for(FontId{14.0f, FontFamily::MonoBold});
    proportional = drav::ui::font_for(FontId{14.0f, FontFamily::Proportional});
  });
  ASSERT_TRUE(proportional);
  // The same font object is expected, not merely one of equal size.
  EXPECT_EQ(asked, proportional);
  EXPECT_EQ(proportional->FontSize, 14.0f);
}

}  // namespace
