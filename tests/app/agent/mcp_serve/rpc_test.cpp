// The server's spine over real pipes: framing, classification, envelopes, initialize, the
// catalogue, admission of tool calls and the routing of the client's replies.
#include <gtest/gtest.h>

#include <atomic>

#include <fstream>
#include <sstream>

#include "drav/core/clock.h"
#include "drav/core/thread.h"
#include "mcp_fixture.h"

namespace {

using namespace drav;
using namespace drav::mcp_serve;
using namespace drav::mcp_serve::fixture;
using json::Value;

// Returned by pointer because a LoopRun cannot be moved: it holds mutexes, and its thread and
// callback point back at it. The clock is passed by reference and must outlive the loop.
std::unique_ptr<LoopRun> quiet_loop(core::Clock& clock = core::system_clock()) {
  return std::make_unique<LoopRun>(fake_task_launcher(clock), std::make_shared<FakeRuns>(), clock);
}

TEST(McpRpc, LinesAndTheirAnswers) {
  auto run = quiet_loop();
  // Each line with the answer it gets; "" is no answer (checked through the ping after it).
  const std::pair<const char*, const char*> cases[] = {
      {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"1.0","id":4})", R"({"error":{"code":-32600,"message":"not a JSON-RPC 2.0 message"},"id":4,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0"})", ""},
      {"not json", ""},
      {"   ", ""},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", ""},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      {R"({"jsonrpc":"2.0","id":5,"method":7})", ""},
      {R"({"jsonrpc":"2.0","result":{}})", ""},
      {R"({"jsonrpc":"2.0","id":[1,"x"],"method":"nope"})", R"({"error":{"code":-32601,"message":"method not found: nope"},"id":[1,"x"],"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"Ping"})", R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":2,"jsonrpc":"2.0"})"},
      {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\r", R"({"id":3,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"Start_Task"}})",
       R"({"error":{"code":-32602,"message":"unknown tool: Start_Task"},"id":6,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call"})", R"({"error":{"code":-32602,"message":"unknown tool: "},"id":7,"jsonrpc":"2.0"})"},
  };
  // The probes start at 1000 so that their ids cannot be mistaken for those used in the table.
  int probe = 1000;
  for (const auto& [line, want] : cases) {
    run->send(line);
    if (*want != 0) {
      EXPECT_EQ(run->next(), want) << line;
    }
    std::string id = std::to_string(probe++);
    // An answer to a line that should get none would be read here in place of the ping's and fail
    // the comparison.
    run->send(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
    EXPECT_EQ(run->next(), R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})") << "after " << line;
  }
}

TEST(McpRpc, ClassificationOfLines) {
  // The numeric method does not make this a request; the id together with a result makes it a
  // response. The next line has an error but no id, so it is invalid.
  auto m = classify_rpc_line(R"({"jsonrpc":"2.0","id":5,"method":7,"result":1})");
  EXPECT_EQ(m.kind, RpcMessage::Kind::Response);
  EXPECT_EQ(m.id, Value(5));
  m = classify_rpc_line(R"({"jsonrpc":"2.0","error":{}})");
  EXPECT_EQ(m.kind, RpcMessage::Kind::Invalid);
  EXPECT_EQ(m.message, "neither a request nor a response");
  m = classify_rpc_line(R"({"jsonrpc":"2.0","id":1,"method":"x"})");
  EXPECT_EQ(m.kind, RpcMessage::Kind::Request);
  // Absent params become an empty object, so code that looks up members need not handle a missing
  // one.
  EXPECT_EQ(m.params, Value::object());
  m = classify_rpc_line("nope");
  // Only the start is compared, because the rest of the message depends on the JSON parser.
  EXPECT_TRUE(m.message.starts_with("not JSON: ")) << m.message;
  EXPECT_TRUE(m.id.is_null());
}

