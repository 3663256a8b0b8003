// The task wire in both directions: line forms, refusals and the edge cases of the protocol.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "agent/mcp_serve/task_wire.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav::mcp_serve;

// Sets four members and leaves the rest at End's defaults, so comparing a parsed End with this one
// also checks the counters that the line did not name.
End end_of(std::string ending, std::string message = "", std::string result = "", std::uint64_t tool_calls = 0) {
  End e;
  e.ending = std::move(ending);
  e.message = std::move(message);
  e.result = std::move(result);
  e.tool_calls = tool_calls;
  return e;
}

struct ReportCase {
  const char* line;
  const char* want;  // "ask", "end" or "none"
};

// Reduces what the reader returns to one word per line: "none" for an empty optional, otherwise
// the alternative the variant holds.
TEST(TaskWire, ReportVerdictsTable) {
  // An ask with a string id beats an end on the same line, while an ask without one refuses the
  // line even beside a valid end. Counts must be plain unsigned integers: 1e2 refuses although it
  // equals 100. tool_calls may reach 18446744073709551615 and approvals_asked 4294967295; one more
  // refuses the line instead of wrapping. The array form takes one to nine values.
  const ReportCase cases[] = {
      {R"({"ask":{"id":"3","kind":"edit","detail":"mcp.json"}})", "ask"},
      {R"({"ask":{"id":3,"kind":"edit","detail":"mcp.json"}})", "none"},
      {R"({"ask":{"id":"1"}})", "ask"},
      {R"({"ask":{"id":"1"},"end":{"ending":"done"}})", "ask"},
      {R"({"ask":{"kind":"edit"},"end":{"ending":"done"}})", "none"},
      {R"({"ask":["1","edit","x"]})", "none"},
      {R"({"end":{"ending":"done"}})", "end"},
      {R"({"end":{"ending":"done","tool_calls":-1}})", "none"},
      {R"({"end":{"ending":"done","tool_calls":1.5}})", "none"},
      {R"({"end":{"ending":"done","tool_calls":1e2}})", "none"},
      {R"({"end":{"ending":"done","tool_calls":18446744073709551615}})", "end"},
      {R"({"end":{"ending":"done","tool_calls":18446744073709551616}})", "none"},
      {R"({"end":{"message":"no ending"}})", "none"},
      {R"({"end":{"ending":"done","approvals_asked":4294967296}})", "none"},
      {R"({"end":{"ending":"done","approvals_asked":4294967295}})", "end"},
      {R"({"end":{"ending":"done","message":null}})", "none"},
      {R"({"end":{"ending":"done","result":5}})", "none"},
      {R"({"end":{"ending":"done","surplus":[1,2]}})", "end"},
      {R"({"end":["done","why"]})", "end"},
      {R"({"end":[]})", "none"},
      {R"({"end":["done","m","r",1,2,3,4,5,6]})", "end"},
      {R"({"end":["done","m","r",1,2,3,4,5,6,7]})", "none"},
      {R"({"end":"done"})", "none"},
      {R"({"spec":{"task":"x","folder":"/","deadline_secs":1}})", "none"},
      {R"(["ask"])", "none"},
      {"", "none"},
      {"not json", "none"},
      {R"({"end":{"ending":"done"}} x)", "none"},
      {"  {\"end\":{\"ending\":\"done\"}}  ", "end"},
      {"{\"end\":{\"ending\":\"done\"}}\r", "end"},
  };
  for (const auto& c : cases) {
    auto r = read_task_wire_report(c.line);
    // The empty case is tested first because dereferencing an empty optional is undefined.
    std::string got = !r ? "none" : std::holds_alternative<TaskAsk>(*r) ? "ask" : "end";
    EXPECT_EQ(got, c.want) << c.line;
  }
}

