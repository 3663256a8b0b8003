#include "agent/relay_client/wire/records/settled_event.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

std::string fact(const std::string& key) {
  return R"({"settled":"environment_fact","key":)" + key + R"(,"value":"v","evidence":"e","at":1})";
}

TEST(SettledEvents, DecisionsAndAnswers) {
  check_rows<SettledEvent>({
      {R"({"state":"confirmed","at":17,"source":"user_message","text":"use sqlite","key":"db","settled":"decision"})",
       reads_as(R"({"settled":"decision","key":"db","text":"use sqlite","source":"user_message","at":17,"state":"confirmed"})")},
      {R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":1})", "missing field `state`"},
      {R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":1,"state":"proposed","zz":[{}]})",
       reads_as(R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":1,"state":"proposed"})")},
      {R"({"settled":"Decision","key":"k"})",
       "unknown variant `Decision`, expected one of `decision`, `question_answer`, `environment_fact`"},
      {R"({"key":"k"})", "missing field `settled`"},
      {R"(["decision"])", "invalid length 0, expected struct variant SettledEvent::Decision with 5 elements"},
      {R"(["decision","k","t","tool_approval",9,"confirmed"])",
       reads_as(R"({"settled":"decision","key":"k","text":"t","source":"tool_approval","at":9,"state":"confirmed"})")},
      {R"(["question_answer","k","q","Q?",[],null])",
       "invalid length 5, expected struct variant SettledEvent::QuestionAnswer with 6 elements"},
      {R"(["environment_fact","branch","v","e"])",
       "invalid length 3, expected struct variant SettledEvent::EnvironmentFact with 4 elements"},
      {R"([0,"k","t","user_message",1,"proposed"])", "invalid type: integer `0`, expected variant identifier"},
      {"[]", "missing field `settled`"},
      {R"("decision")", "invalid type: string \"decision\", expected internally tagged enum SettledEvent"},
      // Value sets are words only, never positions.
      {R"({"settled":"decision","key":"k","text":"t","source":1,"at":1,"state":"proposed"})",
       "invalid type: integer `1`, expected string or map"},
      {R"({"settled":"decision","key":"k","text":"t","source":{"model_recorded":null},"at":1,"state":{"confirmed":{}}})",
       reads_as(R"({"settled":"decision","key":"k","text":"t","source":"model_recorded","at":1,"state":"confirmed"})")},
      {R"({"settled":"decision","key":"k","text":"t","source":"nobody","at":1,"state":"proposed"})",
       "unknown variant `nobody`, expected one of `user_message`, `approved_plan`, `tool_approval`, `model_recorded`"},
      {R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":1,"state":"final"})",
       "unknown variant `final`, expected `proposed` or `confirmed`"},
      {R"({"settled":"decision","key":"k","text":"t","source":{},"at":1,"state":"proposed"})",
       "invalid value: map, expected map with a single key"},
      {R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":-1,"state":"proposed"})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":1.5,"state":"proposed"})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":18446744073709551615,"state":"proposed"})",
       reads_as(R"({"settled":"decision","key":"k","text":"t","source":"user_message","at":18446744073709551615,"state":"proposed"})")},
      {R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Which?","selected":[],"at":5})",
       reads_as(R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Which?","selected":[],"custom":null,"at":5})")},
      {R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Which?","selected":["A","B"],"custom":null,"at":5})",
       reads_as(R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Which?","selected":["A","B"],"custom":null,"at":5})")},
      {R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Q","selected":[],"custom":"mine","at":5})",
       reads_as(R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Q","selected":[],"custom":"mine","at":5})")},
      {R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Q","at":5})", "missing field `selected`"},
      {R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Q","selected":null,"at":5})",
       "invalid type: null, expected a sequence"},
  });
}

