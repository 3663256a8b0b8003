/*
 * Feeds JSON texts to the readers of the relay's request types and compares the outcome either
 * with the full form a text is read into or with the words of the expected error. In the tables,
 * reads_as marks a text that is accepted, and its argument shows the fields in fixed order with
 * defaults filled in. The last test starts from an already parsed value and reports no errors:
 * gaps there become empty texts.
 */
#include "agent/relay_client/wire/requests.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/frame_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_text_verdicts;
using drav::test::reads_as;

TEST(RelayRequests, ToolRequest) {
  // Fields may come in any order or as a plain array, and unknown names such as "x" are skipped.
  // All four fields are required, and a repeated one is an error instead of the last one winning.
  // args is a string that holds JSON, so an object is refused. deadline_ms takes the whole
  // unsigned 64-bit range up to 18446744073709551615, but no sign, fraction, string or null.
  check_text_verdicts<ToolRequest>({
      {R"({"id":"1","name":"n","args":"","deadline_ms":0})", reads_as(R"({"id":"1","name":"n","args":"","deadline_ms":0})")},
      {R"({"deadline_ms":18446744073709551615,"args":"{}","name":"n","id":"1","x":[{}]})",
       reads_as(R"({"id":"1","name":"n","args":"{}","deadline_ms":18446744073709551615})")},
      {R"(["1","n","{}",5])", reads_as(R"({"id":"1","name":"n","args":"{}","deadline_ms":5})")},
      {R"(["1","n","{}",5,6])", ""},
      {R"({"id":"1","name":"n","args":{},"deadline_ms":0})", "invalid type: map"},
      {R"({"id":"1","name":"n","args":"","deadline_ms":-1})", "invalid value: integer `-1`"},
      {R"({"id":"1","name":"n","args":"","deadline_ms":1.5})", "invalid type: floating point"},
      {R"({"id":"1","name":"n","args":"","deadline_ms":"5"})", "invalid type: string"},
      {R"({"id":"1","name":"n","args":"","deadline_ms":null})", "invalid type: null"},
      {R"({"id":"1","name":"n","args":""})", "missing field `deadline_ms`"},
      {R"({"id":"1","id":"1","name":"n","args":"","deadline_ms":0})", "duplicate field `id`"},
  });
}

TEST(RelayRequests, ApprovalRequestAndWorkers) {
  // Absent workers become an empty list, while null is refused. The kind may also be an object
  // with the variant as its key, and case matters. A worker's task, command and layout default to
  // empty, but model is required, so the array form with three items is too short.
  check_text_verdicts<ApprovalRequest>({
      {R"({"id":"a","kind":"spawn","detail":"d"})", reads_as(R"({"id":"a","kind":"spawn","detail":"d","workers":[]})")},
      {R"({"id":"a","kind":{"edit":{}},"detail":"d"})", reads_as(R"({"id":"a","kind":"edit","detail":"d","workers":[]})")},
      {R"({"id":"a","kind":"spawn","detail":"d","workers":[{"call_id":"c","name":"w","harness":"shell","model":"m"}]})",
       reads_as(R"({"id":"a","kind":"spawn","detail":"d","workers":[{"call_id":"c","name":"w","harness":"shell","model":"m","task":"","command":"","layout":""}]})")},
      {R"({"id":"a","kind":"spawn","detail":"d","workers":null})", "invalid type: null"},
      {R"({"id":"a","kind":"Spawn","detail":"d"})", "unknown variant `Spawn`"},
      {R"({"id":"a","kind":"spawn","detail":"d","workers":[["c","w","shell"]]})", "invalid length"},
      {R"({"id":"a","kind":"spawn","detail":"d","workers":[{"call_id":"c","name":"w","harness":"shell"}]})", "missing field `model`"},
      {R"({"id":"a","kind":"spawn","detail":"d","workers":[{"call_id":"c","name":"w","harness":"bash","model":"m"}]})", "unknown variant `bash`"},
  });
}

TEST(RelayRequests, AskRequest) {
  // An absent plan and a null one read the same, but a plan that is given needs its markdown. The
  // array form of a question may stop after two items because header, options and multi_select
  // have defaults. Null is accepted for an option's description and refused for a header.
  check_text_verdicts<AskRequest>({
      {R"({"id":"q","intent":"ask","questions":[]})", reads_as(R"({"id":"q","intent":"ask","questions":[],"plan":null})")},
      {R"({"id":"q","intent":"plan_review","questions":[],"plan":null})", reads_as(R"({"id":"q","intent":"plan_review","questions":[],"plan":null})")},
      {R"({"id":"q","intent":"ask","questions":[["1","Why?"]]})",
       reads_as(R"({"id":"q","intent":"ask","questions":[{"id":"1","question":"Why?","header":"","options":[],"multi_select":false}],"plan":null})")},
      {R"({"id":"q","intent":"ask","questions":[{"id":"1","question":"?","options":[{"label":"A","description":null,"z":{}}]}]})",
       reads_as(R"({"id":"q","intent":"ask","questions":[{"id":"1","question":"?","header":"","options":[{"label":"A","description":null}],"multi_select":false}],"plan":null})")},
      {R"({"id":"q","intent":"ask"})", "missing field `questions`"},
      {R"({"id":"q","intent":"ask","questions":[],"plan":{"title":"t"}})", "missing field `markdown`"},
      {R"({"id":"q","intent":"ask","questions":[{"id":"1","question":"?","multi_select":"yes"}]})", "invalid type: string"},
      {R"({"id":"q","intent":"ask","questions":[{"id":"1","question":"?","header":null}]})", "invalid type: null"},
  });
}

TEST(RelayRequests, AskUserQuestionTexts) {
  struct Case {
    const char* args;
    std::vector<std::string> want;
  };
  // A questions array gives one text per entry, empty where the question is missing or no string,
  // so positions are kept; an empty array gives none. If questions is missing or no array, the
  // top-level question is used, and "{}" therefore yields one empty text.
  const Case cases[] = {
      {R"({"questions":[{"question":"A?"},{},{"question":5}]})", {"A?", "", ""}},
      {R"({"questions":[]})", {}},
      {R"({"question":"Only?"})", {"Only?"}},
      {R"({"questions":"x","question":"Q"})", {"Q"}},
      {"{}", {""}},
  };
  for (const auto& c : cases) {
    auto v = json::parse_value(c.args);
    // Stops the test on a failed parse, since *v below may be read only when there is a value.
    ASSERT_TRUE(v);
    EXPECT_EQ(ask_user_question_texts(*v), c.want) << c.args;
  }
}

}  // namespace