// Only the id of an ask must have the right type. A kind of 7 or a null detail reads as empty
// text, whereas a null message in an end refuses the whole line.
TEST(TaskWire, AskMembersFallBackToEmpty) {
  auto r = read_task_wire_report(R"({"ask":{"id":"1","kind":7,"detail":null}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<TaskAsk>(*r), (TaskAsk{"1", "", ""}));
  r = read_task_wire_report(R"({"ask":{"id":"3","kind":"edit","detail":"mcp.json"}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<TaskAsk>(*r), (TaskAsk{"3", "edit", "mcp.json"}));
}

TEST(TaskWire, EndDefaultsAndArrayForm) {
  auto r = read_task_wire_report(R"({"end":{"ending":"done"}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<End>(*r), end_of("done"));
  // Array values fill the members by position, ending first and message second; the positions left
  // out keep their defaults.
  r = read_task_wire_report(R"({"end":["done","because"]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<End>(*r), end_of("done", "because"));
  r = read_task_wire_report(R"({"end":{"ending":"done","approvals_asked":4294967295,"total_ms":7}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<End>(*r).approvals_asked, 4294967295u);
  EXPECT_EQ(std::get<End>(*r).total_ms, 7u);
}

// A name given twice in one object takes its last value in both directions, so "error" then "done"
// reads as done, and false then true as an approval.
TEST(TaskWire, LaterDuplicateWinsOnTheWire) {
  auto r = read_task_wire_report(R"({"end":{"ending":"error","ending":"done","tool_calls":1,"tool_calls":2}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<End>(*r).ending, "done");
  EXPECT_EQ(std::get<End>(*r).tool_calls, 2u);
  auto q = read_task_wire_request(R"({"answer":{"id":"1","approve":false,"approve":true}})");
  ASSERT_TRUE(q);
  EXPECT_TRUE(std::get<TaskAnswer>(*q).approve);
}

TEST(TaskWire, RequestVerdicts) {
  auto instructions = read_task_wire_request(R"({"spec":{"task":"fix it","folder":"/w","deadline_secs":900}})");
  ASSERT_TRUE(instructions);
  // Members absent from the line come out as empty text or false.
  EXPECT_EQ(std::get<TaskSpec>(*instructions), (TaskSpec{"fix it", "/w", "", false, false, false, "", 900}));
  // Task, folder and deadline_secs have no default, so a spec lacking one is refused.
  EXPECT_FALSE(read_task_wire_request(R"({"spec":{"task":"fix it","folder":"/w"}})"));
  EXPECT_FALSE(read_task_wire_request(R"({"spec":{"folder":"/w","deadline_secs":1}})"));
  // A flag of the wrong type refuses the spec, unlike approve in an answer, which then reads as
  // false.
  EXPECT_FALSE(read_task_wire_request(R"({"spec":{"task":"t","folder":"/w","deadline_secs":1,"edit":"yes"}})"));
  EXPECT_FALSE(read_task_wire_request(R"({"spec":{"task":"t","folder":"/w","deadline_secs":-5}})"));
  // The array form needs all eight values.
  EXPECT_TRUE(read_task_wire_request(R"({"spec":["t","/w","auto",true,false,true,"c",5]})"));
  EXPECT_FALSE(read_task_wire_request(R"({"spec":["t","/w","auto",true,false,true,"c"]})"));
  // A instructions beside an answer wins; the answer is ignored.
  auto both = read_task_wire_request(R"({"answer":{"id":"1"},"spec":{"task":"t","folder":"/","deadline_secs":1}})");
  ASSERT_TRUE(both);
  EXPECT_TRUE(std::holds_alternative<TaskSpec>(*both));

  // Text in place of a boolean must not count as consent: "yes" gives approve false, and the
  // answer is still delivered for its id.
  auto yes = read_task_wire_request(R"({"answer":{"id":"2","approve":"yes"}})");
  ASSERT_TRUE(yes);
  EXPECT_EQ(std::get<TaskAnswer>(*yes), (TaskAnswer{"2", false, false}));
  // The id has to be text here as well; the number 2 is not converted to "2".
  EXPECT_FALSE(read_task_wire_request(R"({"answer":{"id":2,"approve":true}})"));
  EXPECT_FALSE(read_task_wire_request(R"({"ask":{"id":"2"}})"));
  // A lone 0xff byte is not valid UTF-8, so the line is refused before any member matters.
  EXPECT_FALSE(read_task_wire_request("\xff"));
}

TEST(TaskWire, WrittenLinesAreSortedAndCompact) {
  // Members are written in alphabetical order whatever their order in the struct, which lets these
  // tests compare whole lines as text.
  EXPECT_EQ(write_task_wire_request(TaskAnswer{"7", true, false}), R"({"answer":{"approve":true,"expired":false,"id":"7"}})");
  EXPECT_EQ(write_task_wire_request(TaskSpec{"fix ▸ it", "/w", "auto", true, false, true, "Claude", 900}),
            R"({"spec":{"can_ask":true,"client":"Claude","deadline_secs":900,"edit":true,"folder":"/w","model":"auto","run":false,"task":"fix ▸ it"}})");
  EXPECT_EQ(write_task_wire_report(TaskAsk{"1", "edit", "a\nb\"c"}), R"({"ask":{"detail":"a\nb\"c","id":"1","kind":"edit"}})");
  // Counters of zero and empty texts are written too, so the line names each member.
  EXPECT_EQ(write_task_wire_report(end_of("done", "", "ok", 3)),
            R"({"end":{"approvals_approved":0,"approvals_asked":0,"approvals_denied":0,"ending":"done","files_changed":0,"message":"","result":"ok","tool_calls":3,"total_ms":0}})");
}

TEST(TaskWire, WrittenLinesReadBackEqual) {
  // The largest 64-bit value shows a deadline that passes through a double or a narrower integer
  // on its way, since it would not come back equal.
  TaskSpec instructions{"t", "/f", "m", true, true, false, "c", 18446744073709551615ull};
  auto s = read_task_wire_request(write_task_wire_request(instructions));
  ASSERT_TRUE(s);
  EXPECT_EQ(std::get<TaskSpec>(*s), instructions);
  End end{"error", "m", "r", 1, 2, 3, 4294967295u, 5, 6};
  auto e = read_task_wire_report(write_task_wire_report(end));
  ASSERT_TRUE(e);
  EXPECT_EQ(std::get<End>(*e), end);
  TaskAnswer answer{"9", false, true};
  auto a = read_task_wire_request(write_task_wire_request(answer));
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<TaskAnswer>(*a), answer);
}

TEST(TaskWire, EndTextInTableOrderAndStrictReading) {
  // Six different numbers make two swapped counters visible in the text and again after reading.
  End end{"done", "m", "r", 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(end.write_json(),
            R"({"ending":"done","message":"m","result":"r","tool_calls":1,"files_changed":2,"total_ms":3,"approvals_asked":4,"approvals_approved":5,"approvals_denied":6})");
  // This reader takes the bare object or array, without the "end" wrapper that the wire lines
  // carry.
  auto back = read_task_end_fields(end.write_json());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, end);
  // Named twice refuses here, unlike on the wire.
  EXPECT_FALSE(read_task_end_fields(R"({"ending":"done","ending":"error"})"));
  EXPECT_FALSE(read_task_end_fields(R"({"ending":"done","tool_calls":-1})"));
  EXPECT_TRUE(read_task_end_fields(R"(["done"])"));
  // The ending is the one member that must be there: ["done"] is enough, an empty object is not.
  EXPECT_FALSE(read_task_end_fields(R"({})"));
}

}  // namespace
