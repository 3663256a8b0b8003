/*
 * Fixes how runtime contexts, logged tool calls, usage counts and context items are read from
 * JSON, and how the first three are written. A recurring theme is the difference between an absent
 * key, which may take a default, and a null or wrongly typed value, which mostly fails. Tables go
 * through check_rows, except for context items, which are compared as C++ values in a loop of
 * their own. The final test compares key order in written text with the order that results from
 * going through a json::Value.
 */
#include "agent/relay_client/wire/records/turn_context.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

// The written form of a context with nothing set: the five keys still appear, each with an empty
// string. Expected texts below are built around it.
const char* kEmptyRuntime =
    R"({"cwd":"","model":"","approval_policy":"","sandbox_policy":"","delegation_scope":""})";

// The runtime key is required, but each field inside it may be missing and becomes an empty
// string. Null does not count as missing, either for runtime or for a field in it, and unknown
// keys are ignored.
TEST(TurnContextRecords, ProjectionsAndRuntimeContext) {
  check_rows<Projections>({
      {R"({"runtime":{}})", reads_as(std::string(R"({"runtime":)") + kEmptyRuntime + "}")},
      {R"({"runtime":{"delegation_scope":"d","cwd":"/w","model":"m","sandbox_policy":"s","approval_policy":"a"}})",
       reads_as(R"({"runtime":{"cwd":"/w","model":"m","approval_policy":"a","sandbox_policy":"s","delegation_scope":"d"}})")},
      {R"({"runtime":{},"extra":true})", reads_as(std::string(R"({"runtime":)") + kEmptyRuntime + "}")},
      {"{}", "missing field `runtime`"},
      {R"({"runtime":null})", "invalid type: null, expected struct RuntimeContext"},
      {R"({"runtime":"x"})", "invalid type: string \"x\", expected struct RuntimeContext"},
      {R"({"runtime":{"cwd":null}})", "invalid type: null, expected a string"},
      {"[]", "invalid length 0, expected struct Projections with 1 element"},
      {"[{}]", reads_as(std::string(R"({"runtime":)") + kEmptyRuntime + "}")},
      {"5", "invalid type: integer `5`, expected struct Projections"},
  });
  // Arrays fill the fields from the front and the rest take their defaults, so even [] is
  // accepted. Projections refuses [] because its one field has no default.
  check_rows<RuntimeContext>({
      {"{}", reads_as(kEmptyRuntime)},
      {R"({"model":"fast"})",
       reads_as(R"({"cwd":"","model":"fast","approval_policy":"","sandbox_policy":"","delegation_scope":""})")},
      {R"({"cwd":null})", "invalid type: null, expected a string"},
      {R"({"sandbox_policy":[]})", "invalid type: sequence, expected a string"},
      {R"({"approval_policy":{}})", "invalid type: map, expected a string"},
      {R"({"delegation_scope":true})", "invalid type: boolean `true`, expected a string"},
      {R"(["a","b"])",
       reads_as(R"({"cwd":"a","model":"b","approval_policy":"","sandbox_policy":"","delegation_scope":""})")},
      {"[]", reads_as(kEmptyRuntime)},
  });
}

// Only arguments may be left out. That is why ["c","n"] passes and ["c"] fails, though the message
// still counts all 3 elements. With several fields absent, the first in declaration order is
// named, so {} reports call_id.
TEST(TurnContextRecords, LoggedToolCall) {
  check_rows<LoggedToolCall>({
      {R"({"call_id":"c1","name":"shell"})", reads_as(R"({"call_id":"c1","name":"shell","arguments":""})")},
      {R"({"name":"read","arguments":"{\"path\":\"a \\\"b\\\"\",\n\"n\":1}","call_id":"c2"})",
       reads_as(R"({"call_id":"c2","name":"read","arguments":"{\"path\":\"a \\\"b\\\"\",\n\"n\":1}"})")},
      {R"({"call_id":"c1"})", "missing field `name`"},
      {R"({"name":"n"})", "missing field `call_id`"},
      {"{}", "missing field `call_id`"},
      {R"({"call_id":"c","name":"n","arguments":{"a":1}})", "invalid type: map, expected a string"},
      {R"({"call_id":"c","name":"n","arguments":null})", "invalid type: null, expected a string"},
      {R"(["c","n"])", reads_as(R"({"call_id":"c","name":"n","arguments":""})")},
      {R"(["c"])", "invalid length 1, expected struct LoggedToolCall with 3 elements"},
  });
  // Arguments are one string: a line feed and quotes go out escaped, never as a nested object.
  LoggedToolCall call{"c", "n", "{\"a\":\"x\ny\"}"};
  // The call holds a real line feed, while the expected text is a raw string in which \n is a
  // backslash and an n.
  EXPECT_EQ(json::to_json(call), R"({"call_id":"c","name":"n","arguments":"{\"a\":\"x\ny\"}"})");
  // A list of calls: the first bad element fails the list.
  auto list = json::from_json<std::vector<LoggedToolCall>>(
      R"([{"call_id":"a","name":"x"},{"call_id":"b"},{"call_id":"c","name":5}])");
  ASSERT_FALSE(list.has_value());
  // The message comes from the second element, which lacks a name; the wrong type in the third is
  // not what gets reported.
  EXPECT_EQ(drav::test::without_position(list.error().text()), "missing field `name`");
  EXPECT_EQ(json::to_json(std::vector<LoggedToolCall>{{"a", "x", ""}, {"b", "y", "{}"}}),
            R"([{"call_id":"a","name":"x","arguments":""},{"call_id":"b","name":"y","arguments":"{}"}])");
}

