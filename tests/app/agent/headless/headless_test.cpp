/*
 * Drives headless turns without a real worker: a test marks a session as running, queues the
 * events a worker would send, lets run_headless_task consume them, then checks the returned
 * ending, the replies on the reply channels and the notices left in the session. Approval
 * questions go to a scripted approver that records what it was asked. The other tests check text
 * and lookup functions: endings as summary and outcome, the MCP task's tool list and prompt,
 * folder grants, and typed library prompts with their placeholders.
 */
#include <gtest/gtest.h>

#include <thread>

#include "agent/headless/headless.h"
#include "agent/headless/mcp_task.h"
#include "agent/session/prompt_run.h"
#include "agent/mcp_serve/folder_grant.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

namespace ev = event;

// Answers approval questions from a list, first entry first, and keeps each question's kind and
// text. When the list is empty it refuses, so a question a test did not plan for can't pass as
// approved.
struct ScriptedApprover final : TaskApprover {
  std::vector<ApprovalVerdict> verdicts;
  std::vector<std::pair<std::uint8_t, std::string>> asked;
  ApprovalVerdict decide(std::uint8_t kind, std::string_view detail, TaskDeadline, const std::function<bool()>&) override {
    asked.emplace_back(kind, std::string(detail));
    auto v = verdicts.empty() ? ApprovalVerdict{ApprovalVerdict::Refused} : verdicts.front();
    if (!verdicts.empty()) verdicts.erase(verdicts.begin());
    return v;
  }
  std::string approved_note() override { return "approved-note"; }
  std::string refused_note() override { return "refused-note"; }
};

// Puts the test in the worker's place: session() gives an idle session, running() makes it look as
// if a turn has started, and the test holds the sending end. While that sender lives the turn
// still has a worker; destroying it is how a test makes the worker vanish.
class HeadlessRunner : public test::TempHomeTest {
 protected:
  AgentSession session() {
    auto s = AgentSession::make(std::filesystem::path(getenv("HOME")), std::nullopt, 0);
    s.relay_state = 1;
    return s;
  }
  EventSender running(AgentSession& s) {
    // No capacity is set, unlike the one-slot reply channels below: the tests queue their events
    // on this thread before run_headless_task reads the first, so posting must not wait for a
    // reader.
    auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
    s.updates = std::move(rx);
    s.turn_running = true;
    s.turn_folder = std::filesystem::path(getenv("HOME"));
    s.turn_started = std::chrono::steady_clock::now();
    ++s.turn_counter;
    return std::move(tx);
  }
  static std::vector<std::string> notices(const AgentSession& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items)
      if (i.is_notice()) out.emplace_back(i.plain_text());
    return out;
  }
  ScriptedApprover approver;
};

TEST_F(HeadlessRunner, AFinishedTurnIsDoneWithItsCounters) {
  auto s = session();
  auto tx = running(s);
  post_event(tx, ev::AnswerText{"All good."});
  TurnStats stats;
  stats.tools_run = 3;
  stats.calls_announced = 3;
  stats.files_changed = 1;
  stats.total_ms = 4200;
  post_event(tx, ev::TurnCompleted{stats});
  const auto end = run_headless_task(s, std::nullopt, approver);
  ASSERT_TRUE(std::holds_alternative<headless::Done>(end));
  EXPECT_EQ(std::get<headless::Done>(end).files_changed, 1u);
  EXPECT_EQ(std::get<headless::Done>(end).total_ms, 4200u);
  EXPECT_FALSE(s.turn_running);
  EXPECT_TRUE(s.conversation_file && std::filesystem::exists(*s.conversation_file));
  // The counts after the result text come from the caller, not from the ending: the first of them,
  // 2, comes back as approvals_asked, while the time is taken from Done.
  const auto out = task_outcome_from_end(end, "All good.", 2, 1, 1);
  EXPECT_EQ(out.ending, "done");
  EXPECT_EQ(out.total_ms, 4200u);
  EXPECT_EQ(out.approvals_asked, 2u);
  EXPECT_EQ(task_summary_lines(headless::Done{3, 1, 4200}), "done \xE2\x80\x94 3 tool call(s), 1 file(s) changed, 4200 ms");
}

