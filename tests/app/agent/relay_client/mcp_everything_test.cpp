// The MCP tools against a real stdio server (npm's server-everything in tests/peers), listed
// as one source of the user's mcp.json.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/mcp/mcp_client.h"
#include "agent/relay_client/tools/coordination_tools.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/core/file_read.h"
#include "drav/core/log_sink.h"
#include "logsink/events.h"
#include "settings/data_dirs.h"
#include "support/fake_pane.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace fs = std::filesystem;

const fs::path kPackage = fs::path(DRAV_SOURCE_DIR) / "tests/peers/node_modules/@modelcontextprotocol/server-everything";

// Each test gets an mcp.json in its temporary home that names one source, everything, a node
// process spoken to over standard input and output.
class McpEverything : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    // Ends the test with a hint at the install script when the npm package is missing, before a
    // server that cannot start confuses the picture.
    ASSERT_TRUE(fs::exists(kPackage / "dist/index.js")) << "scripts/install-deps installs the npm test peers";
    fs::create_directories(settings::config_dir());
    nlohmann::json doc = {
        {"mcpServers", {{"everything", {{"command", "node"}, {"args", {(kPackage / "dist/index.js").string(), "stdio"}}}}}}};
    std::ofstream(settings::config_dir() / "mcp.json") << doc.dump(2);
    // Drops a client set earlier in the process, so the calls work from the mcp.json just written.
    mcp::set_mcp_client(nullptr);
  }
  // One test points the log sink into its temporary home, so it is reset after each test and does
  // not keep writing there.
  void TearDown() override { core::reset_log_sink_for_tests(); }
  // Sends one call through a runner of its own. The inner block destroys the runner and with it
  // the sender, which closes the channel for the pane. The names are copied after waiting for
  // that, so the list is complete.
  ToolResult run(const std::string& name, const nlohmann::json& args, ApprovalReply answer = ApprovalReply::ApproveOnce,
                 std::vector<std::string>* seen = nullptr) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    drav::test::FakePane pane(std::move(rx));
    pane.script_approvals({drav::test::ApprovalStep{answer, {}, {}}});
    ToolResult result;
    {
      ToolCallContext ctx;
      ctx.cwd = home();
      ctx.harness.tools = false;  // the runner's untrusted-data wrapping is not what is checked here
      TurnToolRunner runner(std::move(ctx), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
      add_coordination_tools(runner.tools);
      ToolCallSite site;
      site.id = "e1";
      result = turn_tool_runner(runner, ToolRequest{"e1", name, args.dump(), 0}, site);
    }
    EXPECT_TRUE(pane.wait_until_closed());
    if (seen) *seen = pane.names();
    return result;
  }
};

TEST_F(McpEverything, EchoThroughCallMcpTool) {
  // The capital letter and the trailing blank in the name still find the source called everything.
  auto r = run("call_mcp_tool", {{"server", "Everything "}, {"tool", "echo"}, {"arguments", {{"message", "hi there"}}}});
  EXPECT_EQ(r.content, "Echo: hi there");
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  auto denied = run("call_mcp_tool", {{"server", "everything"}, {"tool", "echo"}}, ApprovalReply::Deny);
  EXPECT_EQ(denied.content, "<the user denied this MCP call>");
  EXPECT_EQ(denied.outcome, ToolOutcome::Denied);
}

TEST_F(McpEverything, ListsToolsAndReadsResources) {
  auto tools = run("mcp_list_tools", {{"server", "everything"}});
  const std::string heading =
      "Tools on 'everything' \xE2\x80\x94 call one with call_mcp_tool(server=\"everything\", tool=\xE2\x80\xA6, "
      "arguments={\xE2\x80\xA6}):\n\n";
  ASSERT_TRUE(tools.content.starts_with(heading)) << tools.content;
  // The rest after the heading has to be a single JSON document, since parse throws on trailing
  // text.
  const auto listed_tools = nlohmann::json::parse(tools.content.substr(heading.size()));
  ASSERT_TRUE(listed_tools.is_array());
  EXPECT_TRUE(std::any_of(listed_tools.begin(), listed_tools.end(), [](const auto& t) { return t["name"] == "echo"; }));
  auto sources = run("mcp_list_tools", nlohmann::json::object());
  EXPECT_EQ(sources.content,
            "MCP sources \xE2\x80\x94 call mcp_list_tools(server=\"\xE2\x80\xA6\") with one of these names to see its "
            "tools:\n\n- everything (custom server)");

  const std::string uri = "demo://resource/static/document/architecture.md";
  // Without a uri the tool lists resources as a JSON array. With one it returns that resource's
  // text, which must equal the file in the package byte for byte.
  auto listed = run("mcp_resources", {{"server", "everything"}});
  const auto resources = nlohmann::json::parse(listed.content);
  EXPECT_TRUE(std::any_of(resources.begin(), resources.end(), [&](const auto& r) { return r["uri"] == uri; }))
      << listed.content;
  auto read = run("mcp_resources", {{"server", "everything"}, {"uri", uri}});
  auto file = core::read_whole_file(kPackage / "dist/docs/architecture.md");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(read.content, *file);
  EXPECT_EQ(read.outcome, ToolOutcome::Ok);
}

TEST_F(McpEverything, UnknownServerGivesTheNoteAndOneLogLine) {
  core::reset_log_sink_for_tests();
  // An event reported once per process may already be used up by another test, so the record is
  // cleared before this test counts its log lines.
  logsink::reset_once_only_events_for_tests();
  ASSERT_TRUE(core::open_debug_log(home() / "logs"));
  std::vector<std::string> seen;
  auto r = run("call_mcp_tool", {{"server", "elsewhere"}, {"tool", "echo"}}, ApprovalReply::ApproveOnce, &seen);
  EXPECT_EQ(r.content, "<no MCP server named \"elsewhere\". Configured: everything.>");
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
  // The name is looked up before anyone is asked, so the scripted approval stays unused.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ApprovalAsked"), 0);
  std::ifstream log(home() / "logs/support.log");
  int logged = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("mcp_call") != std::string::npos) {
      ++logged;
      EXPECT_NE(line.find("unknown_source"), std::string::npos) << line;
    }
  EXPECT_EQ(logged, 1);
}

TEST_F(McpEverything, UnknownToolIsTheServersError) {
  auto r = run("call_mcp_tool", {{"server", "everything"}, {"tool", "no_such_tool"}});
  // The source is known, so the approved call reaches the server. The error text is the server's
  // own and is not compared; the outcome alone has to be Failed.
  EXPECT_EQ(r.outcome, ToolOutcome::Failed) << r.content;
}

}  // namespace
