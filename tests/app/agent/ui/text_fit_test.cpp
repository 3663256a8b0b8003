#include "agent/ui/helpers/text_fit.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/text_layout.h"
#include "drav/ui/text_measure.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

// Every character is 10 points wide, "…" included.
struct FixedAdvance {
  int calls = 0;
  float operator()(std::string_view s) {
    ++calls;
    return 10.0f * float(drav::core::char_count(s));
  }
};

enum class Cut { End, Start, Middle };

std::string cut(Cut which, std::string_view text, float width, FixedAdvance& m) {
  switch (which) {
    case Cut::End: return truncate_to_width(text, width, m);
    case Cut::Start: return truncate_start_to_width(text, width, m);
    case Cut::Middle: return one_line_truncated(text, width, m);
  }
  return {};
}

TEST(TextFit, CutsWithAFixedAdvance) {
  struct Case {
    Cut cut;
    std::string text;
    float width;
    std::string want;
  };
  const std::vector<Case> cases = {
      {Cut::End, "", 0, ""},
      {Cut::Start, "", 0, ""},
      {Cut::Middle, "", 0, ""},
      // Narrower than "…" itself.
      {Cut::End, "abcdef", 5, "…"},
      {Cut::Start, "abcdef", 5, "…"},
      {Cut::Middle, "abcdef", 5, "…"},
      // Ten characters where seven and "…" fit.
      {Cut::End, "abcdefghij", 80, "abcdefg…"},
      {Cut::Start, "abcdefghij", 80, "…defghij"},
      {Cut::Middle, "abcdefghij", 80, "abc…ghij"},
      // Six of them and "…": the head takes three, the tail three.
      {Cut::Middle, "abcdefghij", 70, "abc…hij"},
      // Whole texts that fit come back as they are.
      {Cut::End, "abc", 30, "abc"},
      {Cut::Start, "abc", 30, "abc"},
      {Cut::Middle, "abc", 30, "abc"},
      // Multi-byte characters are never split.
      {Cut::End, "äöüßéèê", 40, "äöü…"},
      {Cut::Start, "äöüßéèê", 40, "…éèê"},
      {Cut::Middle, "äöüßéèê", 40, "ä…èê"},
  };
  for (const Case& c : cases) {
    FixedAdvance m;
    EXPECT_EQ(cut(c.cut, c.text, c.width, m), c.want) << int(c.cut) << " " << c.text << " @" << c.width;
  }
}

TEST(TextFit, NeverTheWholeTextWithAnEllipsis) {
  // A measure that would let the whole text plus "…" through.
  auto odd = [](std::string_view s) { return s.find("…") != std::string_view::npos ? 0.0f : 100.0f; };
  EXPECT_EQ(truncate_to_width("abcd", 50, odd), "abc…");
  EXPECT_EQ(truncate_start_to_width("abcd", 50, odd), "…bcd");
  EXPECT_EQ(one_line_truncated("abcd", 50, odd), "a…cd");
}

TEST(TextFit, LayoutsPerCallStayLogarithmic) {
  for (std::size_t n : {2u, 10u, 100u, 2000u}) {
    const std::string text(n, 'x');
    for (Cut which : {Cut::End, Cut::Start, Cut::Middle}) {
      FixedAdvance m;
      cut(which, text, 95, m);
      EXPECT_LE(m.calls, int(std::log2(double(n))) + 2) << n << " " << int(which);
    }
    FixedAdvance fitting;
    truncate_to_width(text, 1e9f, fitting);
    EXPECT_EQ(fitting.calls, 1);
  }
}

TEST(TextFit, RealAtlasCutsFitAndAreLongest) {
  drav::test::UiHarness h;
  const drav::ui::FontId font = drav::ui::proportional_font(13);
  const std::string text = "Reading the configuration of the build and every test folder";
  h.run(1, [&] {
    for (float width : {40.0f, 90.0f, 150.0f, 260.0f}) {
      const std::string end = truncate_to_width(text, font, width);
      EXPECT_LE(drav::ui::text_width(end, font), width) << end;
      ASSERT_TRUE(end.ends_with("…"));
      // One more character of the text would not fit.
      const std::size_t kept = drav::core::char_count(end) - 1;
      const std::string longer = std::string(drav::core::truncate_chars(text, kept + 1)) + "…";
      EXPECT_GT(drav::ui::text_width(longer, font), width) << longer;

      const std::string mid = one_line_truncated(text, font, width);
      EXPECT_LE(drav::ui::text_width(mid, font), width) << mid;
      const std::string start = truncate_start_to_width(text, font, width);
      EXPECT_LE(drav::ui::text_width(start, font), width) << start;
      EXPECT_TRUE(start.starts_with("…"));
    }
  });
}

