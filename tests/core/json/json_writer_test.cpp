/*
 * Pins the exact bytes the JSON writer produces by comparing the append functions, the streaming
 * Writer, write_value_text and the describe functions with literal texts. Small helpers give each
 * append call a fresh string, so a case sees only its own output. The number cases fix where plain
 * decimals give way to an exponent, the string cases fix escaping and the treatment of bad UTF-8,
 * and the layout cases fix key order and indentation. One test compares escaping with the dump of
 * a Value instead of with literals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::json {
namespace {

std::string f64_text(double v) {
  std::string s;
  append_f64(s, v);
  return s;
}

std::string f32_text(float v) {
  std::string s;
  append_f32(s, v);
  return s;
}

// Drops the bool that append_escaped returns; the invalid UTF-8 test calls append_escaped itself
// to check that result.
std::string escaped(std::string_view v) {
  std::string s;
  append_escaped(s, v);
  return s;
}

TEST(JsonWriterNumbers, ShortestFloatsKeepAFraction) {
  struct Case {
    double v;
    const char* want;
  };
  // The neighbours mark the switch of notation: 1e15 is written out but 1e16 takes an exponent,
  // and 1e-5 is written out but 1e-6 is not. 12345678901234567 has no exact double, so the text
  // shows the nearest one, ending in 68.
  const Case cases[] = {
      {2.0, "2.0"},
      {1.0, "1.0"},
      {0.25, "0.25"},
      {15.0, "15.0"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {1.5e-7, "1.5e-7"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {0.1, "0.1"},
      {123456.789, "123456.789"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {1234567890123456.0, "1234567890123456.0"},
      {12345678901234567.0, "1.2345678901234568e16"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f64_text(c.v), c.want) << c.want;
}

// The limits differ from those for double: 1e12f is written out and 1e13f is not, while 1e-6f
// stays decimal. Widening 0.1f to double first would expose digits such as 0.10000000149011612.
TEST(JsonWriterNumbers, FloatsOf32BitsUseTheirOwnShortestForm) {
  EXPECT_EQ(f32_text(0.1f), "0.1");
  EXPECT_EQ(f32_text(15.0f), "15.0");
  EXPECT_EQ(f32_text(1.25f), "1.25");
  EXPECT_EQ(f32_text(1e13f), "1e13");
  EXPECT_EQ(f32_text(1e12f), "1000000000000.0");
  EXPECT_EQ(f32_text(1e-6f), "0.000001");
  EXPECT_EQ(f32_text(1e-7f), "1e-7");
  EXPECT_EQ(f32_text(std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriterNumbers, IntegersInDecimal) {
  std::string out;
  Writer w(out);
  w.begin_array();
  w.u64(0);
  w.u64(UINT64_MAX);
  w.i64(INT64_MIN);
  w.i64(-1);
  // All 128 bits set, 2^128 - 1, which is far beyond what a 64-bit path could print.
  w.u128(~static_cast<unsigned __int128>(0));
  w.end_array();
  EXPECT_EQ(out, "[0,18446744073709551615,-9223372036854775808,-1,340282366920938463463374607431768211455]");
}

TEST(JsonWriterStrings, Escapes) {
  struct Case {
    std::string in, want;
  };
  // The control-character case passes its length, 4, because a plain literal would end at the
  // leading NUL. Slash, 0x7f and multi-byte characters must pass through unescaped.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"\x1f", "\"\\u001f\""},
      {std::string("\0\x01\x0b\x1e", 4), "\"\\u0000\\u0001\\u000b\\u001e\""},
      {"/\x7f", "\"/\x7f\""},
      {"line\n\xc3\xa9", "\"line\\n\xc3\xa9\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"a long text without anything to escape in it at all", "\"a long text without anything to escape in it at all\""},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.want) << c.in;
}

TEST(JsonWriterStrings, InvalidUtf8BecomesReplacementPerBadSequence) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string in, want;
  };
  // A cut-off but so far valid prefix such as e2 82 counts as one bad sequence. In ed a0 80 the
  // second byte can never follow the first, so each of the three bytes is replaced alone. The
  // first literal is split because \xffb would read as one hex escape.
  const Case cases[] = {
      {"a\xff" "b", "\"a" + fffd + "b\""},
      {"\xe2\x82", "\"" + fffd + "\""},              // cut-off sequence: one replacement
      {"\xe2\x82z", "\"" + fffd + "z\""},
      {"\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\""},  // encoded surrogate
      {"\xc0\xaf", "\"" + fffd + fffd + "\""},        // overlong
      {"\xf4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"ok\xc3", "\"ok" + fffd + "\""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(append_escaped(out, c.in)) << c.want;  // the caller learns the text was not UTF-8
    EXPECT_EQ(out, c.want);
  }
  // The last two sit right at the limits: f4 8f bf bf is U+10FFFF, the highest code point, and ed
  // 9f bf is U+D7FF, the last one before the surrogates.
  for (const std::string good : {"", "plain", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf"}) {
    std::string out;
    EXPECT_TRUE(append_escaped(out, good)) << good;
  }
}

TEST(JsonWriterStrings, AgreesWithNlohmannOnValidText) {
  std::string all;
  // Starts at 1; NUL is covered by the loop below, which tests each control character alone so
  // that a failure names it.
  for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
  all += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  EXPECT_EQ(escaped(all), Value(all).dump());
  for (int c = 0; c < 32; ++c) {
    std::string s(1, static_cast<char>(c));
    EXPECT_EQ(escaped(s), Value(s).dump()) << c;
  }
}

TEST(JsonWriterLayout, CompactAndPretty) {
  auto v = parse_value(R"({"b":[1,{"x":[],"y":{}}],"a":"s","c":{"d":null}})");
  ASSERT_TRUE(v);
  // The input has b before a, so this also pins that keys come out sorted. Empty containers stay
  // closed on one line even in pretty form.
  EXPECT_EQ(write_value_text(*v), R"({"a":"s","b":[1,{"x":[],"y":{}}],"c":{"d":null}})");
  EXPECT_EQ(write_value_text(*v, true),
            "{\n"
            "  \"a\": \"s\",\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": [],\n"
            "      \"y\": {}\n"
            "    }\n"
            "  ],\n"
            "  \"c\": {\n"
            "    \"d\": null\n"
            "  }\n"
            "}");
  EXPECT_EQ(write_value_text(Value::object(), true), "{}");
  EXPECT_EQ(write_value_text(Value::array(), true), "[]");
  EXPECT_EQ(write_value_text(Value(1.0)), "1.0");
}

TEST(JsonWriterLayout, WriterCallsBuildNestedText) {
  std::string out;
  Writer w(out);
  w.begin_object();
  w.key("k");
  w.begin_array();
  w.boolean(true);
  w.null();
  // A whole number passed to f64 keeps its fraction, giving 2.0. The commas and colons in the
  // expected text come from the Writer, not from the calls.
  w.f64(2);
  w.string("\xc3\xa9");
  w.end_array();
  w.key("e");
  w.begin_object();
  w.end_object();
  w.end_object();
  EXPECT_EQ(out, "{\"k\":[true,null,2.0,\"\xc3\xa9\"],\"e\":{}}");
}

TEST(JsonWriterDescribe, FoundTexts) {
  EXPECT_EQ(describe_f64(5.0), "5.0");
  EXPECT_EQ(describe_f64(-0.0), "-0.0");
  EXPECT_EQ(describe_f64(1.5), "1.5");
  // Unlike append_f64, describe_f64 writes these out in full: 1.5e-7 becomes 0.00000015, and 2^64
  // becomes its shortest digits padded with zeros.
  EXPECT_EQ(describe_f64(1e16), "10000000000000000.0");
  EXPECT_EQ(describe_f64(1.5e-7), "0.00000015");
  EXPECT_EQ(describe_f64(18446744073709551616.0), "18446744073709552000.0");
  EXPECT_EQ(describe_string("x"), "\"x\"");
  EXPECT_EQ(describe_string("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u{1}\"");
  EXPECT_EQ(describe_string("\xc3\xa9"), "\"\xc3\xa9\"");
}

}  // namespace
}  // namespace drav::json