TEST(SettledEvents, EnvironmentKeys) {
  check_rows<SettledEvent>({
      {fact(R"("branch")"), reads_as(fact(R"("branch")"))},
      {fact(R"({"port":"3000"})"), reads_as(fact(R"({"port":"3000"})"))},
      {fact(R"({"branch":null})"), reads_as(fact(R"("branch")"))},
      {fact(R"({"branch":{}})"), reads_as(fact(R"("branch")"))},
      {fact(R"("build_command")"), reads_as(fact(R"("build_command")"))},
      {fact(R"("port")"), "invalid type: unit variant, expected newtype variant"},
      {fact(R"({"port":3000})"), "invalid type: integer `3000`, expected a string"},
      {fact(R"({"port":null})"), "invalid type: null, expected a string"},
      {fact(R"({"branch":"x"})"), "invalid type: string \"x\", expected unit"},
      {fact(R"({})"), "invalid value: map, expected map with a single key"},
      {fact(R"({"branch":null,"remote":null})"), "invalid value: map, expected map with a single key"},
      {fact("5"), "invalid type: integer `5`, expected string or map"},
      {fact(R"("Branch")"),
       "unknown variant `Branch`, expected one of `working_root`, `remote`, `branch`, `shell_dialect`, "
       "`path_separator`, `port`, `build_command`"},
  });
}

TEST(SettledEvents, RepeatedKeyFailsOnTextOnly) {
  const char* input = R"({"settled":"decision","key":"k","key":"j","text":"t","source":"user_message","at":1,"state":"proposed"})";
  EXPECT_EQ(drav::test::text_error<SettledEvent>(input), "duplicate field `key`");
  auto v = json::from_json_value<SettledEvent>(*json::parse_value(input));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(std::get<settled::Decision>(*v).key, "j");
}

TEST(SettledEvents, ListReadIsAllOrNothing) {
  std::vector<SettledEvent> events = {
      settled::Decision{"k", "t", DecisionSource::ApprovedPlan, 3, DecisionState::Confirmed},
      settled::QuestionAnswer{"a", "q1", "Which?", {}, std::nullopt, 4},
      settled::EnvironmentFact{EnvKey::port("8080"), "dev", "package.json", 5},
  };
  json::Value array;
  json::to_json(events, array);
  auto back = read_settled_list(array);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, events);

  auto bad = *json::parse_value(
      R"([{"settled":"environment_fact","key":"remote","value":"v","evidence":"e","at":1},)"
      R"({"settled":"environment_fact","key":{"port":1},"value":"v","evidence":"e","at":1},)"
      R"({"settled":"environment_fact","key":"branch","value":"v","evidence":"e","at":1}])");
  auto failed = read_settled_list(bad);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "invalid type: integer `1`, expected a string");
  EXPECT_FALSE(read_settled_list(*json::parse_value("{}")).has_value());
}

TEST(SettledEvents, EveryVariantRoundTripsOnBothPaths) {
  std::vector<std::pair<SettledEvent, std::string>> cases = {
      {settled::Decision{"k", "t", DecisionSource::ModelRecorded, 0, DecisionState::Proposed},
       "settled,key,text,source,at,state"},
      {settled::QuestionAnswer{"k", "q", "Q?", {"A", "B"}, "typed", 1}, "settled,key,question_id,question,selected,custom,at"},
      {settled::EnvironmentFact{env_key::WorkingRoot{}, "/w", "cwd", 2}, "settled,key,value,evidence,at"},
      {settled::EnvironmentFact{EnvKey::port("3000"), "p", "e", 3}, "settled,key,value,evidence,at;port"},
  };
  std::vector<std::pair<std::string, std::string>> orders;
  for (const auto& [event, order] : cases) {
    std::string text = json::to_json(event);
    auto a = json::from_json<SettledEvent>(text);
    ASSERT_TRUE(a.has_value()) << text;
    EXPECT_EQ(*a, event);
    json::Value v;
    json::to_json(event, v);
    auto b = json::from_json_value<SettledEvent>(v);
    ASSERT_TRUE(b.has_value()) << text;
    EXPECT_EQ(*b, event);
    orders.emplace_back(text, order);
  }
  drav::test::expect_python_key_orders(orders);
}

}  // namespace