TEST(Flatten, WhiteSpaceAndControlCharacters) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"a\n\n  b\tc", "a b c"},
      {"ab\acd", "abcd"},
      {"ab \a cd", "ab cd"},
      {" \t\r\n\a\x1b ", ""},
      {"  lead and trail  ", "lead and trail"},
      {"x\u00A0y\u3000z\u2028w", "x y z w"},
      {"nel\u0085line", "nel line"},
      {"c1\u0080\u009Fgone", "c1gone"},
      {"del\x7f", "del"},
      {"é\u2009è", "é è"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flatten_to_one_line(c.in), c.want) << c.in;
    EXPECT_EQ(flatten_to_one_line(c.want), c.want) << "flattening twice changes nothing";
  }
  FixedAdvance m;
  EXPECT_EQ(one_line_truncated("a\n\n  b\tc", 1000, m), "a b c");
}

TEST(TextFit, TakeChars) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"hello", 10, "hello"}, {"hello", 0, ""}, {"hello", 2, "he"}, {"äöü", 2, "äö"}, {"a😀b", 2, "a😀"}, {"", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(take_chars(c.text, c.n), c.want) << c.text << " " << c.n;
}

TEST(Reveal, StepsFromStoredProgress) {
  // A first look in fast mode shows the whole text at once.
  RevealStep s = advance_reveal(std::nullopt, 500, true, 10.0);
  EXPECT_EQ(s.next.count, 500.0f);
  EXPECT_FALSE(s.repaint);
  // Slow mode starts from nothing and asks for frames.
  s = advance_reveal(std::nullopt, 500, false, 10.0);
  EXPECT_EQ(s.next.count, 0.0f);
  EXPECT_TRUE(s.repaint);
  // A shrinking target is taken at once.
  s = advance_reveal(RevealProgress{10.0, 300}, 120, false, 10.5);
  EXPECT_EQ(s.next.count, 120.0f);
  // After a pause of five seconds only 0.1 s counts: (1000 / 0.6) × 0.1 characters.
  s = advance_reveal(RevealProgress{0.0, 0}, 1000, false, 5.0);
  EXPECT_NEAR(s.next.count, 1000.0f / 0.6f * 0.1f, 0.01f);
  // Near the end the minimum speed applies: 140 characters per second slow, 600 fast.
  s = advance_reveal(RevealProgress{0.0, 990}, 1000, false, 0.05);
  EXPECT_NEAR(s.next.count, 997.0f, 0.01f);
  s = advance_reveal(RevealProgress{0.0, 900}, 1000, true, 0.1);
  EXPECT_NEAR(s.next.count, 960.0f, 0.01f);
  // Never past the target.
  s = advance_reveal(RevealProgress{0.0, 999}, 1000, true, 0.1);
  EXPECT_EQ(s.next.count, 1000.0f);
}

TEST(Reveal, CountGrowsOverFramesAndAsksForRepaints) {
  drav::test::UiHarness h;
  std::uint64_t shown = 0;
  bool repaint = false;
  h.run(1, [&] { shown = reveal_char_count(7, 100, false); });
  EXPECT_EQ(shown, 0u);
  for (int i = 0; i < 3; ++i) {
    h.run(1, [&] { shown = reveal_char_count(7, 100, false); });
    repaint = h.repaint_deadline().has_value();
  }
  // Three frames of 1/60 s, each at (100 − shown) / 0.6 per second: 2.78, 5.48, 8.10.
  EXPECT_EQ(shown, 8u);
  EXPECT_TRUE(repaint);
}

TEST(TextFit, AgentTextSizeClamps) {
  EXPECT_EQ(agent_text_size_for(15), drav::ui::monospace_font(13));
  EXPECT_EQ(agent_text_size_for(8), drav::ui::monospace_font(10));
  EXPECT_EQ(agent_text_size_for(40), drav::ui::monospace_font(18));
}

TEST(TextFit, LeadGlyphLayoutColoursTheFirstCharacter) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    const auto g = layout_lead_glyph_text("✦ Working on it", drav::ui::rgb(1, 2, 3), 400);
    ASSERT_EQ(g->job().sections.size(), 2u);
    EXPECT_EQ(g->job().sections[0].format.color, drav::ui::rgb(1, 2, 3));
    EXPECT_EQ(g->job().text.substr(0, g->job().sections[0].byte_end), "✦");
    EXPECT_EQ(g->job().sections[1].format.color, primary_text_color());
    const auto c = layout_caption_text("a caption that wraps at a narrow width", 60);
    EXPECT_GT(c->rows().size(), 1u);
  });
}

}  // namespace

