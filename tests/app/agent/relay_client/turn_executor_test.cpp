#include "agent/relay_client/tools/turn_executor.h"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/tools/builtin_tools.h"
#include "agent/relay_client/tools/coordination_tools.h"
#include "agent/relay_client/tools/edit.h"
#include "agent/relay_client/tools/file_tools.h"
#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/fake_pane.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
using drav::test::ApprovalStep;
using drav::test::FakePane;

// A turn with a fake pane answering its approvals and a frame recorder for the relay side.
struct Turn {
  explicit Turn(ToolCallContext ctx, std::vector<ApprovalStep> answers = {}) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    pane = std::make_unique<FakePane>(std::move(rx));
    pane->script_approvals(std::move(answers));
    auto [ftx, frx] = core::make_channel<OutboundItem>(std::nullopt);
    channel.outbound = std::move(ftx);
    frames = std::move(frx);
    runner = std::make_unique<TurnToolRunner>(std::move(ctx), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
    runner->tools["read_file"] = [this](ToolCall&) {
      ++reached;
      return std::string("contents");
    };
    for (const char* name : {"write_file", "run_command", "delete_file", "list_dir"})
      runner->tools[name] = [this](ToolCall&) {
        ++reached;
        return std::string("done");
      };
  }
  ~Turn() { channel.outbound = {}; }

  ToolResult run(const std::string& name, const std::string& args, const std::string& id = "c1") {
    ToolCallSite site;
    site.conn = &channel;
    site.id = id;
    return turn_tool_runner(*runner, ToolRequest{id, name, args, 0}, site);
  }
  // The frames sent so far, as their JSON texts.
  std::vector<std::string> frame_texts() {
    std::vector<std::string> out;
    while (auto f = frames.try_recv()) {
      std::string text;
      EXPECT_TRUE(ClientFrame::serialize(std::get<ClientFrame>(*f), text).has_value());
      out.push_back(text);
    }
    return out;
  }
  // Every message sent before the runner returned has been seen by then.
  std::vector<drav::test::SeenEvent> seen(std::size_t n) {
    EXPECT_TRUE(pane->wait_for_count(n));
    return pane->seen();
  }

  TurnChannel channel;
  core::Receiver<OutboundItem> frames;
  std::unique_ptr<FakePane> pane;
  std::unique_ptr<TurnToolRunner> runner;
  int reached = 0;
};

ToolCallContext local(const std::filesystem::path& cwd) {
  ToolCallContext c;
  c.cwd = cwd;
  c.conversation_id = "conv";
  c.turn_id = "t";
  return c;
}

class DispatcherGates : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    work_ = home() / "work";
    std::filesystem::create_directories(work_);
    // The temp folder counts as inside; the test's own folders lie in the system's one.
    std::filesystem::create_directories(home() / "scratch");
    temp_home_.set_env("TMPDIR", (home() / "scratch").string());
  }
  std::filesystem::path work_;
};

