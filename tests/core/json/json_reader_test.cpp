/*
 * Pins down the reader below the level of records: exact error texts and places, the nesting
 * limit, string decoding, number classes, the held Document, the pull Reader and the parse into a
 * Value. Syntax and depth cases go through parse_error, which folds a Document parse into one
 * string. The held tree keeps members as they were written, while a Value sorts its keys and lets
 * the last repeat win, so the two are tested apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "drav/core/json/document.h"
#include "drav/core/json/value.h"

namespace drav::json {
namespace {

// Gives "ok" for text that parses and otherwise the full error text with its place, so a table can
// hold both outcomes as plain strings.
std::string parse_error(std::string_view text) {
  Document doc;
  auto r = doc.parse(text);
  if (r) return "ok";
  return r.error().text();
}

struct SyntaxCase {
  std::string text;
  std::string want;
};

TEST(JsonReaderSyntax, ErrorsCarryMessageLineAndColumn) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e-", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"]", "invalid escape at line 1 column 6"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 2"},
      {"\n\n  x", "expected value at line 3 column 3"},
      {"[1,\n 2,\n ]", "trailing comma at line 3 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.want) << c.text;
}

// Eof marks text that more bytes could still complete, such as [1, while Syntax marks text that no
// further input can mend, such as [1,] or 1 2.
TEST(JsonReaderSyntax, CategoriesTellSyntaxFromEndOfInput) {
  Document doc;
  EXPECT_EQ(doc.parse("[1,").error().category, Category::Eof);
  EXPECT_EQ(doc.parse("\"ab").error().category, Category::Eof);
  EXPECT_EQ(doc.parse("[1,]").error().category, Category::Syntax);
  EXPECT_EQ(doc.parse("1 2").error().category, Category::Syntax);
}

// Arrays and objects share one limit, and the error stands at the bracket that opens level 128.
TEST(JsonReaderDepth, LimitIs127Levels) {
  auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_EQ(parse_error(nested(127, '[', ']')), "ok");
  EXPECT_EQ(parse_error(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects + "1" + std::string(127, '}')), "ok");
  // Each {"a": takes 5 bytes, so 127 of them end at column 635 and the array that goes one level
  // too deep opens at column 636. The scalar in the line above adds no level and passes.
  EXPECT_EQ(parse_error(objects + "[]" + std::string(127, '}')), "recursion limit exceeded at line 1 column 636");
  // A million levels fail the same way, without deep recursion anywhere.
  EXPECT_EQ(parse_error(std::string(1000000, '[')), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(nested(1000000, '[', ']')), "recursion limit exceeded at line 1 column 128");
}

// A surrogate pair joins into one code point: D83D gives 3D and DE00 gives 200 above their bases,
// so 10000 + 3D * 400 + 200 = 1F600 in hex, four bytes in UTF-8. The byte 7f may stand raw, since
// only 00 to 1F are refused. The text with a decoded zero needs its length of 3 given, or the
// expected string would end after the a.
TEST(JsonReaderStrings, EscapesAndUtf8Decode) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac"},
      {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},
      {"\"\xc3\xa9\x7f\xf0\x9f\x98\x80\"", "\xc3\xa9\x7f\xf0\x9f\x98\x80"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {"\"long string without escapes that spans several words of eight bytes\"",
       "long string without escapes that spans several words of eight bytes"},
      {"\"long string with an escape near the end of the text ......\\n\"",
       "long string with an escape near the end of the text ......\n"},
  };
  for (const auto& c : cases) {
    Document doc;
    auto r = doc.parse(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().text();
    EXPECT_EQ((*r)->str, c.want) << c.text;
  }
}

// A string without escapes points into the caller's text, so after a plain parse that text must
// outlive any use of the nodes. One with an escape differs from its source bytes and cannot be
// such a slice.
TEST(JsonReaderStrings, UnescapedStringsAreSlicesOfTheInput) {
  std::string text = R"({"key":"value","esc":"a\nb"})";
  Document doc;
  auto r = doc.parse(text);
  ASSERT_TRUE(r);
  const Node& root = **r;
  const Member& first = root.object()[0];
  EXPECT_GE(first.key.data(), text.data());
  EXPECT_LT(first.key.data(), text.data() + text.size());
  EXPECT_GE(first.value.str.data(), text.data());
  const Node* esc = root.find("esc");
  ASSERT_NE(esc, nullptr);
  EXPECT_EQ(esc->str, "a\nb");
}

// The spelling picks the class before the value does: 5.0 and 5e0 are F64 although whole. Plain
// digits are U64 up to 18446744073709551615 and negative ones I64 down to -9223372036854775808;
// one step beyond either falls back to F64. -0 is F64 too, which keeps its sign.
TEST(JsonReaderNumbers, ClassesFollowTheLexeme) {
  struct Case {
    std::string text;
    NumClass cls;
    std::string lexeme;
  };
  const Case cases[] = {
      {"0", NumClass::U64, "0"},
      {"4294967295", NumClass::U64, "4294967295"},
      {"18446744073709551615", NumClass::U64, "18446744073709551615"},
      {"18446744073709551616", NumClass::F64, "18446744073709551616"},
      {"-1", NumClass::I64, "-1"},
      {"-9223372036854775808", NumClass::I64, "-9223372036854775808"},
      {"-9223372036854775809", NumClass::F64, "-9223372036854775809"},
      {"-0", NumClass::F64, "-0"},
      {"5.0", NumClass::F64, "5.0"},
      {"5e0", NumClass::F64, "5e0"},
      {"1E+2", NumClass::F64, "1E+2"},
      {"1e-400", NumClass::F64, "1e-400"},
  };
  for (const auto& c : cases) {
    Document doc;
    auto r = doc.parse(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ((*r)->num, c.cls) << c.text;
    // For a number, str holds the digits as written, even where the double cannot hold them
    // exactly.
    EXPECT_EQ((*r)->str, c.lexeme);
  }
  // Each number is read in the statement that parses it, before doc is used again. Underflow is no
  // error: 1e-400 becomes 0.0, whereas 1e400 is refused as out of range.
  Document doc;
  EXPECT_EQ((*doc.parse("-9223372036854775808"))->i64, INT64_MIN);
  EXPECT_EQ((*doc.parse("18446744073709551615"))->u64, UINT64_MAX);
  EXPECT_TRUE(std::signbit((*doc.parse("-0"))->f64));
  EXPECT_EQ((*doc.parse("1e-400"))->f64, 0.0);
  EXPECT_EQ((*doc.parse("0.1"))->f64, 0.1);
  EXPECT_EQ((*doc.parse("1.7976931348623157e308"))->f64, 1.7976931348623157e308);
}

// The held tree does not merge repeats: both b members stay, in the order of the text. Refusing or
// merging them is left to whoever reads the tree.
TEST(JsonReaderHeld, KeepsKeyOrderAndRepeatedKeys) {
  Document doc;
  auto r = doc.parse(R"({"b":1,"a":[true,null,"x"],"b":2})");
  ASSERT_TRUE(r);
  auto members = (*r)->object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[2].value.u64, 2u);
  auto elems = members[1].value.elements();
  ASSERT_EQ(elems.size(), 3u);
  EXPECT_EQ(elems[0].kind, Kind::Bool);
  EXPECT_TRUE(elems[0].boolean);
  EXPECT_EQ(elems[1].kind, Kind::Null);
  EXPECT_EQ(elems[2].str, "x");
}

TEST(JsonReaderHeld, DocumentIsReusableAndOwnsCopies) {
  Document doc;
  for (int i = 0; i < 3; ++i) {
    std::string text = "[" + std::to_string(i) + ",{\"k\":\"v\\u0041\"}]";
    auto r = doc.parse_owned(text);
    ASSERT_TRUE(r);
    text.assign(text.size(), 'x');  // the document keeps its own copy
    // root() reaches the tree of the last parse; it is read here before trim gives the memory
    // away.
    EXPECT_EQ(doc.root().elements()[0].u64, static_cast<std::uint64_t>(i));
    EXPECT_EQ(doc.root().elements()[1].find("k")->str, "vA");
    doc.trim(0);  // gives its memory back; the next parse starts afresh
  }
  // Over two million bytes of blanks and string make the document handle a large input, so that
  // the trim to a small size is followed by a parse that must still work.
  std::string big = "[" + std::string(1 << 20, ' ') + "\"" + std::string(1 << 20, 'x') + "\"]";
  ASSERT_TRUE(doc.parse(big));
  doc.trim(1024);
  ASSERT_TRUE(doc.parse("{\"a\":[1]}"));
  EXPECT_EQ(doc.root().find("a")->elements()[0].u64, 1u);
}

// Commas and colons yield no token of their own, and End comes once the outermost value is closed
// and the trailing blank passed.
TEST(JsonReaderPull, TokensInOrder) {
  Reader r(R"( {"a": [1, -2.5, "s"], "b": null} )");
  using T = Reader::Token;
  std::vector<T> want = {T::BeginObject, T::Key, T::BeginArray, T::Number, T::Number, T::String,
                         T::EndArray, T::Key, T::Null, T::EndObject, T::End};
  for (T t : want) ASSERT_EQ(r.next(), t);
  Reader lines("[1,\n  \"two\"]");
  lines.next();
  lines.next();
  EXPECT_EQ(lines.position().line, 1u);
  EXPECT_EQ(lines.next(), T::String);
  EXPECT_EQ(lines.str(), "two");
  EXPECT_EQ(lines.position().line, 2u);
  EXPECT_EQ(lines.position().column, 3u);
  Reader bad("[1,]");
  EXPECT_EQ(bad.next(), T::BeginArray);
  EXPECT_EQ(bad.next(), T::Number);
  // The comma is judged only when the next token is asked for, so the number before it is still
  // delivered. An error is final: a further call gives Error again.
  EXPECT_EQ(bad.next(), T::Error);
  EXPECT_EQ(bad.next(), T::Error);
  EXPECT_EQ(bad.error().message, "trailing comma");
}

// Here the second b replaces the first, and keys come out by byte, capitals before small letters
// and a prefix before the longer key.
TEST(JsonReaderValue, SortedKeysLastDuplicateWins) {
  auto v = parse_value(R"({"b":1,"a":{"z":1,"y":2},"b":3,"ab":true,"B":null})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->at("b"), 3);
  std::vector<std::string> keys;
  for (auto& [k, _] : v->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b"}));
  EXPECT_EQ(write_value_text(*v), R"({"B":null,"a":{"y":2,"z":1},"ab":true,"b":3})");
}

// Bytes compare as unsigned: c3 comes after z, which is 7a. A signed comparison would put the
// accented key first.
TEST(JsonReaderValue, KeysInAscendingByteOrder) {
  auto v = parse_value("{\"\xc3\xa9\":1,\"z\":2,\"a\x7f\":3,\"ab\":4,\"a\":5,\"A\":6}");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_value_text(*v), "{\"A\":6,\"a\":5,\"ab\":4,\"a\x7f\":3,\"z\":2,\"\xc3\xa9\":1}");
  // Same order as nlohmann's own storage of the same keys.
  Value n = Value::object();
  for (const char* k : {"\xc3\xa9", "z", "a\x7f", "ab", "a", "A"}) n[k] = 0;
  std::vector<std::string> ours, theirs;
  for (auto& [k, _] : v->items()) ours.push_back(k);
  for (auto& [k, _] : n.items()) theirs.push_back(k);
  EXPECT_EQ(ours, theirs);
}

TEST(JsonReaderValue, NumberClassesMatchTheHeldTree) {
  auto v = parse_value(R"([1,-1,-0,1.5,18446744073709551616])");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)[0].is_number_unsigned());
  EXPECT_TRUE((*v)[1].is_number_integer());
  EXPECT_TRUE((*v)[2].is_number_float());
  EXPECT_TRUE((*v)[3].is_number_float());
  EXPECT_TRUE((*v)[4].is_number_float());
  // The float class survives writing: -0 comes out as -0.0, and 18446744073709551616 as the
  // shortest digits that give the same double.
  EXPECT_EQ(write_value_text(*v), "[1,-1,-0.0,1.5,1.8446744073709552e19]");
  EXPECT_EQ(parse_value("[1,]").error().text(), "trailing comma at line 1 column 4");
  EXPECT_EQ(parse_value(std::string(200, '[')).error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace drav::json