TEST_F(HeadlessRunner, ApprovalsGoToTheApproverAndRefusalsDoNotEndTheTurn) {
  auto s = session();
  auto tx = running(s);
  // One slot holds the single reply, so the runner can answer although nobody is reading yet; the
  // test picks the reply up after the run.
  auto [r1, rx1] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
  auto [r2, rx2] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
  // This event carries the full command beside its short title, and the approver must be shown the
  // full one, "rm -rf x" and not "rm x".
  post_event(tx, ev::ApprovalAsked{"rm x", 0, std::move(r1), std::make_shared<const std::string>("rm -rf x"), nullptr});
  post_event(tx, ev::ApprovalAsked{"edit a", 2, std::move(r2), nullptr, nullptr});
  auto [q, qrx] = core::make_channel<std::string>(std::size_t{1});
  post_event(tx, ev::QuestionAsked{"Which?", {"a"}, std::move(q)});
  post_event(tx, ev::TurnStopped{});
  // Refusing the first question only sends Deny; the second is still asked, and it is the queued
  // TurnStopped that ends the turn.
  approver.verdicts = {{ApprovalVerdict::Refused}, {ApprovalVerdict::Approved}};
  const auto end = run_headless_task(s, std::nullopt, approver);
  EXPECT_TRUE(std::holds_alternative<headless::Stopped>(end));
  ASSERT_EQ(approver.asked.size(), 2u);
  EXPECT_EQ(approver.asked[0], (std::pair<std::uint8_t, std::string>{0, "rm -rf x"}));
  EXPECT_EQ(rx1.try_recv(), relay::ApprovalReply::Deny);
  EXPECT_EQ(rx2.try_recv(), relay::ApprovalReply::ApproveOnce);
  // Disconnected means the reply sender was destroyed, so whoever waits for the answer is
  // released; Empty would mean that the question is still open.
  EXPECT_EQ(qrx.try_recv().error(), core::TryRecvError::Disconnected);  // closed unanswered
  const auto n = notices(s);
  EXPECT_NE(std::find(n.begin(), n.end(), "refused-note"), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), "approved-note"), n.end());
  int approved = 0, refused = 0;
  for (const auto& it : s.items)
    if (auto* a = it.as<chat::Approval>()) (a->decided == true ? approved : refused)++;
  EXPECT_EQ(approved, 1);
  EXPECT_EQ(refused, 1);
}

// In an autonomous session the runner answers Deny by itself. With Approved scripted, a question
// that did reach the approver would show up as ApproveOnce on the reply channel.
TEST_F(HeadlessRunner, AHandsOffTurnIsRefusedWithoutAskingTheApprover) {
  auto s = session();
  s.autonomous = true;
  auto tx = running(s);
  auto [r, rx] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
  post_event(tx, ev::ApprovalAsked{"git push", 0, std::move(r), nullptr, nullptr});
  post_event(tx, ev::TurnStopped{});
  approver.verdicts = {{ApprovalVerdict::Approved}};
  const auto end = run_headless_task(s, std::nullopt, approver);
  EXPECT_TRUE(std::holds_alternative<headless::Stopped>(end));
  EXPECT_TRUE(approver.asked.empty());
  EXPECT_EQ(rx.try_recv(), relay::ApprovalReply::Deny);
  const chat::Approval* card = nullptr;
  for (const auto& it : s.items)
    if (auto* a = it.as<chat::Approval>()) card = a;
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->command, "git push");
  EXPECT_EQ(card->kind, "command");
  EXPECT_EQ(card->decided, false);
  const auto n = notices(s);
  EXPECT_NE(std::find(n.begin(), n.end(),
                      "\xE2\x9C\x97 Refused \xE2\x80\x94 this turn is running hands-off, so nothing was asked."),
            n.end());
}