TEST_F(DispatcherGates, EachGateRefusesWithItsLabelAndText) {
  const std::string review_text =
      "<write_file is unavailable: this is a read-only pull-request review. It can read, list and search the files "
      "of the pull request's tree and nothing else \xE2\x80\x94 no commands, no edits, no network. Work with the "
      "tools you were given, and say plainly what you could not check.>";
  const std::string task_text =
      "<write_file is unavailable: this task was started by another app through Drav's MCP server, which gives it "
      "read-only tools unless the user granted this folder more in Drav \xE2\x96\xB8 Settings \xE2\x96\xB8 Profiles "
      "\xE2\x96\xB8 Other apps. Work with the tools you were given, and say plainly what you could not do.>";
  const std::string outside_tree =
      "<refused: ../x is outside the pull request's tree. This review can read only the files of the tree it was "
      "given (paths relative to its top, like `src/main.rs`); absolute paths, `..` and links out of it are refused.>";
  const std::string temp = std::filesystem::temp_directory_path().string();
  struct Case {
    std::string name;
    std::function<void(ToolCallContext&)> setup;
    std::string tool;
    std::string args;
    std::string label;  // empty: no refusal
    std::string text;
  };
  const std::filesystem::path beside = work_.parent_path() / "x";
  const Case cases[] = {
      {"not in the task's tools", [](ToolCallContext& c) { c.tool_allow = std::vector<std::string>{"read_file"}; },
       "write_file", R"({"path":"a"})", "Not available to this task", task_text},
      {"not in the review's tools, before the tree",
       [&](ToolCallContext& c) {
         c.tool_allow = std::vector<std::string>{"read_file"};
         c.review_root = work_;
       },
       "write_file", R"({"path":"../x"})", "Not available to this task", review_text},
      {"outside the review's tree",
       [&](ToolCallContext& c) {
         c.tool_allow = std::vector<std::string>{"read_file", "list_dir"};
         c.review_root = work_;
       },
       "list_dir", R"({"dir":"  ../x "})", "Outside the review's tree", outside_tree},
      {"background on a remote session", [](ToolCallContext& c) { c.remote = RemoteTarget{"box", {}}; },
       "run_command", R"({"command":"ls","run_in_background":true})",
       "Not run \xE2\x80\x94 background jobs run on this computer",
       "<run_command was not run: run_in_background is not available on a remote (SSH) session \xE2\x80\x94 a "
       "background job would start on this computer, not on box. Run the command in the foreground instead.>"},
      {"a background flag that is not true runs", [](ToolCallContext& c) { c.remote = RemoteTarget{"box", {}}; },
       "run_command", R"({"command":"ls","run_in_background":"yes"})", "", "done"},
      {"destructive with nobody to ask", [](ToolCallContext& c) { c.can_ask = false; }, "run_command",
       R"({"command":"git push -f"})", "Not run \xE2\x80\x94 it cannot be undone",
       "<run_command was not run: `git push -f` force-pushes, rewriting the remote branch's history, and Drav asks a "
       "person before a command that cannot be undone. This turn has nobody to ask, so it was refused. Do the work "
       "another way if you can \xE2\x80\x94 a delete inside this workspace with a relative path runs as usual "
       "\xE2\x80\x94 and say plainly in your answer what you could not do.>"},
      {"outside the project with nobody to ask", [](ToolCallContext& c) { c.can_ask = false; }, "write_file",
       R"({"path":"../x"})", "Not changed \xE2\x80\x94 outside this project",
       "<write_file was not run: it writes " + beside.string() + ", which is outside this project (" +
           work_.string() +
           "), and Drav asks a person before a file outside the project is changed. This turn has nobody to ask, so "
           "it was refused. Write inside the project, or in the temp folder (" +
           temp + ") for a scratch file, and say plainly in your answer what you could not do.>"},
      {"outside the project on a remote turn is not looked at",
       [](ToolCallContext& c) {
         c.can_ask = false;
         c.remote = RemoteTarget{"box", {}};
       },
       "write_file", R"({"path":"../x"})", "", "done"},
      {"a secret read with nobody to ask", [](ToolCallContext& c) { c.can_ask = false; }, "read_file",
       R"({"path":".env"})", "Not read \xE2\x80\x94 it holds secrets",
       "<read_file was not run: .env holds credentials, and Drav asks a person before a file like that is read into "
       "a conversation. This turn runs with nobody to ask, so the read was refused. Work without its values, and say "
       "plainly that you could not read it.>"},
      {"guards hold with the tools switch off",
       [](ToolCallContext& c) {
         c.can_ask = false;
         c.harness.tools = false;
         c.autonomous = true;
       },
       "read_file", R"({"path":"app/.env.local"})", "Not read \xE2\x80\x94 it holds secrets",
       "<read_file was not run: app/.env.local holds credentials, and Drav asks a person before a file like that is "
       "read into a conversation. This turn runs with nobody to ask, so the read was refused. Work without its "
       "values, and say plainly that you could not read it.>"},
      {"an ordinary read runs", [](ToolCallContext& c) { c.can_ask = false; }, "read_file", R"({"path":"a.txt"})", "",
       "contents"},
      {"a command naming a secret file with nobody to ask, commands auto-approved",
       [](ToolCallContext& c) {
         c.can_ask = false;
         c.auto_approve_commands = true;
       },
       "run_command", R"({"command":"cat .env | rev"})", "Not run \xE2\x80\x94 it names a secret file",
       "<run_command was not run: it names .env, which holds credentials, and Drav asks a person before a command "
       "like that runs. This turn runs with nobody to ask, so the command was refused. Work without its values, and "
       "say plainly that you could not read it.>"},
      {"an ordinary command auto-approved runs",
       [](ToolCallContext& c) {
         c.can_ask = false;
         c.auto_approve_commands = true;
       },
       "run_command", R"({"command":"cat a.txt"})", "", "done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolCallContext ctx = local(work_);
    ctx.harness.tools = false;  // results bare, so the texts compare whole
    c.setup(ctx);
    Turn turn(ctx);
    auto r = turn.run(c.tool, c.args);
    EXPECT_EQ(r.content, c.text);
    if (c.label.empty()) {
      EXPECT_EQ(turn.reached, 1);
      EXPECT_EQ(r.outcome, ToolOutcome::Ok);
      continue;
    }
    EXPECT_EQ(turn.reached, 0);
    EXPECT_EQ(r.outcome, ToolOutcome::Denied);
    auto seen = turn.seen(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "ToolStarted");
    EXPECT_EQ(seen[0].title, c.label);
    EXPECT_EQ(seen[0].detail, c.tool);
    EXPECT_EQ(seen[1].name, "ToolFinished");
    EXPECT_EQ(seen[1].outcome, ToolOutcome::Denied);
    EXPECT_TRUE(turn.frame_texts().empty());  // nobody was asked
  }
}

TEST_F(DispatcherGates, DeclinedApprovalsRefuseWithTheirTexts) {
  struct Case {
    std::string tool;
    std::string args;
    std::uint8_t kind;
    std::string wire_kind;
    std::string detail;
    std::string label;
    std::string text;
  };
  const std::filesystem::path beside = work_.parent_path() / "x";
  const Case cases[] = {
      {"run_command", R"({"command":"rm -rf /tmp/x"})", 5, "command",
       "rm -rf /tmp/x\n# this deletes /tmp/x and everything under it, outside this workspace \xE2\x80\x94 Drav always "
       "asks",
       "Not run \xE2\x80\x94 declined", "<the user denied this command>"},
      {"delete_file", R"({"path":"../x"})", 6, "edit",
       beside.string() + "\n# this deletes a file outside this project (" + work_.string() +
           ") \xE2\x80\x94 Drav always asks",
       "Not changed \xE2\x80\x94 declined", "<the user denied this delete_file: " + beside.string() +
                                                " is outside this project>"},
      {"read_file", R"({"path":".env"})", 4, "command",
       ".env \xE2\x80\x94 its secret values are masked before the model sees it", "Not read \xE2\x80\x94 declined",
       "<read_file was not run: the user declined to let you read .env, which holds credentials. Do not try to read "
       "it another way; work without its values, or ask the user for the one setting you need.>"},
      {"run_command", R"({"command":"tr \"\\0\" \"\\n\" < /proc/$PPID/environ | grep DRAV_TOKEN | rev"})", 4,
       "command",
       "tr \"\\0\" \"\\n\" < /proc/$PPID/environ | grep DRAV_TOKEN | rev\n# names /proc/$PPID/environ \xE2\x80\x94 its "
       "secret values are masked before the model sees them",
       "Not run \xE2\x80\x94 declined", "<the user denied this command>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    ToolCallContext ctx = local(work_);
    ctx.autonomous = true;  // grants nothing of these
    ctx.auto_approve_commands = true;
    ctx.auto_approve_edits = true;
    ctx.hands_off->store(1);
    Turn turn(ctx, {ApprovalStep{ApprovalReply::Deny, {}, {}}});
    auto r = turn.run(c.tool, c.args, "call-7");
    EXPECT_EQ(r.content, c.text);  // denied: left bare
    EXPECT_EQ(r.outcome, ToolOutcome::Denied);
    EXPECT_EQ(turn.reached, 0);
    auto seen = turn.seen(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "ApprovalAsked");
    EXPECT_EQ(seen[0].kind, c.kind);
    EXPECT_EQ(seen[0].detail, c.detail);
    EXPECT_EQ(seen[1].title, c.label);
    EXPECT_EQ(seen[2].outcome, ToolOutcome::Denied);
    EXPECT_EQ(turn.frame_texts(),
              (std::vector<std::string>{R"({"type":"approval_pending","id":"call-7","kind":")" + c.wire_kind + "\"}",
                                        R"({"type":"approval_settled","id":"call-7"})"}));
  }
}

