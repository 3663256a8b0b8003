/*
 * Runs the built-in tools by name through a MediaTurn and pins the exact text, outcome and events
 * that come back. A test builds a turn over a temporary home, scripts approval replies where it
 * needs them, passes JSON arguments to run() and reads the ToolResult. Events are collected after
 * the calls, so they cover the whole turn. State set by one call carries over to the next, as plan
 * mode does, so the order of calls matters. Two helpers are checked directly, without a turn.
 */
#include "agent/relay_client/tools/builtin_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "media_turn.h"
#include "support/image_fixtures.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_media::media_ctx;
using test_media::MediaTurn;
using test_media::seen_names;

class BuiltinTools : public test::TempHomeTest {};

// The second row goes because its text is blank once trimmed, the third because blocked is not an
// accepted state. One row is left and it is done, hence 1/1.
TEST_F(BuiltinTools, UpdateTasksDropsMalformedRows) {
  MediaTurn turn(media_ctx(home()));
  const ToolResult r = turn.run("update_tasks", {{"tasks", json::array({{{"text", "ship it"}, {"state", "done"}},
                                                                         {{"text", " "}, {"state", "pending"}},
                                                                         {{"text", "b"}, {"state", "blocked"}}})}});
  EXPECT_EQ(r.content, "<task list updated (1/1 done); 2 malformed row(s) dropped>");
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  // completed counts as done even though the error text below doesn't list it, so one of these two
  // tasks is finished.
  const ToolResult two = turn.run("update_tasks", {{"tasks", json::array({{{"text", "a"}, {"state", "completed"}},
                                                                           {{"text", "b"}, {"state", "in_progress"}}})}},
                                  "c2");
  EXPECT_EQ(two.content, "<task list updated (1/2 done)>");
  const ToolResult none = turn.run("update_tasks", {{"tasks", "not a list"}}, "c3");
  EXPECT_EQ(none.outcome, ToolOutcome::Failed);
  EXPECT_EQ(none.content,
            "<error: update_tasks needs a non-empty `tasks` array of {text, state} objects with state one of "
            "pending|in_progress|done>");
  const auto names = seen_names(turn.events());
  // The two accepted lists raise the event; the rejected call must leave the pane's list alone.
  EXPECT_EQ(std::count(names.begin(), names.end(), "TasksChanged"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ToolStarted"), 0);
}

TEST_F(BuiltinTools, PlanModeAndWritePlan) {
  ToolCallContext ctx = media_ctx(home());
  // Taken before the turn gets its copy of ctx. The copies share one flag, so this one shows what
  // enter_plan_mode switched inside the turn.
  agent::SharedFlag plan = ctx.plan_mode;
  MediaTurn turn(ctx);
  // With no title given, the plan is presented as "Plan".
  EXPECT_EQ(turn.run("write_plan", {{"markdown", "- step"}}).content,
            "<plan \"Plan\" presented to the user in the side panel>");
  EXPECT_TRUE(turn.run("enter_plan_mode", json::object(), "c2").content.starts_with("<plan mode ON."));
  EXPECT_TRUE(agent::flag_set(plan));
  EXPECT_EQ(turn.run("write_plan", {{"title", "T"}, {"markdown", "- step"}}, "c3").content,
            "<you are in PLAN MODE, so write_plan does not unlock anything. Call exit_plan_mode with this same title "
            "and markdown instead \u2014 it shows the plan AND asks the user to approve it.>");
  // The whole list is compared, so the write_plan refused in plan mode must not add a second
  // PlanWritten.
  EXPECT_EQ(seen_names(turn.events()), (std::vector<std::string>{"PlanWritten", "PlanModeChanged"}));
}

TEST_F(BuiltinTools, RecordDecisionWritesTheJournal) {
  const fs::path file = home() / "conv.events.jsonl";
  auto journal = std::make_shared<JournalCell>(file);
  {
    MediaTurn turn(media_ctx(home()), {}, journal);
    const ToolResult r = turn.run("record_decision", {{"text", "Use  Tabs\n"}});
    EXPECT_EQ(r.content, "Recorded: Use  Tabs");
    EXPECT_EQ(r.outcome, ToolOutcome::Ok);
    const ToolResult empty = turn.run("record_decision", {{"text", " \n"}}, "c2");
    EXPECT_EQ(empty.outcome, ToolOutcome::Failed);
    EXPECT_EQ(empty.content, "<error: text must be the user's own words, and must not be empty>");
  }
  // The turn is already out of scope and this drops the test's own reference, so both are gone
  // before the file is read back.
  journal.reset();
  std::ifstream in(file);
  std::string line, found;
  while (std::getline(in, line))
    if (line.find("settled") != std::string::npos) found = line;
  ASSERT_FALSE(found.empty()) << "no settled line in " << file;
  // The key is lowercased with each run of whitespace made one space. The stored text keeps its
  // capitals and double space and loses only the trailing newline.
  EXPECT_NE(found.find("\"key\":\"use tabs\""), std::string::npos) << found;
  EXPECT_NE(found.find("\"text\":\"Use  Tabs\""), std::string::npos) << found;
  EXPECT_NE(found.find("model_recorded"), std::string::npos) << found;
}

// Without a journal (the harness log off) the pane still hears of the proposal, once; an
// empty text proposes nothing.
TEST_F(BuiltinTools, RecordDecisionTellsThePaneWithoutAJournal) {
  MediaTurn turn(media_ctx(home()));
  EXPECT_EQ(turn.run("record_decision", {{"text", "Use  Tabs\n"}}).content, "Recorded: Use  Tabs");
  EXPECT_EQ(turn.run("record_decision", {{"text", " \n"}}, "c2").outcome, ToolOutcome::Failed);
  const auto names = seen_names(turn.events());
  EXPECT_EQ(std::count(names.begin(), names.end(), "SessionEventUpdate"), 1);
}

// Texts that differ only in case or spacing must share a key: tabs, double spaces and outer spaces
// in "  A\t\tB  C " reduce to "a b c".
TEST(BuiltinToolsHelpers, DecisionKey) {
  EXPECT_EQ(decision_key("Use  Tabs\n"), "use tabs");
  EXPECT_EQ(decision_key("  A\t\tB  C "), "a b c");
  EXPECT_EQ(decision_key(""), "");
}

TEST(BuiltinToolsHelpers, ReadPixels) {
  // Numbers are truncated and clamped to 32 unsigned bits: 12.9 gives 12, -5 gives 0, 5e10 gives
  // 4294967295. Strings may have outer spaces, a plus sign and one px suffix; other text falls
  // back to the default. A negative string therefore gives 1280 where a negative number gives 0.
  const std::pair<json, std::uint32_t> rows[] = {
      {390, 390},         {"390px", 390},      {" 390 px ", 390},   {"+7", 7},
      {"640pxpx", 1280},  {"-7", 1280},        {"", 1280},          {"px", 1280},
      {"12a", 1280},      {-5, 0},             {12.9, 12},          {-3.5, 0},
      {5e10, 4'294'967'295u}, {"99999999999", 4'294'967'295u}, {99999999999ll, 4'294'967'295u},
      {true, 1280},       {nullptr, 1280},     {json::array(), 1280},
  };
  for (const auto& [value, want] : rows) EXPECT_EQ(read_pixels(json{{"width", value}}, "width", 1280), want) << value;
  EXPECT_EQ(read_pixels(json::object(), "width", 800), 800u);
}

TEST_F(BuiltinTools, DesktopControl) {
  // Only one reply is scripted. The windows action fails without asking, which leaves the Deny for
  // the click.
  MediaTurn turn(media_ctx(home()), {{ApprovalReply::Deny, {}, {}}});
  const ToolResult windows = turn.run("desktop_control", {{"action", "windows"}});
  EXPECT_EQ(windows.outcome, ToolOutcome::Failed);
  EXPECT_EQ(windows.content,
            "<desktop control is switched off. The user can enable it in Settings \u25B8 AI; you cannot enable it "
            "yourself.>");
  const ToolResult click = turn.run("desktop_control", {{"action", "click"}, {"x", 3}, {"y", -4}}, "c2");
  EXPECT_EQ(click.outcome, ToolOutcome::Denied);
  EXPECT_EQ(click.content, "<the user denied this desktop action>");
  const auto seen = turn.events();
  std::vector<std::string> asked, cards;
  for (const auto& e : seen) {
    if (e.name == "ApprovalAsked") asked.push_back(e.detail);
    if (e.name == "ToolStarted") cards.push_back(e.detail);
  }
  EXPECT_EQ(asked, std::vector<std::string>{"control the desktop: click at 3,-4"});
  // A card is started for both actions, including the one that is switched off and the one the
  // user denies.
  EXPECT_EQ(cards, (std::vector<std::string>{"windows", "click at 3,-4"}));
}

TEST_F(BuiltinTools, DesktopControlDetails) {
  MediaTurn turn(media_ctx(home()), {{ApprovalReply::ApproveOnce, {}, {}}});
  (void)turn.run("desktop_control", {{"action", "type"}, {"text", "say \"hi\"\n"}});
  (void)turn.run("desktop_control", {{"action", "key"}, {"keys", "ctrl+c"}}, "c2");
  (void)turn.run("desktop_control", {{"action", "screenshot"}}, "c3");
  std::vector<std::string> cards;
  for (const auto& e : turn.events())
    if (e.name == "ToolStarted") cards.push_back(e.detail);
  // Quotes and the newline in typed text are escaped, so the card detail stays on one line and
  // shows exactly what would be typed.
  EXPECT_EQ(cards, (std::vector<std::string>{"type \"say \\\"hi\\\"\\n\" into whatever is focused", "press ctrl+c",
                                             "capture the whole screen"}));
}

TEST_F(BuiltinTools, HttpRequestAsksForRemoteHostsOnly) {
  test::LoopbackServer server;
  server.routes().Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
  server.start();
  // The Deny is meant for the remote request. If the loopback call asked too, it would use up the
  // reply and come back denied instead of Ok.
  MediaTurn turn(media_ctx(home()), {{ApprovalReply::Deny, {}, {}}});
  const ToolResult local = turn.run("http_request", {{"url", server.url("/ping")}});
  EXPECT_EQ(local.outcome, ToolOutcome::Ok);
  EXPECT_NE(local.content.find("pong"), std::string::npos) << local.content;
  // The .invalid domain is reserved and never resolves, so this request could not reach a real
  // host even if it were approved.
  const ToolResult remote = turn.run("http_request", {{"url", "https://example.invalid/x"}, {"method", "POST"}}, "c2");
  EXPECT_EQ(remote.outcome, ToolOutcome::Denied);
  EXPECT_EQ(remote.content, "<the user denied this request>");
  const ToolResult refused = turn.run("http_request", {{"url", "ftp://example.invalid/"}}, "c3");
  EXPECT_EQ(refused.outcome, ToolOutcome::Denied);
  EXPECT_TRUE(refused.content.starts_with("<")) << refused.content;
  std::vector<std::string> asked;
  for (const auto& e : turn.events())
    if (e.name == "ApprovalAsked") asked.push_back(e.detail);
  // The ftp URL is denied without a question, so the POST is the only approval asked for in the
  // three calls.
  EXPECT_EQ(asked, std::vector<std::string>{"POST https://example.invalid/x"});
}

TEST_F(BuiltinTools, ViewImage) {
  test::write_png(home() / "a.png", 40, 30, 4);
  test::write_png(home() / "deep.png", 40, 30, 3, 16);
  MediaTurn turn(media_ctx(home()));
  // A relative path is resolved against the turn's home, and the reply names the full path.
  const ToolResult ok = turn.run("view_image", {{"path", "a.png"}});
  EXPECT_EQ(ok.content, "Attached " + (home() / "a.png").string() + " \u2014 the image follows this message.");
  ASSERT_EQ(ok.images.size(), 1u);
  EXPECT_EQ(ok.images[0].media_type, "image/png");
  const ToolResult deep = turn.run("view_image", {{"path", (home() / "deep.png").string()}}, "c2");
  EXPECT_EQ(deep.content, "Attached " + (home() / "deep.png").string() +
                              " (converted 16-bit colour to 8-bit to fit the model's image limits) \u2014 the image "
                              "follows this message.");
  // Converting the 16-bit source also changes the format: the attached image is a JPEG although
  // the file is a PNG.
  EXPECT_EQ(deep.images.at(0).media_type, "image/jpeg");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool opens it.
  std::ofstream(home() / "doc.pdf") << "%PDF-1.4\n";
  const ToolResult pdf = turn.run("view_image", {{"path", "doc.pdf"}}, "c3");
  EXPECT_EQ(pdf.outcome, ToolOutcome::Failed);
  EXPECT_EQ(pdf.content, "<view_image: this model can't read PDFs \u2014 switch to a Claude model or `auto`>");
  EXPECT_TRUE(pdf.images.empty());
}

}  // namespace
}  // namespace drav::relay