TEST(McpRpc, ResponsesReachTheirWaiterByTextId) {
  auto run = quiet_loop();
  auto& conn = *run->server->client;
  std::string id1 = conn.new_request_id();
  // Drawn only to move the counter on, so that the third id is "drav-3" and shares its digit with
  // the numeric id 3 used below.
  std::string id2 = conn.new_request_id();
  std::string id3 = conn.new_request_id();
  EXPECT_EQ(id1, "drav-1");
  EXPECT_EQ(id3, "drav-3");
  auto s3 = std::make_shared<ReplySlot>();
  auto snum = std::make_shared<ReplySlot>();
  // Both waiters are registered before any reply is sent. A reply that finds no waiter is dropped,
  // and the wait would then run out.
  conn.add_pending(id3, s3);
  conn.add_pending("3", snum);
  run->send(R"({"jsonrpc":"2.0","id":"drav-3","result":{"action":"decline"}})");
  auto r = s3->wait(core::system_clock(), std::chrono::seconds(5));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r->result)["action"], "decline");
  run->send(R"({"jsonrpc":"2.0","id":3,"error":{"code":1}})");
  auto n = snum->wait(core::system_clock(), std::chrono::seconds(5));
  ASSERT_TRUE(n);  // a numeric id routes by its text "3", never to "drav-3"
  EXPECT_TRUE(n->error);
  (void)id2;
}