// Absent counts are 0, but null is an error. A number must be written as an integer: 2.0 and 1e3
// are refused although their values are whole. 18446744073709551615 is the largest u64, and one
// more is read as floating point, which explains the rounded figure in the error.
TEST(TurnContextRecords, UsageCounts) {
  check_rows<Usage>({
      {"{}", reads_as(R"({"prompt":0,"completion":0})")},
      {R"({"completion":80,"prompt":1200})", reads_as(R"({"prompt":1200,"completion":80})")},
      {R"({"prompt":18446744073709551615})", reads_as(R"({"prompt":18446744073709551615,"completion":0})")},
      {R"({"prompt":18446744073709551616})", "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {R"({"prompt":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"completion":2.0})", "invalid type: floating point `2.0`, expected u64"},
      {R"({"prompt":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"prompt":"5"})", "invalid type: string \"5\", expected u64"},
      {R"({"prompt":null})", "invalid type: null, expected u64"},
      {"[5]", reads_as(R"({"prompt":5,"completion":0})")},
      {"null", "invalid type: null, expected struct Usage"},
  });
}

// Here null means the same as absent for range and text, unlike the strings of the runtime
// context. A range may start and end on the same line, and its start may be 0; both ends are
// required and limited to 32 bits.
TEST(TurnContextRecords, ContextItemAndLineRangeAreReadOnly) {
  struct Case {
    const char* input;
    // Left empty for a row that must fail; only then is the error column compared.
    std::optional<ContextItem> want;
    const char* error;
  } cases[] = {
      {R"({"path":"a.txt"})", ContextItem{"a.txt", std::nullopt, std::nullopt}, ""},
      {R"({"path":"a.txt","range":null,"text":null})", ContextItem{"a.txt", std::nullopt, std::nullopt}, ""},
      {R"({"text":"int x;\n","range":{"end":9,"start":3},"path":"src/m.cpp"})",
       ContextItem{"src/m.cpp", LineRange{3, 9}, "int x;\n"}, ""},
      {R"({"path":"a","range":{"start":4,"end":4}})", ContextItem{"a", LineRange{4, 4}, std::nullopt}, ""},
      {R"({"path":"a","range":{"start":0,"end":4294967295}})", ContextItem{"a", LineRange{0, 4294967295u}, std::nullopt}, ""},
      {R"(["a"])", ContextItem{"a", std::nullopt, std::nullopt}, ""},
      {R"({"range":{"start":1,"end":1}})", std::nullopt, "missing field `path`"},
      {R"({"path":"a","range":{"start":4294967296,"end":1}})", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
      {R"({"path":"a","range":{"start":1}})", std::nullopt, "missing field `end`"},
      {R"({"path":"a","range":{}})", std::nullopt, "missing field `start`"},
      {R"({"path":"a","range":[1]})", std::nullopt, "invalid length 1, expected struct LineRange with 2 elements"},
      {R"({"path":"a","range":"1-2"})", std::nullopt, "invalid type: string \"1-2\", expected struct LineRange"},
      {R"({"path":"a","text":5})", std::nullopt, "invalid type: integer `5`, expected a string"},
      {"[]", std::nullopt, "invalid length 0, expected struct ContextItem with 3 elements"},
      {"\"a\"", std::nullopt, "invalid type: string \"a\", expected struct ContextItem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto text = json::from_json<ContextItem>(c.input);
    // The same input is read a second time through a parsed value, so that both ways agree on
    // results and messages. New rows must hold well-formed JSON, because the parse result is
    // dereferenced at once.
    auto value = json::from_json_value<ContextItem>(*json::parse_value(c.input));
    if (c.want) {
      ASSERT_TRUE(text.has_value()) << text.error().text();
      ASSERT_TRUE(value.has_value()) << value.error().text();
      EXPECT_EQ(*text, *c.want);
      EXPECT_EQ(*value, *c.want);
    } else {
      ASSERT_FALSE(text.has_value());
      ASSERT_FALSE(value.has_value());
      EXPECT_EQ(drav::test::without_position(text.error().text()), c.error);
      // Compared whole, unlike the error from text, which first has its position removed.
      EXPECT_EQ(value.error().text(), c.error);
    }
  }
  // The prompt request's context list fails as a whole on its first bad item.
  auto list = json::from_json<std::vector<ContextItem>>(R"([{"path":"a"},{"path":1},{}])");
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(drav::test::without_position(list.error().text()), "invalid type: integer `1`, expected a string");
}

// Default projections must list the same keys as filled ones, and the tool call's arguments hold a
// quote, a line feed and a backslash to show that Python can parse the escapes.
TEST(TurnContextRecords, WrittenKeysParseInPythonInDeclarationOrder) {
  Projections p{{"/w", "m", "a", "s", "d"}};
  drav::test::expect_python_key_orders({
      {json::to_json(p), "runtime;cwd,model,approval_policy,sandbox_policy,delegation_scope"},
      {json::to_json(Projections{}), "runtime;cwd,model,approval_policy,sandbox_policy,delegation_scope"},
      {json::to_json(LoggedToolCall{"c", "n", "\"\n\\"}), "call_id,name,arguments"},
      {json::to_json(Usage{1, 2}), "prompt,completion"},
  });
  json::Value v;
  json::to_json(p, v);
  // Going through a value loses the declaration order: the runtime keys come out alphabetically,
  // with approval_policy before cwd.
  EXPECT_EQ(json::write_value_text(v),
            R"({"runtime":{"approval_policy":"a","cwd":"/w","delegation_scope":"d","model":"m","sandbox_policy":"s"}})");
}

}  // namespace
