// Glyphs no font of the set has come from the system's fonts (fontconfig) on first use: '日'
// baked that way must be the glyph FreeType draws from the file fontconfig names, at the cell
// font's em, two cells wide in the monospace family; text the set covers never loads fontconfig.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_internal.h>

#include "drav/core/thread.h"
#include "drav/ui/font_atlas.h"
#include "support/ui_harness.h"

namespace {

using drav::ui::FontFamily;
using drav::ui::FontId;

constexpr const char* kCjkFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kHackFile = "/usr/share/fonts/truetype/hack/Hack-Regular.ttf";

ImFont* mono() { return drav::ui::font_for(FontId{13.0f, FontFamily::Monospace}); }

void draw_mono(const char* utf8) {
  ImGui::PushFont(mono());
  ImGui::TextUnformatted(utf8);
  ImGui::PopFont();
}

bool mapped(const char* name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

bool fontconfig_mapped() { return mapped("libfontconfig"); }

// Frames that draw '日' until the monospace font has it, or the time is up; whether it came.
bool draw_ideograph_until_drawn(drav::test::UiHarness& h, std::chrono::steady_clock::time_point give_up) {
  bool drawn = false;
  while (!drawn && std::chrono::steady_clock::now() < give_up) {
    h.run(1, [&] {
      draw_mono("\xE6\x97\xA5");  // 日
      drawn = mono()->FindGlyphNoFallback(ImWchar(U'日')) != nullptr;
    });
    if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return drawn;
}

std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

struct Bitmap {
  int w = 0, h = 0;
  std::vector<unsigned char> a;
  int at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : a[std::size_t(y) * w + x]; }
};

// The glyph as FreeType draws it unhinted, the face sized so that its ascender to descender
// spans `pixels`.
Bitmap freetype_glyph(const std::string& file, long index, char32_t cp, int pixels) {
  Bitmap out;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return out;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = FT_Long(pixels) * 64;
    FT_Request_Size(face, &req);
    if (FT_Load_Char(face, cp, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = face->glyph->bitmap;
      out.w = int(bm.width);
      out.h = int(bm.rows);
      out.a.resize(std::size_t(out.w) * out.h);
      for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.a[std::size_t(y) * out.w + x] = bm.buffer[y * bm.pitch + x];
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

// Ascender to descender of a face, in ems.
float line_extent(const std::string& file, long index = 0) {
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  float e = 0;
  if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
    e = float(face->ascender - face->descender) / float(face->units_per_EM);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return e;
}

// The glyph's pixels in the atlas texture (alpha, or the alpha of the colour copy).
Bitmap atlas_glyph(const ImFontGlyph& g) {
  Bitmap out;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const int tw = atlas->TexWidth, th = atlas->TexHeight;
  const int x0 = int(std::lround(g.U0 * tw)), y0 = int(std::lround(g.V0 * th));
  out.w = int(std::lround(g.U1 * tw)) - x0;
  out.h = int(std::lround(g.V1 * th)) - y0;
  out.a.resize(std::size_t(std::max(out.w, 0)) * std::max(out.h, 0));
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const std::size_t i = std::size_t(y0 + y) * tw + x0 + x;
      out.a[std::size_t(y) * out.w + x] =
          atlas->TexPixelsAlpha8 ? atlas->TexPixelsAlpha8[i]
                                 : (atlas->TexPixelsRGBA32 ? (atlas->TexPixelsRGBA32[i] >> 24) & 0xFF : 0);
    }
  return out;
}

TEST(SystemFallbackGlyphs, IdeographComesFromTheSystemFontAtTheCellFontsEm) {
  ASSERT_TRUE(std::filesystem::exists(kCjkFile)) << "scripts/install-deps installs fonts-noto-cjk";
  // fontconfig's own command names the face, independently of the program.
  const std::string named = command_output("fc-match -f '%{file}:%{index}' 'monospace:charset=65e5'");
  const auto colon = named.rfind(':');
  ASSERT_NE(colon, std::string::npos) << named;
  const std::string file = named.substr(0, colon);
  const long index = std::stol(named.substr(colon + 1));
  ASSERT_EQ(file, kCjkFile) << named;

  drav::test::UiHarness h;
  float pixels = 0, cell = 0;
  bool before = true;
  h.run(1, [] { mono(); });  // the size is baked at the next rebuild
  h.run(1, [&] {
    before = mono()->FindGlyphNoFallback(ImWchar(U'日')) != nullptr;
    draw_mono("\xE6\x97\xA5");  // 日
  });
  EXPECT_FALSE(before);
  const ImFontGlyph* g = nullptr;
  Bitmap ours;
  h.run(1, [&] {
    pixels = mono()->FontSize;
    cell = mono()->FindGlyphNoFallback(ImWchar('M'))->AdvanceX;
    g = mono()->FindGlyphNoFallback(ImWchar(U'日'));
    if (g) ours = atlas_glyph(*g);
  });
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->Visible);
  // Two cells wide, its ink inside them.
  EXPECT_FLOAT_EQ(g->AdvanceX, 2.0f * cell);
  EXPECT_GE(g->X0, 0.0f);
  EXPECT_LE(g->X1, 2.0f * cell);

  // The reference: the same face with the em the cell font (Hack) has at this pixel height,
  // in the whole pixels the atlas is baked in.
  const float hack = line_extent(kHackFile), cjk = line_extent(file, index);
  ASSERT_GT(hack, 0.0f);
  ASSERT_GT(cjk, 0.0f);
  const Bitmap ref = freetype_glyph(file, index, U'日', int(std::lround(pixels * cjk / hack)));
  ASSERT_GT(ref.w, 4);
  EXPECT_NEAR(ours.w, ref.w, 1);
  EXPECT_NEAR(ours.h, ref.h, 1);
  long diff = 0, ink = 0;
  for (int y = 0; y < std::max(ours.h, ref.h); ++y)
    for (int x = 0; x < std::max(ours.w, ref.w); ++x) {
      diff += std::abs(ours.at(x, y) - ref.at(x, y));
      ink += ref.at(x, y);
    }
  ASSERT_GT(ink, 0);
  auto show = [](const Bitmap& b) {
    std::string s;
    for (int y = 0; y < b.h; ++y) {
      for (int x = 0; x < b.w; ++x) s += " .:-=+*#%@"[b.at(x, y) * 9 / 255];
      s += '\n';
    }
    return s;
  };
  EXPECT_LT(double(diff) / double(ink), 0.15) << "atlas\n" << show(ours) << "FreeType\n" << show(ref);
}

// Hangul and kana come the same way; a neighbour of an ideograph is not baked with it. Every
// family of the size the text was drawn at gets them.
TEST(SystemFallbackGlyphs, WideGlyphsAreBakedOneByOneInEveryCellFamily) {
  drav::test::UiHarness h;
  h.run(1, [] {
    drav::ui::font_for(FontId{13.0f, FontFamily::Proportional});
    draw_mono("\xED\x95\x9C \xE3\x81\x82 \xE4\xB8\xAD");  // 한 あ 中
  });
  h.run(1, [&] {
    for (FontFamily f : {FontFamily::Monospace, FontFamily::MonoBold}) {
      ImFont* font = drav::ui::font_for(FontId{13.0f, f});
      const float cell = font->FindGlyphNoFallback(ImWchar('M'))->AdvanceX;
      for (char32_t cp : {U'한', U'あ', U'中'}) {
        const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(cp));
        ASSERT_NE(g, nullptr) << drav::ui::family_name(f) << " " << std::uint32_t(cp);
        EXPECT_TRUE(g->Visible);
        EXPECT_FLOAT_EQ(g->AdvanceX, 2.0f * cell) << std::uint32_t(cp);
      }
      EXPECT_EQ(font->FindGlyphNoFallback(ImWchar(U'中' + 1)), nullptr);
    }
    // The proportional family gets the glyph at its own advance.
    ImFont* body = drav::ui::font_for(FontId{13.0f, FontFamily::Proportional});
    const ImFontGlyph* g = body->FindGlyphNoFallback(ImWchar(U'中'));
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->AdvanceX, 0.0f);
  });
}

// Text of many scripts at once (binary noise shows such text) asks the system for several fonts;
// a frame asks only for a share of them, and the rest come in later frames, none given up.
TEST(SystemFallbackGlyphs, ManyScriptsInOneFrameAllArriveOverLaterFrames) {
  const char32_t cps[] = {U'\u0E01', U'\u0915', U'\u1200', U'\u0B85', U'\u05D0'};  // Thai, Devanagari, Ethiopic, Tamil, Hebrew
  const char* text = "\xE0\xB8\x81 \xE0\xA4\x95 \xE1\x88\x80 \xE0\xAE\x85 \xD7\x90";
  for (char32_t cp : cps) {
    char query[64];
    std::snprintf(query, sizeof query, "fc-list ':charset=%x' file | head -1", unsigned(cp));
    ASSERT_FALSE(command_output(query).empty()) << "scripts/install-deps installs fonts-noto-core: " << query;
  }
  // Before the window draws, each frame asks within its budget; once it draws, one lookup at
  // a time runs beside the frames and a later frame takes its answer.
  for (const bool window_draws : {false, true}) {
    drav::test::UiHarness h;
    h.run(1, [] { mono(); });
    drav::ui::set_background_font_builds(h.context(), window_draws);
    int missing = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int frame = 0; std::chrono::steady_clock::now() < give_up && (window_draws || frame < 40); ++frame) {
      h.run(1, [&] {
        draw_mono(text);
        missing = 0;
        for (char32_t cp : cps) missing += mono()->FindGlyphNoFallback(ImWchar(cp)) == nullptr;
      });
      if (missing == 0) break;
      if (window_draws) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(missing, 0) << (window_draws ? "with the window drawing" : "before the window draws");
  }
}

// The lookup's worker also opens and reads the font it found, so a font file that has to come
// from the disk (the first ideograph after the machine dropped its cache) never holds up a frame.
TEST(SystemFallbackGlyphs, TheFoundFontIsReadBesideTheFramesNotInOne) {
  drav::test::UiHarness h;
  h.run(1, [] { mono(); });
  drav::ui::set_background_font_builds(h.context(), true);
  ASSERT_FALSE(mapped(kCjkFile));
  h.run(1, [] { draw_mono("\xE6\x97\xA5"); });  // 日: the lookup starts
  // No frame runs meanwhile: only the worker can map the file.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!mapped(kCjkFile) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(mapped(kCjkFile));
  EXPECT_TRUE(draw_ideograph_until_drawn(h, give_up));
}

// A lookup that cannot get a worker is asked in the frame, as before the window drew.
TEST(SystemFallbackGlyphs, WithoutAWorkerTheLookupRunsInTheFrame) {
  drav::test::UiHarness h;
  h.run(1, [] { mono(); });
  drav::ui::set_background_font_builds(h.context(), true);
  drav::core::testing::refuse_thread_starts("drav-font-find");
  // The glyph joins at the next rebuild, which runs on a worker of its own.
  const bool drawn = draw_ideograph_until_drawn(h, std::chrono::steady_clock::now() + std::chrono::seconds(20));
  drav::core::testing::refuse_thread_starts("");
  EXPECT_TRUE(drawn);
}

// What the embedded and symbol fonts draw, and code points no font has, never open fontconfig:
// a session that shows no such text keeps its memory.
TEST(SystemFallbackGlyphs, FontconfigIsLoadedOnlyForTextTheSetLacks) {
  drav::test::UiHarness h;
  h.run(2, [] { draw_mono("ls -la ~/work \xCE\xB1\xCE\xB2 \xE2\x94\x80 \xF3\xB0\x80\x80 \xEF\xBF\xBD"); });
  h.run(1, [] {});
  EXPECT_FALSE(fontconfig_mapped());
  h.run(2, [] { draw_mono("\xE6\x97\xA5"); });
  EXPECT_TRUE(fontconfig_mapped());
}

}  // namespace