TEST(McpRpc, BusyAnswerAtThirtyThreeInFlight) {
  LoopRun run(fake_task_launcher(core::system_clock()), std::make_shared<FakeRuns>(), core::system_clock());
  // get_task on a task that runs holds a worker for up to 50 s; make one running task by hand.
  auto task = std::make_shared<McpTask>();
  task->task_id = "t";
  task->started_at = core::system_clock().steady_now();
  {
    // The loop is already running, so the table is changed only under its lock.
    std::lock_guard g(run.server->table->mu);
    run.server->table->tasks["t"] = task;
  }
  Value wait = Value::object({{"task_id", "t"}, {"wait_seconds", 50}});
  // Ids 0 to 31 take all 32 places and stay there, since the task has no outcome yet. The call
  // with id 32 is the thirty-third and is refused at once, which makes its answer the first line
  // out.
  for (int i = 0; i < 32; ++i) run.send(call_line(i, "get_task", wait));
  run.send(call_line(32, "get_task", wait));
  EXPECT_EQ(run.next(), R"({"error":{"code":-32000,"message":"Drav's MCP server is busy; try again in a moment."},"id":32,"jsonrpc":"2.0"})");
  // One ends: the next call is admitted.
  set_task_outcome(*task, task_outcome("done", ""));
  // The outcome wakes all the waiting calls. Their answers may come in any order, so only the
  // status is checked, not the id. All 32 are read here so that the next line belongs to id 33.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(run.next_value()["result"]["structuredContent"]["status"], "done");
  run.send(call_line(33, "get_task", Value::object({{"task_id", "t"}})));
  EXPECT_EQ(run.next_value()["id"], 33);
}

// A call whose worker cannot start is answered busy under its own id, so the client never waits
// on it, and the server goes on answering.
TEST(McpRpc, ACallWhoseThreadCannotStartIsAnsweredBusy) {
  auto run = quiet_loop();
  // The refusal goes by thread name, so only the workers of tool calls fail to start and the
  // loop's own thread is not affected.
  core::testing::refuse_thread_starts("mcp-tools-call");
  run->send(call_line(7, "list_tasks", Value::object()));
  EXPECT_EQ(run->next(), R"({"error":{"code":-32000,"message":"Drav's MCP server is busy; try again in a moment."},"id":7,"jsonrpc":"2.0"})");
  // Lifts the refusal before the next call. Left in place, it would turn id 8 away as busy as
  // well.
  core::testing::refuse_thread_starts("");
  run->send(call_line(8, "list_tasks", Value::object()));
  EXPECT_EQ(run->next_value()["id"], 8);
}

struct InitCase {
  const char* params;
  const char* version;
  bool elicit;
  const char* name;
};

TEST(McpInitialize, NegotiationTable) {
  std::string seventy(70, 'x');
  std::string sixty(60, 'x');
  std::string accents;
  // The accented letter takes two bytes in UTF-8, so 70 of them are 140 bytes. The expected 60
  // letters are 120 bytes, which shows that the name is cut by characters: a cut at 60 bytes would
  // leave only 30 letters.
  for (int i = 0; i < 70; ++i) accents += "\u00e9";
  std::string accents60;
  for (int i = 0; i < 60; ++i) accents60 += "\u00e9";
  // These strings are named variables because the table keeps only their c_str() pointers, which
  // must stay valid through the loop.
  std::string p70 = R"({"clientInfo":{"title":")" + seventy + R"("}})";
  std::string pacc = R"({"clientInfo":{"title":")" + accents + R"("}})";
  // An unknown or non-text version becomes 2025-06-18. Asking needs that version as the outcome
  // plus an elicitation member that is not null, so even false counts, and a client offering
  // 2025-11-25 may be asked. A text title wins over the name, but a blank title gives the default
  // name and not the client's own. Control characters are dropped, while outer spaces stay.
  const InitCase cases[] = {
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26", false, "the MCP client"},
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05", false, "the MCP client"},
      {R"({"protocolVersion":"2025-11-25","capabilities":{"elicitation":{}}})", "2025-06-18", true, "the MCP client"},
      {R"({"protocolVersion":20250618})", "2025-06-18", false, "the MCP client"},
      {R"({})", "2025-06-18", false, "the MCP client"},
      {R"({"protocolVersion":"2025-06-18","capabilities":{"elicitation":{}}})", "2025-06-18", true, "the MCP client"},
      {R"({"protocolVersion":"2025-03-26","capabilities":{"elicitation":{}}})", "2025-03-26", false, "the MCP client"},
      {R"({"protocolVersion":"2025-06-18","capabilities":{"elicitation":null}})", "2025-06-18", false, "the MCP client"},
      {R"({"protocolVersion":"2025-06-18","capabilities":{"elicitation":false}})", "2025-06-18", true, "the MCP client"},
      {R"({"clientInfo":{"name":"cursor","title":"   "}})", "2025-06-18", false, "the MCP client"},
      {R"({"clientInfo":{"name":"cursor","title":7}})", "2025-06-18", false, "cursor"},
      {R"({"clientInfo":{"name":"cursor"}})", "2025-06-18", false, "cursor"},
      {R"({"clientInfo":{"title":"Claude\tCode\n"}})", "2025-06-18", false, "ClaudeCode"},
      {R"({"clientInfo":{"title":" Zed "}})", "2025-06-18", false, " Zed "},
      {p70.c_str(), "2025-06-18", false, sixty.c_str()},
      {pacc.c_str(), "2025-06-18", false, accents60.c_str()},
  };
  for (const auto& c : cases) {
    // The parse result is used unchecked, so each row's params must be valid JSON.
    auto info = negotiate_client(*json::parse_value(c.params));
    EXPECT_EQ(info.protocol_version, c.version) << c.params;
    EXPECT_EQ(info.can_elicit, c.elicit) << c.params;
    EXPECT_EQ(info.name, c.name) << c.params;
  }
}

TEST(McpInitialize, AnswerAndClientInfo) {
  auto run = quiet_loop();
  run->send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{"elicitation":{}},"clientInfo":{"name":"t","title":"Tester"}}})");
  auto v = run->next_value();
  EXPECT_EQ(v["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(v["result"]["capabilities"], *json::parse_value(R"({"tools":{"listChanged":false}})"));
  EXPECT_EQ(v["result"]["serverInfo"], *json::parse_value(R"({"name":"drav","title":"Drav","version":"9.9.9"})"));
  EXPECT_EQ(v["result"]["instructions"], std::string(kServerInstructions));
  // Read after the answer has come, because the info is set on the loop's thread while it serves
  // the request.
  auto info = run->server->client->info();
  EXPECT_EQ(info.name, "Tester");
  EXPECT_TRUE(info.can_elicit);
  // A second initialize is served like the first and replaces the info.
  run->send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{"elicitation":{}}}})");
  EXPECT_EQ(run->next_value()["result"]["protocolVersion"], "2025-03-26");
  // The client offered elicitation again, but the older version agreed this time rules it out.
  // Nothing is carried over from the first initialize.
  EXPECT_FALSE(run->server->client->info().can_elicit);
}

