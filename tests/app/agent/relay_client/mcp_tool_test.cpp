/*
 * Checks how the MCP tools look up a source, ask for approval, pass arguments on and judge the
 * answer, with a fake client in place of real servers. The fixture installs a new client before
 * each test and removes it afterwards. Its run helpers send one call through turn_tool_runner with
 * a scripted pane and return the result together with the events. The client records what reached
 * it, which is how a test tells a refused call from a sent one. The last test calls
 * connector_card_kind directly and needs no client.
 */
#include "agent/relay_client/tools/mcp_tool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/mcp/mcp_client.h"
#include "agent/relay_client/tools/coordination_tools.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/fake_pane.h"
#include "support/support_log_capture.h"
#include "drav/core/unicode.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::ApprovalStep;

ApprovalStep answer(ApprovalReply a) { return ApprovalStep{a, {}, {}}; }

// Three sources: a program of the user's list, a server of the list at an address and a
// connected connector.
class FakeClient : public mcp::McpClient {
 public:
  // Matching ignores case and surrounding blanks, and the connector is also found by its title.
  // The third field marks a connector, and the fourth gives the host of a server at an address.
  std::optional<mcp::McpSource> find_mcp_source(std::string_view name) override {
    std::string n(core::trim(name));
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == "files") return mcp::McpSource{"files", "files", false, ""};
    if (n == "remote") return mcp::McpSource{"remote", "remote", false, "mcp.example.com"};
    if (n == "stripe" || n == "stripe payments") return mcp::McpSource{"stripe", "Stripe Payments", true, ""};
    return std::nullopt;
  }
  std::string mcp_source_not_found_note(std::string_view name) override {
    return "<no MCP server named \"" + std::string(name) + "\". Configured: files, stripe.>";
  }
  // The answer is the prefix in lists plus the server name, so a test can turn a listing into a
  // failure text by changing lists.
  std::string mcp_list_tools(std::string_view server) override { return lists.empty() ? "" : lists + std::string(server); }
  std::string mcp_resources(std::string_view server, std::string_view uri) override {
    return "res " + std::string(server) + " " + std::string(uri);
  }
  mcp::McpCallAnswer mcp_call_tool(std::string_view server, std::string_view tool, std::string_view args,
                                   const std::filesystem::path&) override {
    ++calls;
    // Keeps the server name exactly as it arrived, so tests can see blanks and capitals that
    // find_mcp_source ignores.
    last = std::string(server) + "/" + std::string(tool) + " " + std::string(args);
    return answer;
  }
  mcp::McpCallAnswer answer{"plain result", std::nullopt, false};
  std::string lists = "tools of ";
  int calls = 0;
  std::string last;
};

class McpCallTool : public drav::test::SupportLogCapture {
 protected:
  void SetUp() override {
    SupportLogCapture::SetUp();
    client = std::make_shared<FakeClient>();
    mcp::set_mcp_client(client);
  }
  void TearDown() override {
    // Taken out before the base class tears down, so no later test meets this client.
    mcp::set_mcp_client(nullptr);
    SupportLogCapture::TearDown();
  }
  struct Outcome {
    ToolResult result;
    std::vector<drav::test::SeenEvent> seen;
    // Filled from the same pane in the same order as seen, so a position in one fits the other.
    std::vector<std::string> names;
  };
  Outcome run(const std::string& name, const nlohmann::json& args, std::vector<ApprovalStep> answers = {answer(ApprovalReply::ApproveOnce)},
              bool can_ask = true, bool tools = false) {
    return run_text(name, args.dump(), std::move(answers), can_ask, tools);
  }
  // Takes the arguments as raw text, for input a JSON value cannot hold, such as repeated keys, a
  // byte order mark or a malformed number. The inner block destroys the runner and so closes the
  // channel; the pane is read after that. The result is stored in o, which outlives both.
  Outcome run_text(const std::string& name, const std::string& args, std::vector<ApprovalStep> answers = {answer(ApprovalReply::ApproveOnce)},
                   bool can_ask = true, bool tools = false) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    Outcome o;
    {
      drav::test::FakePane pane(std::move(rx));
      pane.script_approvals(std::move(answers));
      ToolCallContext ctx;
      ctx.cwd = "/tmp";
      ctx.can_ask = can_ask;
      ctx.harness.tools = tools;
      {
        TurnToolRunner runner(std::move(ctx), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
        add_coordination_tools(runner.tools);
        ToolCallSite site;
        site.id = "m1";
        o.result = turn_tool_runner(runner, ToolRequest{"m1", name, args, 0}, site);
      }
      EXPECT_TRUE(pane.wait_until_closed());
      o.seen = pane.seen();
      o.names = pane.names();
    }
    return o;
  }
  std::shared_ptr<FakeClient> client;
};