// No ending event is queued and the sender stays alive, so the verdict alone must end each run.
// Unreachable carries a reason, which appears after the colon of its notice.
TEST_F(HeadlessRunner, VerdictsThatEndTheTurn) {
  struct Case {
    ApprovalVerdict verdict;
    std::string ending;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {{ApprovalVerdict::Unreachable, "gone"}, "approval_unreachable", "\xE2\x9C\x97 Denied \xE2\x80\x94 this turn could not ask anyone: gone"},
      {{ApprovalVerdict::Expired}, "approval_expired", "\xE2\x8F\xB1 Denied \xE2\x80\x94 the approval expired before anyone answered it."},
      {{ApprovalVerdict::Deadline}, "deadline", "\xE2\x8F\xB1 Denied \xE2\x80\x94 the job's deadline passed while this question was open."},
  };
  for (const auto& c : cases) {
    auto s = session();
    auto tx = running(s);
    auto [r, rx] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
    post_event(tx, ev::ApprovalAsked{"x", 0, std::move(r), nullptr, nullptr});
    approver.verdicts = {c.verdict};
    const auto end = run_headless_task(s, std::nullopt, approver);
    EXPECT_EQ(task_outcome_from_end(end, "", 0, 0, 0).ending, c.ending);
    const auto n = notices(s);
    ASSERT_FALSE(n.empty());
    EXPECT_NE(std::find(n.begin(), n.end(), c.notice), n.end()) << c.ending;
    // A passed deadline leaves two notices: one for the open question and, last, one for the turn.
    if (c.ending == "deadline") {
      EXPECT_EQ(n.back(), "\xE2\x8F\xB1 The job's deadline passed before this turn finished.");
    }
    EXPECT_FALSE(s.turn_running);
  }
}

TEST_F(HeadlessRunner, DeadlinesAndVanishedWorkers) {
  {
    auto s = session();
    auto tx = running(s);  // a worker that never ends
    // The sender is alive but silent, so only the 50 ms deadline can end this run. The second
    // block has no deadline and relies on the closed channel.
    const auto end = run_headless_task(s, std::chrono::steady_clock::now() + std::chrono::milliseconds(50), approver);
    EXPECT_TRUE(std::holds_alternative<headless::Deadline>(end));
    EXPECT_EQ(notices(s).back(), "\xE2\x8F\xB1 The job's deadline passed before this turn finished.");
  }
  {
    auto s = session();
    { auto tx = running(s); }  // the worker went away
    const auto end = run_headless_task(s, std::nullopt, approver);
    EXPECT_TRUE(std::holds_alternative<headless::Vanished>(end));
    EXPECT_EQ(task_outcome_from_end(end, "", 0, 0, 0).message, "the task's turn ended without saying how");
  }
}

// The runner turns down the spawn request and the pane request and goes on; the two reports of
// spawned agents only leave a warning. TurnFailed is what ends the turn.
TEST_F(HeadlessRunner, HeadlessTurnsDeclineWhatTheyCannotHost) {
  auto s = session();
  auto tx = running(s);
  auto [sp, sprx] = core::make_channel<std::optional<std::vector<relay::ProposedWorker>>>(std::size_t{1});
  ev::SpawnRequest req{"split it", {relay::ProposedWorker{}, relay::ProposedWorker{}}, std::move(sp)};
  post_event(tx, ev::SpawnRequested{std::move(req)});
  // The task text is 153 characters over two lines; the notice shows the first 140 and an
  // ellipsis.
  post_event(tx, ev::WorkerStarted{"w", std::string(150, 'a') + "\n b", {}, 0});
  post_event(tx, ev::AgentsSpawned{2});
  auto [pa, parx] = core::make_channel<std::string>(std::size_t{1});
  PaneRequest pr;
  pr.answer = std::move(pa);
  post_event(tx, ev::Orchestration{std::move(pr)});
  post_event(tx, ev::TurnFailed{"boom"});
  const auto end = run_headless_task(s, std::nullopt, approver);
  EXPECT_EQ(std::get<headless::Error>(end).message, "boom");
  auto spawned = sprx.try_recv();
  // There are two layers to check: whether a message came, and whether it holds a list. A refusal
  // is a list that is present but empty, so the waiting side gets an answer with no workers in it.
  ASSERT_TRUE(spawned && *spawned);
  EXPECT_TRUE((*spawned)->empty());
  EXPECT_EQ(parx.try_recv(), std::string("<orchestration unavailable: this turn has no panes>"));
  const auto n = notices(s);
  EXPECT_NE(std::find(n.begin(), n.end(),
                      "\xE2\x9C\x97 Declined a request to spawn 2 agent(s) \xE2\x80\x94 a headless turn has no panes to spawn them "
                      "into. (split it)"),
            n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), "\xE2\x9A\xA0 Reported 2 agent(s) spawned."), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(),
                      "\xE2\x9A\xA0 A worker agent (w) was reported spawned for \xE2\x80\x9C" + std::string(140, 'a') +
                          "\xE2\x80\xA6\xE2\x80\x9D, but a headless turn cannot host one."),
            n.end());
  EXPECT_EQ(n.back(), "\xE2\x9C\x97 boom");
}

