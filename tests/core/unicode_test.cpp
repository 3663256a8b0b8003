/*
 * Runs literal UTF-8 strings and single code points through case mapping, character classes,
 * trimming and iteration, and compares exact results. Most tests walk a table or a loop, so a new
 * case is mainly a new row. One takes ICU itself as the reference for ASCII white space, and the
 * last calls the mapping functions from several threads at once.
 */
#include "drav/core/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <thread>
#include <vector>

namespace drav::core {
namespace {

TEST(CoreUnicode, FullCaseMapping) {
  struct Case {
    std::string in, lower, upper;
  };
  // A literal such as "stra\xC3\x9F" "e" is split because a hex escape takes as many hex digits as
  // follow: joined, \x9Fe would be read as one escape and the e would be lost.
  for (const auto& c : std::vector<Case>{
           {"Hello World", "hello world", "HELLO WORLD"},
           {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},                          // ß → SS
           {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",   // ΟΔΟΣ → οδος (final ς)
            "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},
           {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},                                       // İ → i + combining dot
           {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI"},                                      // ﬁ ligature
           {"bad\xFF", "bad\xEF\xBF\xBD", "BAD\xEF\xBF\xBD"},
           {"", "", ""},
       }) {
    EXPECT_EQ(to_lower(c.in), c.lower) << c.in;
    EXPECT_EQ(to_upper(c.in), c.upper) << c.in;
  }
  EXPECT_EQ(char_to_upper(U'\u00DF'), "SS");
  EXPECT_EQ(char_to_lower(U'A'), "a");
}

TEST(CoreUnicode, CaseMappingGrowsPastTheFirstGuess) {
  // U+0390 (2 bytes) upper-cases to three characters of 2 bytes each.
  std::string s;
  // 1000 characters of 2 bytes make 2000 bytes in and 6000 out, so an output buffer sized from the
  // input has to grow.
  for (int i = 0; i < 1000; ++i) s += "\xCE\x90";
  std::string up = to_upper(s);
  EXPECT_EQ(up.size(), 6000u);
  EXPECT_TRUE(up.starts_with("\xCE\x99\xCC\x88\xCC\x81"));
  EXPECT_TRUE(is_valid_utf8(up));
}

TEST(CoreUnicode, CharacterClasses) {
  struct Case {
    char32_t cp;
    bool space, alpha, numeric, control;
  };
  for (auto c : {Case{U' ', true, false, false, false}, Case{U'\t', true, false, false, true},
                 Case{U'\u00A0', true, false, false, false}, Case{U'\u2028', true, false, false, false},
                 Case{U'\u3000', true, false, false, false}, Case{U'\u200B', false, false, false, false},
                 Case{U'a', false, true, false, false}, Case{U'\u00E9', false, true, false, false},
                 Case{U'\u4E2D', false, true, false, false}, Case{U'7', false, false, true, false},
                 Case{U'\u0663', false, false, true, false}, Case{U'\u2167', false, true, true, false},
                 Case{U'\u00BD', false, false, true, false}, Case{U'\x7F', false, false, false, true},
                 Case{U'_', false, false, false, false}}) {
    EXPECT_EQ(is_white_space(c.cp), c.space) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(is_alphabetic(c.cp), c.alpha) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(is_numeric(c.cp), c.numeric) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(is_control(c.cp), c.control) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(is_alphanumeric(c.cp), c.alpha || c.numeric);
  }
  EXPECT_TRUE(is_lowercase(U'a'));
  EXPECT_TRUE(is_uppercase(U'\u00C9'));
}

TEST(CoreUnicode, TrimUsesWhiteSpace) {
  EXPECT_EQ(trim("\u3000\t x y \u00A0\n"), "x y");
  EXPECT_EQ(trim_start("  a "), "a ");
  EXPECT_EQ(trim_end("  a \u2029"), "  a");
  EXPECT_EQ(trim("\u200Bx\u200B"), "\u200Bx\u200B");  // zero-width space is not White_Space
  EXPECT_EQ(trim(" \xFF "), "\xFF");                   // invalid bytes stop the trim
  EXPECT_EQ(trim("   "), "");
  // ASCII bytes are judged without ICU: each must go exactly when ICU calls it White_Space.
  for (int c = 0; c < 0x80; ++c) {
    // The braces list characters, so for c = 0 the string still holds three bytes: NUL, x, NUL.
    const std::string s{char(c), 'x', char(c)};
    const bool white = u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
    EXPECT_EQ(trim(s), white ? std::string_view("x") : std::string_view(s)) << c;
  }
}

TEST(CoreUnicode, CodePointIteration) {
  // The byte offsets are 0 for a, 1 for é, 3 for the stray FF and 4 for the emoji.
  std::string s = "a\xC3\xA9\xFF\xF0\x9F\x98\x80";
  std::vector<CodePoint> got(code_points(s).begin(), code_points(s).end());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].value, U'a');
  EXPECT_EQ(got[1].value, U'\u00E9');
  EXPECT_EQ(got[1].offset, 1u);
  EXPECT_EQ(got[2].value, kReplacementChar);
  // The flag tells a replaced byte from a U+FFFD that really stands in the text.
  EXPECT_FALSE(got[2].valid);
  EXPECT_EQ(got[3].value, U'\U0001F600');
  EXPECT_EQ(got[3].offset, 4u);
  EXPECT_EQ(got[3].length, 4u);
  EXPECT_EQ(to_utf32(s), U"a\u00E9\uFFFD\U0001F600");
  // Not a round trip: the FF byte has become EF BF BD, so 8 bytes come back as 10.
  EXPECT_EQ(from_utf32(U"a\u00E9\uFFFD\U0001F600"), "a\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(CoreUnicode, CaseMappingFromManyThreads) {
  std::vector<std::thread> ts;
  std::atomic<int> ok{0};
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&] {
      // Each thread counts its successes in the atomic, so 8 × 500 iterations with both mappings
      // right give 4000, and one failure leaves the sum short.
      for (int i = 0; i < 500; ++i)
        if (to_upper("stra\xC3\x9F" "e") == "STRASSE" && to_lower("\xC3\x89T\xC3\x89") == "\xC3\xA9t\xC3\xA9") ++ok;
    });
  // Joining comes before reading the counter; destroying a thread that is still joinable would
  // also end the program.
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok, 4000);
}

}  // namespace
}  // namespace drav::core