TEST_F(McpCallTool, UnknownSourceGivesTheNoteWithoutAsking) {
  auto o = run("call_mcp_tool", {{"server", "nope"}, {"tool", "t"}});
  EXPECT_EQ(o.result.content, "<no MCP server named \"nope\". Configured: files, stripe.>");
  EXPECT_EQ(o.result.outcome, ToolOutcome::Failed);
  EXPECT_EQ(std::count(o.names.begin(), o.names.end(), "ApprovalAsked"), 0);
  EXPECT_EQ(client->calls, 0);
  int logged = 0;
  for (const auto& l : lines())
    if (l.find("mcp_call") != std::string::npos) {
      ++logged;
      EXPECT_NE(l.find("unknown_source"), std::string::npos) << l;
    }
  EXPECT_EQ(logged, 1);
}

TEST_F(McpCallTool, ApprovalCardWordsAndDenial) {
  // The padded name finds the files source, yet the card, the start event and the client get it as
  // written.
  auto server = run("call_mcp_tool", {{"server", " FILES "}, {"tool", "read"}, {"arguments", {{"p", 1}}}});
  EXPECT_EQ(server.result.content, "plain result");
  EXPECT_EQ(server.result.outcome, ToolOutcome::Ok);
  EXPECT_EQ(client->last, " FILES /read {\"p\":1}");
  auto asked = std::find_if(server.seen.begin(), server.seen.end(), [](auto& s) { return s.name == "ApprovalAsked"; });
  ASSERT_NE(asked, server.seen.end());
  EXPECT_EQ(asked->detail, "call read on the MCP server ' FILES '");
  EXPECT_EQ(asked->kind, 3);
  EXPECT_EQ(server.seen.front().title, "MCP call");
  EXPECT_EQ(server.seen.front().detail, " FILES  \xC2\xB7 read");

  // Connectors are worded by their title, in place of the MCP server sentence above.
  EXPECT_EQ(mcp_call_approval_detail("stripe payments", "list_invoices"), "Stripe Payments wants to: list_invoices");
  auto denied = run("call_mcp_tool", {{"server", "stripe"}, {"tool", "refund"}}, {answer(ApprovalReply::Deny)});
  EXPECT_EQ(denied.result.content, "<the user denied this MCP call>");
  EXPECT_EQ(denied.result.outcome, ToolOutcome::Denied);
  // Still 1 from the first call: the denied one never reached the client.
  EXPECT_EQ(client->calls, 1);
}

// The card learns which of the three a call goes to: a program here, a server at its host, or a
// connector.
TEST_F(McpCallTool, ApprovalNamesWhereTheCallGoes) {
  // The event holds the host for a server at an address and an empty text for a local program.
  // nullopt means a connector, so those last two must stay distinct.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"files", std::string()}, {"remote", std::string("mcp.example.com")}, {"stripe", std::nullopt}};
  for (const auto& [server, want] : cases) {
    auto o = run("call_mcp_tool", {{"server", server}, {"tool", "read"}});
    auto asked = std::find_if(o.seen.begin(), o.seen.end(), [](auto& s) { return s.name == "ApprovalAsked"; });
    ASSERT_NE(asked, o.seen.end()) << server;
    EXPECT_EQ(asked->mcp_server, want) << server;
  }
}