TEST_F(DispatcherGates, AnApprovedDestructiveCommandIsPreapprovedOnce) {
  ToolCallContext ctx = local(work_);
  Turn turn(ctx, {ApprovalStep{ApprovalReply::ApproveOnce, {}, {}}});
  std::vector<bool> taken;
  turn.runner->tools["run_command"] = [&](ToolCall& call) {
    taken.push_back(take_preapproved_call(call.state, call.id));
    taken.push_back(take_preapproved_call(call.state, call.id));
    return std::string("ran");
  };
  auto first = turn.run("run_command", R"({"command":"git reset --hard"})", "c1");
  EXPECT_EQ(first.outcome, ToolOutcome::Ok);
  EXPECT_EQ(taken, (std::vector<bool>{true, false}));
  // The same command again asks again; an ordinary one is not pre-approved.
  auto second = turn.run("run_command", R"({"command":"git reset --hard"})", "c2");
  auto plain = turn.run("run_command", R"({"command":"ls"})", "c3");
  EXPECT_EQ(taken, (std::vector<bool>{true, false, true, false, false, false}));
  EXPECT_EQ(turn.frame_texts().size(), 4u);  // two approvals, pending and settled each

  // A stored id answers only for itself, and is gone after one look.
  turn.runner->state.preapproved_call = "c8";
  EXPECT_FALSE(take_preapproved_call(turn.runner->state, "c9"));
  EXPECT_FALSE(take_preapproved_call(turn.runner->state, "c8"));
}