TEST(McpCatalogue, ToolsListIsTheFixtureByteForByte) {
  // Opened in binary mode so that no newline is translated before the byte comparison.
  std::ifstream f(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/mcp/tools_list.line", std::ios::binary);
  std::stringstream want;
  want << f.rdbuf();
  auto run = quiet_loop();
  for (int i = 0; i < 2; ++i) {
    // The fixture holds the whole answer line including its id, so the id must be 1 both times.
    // The second pass shows that serving the list does not change it.
    run->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    // next() strips the newline, so it is put back to match the fixture, which ends in one.
    EXPECT_EQ(run->next() + "\n", want.str());
  }
  const Value& c = mcp_tool_catalogue();
  ASSERT_EQ(c["tools"].size(), 4u);
  EXPECT_EQ(c["tools"][0]["annotations"].size(), 5u);  // title and four hints
  EXPECT_EQ(c["tools"][1]["annotations"].size(), 3u);
  EXPECT_EQ(c["tools"][2]["annotations"].size(), 5u);
  EXPECT_EQ(c["tools"][3]["annotations"].size(), 3u);
  // The last tool takes no arguments: its schema leaves out "required" altogether, yet still has
  // "properties" as an empty object.
  EXPECT_FALSE(c["tools"][3]["inputSchema"].contains("required"));
  EXPECT_EQ(c["tools"][3]["inputSchema"]["properties"], Value::object());
}

TEST(Elicitation, VerdictsOfReplies) {
  // Only an accept whose allow is the boolean true approves. The text "true", missing content or
  // an error beside a good result all deny, so a malformed reply can never let an action through.
  const std::pair<const char*, AskVerdict> cases[] = {
      {R"({"result":{"action":"accept","content":{"allow":true}}})", AskVerdict::Approved},
      {R"({"result":{"action":"accept","content":{"allow":false}}})", AskVerdict::Denied},
      {R"({"result":{"action":"accept","content":{"allow":"true"}}})", AskVerdict::Denied},
      {R"({"result":{"action":"accept","content":[]}})", AskVerdict::Denied},
      {R"({"result":{"action":"accept"}})", AskVerdict::Denied},
      {R"({"result":{"action":"decline"}})", AskVerdict::Denied},
      {R"({"result":{"action":"cancel"}})", AskVerdict::Denied},
      {R"({"result":"accept"})", AskVerdict::Denied},
      {R"({"result":{"action":"accept","content":{"allow":true}},"error":{"code":1}})", AskVerdict::Denied},
      {R"({"error":{"code":-32601}})", AskVerdict::Denied},
      {R"({})", AskVerdict::Denied},
  };
  for (const auto& [text, want] : cases) {
    auto v = *json::parse_value(text);
    RpcReply r;
    // Only members present in the text are set, so a missing result stays an empty optional and is
    // not turned into a null value.
    if (v.contains("result")) r.result = v["result"];
    if (v.contains("error")) r.error = v["error"];
    EXPECT_EQ(verdict_of_reply(r), want) << text;
  }
  // No reply at all is kept apart from a refusal: it gives Expired, not Denied.
  EXPECT_EQ(verdict_of_reply(std::nullopt), AskVerdict::Expired);
}

TEST(Elicitation, QuestionTexts) {
  // Kinds are matched exactly, so "Edit" is as unknown as "teleport" and both get the general
  // phrase.
  const std::pair<const char*, const char*> phrases[] = {
      {"edit", "change a file"},
      {"command", "run a command"},
      {"mcp_call", "call a connector"},
      {"background_command", "start a command that keeps running"},
      {"secret_read", "read a file that may hold secrets"},
      {"destructive_command", "run a command that can destroy data"},
      {"outside_write", "change a file outside this folder"},
      {"Edit", "take an action"},
      {"", "take an action"},
      {"teleport", "take an action"},
  };
  for (const auto& [kind, phrase] : phrases) EXPECT_EQ(ask_action_text(kind), phrase) << kind;
  // With an empty detail the blank lines around it remain, which gives four newlines in a row.
  EXPECT_EQ(approval_message("/w", "edit", ""),
            "Drav's task in /w wants to change a file:\n\n\n\nAllow this one action? (To let tasks do this in this "
            "folder without asking, grant it in Drav \u25B8 Settings \u25B8 Profiles \u25B8 Other apps.)");
}

TEST(Elicitation, RequestLineAndLateReply) {
  // Declared before the loop so that it is destroyed after it, since the server and its connection
  // are built with a reference to this clock.
  core::ManualClock clock;
  auto run = quiet_loop(clock);
  auto& conn = *run->server->client;
  // Starts as Approved, the opposite of what is expected, so the check below passes only if the
  // call really returned Expired. It is read only after the join, which makes the plain variable
  // safe to share.
  AskVerdict verdict = AskVerdict::Approved;
  std::atomic<bool> asked{false};
  std::thread asker([&] {
    verdict = request_elicitation(conn, "may I?", std::chrono::seconds(30));
    asked = true;
  });
  EXPECT_EQ(run->next(),
            R"({"id":"drav-1","jsonrpc":"2.0","method":"elicitation/create","params":{"message":"may I?","requestedSchema":{"properties":{"allow":{"description":"Drav does this once; the next change is asked again.","title":"Allow this one action","type":"boolean"}},"required":["allow"],"type":"object"}}})");
  // The request line is out before the asker reads the clock for its deadline: the time moves
  // on until the wait has seen 30 s pass, however late it began.
  for (int i = 0; i < 6000 && !asked; ++i) {
    // Each step of 31 s is longer than the 30 s limit, so one step after the wait has begun is
    // enough. The loop ends after about 60 s of real time at the latest.
    clock.advance(std::chrono::seconds(31));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  asker.join();
  EXPECT_EQ(verdict, AskVerdict::Expired);
  // The late answer finds no waiter and is dropped without an answer.
  run->send(R"({"jsonrpc":"2.0","id":"drav-1","result":{"action":"accept","content":{"allow":true}}})");
  run->send(R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
  EXPECT_EQ(run->next(), R"({"id":9,"jsonrpc":"2.0","result":{}})");
  // Two questions at once get their own replies, in any order.
  AskVerdict a = AskVerdict::Expired, b = AskVerdict::Expired;
  std::thread ta([&] { a = request_elicitation(conn, "a", std::chrono::seconds(30)); });
  // Read before the second thread starts, so this request is the one from "a". The clock now
  // stands still, so neither question can expire while the replies are on their way.
  auto first = run->next_value();
  std::thread tb([&] { b = request_elicitation(conn, "b", std::chrono::seconds(30)); });
  auto second = run->next_value();
  auto reply = [&](const Value& req, bool allow) {
    run->send(json::write_value_text(Value::object(
        {{"jsonrpc", "2.0"}, {"id", req["id"]}, {"result", Value::object({{"action", "accept"}, {"content", Value::object({{"allow", allow}})}})}})));
  };
  // Answered in reverse order: replies matched by arrival and not by id would swap the two
  // verdicts.
  reply(second, false);
  reply(first, true);
  ta.join();
  tb.join();
  EXPECT_EQ(first["params"]["message"] == "a" ? a : b, AskVerdict::Approved);
  EXPECT_EQ(first["params"]["message"] == "a" ? b : a, AskVerdict::Denied);
}

TEST(Elicitation, EndOfInputClosesTheWait) {
  auto run = quiet_loop();
  AskVerdict verdict = AskVerdict::Approved;
  auto started = std::chrono::steady_clock::now();
  // The limit of 600 s is far above the 10 s allowed at the end, so only the end of input can
  // finish the wait in time.
  std::thread asker([&] { verdict = request_elicitation(*run->server->client, "q", std::chrono::seconds(600)); });
  // Waits for the request line first, so the input closes on a question that has already been
  // asked.
  EXPECT_FALSE(run->next().empty());
  run->close_input();
  asker.join();
  run->join();
  // Closed input gives the same verdict as a timeout, so a client that goes away is never taken to
  // have approved.
  EXPECT_EQ(verdict, AskVerdict::Expired);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