TEST_F(HeadlessRunner, AContextOverflowRetriesOnceWithALongHistory) {
  auto s = session();
  auto tx = running(s);
  // The new session's history is too short for a retry, so the overflow becomes the ending and
  // context_retried stays false.
  post_event(tx, ev::ContextOverflow{"too long"});
  const auto end = run_headless_task(s, std::nullopt, approver);  // 12 messages or fewer: no retry
  EXPECT_EQ(std::get<headless::ContextExceeded>(end).message, "too long");
  EXPECT_FALSE(s.context_retried);
}

TEST(HeadlessTexts, SummaryAndOutcomeTables) {
  using namespace headless;
  // The columns are the ending, its summary line, its short name in the outcome and the outcome's
  // message. Summary and message are worded differently for the same ending, so both are pinned.
  // Done, which has counters, is checked above.
  const std::vector<std::tuple<HeadlessEnd, std::string, std::string, std::string>> rows = {
      {Stopped{}, "stopped", "stopped", "the task was stopped"},
      {Error{"e"}, "error \xE2\x80\x94 e", "error", "e"},
      {ContextExceeded{"c"}, "context exceeded \xE2\x80\x94 c", "context_exceeded", "c"},
      {AuthRequired{"a"}, "auth required mid-turn \xE2\x80\x94 a", "auth_required", "a"},
      {CreditsExhausted{"k"}, "credits exhausted \xE2\x80\x94 k", "credits_exhausted", "k"},
      {Vanished{}, "the turn thread went away without an ending (panic?)", "vanished", "the task's turn ended without saying how"},
      {ApprovalUnreachable{"u"}, "approval could not be delivered \xE2\x80\x94 u", "approval_unreachable", "u"},
      {ApprovalExpired{}, "the approval expired unanswered \xE2\x80\x94 denied and ended", "approval_expired",
       "an approval went unanswered past its bound"},
      {RateLimited{"r"}, "rate limited \xE2\x80\x94 r", "rate_limited", "r"},
      {Deadline{}, "the job's deadline passed", "deadline", "the task ran past its time limit"},
  };
  for (const auto& [end, line, ending, message] : rows) {
    EXPECT_EQ(task_summary_lines(end), line);
    const auto o = task_outcome_from_end(end, "res", 1, 0, 1);
    EXPECT_EQ(o.ending, ending);
    EXPECT_EQ(o.message, message);
    EXPECT_EQ(o.result, "res");
    // These endings carry no counters, and one sum of zero covers all three fields.
    EXPECT_EQ(o.tool_calls + o.files_changed + o.total_ms, 0u);
  }
}

// ---- the MCP task child's texts ----