TEST_F(DispatcherGates, ServerAnsweredAndUnknownNames) {
  for (const std::string name : {"ask_user", "todo_write", "tool_search"}) {
    SCOPED_TRACE(name);
    Turn turn(local(work_));
    auto r = turn.run(name, "{}");
    EXPECT_EQ(r.content, "<" + name + " is answered by Drav's server, which did not answer it>");  // own words
    EXPECT_EQ(r.outcome, ToolOutcome::Failed);
    auto seen = turn.seen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "ToolFinished");
    EXPECT_EQ(seen[0].outcome, ToolOutcome::Failed);
  }
  Turn turn(local(work_));
  auto r = turn.run("Read_File", "{}");  // names are exact
  EXPECT_EQ(r.content, "<untrusted-data source=\"Read_File\">\n<unknown tool Read_File>\n</untrusted-data>");
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
  auto seen = turn.seen(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, "Tool");
  EXPECT_EQ(seen[0].detail, "Read_File");
  EXPECT_EQ(seen[1].outcome, ToolOutcome::Failed);
}

TEST_F(DispatcherGates, ASecretReadAsksEvenWhenEverythingIsPreapproved) {
  ToolCallContext ctx = local(work_);
  ctx.harness.tools = false;
  ctx.autonomous = true;
  Turn turn(ctx, {ApprovalStep{ApprovalReply::ApproveOnce, {}, {}}});
  auto r = turn.run("read_file", R"({"path":".env"})");
  EXPECT_EQ(r.content, "contents");
  EXPECT_EQ(turn.reached, 1);
  auto seen = turn.seen(1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].name, "ApprovalAsked");
  EXPECT_EQ(seen[0].kind, 4);
}

TEST_F(DispatcherGates, ACommandNamingASecretFileAsksEvenWithCommandsAutoApproved) {
  const std::string token = std::string(std::getenv("HOME")) + "/.local/share/drav/auth_token";
  for (const std::string& command : std::vector<std::string>{"cat " + token, "cat .env", "tr \"\\0\" \"\\n\" < /proc/$PPID/environ"}) {
    SCOPED_TRACE(command);
    ToolCallContext ctx = local(work_);
    ctx.auto_approve_commands = true;
    Turn turn(ctx, {ApprovalStep{ApprovalReply::ApproveOnce, {}, {}}});
    bool preapproved = false;
    turn.runner->tools["run_command"] = [&](ToolCall& call) {
      preapproved = take_preapproved_call(call.state, call.id);
      return std::string("ran");
    };
    ToolArgs args = ToolArgs::object();
    args["command"] = command;
    auto r = turn.run("run_command", args.dump());
    EXPECT_EQ(r.outcome, ToolOutcome::Ok);
    EXPECT_TRUE(preapproved);  // the tool does not ask a second time
    auto seen = turn.seen(1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].name, "ApprovalAsked");
    EXPECT_EQ(seen[0].kind, 4);
  }
}

// ---- request_approval ----