namespace {

TEST(TextFit, RememberedCutsMatchTheCutsAndAreKeptWhileAsked) {
  drav::test::UiHarness h;
  const drav::ui::FontId font = drav::ui::proportional_font(13);
  const std::string text = "a long card title\nthat needs   flattening and cutting to fit";
  const char* first = nullptr;
  // Frames that bake the size first, so the atlas stays as it is below.
  h.run(2, [&] { one_line_truncated(text, font, 90); });
  h.run(1, [&] {
    EXPECT_EQ(remembered_cut(CutKind::End, text, font, 90), truncate_to_width(text, font, 90));
    EXPECT_EQ(remembered_cut(CutKind::Start, text, font, 90), truncate_start_to_width(text, font, 90));
    EXPECT_EQ(remembered_cut(CutKind::FlatEnd, text, font, 90), truncate_to_width(flatten_to_one_line(text), font, 90));
    EXPECT_EQ(remembered_cut(CutKind::Middle, text, font, 90), one_line_truncated(text, font, 90));
    // Another width is another cut.
    EXPECT_EQ(remembered_cut(CutKind::Middle, text, font, 150), one_line_truncated(text, font, 150));
    first = remembered_cut(CutKind::Middle, text, font, 90).data();
  });
  h.run(1, [&] { EXPECT_EQ(remembered_cut(CutKind::Middle, text, font, 90).data(), first); });
  // A custom cut under its own kind.
  h.run(1, [&] {
    const auto shout = [](CutKind, std::string_view t, drav::ui::FontId, float) { return std::string(t) + "!"; };
    EXPECT_EQ(remembered_cut(CutKind::ChipTitle, "hey", font, 10, shout), "hey!");
  });
}

}  // namespace

namespace {

TEST(TextFit, RememberedCutsAreDroppedWhenTheAtlasChanges) {
  drav::test::UiHarness h;
  // A size not baked yet: the first frames measure with a stand-in font.
  const drav::ui::FontId font = drav::ui::proportional_font(23);
  const std::string text = "measured before and after the atlas bakes this size";
  std::string before, after, direct;
  std::uint64_t gen_before = 0, gen_after = 0;
  h.run(1, [&] {
    gen_before = drav::ui::atlas_generation(ImGui::GetCurrentContext());
    before = remembered_cut(CutKind::End, text, font, 200);
  });
  h.run(3, [&] {
    gen_after = drav::ui::atlas_generation(ImGui::GetCurrentContext());
    after = remembered_cut(CutKind::End, text, font, 200);
    direct = truncate_to_width(text, font, 200);
  });
  ASSERT_NE(gen_before, gen_after) << "the harness rebuilt no atlas";
  EXPECT_EQ(after, direct);
}

}  // namespace

namespace {

// The font cuts read advances once; they must give what the searches give when every
// candidate is laid out whole with the same font.
TEST(TextFit, FontCutsMatchTheSearchesOverWholeLayouts) {
  drav::test::UiHarness h;
  const drav::ui::FontId font = drav::ui::proportional_font(13);
  const auto laid_out = [&](std::string_view s) { return drav::ui::text_width_within(s, font, FLT_MAX, false); };
  // Pieces that texts are made of: scripts, white space and controls, zero-width and
  // combining marks, line breaks and ill-formed bytes.
  const std::vector<std::string> pieces = {
      "a", "W", "i", "fix", " ", "  ", "\t", "\n", "\r", "\x07", "\x7f", "é", "Ж", "構", "ファ", "🙂", "\u200B",
      "e\u0301", "\u00A0", "\u3000", "\u2028", "…", "\xE2\x82", "\x80", "\xF0\x9F", "\xC3", "\xFF", "/usr/src/"};
  std::vector<std::string> texts = {
      "",
      "Reading the configuration of the build and every test folder",
      std::string(3000, ' ') + "words after a long run of spaces" + std::string(3000, '\t'),
      std::string(2000, 'x') + "\n" + std::string(2000, 'y'),
      "short last line\n" + std::string(1500, 'z'),
      std::string(1500, 'z') + "\nend",
      "\xE2\x82" + std::string(1200, 'q'),
      std::string(1200, 'q') + "\xE2" + std::string(1200, 'r'),
  };
  // An ill-formed lead byte at each distance before the kept tail swallows bytes after it.
  for (const char* lead : {"\xE2", "\xF0"})
    for (std::size_t i = 0; i < 80; ++i) texts.push_back(std::string(600, 'i') + lead + std::string(i, 'W'));
  std::string zero_width;
  for (int i = 0; i < 1500; ++i) zero_width += "\u200B";
  texts.push_back(zero_width + "visible text at the end of many zero-width spaces" + zero_width);
  std::mt19937 rng(11);
  for (int i = 0; i < 400; ++i) {
    std::string t;
    const std::size_t count = i < 200 ? rng() % 40 : rng() % 900;
    // Most texts stay well-formed so the fast path runs; a share carries the odd pieces.
    const std::size_t pool = i % 4 == 0 ? pieces.size() : 22;
    for (std::size_t k = 0; k < count; ++k) t += pieces[rng() % pool];
    texts.push_back(t);
  }
  h.run(2, [&] {});  // bakes the size, so the atlas stays as it is below
  h.run(1, [&] {
    for (const std::string& t : texts) {
      for (float width : {0.0f, 4.0f, 9.0f, 30.0f, 75.5f, 150.0f, 260.0f, 700.0f, -3.0f}) {
        ASSERT_EQ(truncate_to_width(t, font, width), truncate_to_width(t, width, laid_out)) << t << " @" << width;
        ASSERT_EQ(truncate_start_to_width(t, font, width), truncate_start_to_width(t, width, laid_out))
            << t << " @" << width;
        ASSERT_EQ(one_line_truncated(t, font, width), one_line_truncated(t, width, laid_out)) << t << " @" << width;
      }
    }
  });
}

}  // namespace
