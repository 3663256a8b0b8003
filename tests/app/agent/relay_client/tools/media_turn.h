/*
 * Runs media tools in a real tool runner while a fake pane plays the user's side. One channel
 * joins them: the runner holds the sending end, the pane the receiving end and the scripted
 * approvals. A test calls run as often as it needs and then events once, which ends the turn.
 */
#pragma once
// A turn whose routing table holds the dispatcher's own tools, with a scripted pane.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/builtin_tools.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/fake_pane.h"

namespace drav::relay::test_media {

struct MediaTurn {
  explicit MediaTurn(ToolCallContext ctx, std::vector<drav::test::ApprovalStep> answers = {{relay::ApprovalReply::ApproveOnce, {}, {}}},
                     std::shared_ptr<JournalCell> journal = std::make_shared<JournalCell>(std::nullopt)) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    pane = std::make_unique<drav::test::FakePane>(std::move(rx));
    pane->script_approvals(std::move(answers));
    runner = std::make_unique<TurnToolRunner>(std::move(ctx), std::move(journal), std::move(tx));
    // The runner's own tools are dropped, so a call can reach just what add_media_tools puts in.
    runner->tools.clear();
    add_media_tools(runner->tools);
  }
  ToolResult run(const std::string& name, const nlohmann::json& args, const std::string& id = "c1") {
    ToolCallSite site;
    site.id = id;
    return turn_tool_runner(*runner, ToolRequest{id, name, args.dump(), 0}, site);
  }
  // Destroying the runner drops its sending end, which lets the pane see the close; waiting for
  // that makes the list complete. The runner is null afterwards, so run must not be called again.
  std::vector<drav::test::SeenEvent> events() {
    runner.reset();
    EXPECT_TRUE(pane->wait_until_closed());
    return pane->seen();
  }
  // Members are destroyed in reverse order, so the runner goes before the pane that listens to it.
  std::unique_ptr<drav::test::FakePane> pane;
  std::unique_ptr<TurnToolRunner> runner;
};

inline ToolCallContext media_ctx(const std::filesystem::path& cwd, bool tools = false) {
  ToolCallContext c;
  c.cwd = cwd;
  c.conversation_id = "conv";
  c.turn_id = "t";
  c.model = "model-x";
  c.harness.tools = tools;
  return c;
}

inline std::vector<std::string> seen_names(const std::vector<drav::test::SeenEvent>& seen) {
  std::vector<std::string> out;
  for (const auto& e : seen) out.push_back(e.name);
  return out;
}

}  // namespace drav::relay::test_media
