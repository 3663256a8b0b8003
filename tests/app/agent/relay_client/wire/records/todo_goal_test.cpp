#include "agent/relay_client/wire/records/todo_goal.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

// Keys stand in written order, so the same string can serve as input and as expected output. The
// status is put in quotes but armed is pasted in bare, which lets a caller pass 1 or null to
// provoke a type error.
std::string goal(const std::string& status, const std::string& armed = "true") {
  return R"({"objective":"g","status":")" + status + R"(","rev":1,"round":0,"max_rounds":5,"armed":)" + armed +
         R"(,"opened_at":42})";
}

// Object keys may come in any order, but items keep theirs, and one bad item fails the whole list.
// The limits differ by field: rev stops at 4294967295, while opened_at accepts 4294967296. An
// array is read by position, so [] fails on its length and not on its type.
TEST(TodoGoalWallNote, TodoList) {
  check_rows<TodoList>({
      {R"({"items":[],"rev":0,"opened_at":0})", reads_as(R"({"items":[],"rev":0,"opened_at":0})")},
      {R"({"opened_at":42,"rev":3,"items":[{"status":"in_progress","content":"tests"},{"content":"ship","status":"pending"}]})",
       reads_as(R"({"items":[{"content":"tests","status":"in_progress"},{"content":"ship","status":"pending"}],"rev":3,"opened_at":42})")},
      {R"({"items":[{"content":"a","status":"done"}],"rev":1,"opened_at":1})",
       "unknown variant `done`, expected one of `pending`, `in_progress`, `completed`"},
      {R"({"items":[{"content":"a","status":"pending"},{"content":"b"}],"rev":1,"opened_at":1})",
       "missing field `status`"},
      {R"({"items":[5],"rev":1,"opened_at":1})", "invalid type: integer `5`, expected struct TodoItem"},
      {R"({"items":{},"rev":1,"opened_at":1})", "invalid type: map, expected a sequence"},
      {R"({"items":[],"rev":4294967296,"opened_at":0})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"items":[],"rev":4294967295,"opened_at":4294967296})",
       reads_as(R"({"items":[],"rev":4294967295,"opened_at":4294967296})")},
      {R"({"items":[],"opened_at":0})", "missing field `rev`"},
      {R"({"rev":0,"opened_at":0})", "missing field `items`"},
      {R"({"items":[],"rev":0})", "missing field `opened_at`"},
      {"[]", "invalid length 0, expected struct TodoList with 3 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct TodoList"},
  });
}

TEST(TodoGoalWallNote, Goal) {
  check_rows<Goal>({
      {goal("active"), reads_as(goal("active"))},
      {goal("complete", "false"), reads_as(goal("complete", "false"))},
      {goal("completed"), "unknown variant `completed`, expected one of `active`, `paused`, `blocked`, `complete`"},
      {goal("active", "1"), "invalid type: integer `1`, expected a boolean"},
      {goal("active", "null"), "invalid type: null, expected a boolean"},
      {R"({"objective":"g","status":"paused","rev":1,"round":5,"max_rounds":5,"opened_at":1})", "missing field `armed`"},
      {R"({"objective":"g","status":"paused","rev":1,"round":-1,"max_rounds":5,"armed":true,"opened_at":1})",
       "invalid value: integer `-1`, expected u32"},
      {R"(["g","blocked",1,2,3,false,4])",
       reads_as(R"({"objective":"g","status":"blocked","rev":1,"round":2,"max_rounds":3,"armed":false,"opened_at":4})")},
      {"null", "invalid type: null, expected struct Goal"},
  });
}

// All three fields are required, and pending_jobs is a single string, so a list of jobs is
// refused.
TEST(TodoGoalWallNote, WallNote) {
  check_rows<WallNote>({
      {R"({"pending_jobs":"none","next_step":"escapes","current_work":"parser"})",
       reads_as(R"({"current_work":"parser","next_step":"escapes","pending_jobs":"none"})")},
      {R"({"current_work":"a","next_step":"b","pending_jobs":["x","y"]})", "invalid type: sequence, expected a string"},
      {R"({"current_work":"a","next_step":"b"})", "missing field `pending_jobs`"},
      {"[]", "invalid length 0, expected struct WallNote with 3 elements"},
  });
}

// Words must match exactly: a capital letter or a shortened form such as clock for host_clock is
// an unknown variant.
TEST(TodoGoalWallNote, WordSets) {
  check_rows<TodoStatus>({
      {R"("in_progress")", reads_as(R"("in_progress")")},
      {R"("In_progress")", "unknown variant `In_progress`, expected one of `pending`, `in_progress`, `completed`"},
  });
  check_rows<GoalStatus>({{R"("complete")", reads_as(R"("complete")")}});
  check_rows<WallNoteReason>({
      {R"("step_budget")", reads_as(R"("step_budget")")},
      {R"("credits")", reads_as(R"("credits")")},
      {R"("clock")",
       "unknown variant `clock`, expected one of `host_clock`, `credits`, `step_budget`, `continuation_cap`"},
  });
}

TEST(TodoGoalWallNote, WrittenListReadsBackInOrder) {
  // The quotes inside the second item must survive escaping, and 1u << 31 is 2147483648, one above
  // the largest signed 32-bit value.
  TodoList list{{{"a", TodoStatus::Completed}, {"b \"q\"", TodoStatus::InProgress}, {"c", TodoStatus::Pending}}, 9, 1u << 31};
  std::string text = json::to_json(list);
  auto back = json::from_json<TodoList>(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, list);
  Goal g{"green", GoalStatus::Paused, 1, 2, 3, true, 4};
  WallNote note{"w", "n", "p"};
  // In the expected strings a semicolon separates objects, outer one first, so three items give
  // three content,status groups.
  drav::test::expect_python_key_orders({
      {text, "items,rev,opened_at;content,status;content,status;content,status"},
      {json::to_json(g), "objective,status,rev,round,max_rounds,armed,opened_at"},
      {json::to_json(note), "current_work,next_step,pending_jobs"},
  });
}

}  // namespace

namespace {

// The goal event carries null when there is no goal; the wall note's reason may be absent.
TEST(TodoGoalWallNote, OptionalGoalAndReason) {
  using namespace drav;
  using namespace drav::relay;
  // Two layers are checked: the outer one says whether parsing worked, the inner one whether there
  // is a goal. A null parses well and yields no goal.
  auto none = json::from_json<std::optional<Goal>>("null");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(json::to_json(std::optional<Goal>()), "null");
  auto reason = json::from_json<std::optional<WallNoteReason>>(R"("credits")");
  ASSERT_TRUE(reason.has_value());
  // The first star takes the parse result, the second the optional inside it.
  EXPECT_EQ(**reason, WallNoteReason::Credits);
  // The string "none" is not a way to say absent; it is looked up as a reason and fails.
  EXPECT_FALSE(json::from_json<std::optional<WallNoteReason>>(R"("none")").has_value());
}

}  // namespace