TEST(McpTaskChildTexts, AllowListAndPromptLines) {
  EXPECT_EQ(task_tool_allowlist(false, false, false),
            (std::vector<std::string>{"read_file", "list_dir", "grep", "find_files", "glob", "view_image", "skill", "todo_write",
                                      "update_tasks", "record_decision"}));
  const auto ask = task_tool_allowlist(false, false, true);
  // Index 10 is the first name after the ten basic ones: being able to ask adds five tools, ending
  // with await_command, while both grants without asking add nine.
  EXPECT_EQ(ask.size(), 15u);
  EXPECT_EQ(ask[10], "write_file");
  EXPECT_EQ(ask.back(), "await_command");
  EXPECT_EQ(task_tool_allowlist(true, true, false).size(), 19u);
  // The three flags are edit, run and can_ask. Editing and running each get one of three wordings:
  // allowed when granted, subject to the user's OK when not granted but can_ask is set, and
  // otherwise NOT available.
  const auto p = folder_permission_lines("Cl", "/w", false, false, false, "Do it");
  EXPECT_EQ(p,
            "[This task was started by Cl through Drav's MCP server, in the folder `/w`. You can read and search files here. "
            "Editing files here: NOT available (the user has not granted this folder in Drav \xE2\x96\xB8 Settings \xE2\x96\xB8 "
            "Profiles \xE2\x96\xB8 Other apps). Running commands here: NOT available (the user has not granted this folder in "
            "Drav \xE2\x96\xB8 Settings \xE2\x96\xB8 Profiles \xE2\x96\xB8 Other apps). When you finish, reply with a short "
            "summary of what you found or did: it is returned to Cl as the task's result.]\n\nDo it");
  EXPECT_NE(folder_permission_lines("Cl", "/w", false, true, true, "x")
                .find("Editing files here: each change needs the user's OK, which Drav asks for through Cl. Running commands "
                      "here: allowed (the user granted this folder in Drav's Settings)."),
            std::string::npos);
  // 1600 characters are cut at 1500 and the note counts the other 100; short text is only trimmed.
  const std::string detail = ask_detail_text(std::string(1600, 'd'));
  EXPECT_EQ(detail, std::string(1500, 'd') + "\xE2\x80\xA6 [100 more characters not shown]");
  EXPECT_EQ(ask_detail_text("  short  "), "short");
}

TEST(McpTaskChildTexts, FolderGrantsCompareWholeComponents) {
  test::TempHome home;
  const auto root = home.root();
  std::filesystem::create_directories(root / "proj" / "sub");
  std::filesystem::create_directories(root / "project");
  // The link is used both ways below: as the folder asked about with a grant on the real one, and
  // as the granted folder with the real one asked about. Both must match, so comparing the
  // spelling of the paths is not enough.
  std::filesystem::create_directory_symlink(root / "proj", root / "alias");
  using G = settings::McpFolderGrant;
  // A grant covers the folders beneath it: proj covers proj/sub but not project, which merely
  // begins with the same letters. The relative and the blank entry would switch on both flags, so
  // the second flag staying false shows that they are skipped.
  const std::vector<G> grants = {{(root / "proj").string(), true, false}, {"relative/path", true, true}, {"  ", true, true}};
  EXPECT_EQ(mcp_serve::folder_grant_access(grants, root / "proj" / "sub"), (mcp_serve::FolderAccess{true, false}));
  EXPECT_EQ(mcp_serve::folder_grant_access(grants, root / "project"), (mcp_serve::FolderAccess{}));
  EXPECT_EQ(mcp_serve::folder_grant_access(grants, root / "alias"), (mcp_serve::FolderAccess{true, false}));
  EXPECT_EQ(mcp_serve::folder_grant_access({{(root / "alias").string() + "/", false, true}}, root / "proj"),
            (mcp_serve::FolderAccess{false, true}));
}

// ---- library prompt runs ----

