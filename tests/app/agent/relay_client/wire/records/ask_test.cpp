#include "agent/relay_client/wire/records/ask.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

const char* kSixEndings =
    "`answered`, `already_settled`, `abandoned`, `no_answerer`, `expired`, `delegated_caller`";

TEST(AskRecords, Endings) {
  check_rows<AskEnd>({
      {R"({"end":"expired","after_ms":600})", reads_as(R"({"end":"expired","after_ms":600})")},
      {R"({"end":"no_answerer"})", reads_as(R"({"end":"no_answerer"})")},
      {R"({"end":"delegated_caller"})", reads_as(R"({"end":"delegated_caller"})")},
      {R"({"at":77,"end":"already_settled"})", reads_as(R"({"end":"already_settled","at":77})")},
      {R"({"end":"answered","answers":[{"id":"q1","selected":["Yes"]}]})",
       reads_as(R"({"end":"answered","answers":[{"id":"q1","selected":["Yes"]}]})")},
      {R"({"end":"answered","answers":[]})", reads_as(R"({"end":"answered","answers":[]})")},
      {R"({"end":"abandoned","answers":5})", reads_as(R"({"end":"abandoned"})")},
      {R"({"end":"expired"})", "missing field `after_ms`"},
      {R"({"end":"expired","after_ms":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"end":"already_settled"})", "missing field `at`"},
      {R"({"end":"answered"})", "missing field `answers`"},
      {R"({"end":"Expired","after_ms":1})", std::string("unknown variant `Expired`, expected one of ") + kSixEndings},
      {R"({"end":"answered","answers":{}})", "invalid type: map, expected a sequence"},
      {R"({"end":"answered","answers":[1]})", "invalid type: integer `1`, expected struct AskAnswer"},
      {R"({"end":"answered","answers":[{"selected":[]}]})", "missing field `id`"},
      {R"(["expired",5])", reads_as(R"({"end":"expired","after_ms":5})")},
      {R"(["answered"])", "invalid length 0, expected struct variant AskEnd::Answered with 1 element"},
      {"[]", "missing field `end`"},
      {"7", "invalid type: integer `7`, expected internally tagged enum AskEnd"},
  });
}

TEST(AskRecords, Answers) {
  check_rows<AskAnswer>({
      {R"({"id":"q1"})", reads_as(R"({"id":"q1","selected":[]})")},
      {R"({"id":"q1","custom":null})", reads_as(R"({"id":"q1","selected":[]})")},
      {R"({"custom":"typed","id":"q1"})", reads_as(R"({"id":"q1","selected":[],"custom":"typed"})")},
      {R"({"id":"q1","selected":["A","B"],"custom":"both"})", reads_as(R"({"id":"q1","selected":["A","B"],"custom":"both"})")},
      {R"({"id":"q1","selected":null})", "invalid type: null, expected a sequence"},
      {R"({"id":"q1","selected":"A"})", "invalid type: string \"A\", expected a sequence"},
      {R"({"id":"q1","selected":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"selected":[]})", "missing field `id`"},
      {R"({"id":"q1","custom":5})", "invalid type: integer `5`, expected a string"},
      {R"(["q1",["A"]])", reads_as(R"({"id":"q1","selected":["A"]})")},
      {"[]", "invalid length 0, expected struct AskAnswer with 3 elements"},
      {"null", "invalid type: null, expected struct AskAnswer"},
  });
  EXPECT_EQ(drav::test::text_error<AskAnswer>(R"({"id":"a","selected":[],"selected":[]})"), "duplicate field `selected`");
}

TEST(AskRecords, OptionsAndIntent) {
  struct Case {
    const char* input;
    std::optional<AskOption> want;
    const char* error;
  } cases[] = {
      {R"({"label":"Yes","description":"go ahead"})", AskOption{"Yes", "go ahead"}, ""},
      {R"({"description":null,"label":"No"})", AskOption{"No", std::nullopt}, ""},
      {R"({"label":"No"})", AskOption{"No", std::nullopt}, ""},
      {R"({"description":"d"})", std::nullopt, "missing field `label`"},
      {R"({"label":"a","label":"b"})", std::nullopt, "duplicate field `label`"},
      {R"(["x"])", std::nullopt, "invalid length 1, expected struct AskOption with 2 elements"},
      {"[]", std::nullopt, "invalid length 0, expected struct AskOption with 2 elements"},
      {"1", std::nullopt, "invalid type: integer `1`, expected struct AskOption"},
  };
  for (const auto& c : cases) {
    auto r = json::from_json<AskOption>(c.input);
    if (c.want) {
      ASSERT_TRUE(r.has_value()) << c.input;
      EXPECT_EQ(*r, *c.want);
    } else {
      ASSERT_FALSE(r.has_value()) << c.input;
      EXPECT_EQ(drav::test::without_position(r.error().text()), c.error);
    }
  }
  check_rows<AskIntent>({
      {R"("plan_review")", reads_as(R"("plan_review")")},
      {R"("ask")", reads_as(R"("ask")")},
      {R"("Plan_review")", "unknown variant `Plan_review`, expected `ask` or `plan_review`"},
      {R"({"ask":null})", reads_as(R"("ask")")},
      {"0", "invalid type: integer `0`, expected string or map"},
  });
}

TEST(AskRecords, WrittenAnswersKeepDeclarationOrder) {
  AskEnd end = ask_end::Answered{{{"q1", {"Yes"}, std::nullopt}, {"q2", {}, "typed"}}};
  std::string text = json::to_json(end);
  EXPECT_EQ(text, R"({"end":"answered","answers":[{"id":"q1","selected":["Yes"]},{"id":"q2","selected":[],"custom":"typed"}]})");
  auto back = json::from_json<AskEnd>(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, end);
  drav::test::expect_python_key_orders({
      {text, "end,answers;id,selected;id,selected,custom"},
      {json::to_json(AskEnd(ask_end::Expired{600})), "end,after_ms"},
  });
}

}  // namespace

namespace {

// The ask_ended event holds the ending under "end", whose own tag key is "end" too.
TEST(AskRecords, EndingReadOneLevelDown) {
  using namespace drav;
  using namespace drav::relay;
  json::Document doc;
  auto root = doc.parse(R"({"ev":"ask_ended","end":{"end":"no_answerer"},"id":"a1"})");
  ASSERT_TRUE(root.has_value());
  auto r = json::from_json<AskEnd>(*(*root)->find("end"));
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(std::holds_alternative<ask_end::NoAnswerer>(*r));
  auto v = json::parse_value(R"({"ev":"ask_ended","end":{"end":"expired","after_ms":9}})");
  auto e = json::from_json_value<AskEnd>((*v)["end"]);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, AskEnd(ask_end::Expired{9}));
}

}  // namespace