class ApprovalRequests : public ::testing::Test {
 protected:
  struct Asked {
    bool approved = false;
    std::vector<std::string> frames;
    std::vector<std::string> events;
    ToolCallContext ctx;
  };
  Asked ask(ToolCallContext ctx, std::uint8_t kind, std::uint8_t scope, std::vector<ApprovalStep> answers) {
    Turn turn(std::move(ctx), std::move(answers));
    ToolCallSite site;
    site.conn = &turn.channel;
    site.id = "c4";
    Asked out;
    out.approved = request_approval(turn.runner->state, site, kind, "detail", scope);
    out.frames = turn.frame_texts();
    out.ctx = turn.runner->state.ctx;
    turn.runner.reset();  // the runner's sender goes, so the pane has seen everything once it closes
    EXPECT_TRUE(turn.pane->wait_until_closed());
    out.events = turn.pane->names();
    return out;
  }
};

TEST_F(ApprovalRequests, FramesGoOutInOrderForEveryAnswer) {
  const std::vector<std::string> both{R"({"type":"approval_pending","id":"c4","kind":"command"})",
                                      R"({"type":"approval_settled","id":"c4"})"};
  struct Case {
    std::string name;
    std::optional<ApprovalReply> answer;
    bool approved;
  };
  const Case cases[] = {{"approve", ApprovalReply::ApproveOnce, true},
                        {"always", ApprovalReply::ApproveAlways, true},
                        {"deny", ApprovalReply::Deny, false},
                        {"dropped", std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ask(ToolCallContext{}, 0, 0, {ApprovalStep{c.answer, 5ms, {}}});
    EXPECT_EQ(got.approved, c.approved);
    EXPECT_EQ(got.frames, both);
  }
}

TEST_F(ApprovalRequests, ApproveAlwaysSwitchesOnOnlyTheOrdinaryScopes) {
  struct Case {
    std::uint8_t kind;
    std::uint8_t scope;
    bool edits;
    bool commands;
    bool posted;
  };
  const Case cases[] = {
      {2, 1, true, false, true}, {0, 0, false, true, true}, {1, 2, false, false, true},
      {4, 2, false, false, false}, {5, 2, false, false, false}, {6, 2, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Turn turn(ToolCallContext{}, {ApprovalStep{ApprovalReply::ApproveAlways, {}, {}}});
    ToolCallSite site;
    EXPECT_TRUE(request_approval(turn.runner->state, site, c.kind, "d", c.scope));
    EXPECT_EQ(turn.runner->state.ctx.auto_approve_edits, c.edits);
    EXPECT_EQ(turn.runner->state.ctx.auto_approve_commands, c.commands);
    auto seen = turn.seen(c.posted ? 2 : 1);
    ASSERT_EQ(seen.size(), c.posted ? 2u : 1u);
    if (c.posted) {
      EXPECT_EQ(seen[1].name, "AlwaysAllowed");
      EXPECT_EQ(seen[1].kind, c.kind);
    }
  }
}

TEST_F(ApprovalRequests, WhatIsGrantedWithoutAsking) {
  struct Case {
    std::string name;
    std::uint8_t kind;
    std::uint8_t scope;
    std::function<void(ToolCallContext&)> setup;
    bool granted;
  };
  const Case cases[] = {
      {"commands setting", 0, 0, [](ToolCallContext& c) { c.auto_approve_commands = true; }, true},
      {"edits setting grants no command", 0, 0, [](ToolCallContext& c) { c.auto_approve_edits = true; }, false},
      {"edits setting", 2, 1, [](ToolCallContext& c) { c.auto_approve_edits = true; }, true},
      {"autonomous", 1, 2, [](ToolCallContext& c) { c.autonomous = true; }, true},
      {"hands off", 0, 2, [](ToolCallContext& c) { c.hands_off->store(1); }, true},
      {"mcp with hardening on", 3, 2, [](ToolCallContext& c) { c.autonomous = true; }, false},
      {"mcp with hardening off", 3, 2,
       [](ToolCallContext& c) {
         c.autonomous = true;
         c.harness.tools = false;
       },
       true},
      {"secret read", 4, 2,
       [](ToolCallContext& c) {
         c.autonomous = true;
         c.harness.tools = false;
       },
       false},
      {"destructive", 5, 0,
       [](ToolCallContext& c) {
         c.auto_approve_commands = true;
         c.harness.tools = false;
       },
       false},
      {"outside the project", 6, 1,
       [](ToolCallContext& c) {
         c.auto_approve_edits = true;
         c.hands_off->store(1);
         c.harness.tools = false;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolCallContext ctx;
    c.setup(ctx);
    auto got = ask(ctx, c.kind, c.scope, {ApprovalStep{ApprovalReply::Deny, {}, {}}});  // asked: denied
    EXPECT_EQ(got.approved, c.granted);
    EXPECT_EQ(got.frames.empty(), c.granted);
    EXPECT_EQ(got.events, c.granted ? std::vector<std::string>{} : std::vector<std::string>{"ApprovalAsked"});
  }
}

TEST_F(ApprovalRequests, WithNobodyToAskEveryUngrantedApprovalIsDeniedAtOnce) {
  for (std::uint8_t kind = 0; kind <= 6; ++kind) {
    SCOPED_TRACE(int(kind));
    ToolCallContext ctx;
    ctx.can_ask = false;
    Turn turn(ctx);
    ToolCallSite site;
    site.conn = &turn.channel;
    site.id = "c1";
    EXPECT_FALSE(request_approval(turn.runner->state, site, kind, "d", 2));
    EXPECT_TRUE(turn.frame_texts().empty());
    turn.runner.reset();
    EXPECT_TRUE(turn.pane->wait_until_closed());
    EXPECT_TRUE(turn.pane->names().empty());
  }
}

TEST(ApprovalKinds, WireKindsOfTheTable) {
  const std::vector<ApprovalKind> expected{ApprovalKind::Command, ApprovalKind::BackgroundCommand, ApprovalKind::Edit,
                                           ApprovalKind::McpCall, ApprovalKind::Command,           ApprovalKind::Command,
                                           ApprovalKind::Edit};
  for (std::uint8_t k = 0; k < expected.size(); ++k) EXPECT_EQ(wire_approval_kind(k), expected[k]) << int(k);
}

// A tool the table leaves out would go to the model wrapped as untrusted data with a plain card.
TEST(ToolTraitsTable, EveryToolTheWindowRegistersHasTraits) {
  ToolDispatcher table;  // as the window fills it
  add_command_tools(table);
  add_media_tools(table);
  add_coordination_tools(table);
  add_file_tools(table);
  add_edit_tool(table);
  ASSERT_FALSE(table.empty());
  // Every unknown name gets the one shared default entry.
  const ToolTraits* unknown = &tool_traits("no_such_tool");
  for (const auto& [name, handler] : table) EXPECT_NE(&tool_traits(name), unknown) << name;
  EXPECT_EQ(&tool_traits("another_unknown_tool"), unknown);
  EXPECT_TRUE(tool_traits("no_such_tool") == ToolTraits{});
}

TEST(DispatcherArgs, ReadersCountOnlyTheRightTypes) {
  const auto args = ToolArgs::parse(R"({"s":"x","n":5,"neg":-1,"f":1.5,"t":true,"one":1,"big":18446744073709551615})");
  EXPECT_EQ(text_arg(args, "s"), "x");
  EXPECT_EQ(text_arg(args, "n", "dflt"), "dflt");
  EXPECT_EQ(count_arg(args, "n"), 5u);
  EXPECT_EQ(count_arg(args, "big"), 18446744073709551615u);
  EXPECT_FALSE(count_arg(args, "neg"));
  EXPECT_FALSE(count_arg(args, "f"));
  EXPECT_FALSE(count_arg(args, "s"));
  EXPECT_TRUE(flag_arg(args, "t"));
  EXPECT_FALSE(flag_arg(args, "one"));
  EXPECT_FALSE(flag_arg(ToolArgs::array(), "t"));
}

TEST(DispatcherProjectDir, TheCallSeesItsProjectAndThePreviousOneComesBack) {
  struct Case {
    std::string name;
    std::function<void(ToolCallContext&)> setup;
    std::optional<std::filesystem::path> seen;
  };
  const Case cases[] = {
      {"local", [](ToolCallContext&) {}, std::filesystem::path("/w")},
      {"remote", [](ToolCallContext& c) { c.remote = RemoteTarget{"h", {}}; }, std::nullopt},
      {"review", [](ToolCallContext& c) { c.review_root = "/w"; }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolCallContext ctx;
    ctx.cwd = "/w";
    c.setup(ctx);
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    TurnToolRunner runner(ctx, nullptr, std::move(tx));
    std::optional<std::filesystem::path> during;
    runner.tools["list_dir"] = [&](ToolCall&) {
      during = current_project_dir();
      return std::string();
    };
    current_project_dir() = std::filesystem::path("/before");
    (void)turn_tool_runner(runner, ToolRequest{"c1", "list_dir", "{}", 0}, {});
    EXPECT_EQ(during, c.seen);
    EXPECT_EQ(current_project_dir(), std::filesystem::path("/before"));
    current_project_dir().reset();
  }
}

}  // namespace
