/*
 * Checks how toy records are read from JSON and written to it, down to the exact wording of each
 * refusal. Most tables run through read_all_paths, which reads one text directly, through a held
 * Document and through a parsed Value, and demands the same verdict and message. Repeated keys are
 * tested outside that helper, because a Value has already merged them and gives another verdict.
 * The writer tests compare exact texts and then read them back, so a change to field order,
 * defaults or omitted members shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json/toy_records.h"
#include "drav/core/json/document.h"
#include "drav/core/json/stream_read.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::json {
namespace {

// Reads through text, through a held part and through a parsed value; the three must agree
// on the verdict and the message (positions only on the text path).
template <class T>
std::string read_all_paths(const std::string& text) {
  // Give this no text with a key repeated in a record: the direct read refuses it, the Value has
  // dropped the first, and the verdict check below fails.
  auto t = from_json<T>(text);
  Document doc;
  auto root = doc.parse(text);
  // Text that is not valid JSON must fail the direct read as well. The result then carries the
  // place, unlike the bare message returned for a record that does not fit.
  if (!root) {
    EXPECT_FALSE(t.has_value());
    return t ? "ok" : t.error().text();
  }
  auto h = from_json<T>(**root);
  auto v = parse_value(text);
  EXPECT_TRUE(v.has_value());
  auto fv = from_json_value<T>(*v);
  EXPECT_EQ(t.has_value(), fv.has_value()) << text;
  EXPECT_EQ(t.has_value(), h.has_value()) << text;
  if (t && fv) {
    // Comparing written text spares T an equality operator.
    EXPECT_EQ(to_json(*t), to_json(*fv)) << text;
    return "ok";
  }
  if (!t && !fv) {
    EXPECT_EQ(t.error().message, fv.error().message) << text;
    EXPECT_EQ(fv.error().line, 0u);
  }
  if (!t && !h) {
    EXPECT_EQ(t.error().message, h.error().message) << text;
  }
  return t ? "ok" : t.error().message;
}

struct Case {
  std::string text;
  std::string want;  // "ok" or the message
};

// EndReason keeps its tag, reason, among the fields of the chosen variant. The tag may come last,
// as in {"cause":"user","reason":"aborted"}, so members met before it cannot be judged until it is
// known. Completed ignores extra members. Refused holds a keyed enum instead, which takes the
// members left after the tag and needs exactly one: none or two give the single key message.
TEST(JsonReaderRecords, TaggedEnumForms) {
  // In the array form the tag is taken off before elements are counted: ["aborted"] has length 0
  // and ["aborted","user",1] length 2. Usage needs four elements after its tag and only the fifth,
  // legs, may be left out. A unit variant such as timeout may be a bare word or a key with null or
  // {}, but not with 1.
  const Case cases[] = {
      {R"({"reason":"completed"})", "ok"},
      {R"({"reason":"completed","extra":[1,2]})", "ok"},
      {R"({"cause":"user","reason":"aborted"})", "ok"},
      {R"({"reason":"aborted","cause":"timeout"})", "ok"},
      {R"({})", "missing field `reason`"},
      {R"({"reason":"aborted"})", "missing field `cause`"},
      {R"({"reason":"Completed"})",
       "unknown variant `Completed`, expected one of `completed`, `aborted`, `usage`, `refused`"},
      {R"({"reason":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"reason":null})", "invalid type: null, expected variant identifier"},
      {R"("completed")", "invalid type: string \"completed\", expected internally tagged enum EndReason"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum EndReason"},
      {R"({"reason":"aborted","cause":"nope"})",
       "unknown variant `nope`, expected one of `user`, `timeout`, `connection_lost`"},
      {R"({"reason":"aborted","cause":{"timeout":null}})", "ok"},
      {R"({"reason":"aborted","cause":{"timeout":{}}})", "ok"},
      {R"({"reason":"aborted","cause":{"timeout":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"reason":"aborted","cause":{}})", "invalid value: map, expected map with a single key"},
      {R"({"reason":"aborted","cause":1})", "invalid type: integer `1`, expected string or map"},
      {R"({"reason":"usage","input":1,"output":2})", "ok"},
      {R"({"reason":"usage","input":1})", "missing field `output`"},
      {R"({"reason":"refused","no_route":null})", "ok"},
      {R"({"no_route":{},"reason":"refused"})", "ok"},
      {R"({"reason":"refused","no_route":null,"note":"x"})", "invalid value: map, expected map with a single key"},
      {R"({"reason":"refused"})", "invalid value: map, expected map with a single key"},
      {R"({"reason":"refused","nowhere":null})", "unknown variant `nowhere`, expected `no_route` or `busy`"},
      {R"({"reason":"refused","busy":"x"})", "invalid type: string \"x\", expected unit"},
      // Array form: tag word first.
      {R"(["completed"])", "ok"},
      {R"(["aborted","user"])", "ok"},
      {R"(["aborted"])", "invalid length 0, expected struct variant EndReason::Aborted with 1 element"},
      {R"(["aborted","user",1])", "invalid length 2, expected 1 element in sequence"},
      {R"(["usage",1,2,null,null])", "ok"},
      {R"(["usage",1,2,null])", "invalid length 3, expected struct Usage with 5 elements"},
      {R"(["usage",1])", "invalid length 1, expected struct Usage with 5 elements"},
      {R"([])", "missing field `reason`"},
      {R"([0])", "invalid type: integer `0`, expected variant identifier"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all_paths<toy::EndReason>(c.text), c.want) << c.text;
}

// Frame also takes the variant's index as its tag, which EndReason refuses. Index 1 selects pong;
// 2 is an invalid value because there are two variants, while -1 and 1.0 are not taken as an index
// at all and fail as a wrong type. Pong reads without its delta in both the object and the array
// form.
TEST(JsonReaderRecords, TagAsPositionWhereAllowed) {
  const Case cases[] = {
      {R"({"type":"ping","nonce":7})", "ok"},
      {R"({"nonce":7,"type":"ping","x":[{}]})", "ok"},
      {R"({"type":1,"nonce":7})", "ok"},
      {R"({"type":2,"nonce":7})", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"type":-1,"nonce":7})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"type":1.0,"nonce":7})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"(["ping",5])", "ok"},
      {R"(["ping"])", "invalid length 0, expected struct variant Frame::Ping with 1 element"},
      {R"([0,5])", "ok"},
      {R"(["pong",5])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all_paths<toy::Frame>(c.text), c.want) << c.text;
  // Read from text alone, since a Value would hold just one of the two tags.
  EXPECT_EQ(from_json<toy::Frame>(R"({"type":"ping","type":"ping","nonce":1})").error().message,
            "duplicate field `type`");
  // The index works even when it follows the field it gives meaning to.
  auto f = from_json<toy::Frame>(R"({"nonce":9,"type":1})");
  ASSERT_TRUE(f);
  EXPECT_EQ(std::get<toy::Pong>(*f).nonce, 9u);
}

// An integer outside the field's range is an invalid value, so 4294967296 and -1 fail for u32 with
// that wording. A number spelled as a float is an invalid type even if whole: 5.0 and 5e0 are
// refused alike, and -0 counts as a float. The message shows the double, not the source digits,
// and without an exponent: 18446744073709551616 appears as 18446744073709552000.0.
TEST(JsonReaderRecords, IntegerWidthsAreCheckedAsWritten) {
  auto usage = [](const std::string& input) { return R"({"input":)" + input + R"(,"output":0})"; };
  const Case cases[] = {
      {usage("4294967295"), "ok"},
      {usage("0"), "ok"},
      {usage("4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {usage("-1"), "invalid value: integer `-1`, expected u32"},
      {usage("5.0"), "invalid type: floating point `5.0`, expected u32"},
      {usage("5e0"), "invalid type: floating point `5.0`, expected u32"},
      {usage("\"5\""), "invalid type: string \"5\", expected u32"},
      {usage("-0"), "invalid type: floating point `-0.0`, expected u32"},
      {usage("18446744073709551616"), "invalid type: floating point `18446744073709552000.0`, expected u32"},
      {usage("null"), "invalid type: null, expected u32"},
      {usage("true"), "invalid type: boolean `true`, expected u32"},
      {usage("[]"), "invalid type: sequence, expected u32"},
      {usage("{}"), "invalid type: map, expected u32"},
      {R"({"input":1,"output":18446744073709551615})", "ok"},
      {R"({"input":1,"output":-1})", "invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all_paths<toy::Usage>(c.text), c.want) << c.text;
  // This fails in the number reader, before any check against u32. The place is the last digit of
  // 1e400: {"input": takes 9 bytes, so the number fills columns 10 to 14.
  EXPECT_EQ(from_json<toy::Usage>(usage("1e400")).error().text(), "number out of range at line 1 column 14");

  // Each text names a single field, which works because the fields of Prefs all have defaults.
  // ratio takes integers, signed or not, while text in quotes is refused for it. mtime_ns goes the
  // other way and wants a string; its largest value is 2 to the power 128 minus 1, and the next
  // number up is refused as an invalid value.
  const Case prefs[] = {
      {R"({"offset":-9223372036854775808})", "ok"},
      {R"({"offset":9223372036854775807})", "ok"},
      {R"({"offset":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"level":255})", "ok"},
      {R"({"level":256})", "invalid value: integer `256`, expected u8"},
      {R"({"port":65535})", "ok"},
      {R"({"port":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"ratio":2})", "ok"},
      {R"({"ratio":-3})", "ok"},
      {R"({"ratio":"2"})", "invalid type: string \"2\", expected f64"},
      {R"({"zoom":"2"})", "invalid type: string \"2\", expected f32"},
      {R"({"mtime_ns":"340282366920938463463374607431768211455"})", "ok"},
      {R"({"mtime_ns":"340282366920938463463374607431768211456"})",
       "invalid value: string \"340282366920938463463374607431768211456\", expected a u128 as a string of decimal digits"},
      {R"({"mtime_ns":12})", "invalid type: integer `12`, expected a string"},
  };
  for (const auto& c : prefs) EXPECT_EQ(read_all_paths<toy::Prefs>(c.text), c.want) << c.text;
}

// An object may leave out note, model and legs, but an array has only positions to go by: [1,2]
// fails although {"input":1,"output":2} passes. Only the trailing legs can be missing there, so
// four elements are the least. Unknown members are passed over at any depth, and of two wrong
// fields the first in the text is reported.
TEST(JsonReaderRecords, PlainRecordFields) {
  const Case cases[] = {
      {R"({"input":1,"output":2})", "ok"},
      {R"({"output":2,"input":1,"unknown":{"deep":[1,{"x":null}]}})", "ok"},
      {R"({"input":1})", "missing field `output`"},
      {R"({})", "missing field `input`"},
      {R"({"input":1,"output":2,"note":null})", "ok"},
      {R"({"input":1,"output":2,"note":3})", "invalid type: integer `3`, expected a string"},
      {R"({"input":1,"output":2,"model":"m","legs":3})", "ok"},
      {R"({"input":"x","output":"y"})", "invalid type: string \"x\", expected u32"},
      {R"("x")", "invalid type: string \"x\", expected struct Usage"},
      {R"(null)", "invalid type: null, expected struct Usage"},
      {R"([1,2,null,null])", "ok"},
      {R"([1,2,null,"m",4])", "ok"},
      {R"([1,2,null])", "invalid length 3, expected struct Usage with 5 elements"},
      {R"([1,2])", "invalid length 2, expected struct Usage with 5 elements"},
      {R"([])", "invalid length 0, expected struct Usage with 5 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all_paths<toy::Usage>(c.text), c.want) << c.text;

  auto u = from_json<toy::Usage>(R"([1,2,null,null])");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->legs, 7u);  // trailing defaulted element left out
}

// A pass over unknown members checks only their shape, as the relay's peers pass them over;
// asked to read them, it refuses what the document reader refuses, with the same words.
TEST(JsonReaderRecords, PassedOverValuesAreReadWhenTheDocumentsVerdictIsWanted) {
  // Hides the Case of the enclosing namespace inside this test, because here a missing refusal has
  // a meaning of its own.
  struct Case {
    std::string unknown;
    const char* refusal;  // nullptr: every reader takes the text
  };
  const Case cases[] = {
      {"1e400", "number out of range"},
      {"[1,{\"x\":-2e999}]", "number out of range"},
      {R"("\ud800")", "unexpected end of hex escape"},
      {R"("\udc00")", "lone leading surrogate in hex escape"},
      {std::string(130, '[') + std::string(130, ']'), "recursion limit exceeded"},
      {"1e-400", nullptr},
      {R"({"deep":[1,{"x":"\u00e9"}]})", nullptr},
  };
  for (const Case& c : cases) {
    // Both required fields are present and valid, so any failure must come from the unknown
    // member.
    const std::string text = R"({"input":1,"output":2,"unknown":)" + c.unknown + "}";
    // The nested case is 260 bytes long; its first 24 are enough to tell it in a failure message.
    const std::string label = c.unknown.substr(0, 24);
    // Even the values with a refusal get through when they are passed over unread.
    EXPECT_TRUE(from_json_stream<toy::Usage>(text, true, PassOver::Unread)) << label;
    auto read = from_json_stream<toy::Usage>(text, true, PassOver::Read);
    auto doc = parse_value(text);
    // Accepted texts stop here, as there is no error to compare below.
    if (!c.refusal) {
      EXPECT_TRUE(read) << label;
      EXPECT_TRUE(doc) << label;
      continue;
    }
    ASSERT_FALSE(read) << label;
    ASSERT_FALSE(doc) << label;
    EXPECT_EQ(read.error().message, c.refusal) << label;
    EXPECT_EQ(doc.error().message, c.refusal) << label;
    EXPECT_EQ(read.error().text(), doc.error().text()) << label;  // the same place, too
  }
}

// Usage has five fields, and the reported length counts every element of the array, 6, not just
// the one too many.
TEST(JsonReaderRecords, ExtraArrayElementsFailAsLengthErrorOnBothPaths) {
  auto t = from_json<toy::Usage>(R"([1,2,null,"m",4,5])");
  EXPECT_EQ(t.error().message, "invalid length 6, expected fewer elements in array");
  // The text is valid JSON that does not fit the record, hence Data and not Syntax.
  EXPECT_EQ(t.error().category, Category::Data);
  EXPECT_NE(t.error().text().find(" at line 1 column "), std::string::npos);
  auto v = parse_value(R"([1,2,null,"m",4,5])");
  EXPECT_EQ(from_json_value<toy::Usage>(*v).error().message, "invalid length 6, expected fewer elements in array");
}

// The direct read notices the second input as it goes, while parse_value has replaced 1 by 3
// before the record is read and leaves nothing to object to.
TEST(JsonReaderRecords, RepeatedKeysFailOnTextButLastWinsInValues) {
  const std::string text = R"({"input":1,"output":2,"input":3})";
  auto t = from_json<toy::Usage>(text);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "duplicate field `input`");
  // The place is that of the value 3 after the repeated key, column 31; the key itself starts at
  // column 23.
  EXPECT_EQ(t.error().text(), "duplicate field `input` at line 1 column 31");
  auto v = parse_value(text);
  ASSERT_TRUE(v);
  auto fv = from_json_value<toy::Usage>(*v);
  ASSERT_TRUE(fv);
  EXPECT_EQ(fv->input, 3u);

  // The same rule holds inside a tagged enum, both for a variant's field and for the tag, even
  // when the two tags name different valid variants.
  EXPECT_EQ(from_json<toy::EndReason>(R"({"reason":"aborted","cause":"user","cause":"timeout"})").error().message,
            "duplicate field `cause`");
  EXPECT_EQ(from_json<toy::EndReason>(R"({"reason":"completed","reason":"aborted"})").error().message,
            "duplicate field `reason`");
  // The first tag is judged before a repeat is seen.
  EXPECT_EQ(from_json<toy::EndReason>(R"({"reason":"bogus","reason":"aborted"})").error().message,
            "unknown variant `bogus`, expected one of `completed`, `aborted`, `usage`, `refused`");
  // Maps keep the later of repeated keys on both paths.
  auto p = from_json<toy::Prefs>(R"({"counts":{"a":1,"a":2}})");
  ASSERT_TRUE(p);
  // Unlike a record's fields, the keys of counts are data, so a repeat overwrites and is not
  // refused.
  EXPECT_EQ(p->counts.at("a"), 2u);
}

// A wrong value is met while the members are read, but a missing field can be known only at the
// end, so the wrong value wins. With {"cause":5,"reason":"x"} the cause comes first in the text,
// yet nothing says what it should be until the tag has picked a variant, so the tag's error is the
// one reported.
TEST(JsonReaderRecords, FailuresReportTheFirstProblemInKeyOrder) {
  // A wrong value before a missing field; missing fields in declaration order.
  EXPECT_EQ(read_all_paths<toy::Usage>(R"({"input":"x"})"), "invalid type: string \"x\", expected u32");
  EXPECT_EQ(read_all_paths<toy::Usage>(R"({"legs":1})"), "missing field `input`");
  // Tag problems come before field problems.
  EXPECT_EQ(read_all_paths<toy::EndReason>(R"({"cause":5,"reason":"x"})"),
            "unknown variant `x`, expected one of `completed`, `aborted`, `usage`, `refused`");
}

// Fact holds two enum styles. In key, a bare word is enough for a unit variant such as branch, but
// port carries a string and must be written as {"port":"3000"}; an object there needs exactly one
// key. In arm, the tag and the content are two members, arm and text, in either order, and Off
// needs no text.
TEST(JsonReaderRecords, KeyedAndAdjacentEnums) {
  // The array form of arm counts its tag: ["Summary"] has length 1, where an EndReason array would
  // count 0. Fact itself takes no array form, unlike Usage, and reports a sequence as a wrong
  // type.
  const Case facts[] = {
      {R"({"key":"branch","value":"v"})", "ok"},
      {R"({"key":"branch","value":null})", "invalid type: null, expected a string"},
      {R"({"key":"branch"})", "missing field `value`"},
      {R"({"key":{"branch":null},"value":"v"})", "ok"},
      {R"({"key":{"branch":{}},"value":"v"})", "ok"},
      {R"({"key":{"branch":"x"},"value":"v"})", "invalid type: string \"x\", expected unit"},
      {R"({"key":{"port":"3000"},"value":"v"})", "ok"},
      {R"({"key":{"port":3000},"value":"v"})", "invalid type: integer `3000`, expected a string"},
      {R"({"key":"port","value":"v"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"key":{"port":"1","branch":null},"value":"v"})", "invalid value: map, expected map with a single key"},
      {R"({"key":{},"value":"v"})", "invalid value: map, expected map with a single key"},
      {R"({"key":"Branch","value":"v"})",
       "unknown variant `Branch`, expected one of `working_root`, `branch`, `port`"},
      {R"({"key":1,"value":"v"})", "invalid type: integer `1`, expected string or map"},
      {R"({"key":["branch"],"value":"v"})", "invalid type: sequence, expected string or map"},
      {R"({"key":"branch","value":"v","arm":{"arm":"Off"}})", "ok"},
      {R"({"key":"branch","value":"v","arm":{"text":"s","arm":"Summary"}})", "ok"},
      {R"({"key":"branch","value":"v","arm":{"arm":"Summary"}})", "missing field `text`"},
      {R"({"key":"branch","value":"v","arm":{"text":"s"}})", "missing field `arm`"},
      {R"({"key":"branch","value":"v","arm":{"arm":"On"}})", "unknown variant `On`, expected `Off` or `Summary`"},
      {R"({"key":"branch","value":"v","arm":["Summary","s"]})", "ok"},
      {R"({"key":"branch","value":"v","arm":["Summary"]})", "invalid length 1, expected adjacently tagged enum Arm"},
      {R"({"key":"branch","value":"v","arm":"Off"})", "invalid type: string \"Off\", expected adjacently tagged enum Arm"},
      {R"({"key":"branch","value":"v","tags":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"key":"branch","value":"v","tags":"a"})", "invalid type: string \"a\", expected a sequence"},
      {R"(["branch","v"])", "invalid type: sequence, expected struct Fact"},
  };
  for (const auto& c : facts) EXPECT_EQ(read_all_paths<toy::Fact>(c.text), c.want) << c.text;
  // The repeated tag is refused even though both say the same; this too is checked on the text
  // alone.
  EXPECT_EQ(from_json<toy::Fact>(R"({"key":"branch","value":"v","arm":{"arm":"Off","arm":"Off"}})").error().message,
            "duplicate field `arm`");
  auto f = from_json<toy::Fact>(R"({"key":{"port":"3000"},"value":"v","arm":{"arm":"Summary","text":"s"}})");
  ASSERT_TRUE(f);
  // Each variant that carries a string is held as a plain std::string, so the alternative found
  // here proves which variant was chosen.
  EXPECT_EQ(std::get<std::string>(f->key), "3000");
  EXPECT_EQ(std::get<std::string>(*f->arm), "s");
}

// The single key names the variant and its value is the content; Tool takes its fields as an
// object or as an array. A bare word carries no content, so it is refused for both variants, with
// a message that tells which kind was expected. An unknown name is refused before its content
// matters: {"Agent":1} says nothing about the 1.
TEST(JsonReaderRecords, KeyedStructVariants) {
  const Case cases[] = {
      {R"({"User":"hi"})", "ok"},
      {R"({"Tool":{"nonce":3}})", "ok"},
      {R"({"Tool":[3]})", "ok"},
      {R"({"Tool":{}})", "missing field `nonce`"},
      {R"({"Tool":[]})", "invalid length 0, expected struct variant Item::Tool with 1 element"},
      {R"({"Tool":"x"})", "invalid type: string \"x\", expected struct variant Item::Tool"},
      {R"("Tool")", "invalid type: unit variant, expected struct variant"},
      {R"("User")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Agent":1})", "unknown variant `Agent`, expected `User` or `Tool`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all_paths<toy::Item>(c.text), c.want) << c.text;
  // Writing uses the object form for the fields, never the array form that reading also takes.
  EXPECT_EQ(to_json(toy::Item{toy::Ping{4}}), R"({"Tool":{"nonce":4}})");
  EXPECT_EQ(to_json(toy::Item{std::string("hi")}), R"({"User":"hi"})");
}

// Line has seq, at and surface of its own and gives the other members to its EndReason, in
// whatever order they come. Its own keys must be kept out of that share: refused accepts a single
// leftover member, so the busy case passes only if the enum does not see seq, at or surface. The
// array form is refused for Line, although EndReason alone allows it.
TEST(JsonReaderRecords, FlattenedMemberTakesTheOtherKeys) {
  const Case cases[] = {
      {R"({"seq":1,"at":2,"reason":"aborted","cause":"user","surface":"s"})", "ok"},
      {R"({"surface":"s","cause":"user","at":2,"reason":"aborted","seq":1,"x":0})", "ok"},
      {R"({"seq":1,"at":2,"reason":"completed"})", "missing field `surface`"},
      {R"({"seq":1,"reason":"completed"})", "missing field `at`"},
      {R"({"seq":1,"at":2,"surface":"s"})", "missing field `reason`"},
      {R"({"seq":1,"at":2,"reason":"refused","busy":null,"surface":"s"})", "ok"},
      {R"({"seq":"1","at":2,"reason":"completed","surface":"s"})", "invalid type: string \"1\", expected u64"},
      {R"([1,2,"completed","s"])", "invalid type: sequence, expected struct Line"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all_paths<toy::Line>(c.text), c.want) << c.text;
  toy::Line l{3, 4, toy::Aborted{toy::Cause::Timeout}, "s"};
  // The enum's members are written in the place of the flattened field, between at and surface,
  // with no object around them. The Value below sorts them among the others, and reading does not
  // depend on either order.
  EXPECT_EQ(to_json(l), R"({"seq":3,"at":4,"reason":"aborted","cause":"timeout","surface":"s"})");
  Value v;
  to_json(l, v);
  EXPECT_EQ(write_value_text(v), R"({"at":4,"cause":"timeout","reason":"aborted","seq":3,"surface":"s"})");
  EXPECT_EQ(*from_json_value<toy::Line>(v), l);
}

TEST(JsonReaderRecords, LenientReaderAndClamp) {
  struct ZoomCase {
    std::string text;
    float want;
  };
  const ZoomCase zooms[] = {
      {"3", 1.5f}, {"0.5", 0.8f}, {"1e39", 1.0f}, {"1.25", 1.25f}, {"1", 1.0f},
  };
  for (const auto& z : zooms) {
    auto p = from_json<toy::Prefs>(R"({"zoom":)" + z.text + "}");
    ASSERT_TRUE(p) << z.text;
    EXPECT_EQ(p->zoom, z.want) << z.text;
    // zoom is the first field, so an array of one element sets it and leaves the rest at their
    // defaults.
    auto a = from_json<toy::Prefs>("[" + z.text + "]");  // array form too
    ASSERT_TRUE(a) << z.text;
    EXPECT_EQ(a->zoom, z.want) << z.text;
  }
  // The list of dropped keys is shared by all reads in the process; without clearing it, entries
  // from earlier reads would spoil the exact comparison at the end.
  toy::dropped_keys().clear();
  // A string where a map belongs does not fail the record; keys stays empty and one note is left.
  auto p = from_json<toy::Prefs>(R"({"keys":"ctrl+t"})");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->keys.empty());
  // The bad entry alone is dropped, and its neighbour open survives.
  p = from_json<toy::Prefs>(R"({"keys":{"open":"ctrl+o","bad":5}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->keys.size(), 1u);
  EXPECT_EQ(p->keys.at("open"), "ctrl+o");
  p = from_json<toy::Prefs>(R"({"keys":null})");
  ASSERT_TRUE(p);
  // One note each for the string and for the number 5, in the order of the reads; the null added
  // none.
  EXPECT_EQ(toy::dropped_keys(), (std::vector<std::string>{"not_an_object", "not_a_string"}));
}

// A free value follows the rules of a Value even when the record is read from text: the later b
// replaces the first, and keys are sorted. No duplicate field error arises inside it.
TEST(JsonReaderRecords, FreeValuesAreHeldAsRead) {
  auto p = from_json<toy::Prefs>(R"({"extra":{"b":[1,2.5,"x"],"a":null,"b":{"z":-1}}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(write_value_text(p->extra.get()), R"({"a":null,"b":{"z":-1}})");
  EXPECT_EQ(to_json(*p).find(R"("extra":{"a":null,"b":{"z":-1}})") != std::string::npos, true);
}

// Members come out in declaration order. Absent optionals differ by field: an empty note is
// written as null, while an empty model, tags or arm is left out altogether.
TEST(JsonWriterRecords, GoldenText) {
  toy::Usage u{1, 2, std::nullopt, std::nullopt, 7};
  EXPECT_EQ(to_json(u), R"({"input":1,"output":2,"note":null,"legs":7})");
  // The newline must be escaped, but the two bytes of the accented letter go out as they are.
  u.model = "m\n\xc3\xa9";
  EXPECT_EQ(to_json(u), "{\"input\":1,\"output\":2,\"note\":null,\"model\":\"m\\n\xc3\xa9\",\"legs\":7}");

  EXPECT_EQ(to_json(toy::EndReason{toy::Completed{}}), R"({"reason":"completed"})");
  EXPECT_EQ(to_json(toy::EndReason{toy::Aborted{toy::Cause::ConnectionLost}}),
            R"({"reason":"aborted","cause":"connection_lost"})");
  EXPECT_EQ(to_json(toy::EndReason{toy::Usage{3, 4, "n", std::nullopt, 1}}),
            R"({"reason":"usage","input":3,"output":4,"note":"n","legs":1})");
  EXPECT_EQ(to_json(toy::EndReason{toy::Route::NoRoute}), R"({"reason":"refused","no_route":null})");

  toy::Fact f{toy::EnvKey{std::string("3000")}, "v", {}, std::nullopt};
  EXPECT_EQ(to_json(f), R"({"key":{"port":"3000"},"value":"v"})");
  // A unit variant turns key into a bare word, where port above needed an object.
  f.key = toy::Branch{};
  f.tags = {"a"};
  f.arm = toy::Arm{std::string("sum")};
  EXPECT_EQ(to_json(f), R"({"key":"branch","value":"v","tags":["a"],"arm":{"arm":"Summary","text":"sum"}})");
  f.arm = toy::Arm{toy::Off{}};
  EXPECT_EQ(to_json(f), R"({"key":"branch","value":"v","tags":["a"],"arm":{"arm":"Off"}})");
  EXPECT_EQ(to_json(toy::Frame{toy::Pong{5, -2}}), R"({"type":"pong","nonce":5,"delta":-2})");
}

// Empty containers stay on one line as {} and []. Whole floats keep their .0, so 2 is written as
// 2.0. The counts are given with b first and come out with a first, and the empty model leaves no
// line behind.
TEST(JsonWriterRecords, PrettyForm) {
  toy::Prefs p;
  p.ratio = 2;
  p.counts = {{"b", 2}, {"a", 1}};
  p.usages = {toy::Usage{1, 2, std::nullopt, std::nullopt, 7}};
  // The cast has to come before the shift, because an int cannot be shifted by 100 bits. The
  // result does not fit 64 bits and is written as a string of digits.
  p.mtime_ns = static_cast<unsigned __int128>(1) << 100;
  EXPECT_EQ(to_json_pretty(p),
            "{\n"
            "  \"zoom\": 1.0,\n"
            "  \"keys\": {},\n"
            "  \"counts\": {\n"
            "    \"a\": 1,\n"
            "    \"b\": 2\n"
            "  },\n"
            "  \"usages\": [\n"
            "    {\n"
            "      \"input\": 1,\n"
            "      \"output\": 2,\n"
            "      \"note\": null,\n"
            "      \"legs\": 7\n"
            "    }\n"
            "  ],\n"
            "  \"extra\": null,\n"
            "  \"ratio\": 2.0,\n"
            "  \"offset\": 0,\n"
            "  \"level\": 0,\n"
            "  \"port\": 0,\n"
            "  \"mtime_ns\": \"1267650600228229401496703205376\",\n"
            "  \"ends\": []\n"
            "}");
  auto back = from_json<toy::Prefs>(to_json_pretty(p));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, p);
}

// Exact equality of floats is fair here because 1.25 and 0.5 have exact binary forms.
TEST(JsonWriterRecords, ValueTargetSortsKeysAndRoundTrips) {
  toy::Prefs p;
  p.zoom = 1.25f;
  p.keys = {{"z", "1"}, {"a", "2"}};
  // One element for each EndReason alternative, so the written list covers every shape that the
  // enum can take.
  p.ends = {toy::Completed{}, toy::Aborted{toy::Cause::Timeout}, toy::Route::Busy,
            toy::Usage{1, 2, std::nullopt, "m", 3}};
  // Parsed by the Value type itself, not by parse_value; the elements cover an unsigned, a signed
  // and a float number.
  p.extra = Value::parse(R"({"k":[1,-1,0.5]})");
  p.offset = -5;
  Value v;
  to_json(p, v);
  // Sorting moves the tag away from the front: the last element starts with input and ends with
  // reason.
  EXPECT_EQ(write_value_text(v["ends"]),
            R"([{"reason":"completed"},{"cause":"timeout","reason":"aborted"},{"busy":null,"reason":"refused"},)"
            R"({"input":1,"legs":3,"model":"m","note":null,"output":2,"reason":"usage"}])");
  auto back = from_json_value<toy::Prefs>(v);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, p);
  // Text written from the record and text written from its value read back equal.
  auto t1 = from_json<toy::Prefs>(to_json(p));
  // This text has its keys sorted, so cause, busy and input come before the tag; the text from the
  // record has the tag first. Both must give the same record.
  auto t2 = from_json<toy::Prefs>(write_value_text(v));
  ASSERT_TRUE(t1);
  ASSERT_TRUE(t2);
  EXPECT_EQ(*t1, *t2);
}

TEST(JsonWriterRecords, RoundTripEveryEndReason) {
  // The Usage sits at the limits: the largest u32 and u64, and both optional strings set. Its legs
  // is 0 and not the default 7, so a reader or writer that lost the field would be noticed.
  const toy::EndReason all[] = {toy::Completed{}, toy::Aborted{toy::Cause::User}, toy::Route::NoRoute,
                                toy::Usage{4294967295u, UINT64_MAX, "n", "m", 0}};
  for (const auto& e : all) {
    auto text = to_json(e);
    auto back = from_json<toy::EndReason>(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, e) << text;
    // Both sides must also name the same variant.
    EXPECT_EQ(word_of(e), word_of(*back));
  }
  // word_of gives the spelling used in the JSON text, not the C++ name.
  EXPECT_EQ(word_of(toy::Cause::ConnectionLost), "connection_lost");
}

}  // namespace
}  // namespace drav::json