TEST_F(McpCallTool, ArgumentsReachTheServerAsWritten) {
  // `sent` empty: the call's text does not read, so it names no server and nothing is sent.
  struct Case {
    std::string args;
    std::string sent;
  };
  // The arguments are parsed and written again in their key order. An integer -0 becomes 0, while
  // -0.0 keeps its sign and 1e2 becomes 100.0. A repeated key keeps its first place but takes its
  // last value. 18446744073709551616 is one past the unsigned 64-bit range and turns into a
  // floating-point number; 1e-400 underflows to 0.0. The last four cases do not parse: a leading
  // zero, a number too large for a double, an invalid byte and a lone surrogate.
  const Case cases[] = {
      {R"({"server":"files","tool":"t","arguments":{"z":1,"a":{"y":-0,"b":[1.5,-0.0,1e2,-0e0]}}})",
       R"({"z":1,"a":{"y":0,"b":[1.5,-0.0,100.0,-0.0]}})"},
      {R"({"server":"files","tool":"t","arguments":{"k":1,"j":2,"k":{"n":3}}})", R"({"k":{"n":3},"j":2})"},
      {"\xEF\xBB\xBF" R"({"server":"files","tool":"t","arguments":{"b":true,"a":null}})", R"({"b":true,"a":null})"},
      {R"({"server":"files","tool":"t","arguments":{"q":"\u00e9\ud83d\ude00\n"}})", "{\"q\":\"\xC3\xA9\xF0\x9F\x98\x80\\n\"}"},
      {R"({"server":"files","tool":"t","arguments":{"big":18446744073709551616,"neg":-9223372036854775808,"tiny":1e-400}})",
       R"({"big":1.8446744073709552e+19,"neg":-9223372036854775808,"tiny":0.0})"},
      {R"({"arguments":{"first":1},"server":"files","tool":"t","arguments":{"second":2}})", R"({"second":2})"},
      {R"({"server":"files","tool":"t","arguments":{"a":01}})", ""},
      {R"({"server":"files","tool":"t","arguments":{"a":1e400}})", ""},
      {"{\"server\":\"files\",\"tool\":\"t\",\"arguments\":{\"s\":\"\xFF\"}}", ""},
      {R"({"server":"files","tool":"t","arguments":{"s":"\udc00"}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The client lives through all cases, so without this a text that sends nothing would show the
    // previous call.
    client->last.clear();
    auto o = run_text("call_mcp_tool", c.args);
    if (c.sent.empty()) {
      EXPECT_EQ(o.result.content, "<no MCP server named \"\". Configured: files, stripe.>");
      EXPECT_EQ(client->last, "");
    } else {
      EXPECT_EQ(client->last, "files/t " + c.sent);
    }
  }
}

TEST_F(McpCallTool, ResultTextsDecideTheOutcomeAndTheCard) {
  struct Case {
    std::string text;
    bool is_error;
    ToolOutcome outcome;
    bool card;
  };
  // A failure is known by the error flag or by how the text begins; the same marker later in a
  // sentence changes nothing. A card needs a known kind, and an unknown or non-string kind is
  // still an Ok result.
  const Case cases[] = {
      {R"({"kind":"st.invoice","id":"in_1"})", false, ToolOutcome::Ok, true},
      {R"({"kind":"st.unknown"})", false, ToolOutcome::Ok, false},
      {R"({"kind":7})", false, ToolOutcome::Ok, false},
      {"not json {", false, ToolOutcome::Ok, false},
      {"<mcp: connection refused>", false, ToolOutcome::Failed, false},
      {"<no MCP server answered>", false, ToolOutcome::Failed, false},
      {"result mentions <mcp: later", false, ToolOutcome::Ok, false},
      {"fine text", true, ToolOutcome::Failed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    client->answer = {c.text, std::nullopt, c.is_error};
    auto o = run("call_mcp_tool", {{"server", "files"}, {"tool", "x"}});
    EXPECT_EQ(o.result.content, c.text);
    EXPECT_EQ(o.result.outcome, c.outcome);
    auto card = std::find(o.names.begin(), o.names.end(), "ToolCard");
    EXPECT_EQ(card != o.names.end(), c.card);
    if (card != o.names.end()) {
      EXPECT_EQ(o.seen[card - o.names.begin()].text, c.text);
      EXPECT_EQ(o.names.back(), "ToolFinished") << "the card comes before the end";
    }
  }
}

TEST_F(McpCallTool, AudioCountsCharactersNotBytes) {
  // The path in the event comes from this answer, but the count comes from the text argument of
  // the call.
  client->answer = {"spoken", mcp::SavedAudio{"/tmp/a.wav", 4096, 1.5f, "/tmp/a.wav", "audio/wav"}, false};
  const std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // five characters, ten bytes
  ASSERT_EQ(text.size(), 10u);
  auto o = run("call_mcp_tool",
               {{"server", "files"}, {"tool", "speak"}, {"arguments", {{"text", text}, {"voice_id", "v"}}}});
  auto audio = std::find_if(o.seen.begin(), o.seen.end(), [](auto& s) { return s.name == "AudioCreated"; });
  ASSERT_NE(audio, o.seen.end());
  EXPECT_EQ(audio->text, "/tmp/a.wav");
  EXPECT_EQ(audio->count, 5u);
}

TEST_F(McpCallTool, UnattendedCallsAreRefusedAtTheGate) {
  // Nobody can be asked, so no answers are scripted, and the gate must refuse alike with the tools
  // flag on and off.
  for (bool tools : {true, false}) {
    SCOPED_TRACE(tools ? "tools on" : "tools off");
    // An unknown server is Denied here, not Failed with the not-found note as in an attended turn,
    // and it is treated as data leaving the machine.
    auto unknown = run("call_mcp_tool", {{"server", "nope"}, {"tool", "t"}}, {}, false, tools);
    EXPECT_EQ(unknown.result.outcome, ToolOutcome::Denied);
    EXPECT_EQ(unknown.seen.front().title, "Not sent \xE2\x80\x94 nobody to ask");
    EXPECT_EQ(unknown.seen.front().detail, "call_mcp_tool");
    EXPECT_EQ(unknown.result.content,
              "<call_mcp_tool was not run: call t on the MCP server 'nope' sends the user's data outside Drav, and "
              "Drav asks a person before every connector call. This turn has nobody to ask, so it was refused. Do "
              "the work without it, and say plainly in your answer what you could not do.>");
    // A program of the user's list gets Not run in its title, where the unknown name got Not sent,
    // and the text says what would have been started.
    auto local = run("call_mcp_tool", {{"server", "files"}, {"tool", "t"}}, {}, false, tools);
    EXPECT_EQ(local.seen.front().title, "Not run \xE2\x80\x94 nobody to approve it");
    EXPECT_NE(local.result.content.find("runs a program the user registered on this machine"), std::string::npos);
    // A server at an address is named by its host, not as a program here.
    auto remote = run("call_mcp_tool", {{"server", "remote"}, {"tool", "t"}}, {}, false, tools);
    EXPECT_EQ(remote.seen.front().title, "Not run \xE2\x80\x94 nobody to approve it");
    EXPECT_NE(remote.result.content.find("sends the user's request to mcp.example.com"), std::string::npos)
        << remote.result.content;
    EXPECT_EQ(remote.result.content.find("on this machine"), std::string::npos) << remote.result.content;
  }
  EXPECT_EQ(client->calls, 0);
  // Listing reaches the client even unattended, without asking.
  auto listed = run("mcp_list_tools", {{"server", "files"}}, {}, false);
  EXPECT_EQ(listed.result.content, "tools of files");
  EXPECT_EQ(listed.result.outcome, ToolOutcome::Ok);
  EXPECT_EQ(listed.seen.front().title, "MCP tools");
}

TEST_F(McpCallTool, ListingAndResourcesFailOnlyOnClientTexts) {
  // The listing then reads as a not-found note for zz, and that beginning is what makes the
  // outcome Failed.
  client->lists = "<no MCP server named ";
  auto listed = run("mcp_list_tools", {{"server", "zz"}});
  EXPECT_EQ(listed.result.outcome, ToolOutcome::Failed);
  auto res = run("mcp_resources", {{"server", "files"}, {"uri", "file:///a"}});
  EXPECT_EQ(res.result.content, "res files file:///a");
  EXPECT_EQ(res.seen.front().title, "MCP resource");
  EXPECT_EQ(res.seen.front().detail, "files");
  EXPECT_EQ(std::count(res.names.begin(), res.names.end(), "ApprovalAsked"), 0);
}

// The texts with a NUL byte are built with explicit lengths, for example 19 for an 18-character
// object and its NUL. From a plain literal the string would end at the NUL, and that object would
// pass as valid JSON.
TEST(ConnectorKinds, TableRowsFromEachFamily) {
  for (const char* kind : {"gh.user", "gh.pushed", "vc.user", "vc.aliases", "av.quote", "av.calendar", "st.balance",
                           "st.balance_transactions", "sh.shop", "sh.collections", "gh.code_hits", "st.invoice"})
    EXPECT_EQ(connector_card_kind(std::string(R"({"kind":")") + kind + "\"}"), std::optional<std::string>(kind));
  // Rejected are kinds outside the table or in other case, a kind that is nested or not in an
  // object, and text that is not valid JSON to its end. Where the key is repeated, the last value
  // is an object, so the good string before it does not count.
  for (const char* text : {R"({"kind":"gh.users"})", R"({"kind":"GH.user"})", R"(["gh.user"])", R"("gh.user")",
                           R"({"type":"gh.user"})", "", R"({"kind":"gh.user")", R"({"kind":"gh.user"} x)",
                           R"({"kind":"gh.user","kind":{"a":1}})", R"({"a":{"kind":"gh.user"}})",
                           R"({"kind":"gh.user","n":01})", R"({"kind":"gh.user","n":1e400})",
                           "{\"kind\":\"gh.user\",\"s\":\"\xFF\"}", R"({"kind":"gh.user","s":"\udc00"})"})
    EXPECT_EQ(connector_card_kind(text), std::nullopt) << text;
  // A NUL byte is never JSON: neither one that ends the object early nor one inside a string.
  for (const std::string& text : {std::string("{\"kind\":\"gh.issue_updated\"}\0r{k", 31),
                                 std::string("{\"kind\":\"gh.user\"}\0", 19),
                                 std::string("{\"kind\":\"gh.user\",\"s\":\"a\0b\"}", 28)})
    EXPECT_EQ(connector_card_kind(text), std::nullopt);
  // A parsed document keeps the last of repeated keys; so does the check.
  EXPECT_EQ(connector_card_kind(R"({"kind":"x.y","data":[{"kind":"no"}],"kind":"vc.env"})"),
            std::optional<std::string>("vc.env"));
  // The reverse of the repeated key rejected above: an unusable first value gives way to a good
  // last one.
  EXPECT_EQ(connector_card_kind(R"({"kind":[1],"kind":"gh.user"})"), std::optional<std::string>("gh.user"));
}

}  // namespace