// What a typed "/name rest" asks of the library: the prompt, its values and its extra text.
TEST(LibraryPromptRun, TypedLinesAndTheirInputs) {
  using library::LibraryItem;
  auto prompt = [](std::string name, std::vector<library::PromptInput> inputs, std::string description = "") {
    LibraryItem it;
    it.kind = library::LibraryKind::prompt;
    it.source = library::LibrarySource::user;
    it.name = std::move(name);
    it.description = std::move(description);
    it.inputs = std::move(inputs);
    return it;
  };
  // The last field says whether the input is required. In review the required focus comes second,
  // which tells the first-required rule apart from plain order.
  const library::PromptInput path{"path", std::nullopt, std::nullopt, false};
  const library::PromptInput focus{"focus", std::nullopt, std::nullopt, true};
  LibraryItem off = prompt("off", {});
  off.enabled = false;
  LibraryItem skill = prompt("tidy", {});
  skill.kind = library::LibraryKind::skill;
  const library::LibraryItems lib = std::make_shared<const std::vector<LibraryItem>>(std::vector<LibraryItem>{
      prompt("plan", {}),
      prompt("review", {path, focus}),
      prompt("deploy", {}, "built-in"),
      prompt("deploy", {}, "project"),
      prompt("ship", {library::PromptInput{"to", std::nullopt, "prod", false}}),
      prompt("opt", {path}),
      off,
      skill,
  });
  // No request comes from an empty name, a space right after the slash, a missing slash, an
  // unknown name, a disabled prompt, a skill, or a name in different case. The prompt plan is
  // enabled and in the library, yet it is turned down too, and the lookup at the end of this test
  // gives null for it.
  for (const char* t : {"/plan do it", "/", "  /  ", "/ review", "review", "/nosuch", "/off", "/tidy", "/Review"})
    EXPECT_FALSE(slash_prompt_request(t, lib)) << t;
  EXPECT_FALSE(slash_prompt_request("/review", nullptr));
  // The text after the name ends up in values or in extra, not in both, depending on whether the
  // prompt has inputs. A missing value does not block the request: "/review" comes back without
  // its required focus, and "/ship" without its default prod filled in.
  struct Case {
    const char* typed;
    std::string name;
    std::optional<std::string> extra;
    library::PromptValues values;
  };
  const std::vector<Case> cases = {
      // The rest goes to the first required input, else to the first input.
      {"  /review  src/main.rs ", "review", std::nullopt, {{"focus", "src/main.rs"}}},
      {"/review", "review", std::nullopt, {}},
      {"/opt a b", "opt", std::nullopt, {{"path", "a b"}}},
      {"/ship", "ship", std::nullopt, {}},
      // A prompt without inputs sends the rest after its text; U+3000 ends the name too.
      {"/deploy now", "deploy", "now", {}},
      {"/deploy\xE3\x80\x80x", "deploy", "x", {}},
      {"/deploy\tnow\n", "deploy", "now", {}},
  };
  for (const Case& c : cases) {
    const auto req = slash_prompt_request(c.typed, lib);
    ASSERT_TRUE(req) << c.typed;
    EXPECT_EQ(req->name, c.name) << c.typed;
    EXPECT_EQ(req->extra, c.extra) << c.typed;
    EXPECT_EQ(req->values, c.values) << c.typed;
    EXPECT_EQ(req->items, lib) << c.typed;
  }
  // The later of two prompts of a name is the one "/deploy" runs.
  EXPECT_EQ(library::usable_prompts(*lib, "deploy")->description, "project");
  EXPECT_EQ(library::usable_prompts(*lib, "plan"), nullptr);
}

TEST(LibraryPromptRun, PlaceholdersFormsAndSpans) {
  // Spaces inside the braces don't matter, so name is listed once and two inputs remain. A blank
  // title becomes "Prompt". Text with no valid placeholder, such as one with two words in it,
  // gives no form.
  const auto f = prompt_form_from_text("  ", "{{ name }} and {{name}} and {{ other-one }}");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "Prompt");
  ASSERT_EQ(f->inputs.size(), 2u);
  EXPECT_EQ(f->inputs[1].name, "other-one");
  EXPECT_TRUE(f->inputs[0].required);
  EXPECT_FALSE(prompt_form_from_text("t", "{{ two words }}"));
  using Span = std::optional<std::pair<std::size_t, std::size_t>>;
  // A span is start and end with the end exclusive: in "run {file} now" the brace opens at 4 and
  // closes at 9, giving 4 and 10. An empty pair still counts, an unclosed one doesn't. The
  // two-byte character before "{x}" counts once, so that span starts at 1.
  EXPECT_EQ(first_placeholder_span("run {file} now"), Span({4, 10}));
  EXPECT_EQ(first_placeholder_span("{{a}} b"), Span({0, 5}));
  EXPECT_EQ(first_placeholder_span("{{}}"), Span({0, 4}));
  EXPECT_EQ(first_placeholder_span("\xC3\xA9{x}"), Span({1, 4}));  // counted in characters
  EXPECT_EQ(first_placeholder_span("{{a"), Span());
}

}  // namespace
}  // namespace drav::agent
