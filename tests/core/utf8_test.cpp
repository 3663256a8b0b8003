/*
 * Checks decoding, encoding, counting and cutting of UTF-8 text, with most weight on ill-formed
 * input. Tables of byte strings pin the number of replacement characters for whole strings and for
 * stream pieces, and a seeded run of random strings compares the lossy decoder with Python's. That
 * last comparison needs /usr/bin/python3 and a writable temporary directory.
 */
#include "drav/core/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "support/temp_home.h"

namespace drav::core {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(CoreUtf8, LossyDecodeReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string in, out;
  };
  const std::string R = kFFFD;
  // In the last row F1 80 80, E1 80 and C2 are each a start that breaks off, so they give one
  // replacement apiece; after b the lone 80 gives one, and after c the bytes 80 and BF give one
  // each.
  for (const auto& c : std::vector<Case>{
           {"plain ascii", "plain ascii"},
           {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
           {"\x80", R},
           {"\x80\x80", R + R},                           // lone continuations: one each
           {"\xC3", R},                                   // truncated 2-byte
           {"a\xE2\x82", "a" + R},                        // truncated 3-byte: one for both bytes
           {"\xF0\x9F\x98", R},                           // truncated 4-byte
           {"\xE0\x80\x80", R + R + R},                   // overlong: E0 needs A0..BF
           {"\xC0\xAF", R + R},                           // C0 never valid
           {"\xED\xA0\x80", R + R + R},                   // surrogate
           {"\xF4\x90\x80\x80", R + R + R + R},           // above U+10FFFF
           {"\xF5\x80", R + R},
           {"\xF1\x80\x80\xE1\x80\xC2\x80", R + R + "\xC2\x80"},
           {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
            "a" + R + R + R + "b" + R + "c" + R + R + "d"},  // Unicode's worked example
       }) {
    EXPECT_EQ(from_utf8_lossy(c.in), c.out) << ::testing::PrintToString(c.in);
    // A replacement is itself valid and differs from the bytes it stands for, so output equals
    // input just when the input was valid.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

// A stream piece keeps back only a well-formed start cut off by the end of the piece;
// an ill-formed one at the end is replaced at once.
TEST(CoreUtf8, StreamPieceKeepsBackOnlyAnUnfinishedCharacter) {
  struct Case {
    std::string in, out;
    // Bytes at the end left out of the output: for a F0 9F the output is a, and 2 bytes wait for
    // the next piece.
    std::size_t kept;
  };
  const std::string R = kFFFD;
  for (const auto& c : std::vector<Case>{
           {"", "", 0},
           {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC", 0},
           {"a\xF0\x9F", "a", 2},
           {"\xF0\x9F\x98", "", 3},
           {"ab\xC3", "ab", 1},
           {"\xC0", R, 0},                     // never a lead byte
           {"\xF5", R, 0},
           {"\x80", R, 0},                     // lone continuation
           {"\xE0\x80", R + R, 0},            // E0 needs A0..BF: broken already
           {"\xED\xA0", R + R, 0},            // a surrogate's start
           {"\xF4\x90", R + R, 0},            // past U+10FFFF
           {"\xE2\x82" "a\xE2", R + "a", 1},  // broken in the middle, unfinished at the end
       }) {
    // Starting from x shows that the function appends and leaves earlier output alone.
    std::string out = "x";
    EXPECT_EQ(append_utf8_lossy_stream(out, c.in), c.kept) << ::testing::PrintToString(c.in);
    EXPECT_EQ(out, "x" + c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(CoreUtf8, ValidPrefixAndDecodeChar) {
  EXPECT_EQ(utf8_valid_prefix_len("ab\xC3\xA9\xFFzz"), 4u);
  auto d = decode_utf8_char("\xF0\x9F\x98\x80", 0);
  EXPECT_TRUE(d.valid);
  EXPECT_EQ(d.code_point, U'\U0001F600');
  EXPECT_EQ(d.length, 4u);
  // E2 82 is broken off by x. The length of 2 covers just those bytes, so a step by it lands on x.
  d = decode_utf8_char("\xE2\x82x", 0);
  EXPECT_FALSE(d.valid);
  EXPECT_EQ(d.length, 2u);
  // At the end of the string the length is 0, so a loop stepping by it needs its own end test.
  EXPECT_EQ(decode_utf8_char("", 0).length, 0u);
}

TEST(CoreUtf8, EncodeRoundTripsAndRefusesSurrogates) {
  for (char32_t cp : {U'\0', U'A', U'\u00E9', U'\u20AC', U'\uFFFF', U'\U0001F600', U'\U0010FFFF'}) {
    std::string s = encode_utf8(cp);
    ASSERT_TRUE(is_valid_utf8(s));
    auto d = decode_utf8_char(s, 0);
    EXPECT_EQ(d.code_point, cp);
    EXPECT_EQ(d.length, s.size());
  }
  EXPECT_EQ(encode_utf8(0xD800), kFFFD);
  EXPECT_EQ(encode_utf8(0x110000), kFFFD);
}

TEST(CoreUtf8, CountsAndCutsNeverSplitACharacter) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z : 1+2+3+4+1 bytes
  EXPECT_EQ(char_count(s), 5u);
  EXPECT_EQ(char_count("\xFF\xFE"), 2u);
  struct Cut {
    std::size_t max;
    const char* bytes_prefix;
    const char* bytes_suffix;
  };
  // The prefix rounds its end back and the suffix rounds its start forward. With max 9 of 11 bytes
  // the prefix end falls inside the emoji and goes back to 6; the suffix start, 11 - 9 = 2, falls
  // inside é and goes on to 3, leaving 8 bytes.
  for (auto c : {Cut{0, "", ""}, Cut{1, "a", "z"}, Cut{2, "a", "z"},
                 Cut{3, "a\xC3\xA9", "z"}, Cut{5, "a\xC3\xA9", "\xF0\x9F\x98\x80z"},
                 Cut{6, "a\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x98\x80z"},
                 Cut{9, "a\xC3\xA9\xE2\x82\xAC", "\xE2\x82\xAC\xF0\x9F\x98\x80z"},
                 Cut{10, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
                 Cut{99, s.c_str(), s.c_str()}}) {
    EXPECT_EQ(truncate_bytes(s, c.max), c.bytes_prefix) << c.max;
    EXPECT_EQ(tail_bytes(s, c.max), c.bytes_suffix) << c.max;
  }
  EXPECT_EQ(truncate_chars(s, 0), "");
  EXPECT_EQ(truncate_chars(s, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(truncate_chars(s, 9), s);
  EXPECT_EQ(tail_chars(s, 2), "\xF0\x9F\x98\x80z");
  EXPECT_EQ(char_byte_offset(s, 4), 10u);
  EXPECT_EQ(char_byte_offset(s, 50), s.size());
  for (std::size_t i = 0; i <= s.size() + 1; ++i) {
    bool expect = i == 0 || i >= s.size() || i == 1 || i == 3 || i == 6 || i == 10;
    EXPECT_EQ(is_char_boundary(s, i), expect) << i;
    EXPECT_TRUE(is_char_boundary(s, floor_char_boundary(s, i)));
    EXPECT_TRUE(is_char_boundary(s, ceil_char_boundary(s, i)));
    EXPECT_LE(floor_char_boundary(s, i), i);
  }
}

std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // unsigned char matters: where char is signed, bytes from 80 up would be negative and index
  // before the table.
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// Random strings biased towards the bytes that make UTF-8 interesting.
std::string random_bytes(std::mt19937& rng) {
  static const unsigned char kPool[] = {0x00, 'a', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                        0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                        0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::string s(rng() % 24, '\0');
  // About one byte in three comes from the full range, the others from the pool.
  for (auto& ch : s)
    ch = static_cast<char>(rng() % 3 == 0 ? rng() % 256 : kPool[rng() % sizeof kPool]);
  return s;
}

TEST(CoreUtf8, LossyDecodeMatchesPythonOnRandomBytes) {
  test::TempDir dir;
  // The fixed seed gives the same strings in each run, so a failure can be repeated.
  std::mt19937 rng(20240517);
  std::vector<std::string> inputs;
  for (int i = 0; i < 5000; ++i) inputs.push_back(random_bytes(rng));
  {
    // The scope closes the stream, and so flushes it, before the Python process reads the file.
    std::ofstream in(dir / "in.txt");
    // Hex keeps newlines and NUL bytes in an input from breaking the format of one line per input;
    // an empty input is an empty line.
    for (auto& s : inputs) in << hex(s) << "\n";
  }
  std::string cmd = "/usr/bin/python3 -c \"import sys\n"
                    "for line in open(sys.argv[1]):\n"
                    "  print(bytes.fromhex(line.strip()).decode('utf-8','replace').encode('utf-8').hex())\" '" +
                    (dir / "in.txt").string() + "' > '" + (dir / "out.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  std::string line;
  std::size_t i = 0;
  for (; std::getline(out, line) && i < inputs.size(); ++i) {
    ASSERT_EQ(hex(from_utf8_lossy(inputs[i])), line) << "input " << hex(inputs[i]);
  }
  // Catches an output with too few lines, which the loop alone would pass over.
  EXPECT_EQ(i, inputs.size());
}

}  // namespace
}  // namespace drav::core
