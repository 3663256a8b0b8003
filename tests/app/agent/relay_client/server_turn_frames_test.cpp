/*
 * Checks what a client does with the frames of a turn that runs on the relay: on_server_frame
 * updates a ServerTurnState, sends agent events to the interface and, when mirroring is on, writes
 * a local journal. The Observer feeds items into such a state and reads back the events sent.
 * Calls are first announced by an assistant message and get their card later, when the tool's row
 * arrives, so the order of feeding matters. The last part covers the other direction, where
 * turn_record_window picks the journal lines to send to the relay before a turn.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/relay_client/turn/server_turn.h"
#include "agent/relay_client/wire/wire_message.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace ev = drav::agent::event;

// A state whose events land in a channel the test reads back.
struct Observer {
  // The state takes the sending end of the channel and the observer keeps the receiving end, so
  // events pile up here until take() drains them. The turn key set here comes back later beside
  // the published messages.
  Observer() {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    st.events = std::move(tx);
    events = std::move(rx);
    st.conversation_id = "conv";
    st.turn_key = "1700000000-5";
    // The flag is reached through a pointer, so it has to exist before a test stores a value in
    // it.
    st.plan_mode = agent::make_flag();
  }
  void feed(ObservedItem item) { on_server_frame(st, std::move(item)); }
  void event(const std::string& json) {
    auto e = RelaySessionEvent::from_frame(json);
    // A failed ASSERT_ leaves only this helper, not the test that called it; the later checks of
    // that test still run.
    ASSERT_TRUE(e) << json << ": " << e.error().text();
    feed(ObservedItem(std::move(*e)));
  }
  // "at" is the index where the message list is cut before the new rows are added, so 0 replaces
  // the whole conversation.
  void rows(std::uint32_t at, const std::string& json_array) {
    auto v = json::parse_value(json_array);
    ASSERT_TRUE(v);
    auto list = wire_messages_from_value(*v);
    ASSERT_TRUE(list) << list.error().text();
    feed(ObservedItem(observed::Rows{at, std::move(*list)}));
  }
  // Every event sent so far, as "Name" or "Name|payload".
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // try_recv ends the loop once the queue is empty, and each event is handed out once. A second
    // take() therefore shows only what was sent after the first, and some tests call it just to
    // discard earlier events.
    while (auto e = events.try_recv()) {
      std::string s(e->name());
      // A started card reads "ToolStarted|title|detail". A finished one carries its outcome as a
      // number; in the tests below an "ok" row gives 0 and a "denied" row gives 2.
      if (auto* c = std::get_if<ev::ToolStarted>(&*e)) s += "|" + c->title + "|" + c->detail;
      if (auto* o = std::get_if<ev::ToolFinished>(&*e)) s += "|" + std::to_string(static_cast<int>(o->outcome));
      std::visit(
          [&](const auto& v) {
            // Tested at compile time for each event type, so events with a text member show it and
            // the others add nothing, with no list of types to keep up to date.
            if constexpr (requires { v.text; }) s += "|" + v.text;
          },
          static_cast<const agent::AgentEvent::variant&>(*e));
      if (auto* m = std::get_if<ev::HistoryReplaced>(&*e)) s += "|" + std::to_string(m->messages.size());
      out.push_back(std::move(s));
    }
    return out;
  }
  ServerTurnState st;
  agent::EventReceiver events;
};

// An assistant message with a single call and no text. The arguments travel as a plain string,
// which lets a test announce a call whose arguments are not JSON at all.
std::string announce(const std::string& id, const std::string& tool, const std::string& args) {
  json::Value call = {{"call_id", id}, {"name", tool}, {"arguments", args}};
  json::Value e = {{"ev", "assistant_message"}, {"text", ""}, {"calls", json::Value::array({call})},
                   {"usage", {{"prompt", 0}, {"completion", 0}}}};
  return e.dump();
}

std::string tool_row(const std::string& id, const std::string& outcome = "ok") {
  json::Value m = {{"role", "tool"}, {"content", "r"}, {"tool_call_id", id}, {"outcome", outcome}};
  return m.dump();
}

TEST(FrameHandling, RefusalTitlesByPriority) {
  struct Case {
    std::optional<std::vector<std::string>> allowed;
    bool final_step;
    bool plan;
    std::string tool;
    std::string want;
  };
  // Each row turns off the reason that won before it. The allowed list comes first, then the
  // final-answer step, then plan mode, and a repeated call is what remains. No list means no
  // restriction, and plan mode does not explain a refused read_file, which therefore falls through
  // to the last title.
  const Case cases[] = {
      {std::vector<std::string>{"read_file"}, true, true, "write_file", "Not available to this task"},
      {std::nullopt, true, true, "write_file", "Not available \xE2\x80\x94 writing the final answer"},
      {std::vector<std::string>{"write_file"}, false, true, "write_file", "Blocked in plan mode"},
      {std::nullopt, false, true, "read_file", "Blocked \xE2\x80\x94 repeated call"},
      {std::nullopt, false, false, "write_file", "Blocked \xE2\x80\x94 repeated call"},
  };
  for (const auto& c : cases) {
    Observer o;
    o.st.allowed_tools = c.allowed;
    o.st.step = 4;
    // Final-answer steps are kept as a set of step numbers, so the title applies only because the
    // current step was set to 4 as well.
    if (c.final_step) o.st.final_answer_steps.insert(4);
    o.st.plan_mode->store(c.plan ? 1 : 0);
    EXPECT_EQ(refusal_title(o.st, c.tool), c.want) << c.tool;
  }
}

TEST(FrameHandling, CardsForCallsTheRelayRan) {
  const std::string hundred(100, 'n');
  std::string wide;  // 70 two-byte characters: the cut counts characters, not bytes
  for (int i = 0; i < 70; ++i) wide += "\xC3\xA9";
  struct Case {
    std::string tool;
    std::string args;
    // Title and detail of the card, or nothing for a tool that gets none.
    std::optional<std::pair<std::string, std::string>> want;
  };
  // A missing argument, or one of the wrong type, gives an empty detail rather than no card. A
  // tool without its own wording, such as grep here, is titled with its name. The note is cut at
  // 60 characters, which is 120 bytes for the two-byte letters.
  const Case cases[] = {
      {"web_fetch", R"({"url":"https://a.example/x"})", {{"Fetch page", "https://a.example/x"}}},
      {"web_fetch", R"({})", {{"Fetch page", ""}}},
      {"web_fetch", R"({"url":5})", {{"Fetch page", ""}}},
      {"web_search", R"({"query":"abc"})", {{"Web search", "\"abc\""}}},
      {"tool_search", R"({"query":"pdf"})", {{"Loading a tool", "pdf"}}},
      {"recall", R"({})", {{"Recall", "shared project notes"}}},
      {"remember", R"({"note":")" + hundred + R"("})", {{"Remember", hundred.substr(0, 60)}}},
      {"remember", R"({"note":")" + wide + R"("})", {{"Remember", wide.substr(0, 120)}}},
      {"todo_write", R"({})", std::nullopt},
      {"grep", R"({"q":1})", {{"grep", ""}}},
  };
  for (const auto& c : cases) {
    auto v = json::parse_value(c.args);
    ASSERT_TRUE(v);
    EXPECT_EQ(tool_call_card(c.tool, &*v), c.want) << c.tool << " " << c.args;
  }
}

TEST(FrameHandling, RowsCardEachCallOnce) {
  Observer o;
  o.event(announce("c1", "web_search", R"({"query":"abc"})"));
  o.event(announce("c2", "write_file", "not json"));
  o.event(announce("c3", "todo_write", "{}"));
  // Marks c9 as a call that the runner on this side has carried out. It still counts as announced,
  // which makes four, but its row must not bring another ToolStarted.
  o.st.runner_record->tool_call_ids.insert("c9");
  o.event(announce("c9", "read_file", "{}"));
  EXPECT_EQ(o.st.calls_announced, 4u);
  const std::string rows = "[" + std::string(R"({"role":"user","content":"hi"},)") + tool_row("c1") + "," +
                           tool_row("c2", "denied") + "," + tool_row("c3") + "," + tool_row("c9") + "," +
                           tool_row("unannounced") + "]";
  o.rows(0, rows);
  // The announcements sent no events; all of these come from the rows. Of the five tool rows only
  // c1 and c2 start a card, and the denied c2 takes a refusal title with the tool's name as its
  // detail. HistoryReplaced comes after the cards and counts all six rows, the user's message
  // included.
  EXPECT_EQ(o.take(), (std::vector<std::string>{"ToolStarted|Web search|\"abc\"", "ToolFinished|0",
                                                "ToolStarted|Blocked \xE2\x80\x94 repeated call|write_file",
                                                "ToolFinished|2", "ToolFinished|0", "HistoryReplaced|6"}));
  // The relay repeating its rows brings no second card.
  o.rows(0, rows);
  EXPECT_EQ(o.take(), (std::vector<std::string>{"HistoryReplaced|6"}));
  // The cell pairs the messages with the key of the turn they belong to.
  EXPECT_EQ(o.st.messages_cell->load().first, "1700000000-5");
  EXPECT_EQ(o.st.messages_cell->load().second.size(), 6u);
  // Rows at 0 with an empty list empty the conversation and still publish it.
  o.rows(0, "[]");
  EXPECT_EQ(o.take(), (std::vector<std::string>{"HistoryReplaced|0"}));
  EXPECT_TRUE(o.st.messages.empty());
}

TEST(FrameHandling, RowsCutAtTheirPosition) {
  Observer o;
  o.rows(0, R"([{"role":"user","content":"a"},{"role":"assistant","content":"b"},{"role":"user","content":"c"}])");
  // Cutting at 1 keeps "a", drops "b" and "c" and adds "B", which leaves two messages. The
  // reported count stays at the three it had reached.
  o.rows(1, R"([{"role":"assistant","content":"B"}])");
  ASSERT_EQ(o.st.messages.size(), 2u);
  EXPECT_EQ(o.st.messages[1].content, "B");
  EXPECT_EQ(o.st.reported, 3u);  // only grows
}

TEST(FrameHandling, AskUserCardAfterAnEndedQuestion) {
  Observer o;
  const std::string long_q(90, 'q');
  o.event(announce("a1", "ask_user", R"({"questions":[{"question":"  "},{"question":")" + long_q + R"("}]})"));
  o.event(announce("a2", "ask_user", R"({"question":"Which one?"})"));
  // An ended question is counted, and the next ask_user row uses up that count instead of getting
  // a card: a1 stays silent and the count returns to 0, so a2 does get one.
  o.event(R"({"ev":"ask_ended","end":{"end":"abandoned"}})");
  EXPECT_EQ(o.st.asks_ended, 1u);
  // Discards whatever has been sent so far, so that the next check sees only the effect of the
  // row.
  o.take();
  o.rows(0, "[" + tool_row("a1") + "]");
  EXPECT_EQ(o.take(), (std::vector<std::string>{"HistoryReplaced|1"}));
  EXPECT_EQ(o.st.asks_ended, 0u);
  o.rows(1, "[" + tool_row("a2") + "]");
  EXPECT_EQ(o.take(), (std::vector<std::string>{"ToolStarted|Question answered from this turn's earlier answers|Which one?",
                                                "HistoryReplaced|2"}));
  // The first non-blank question, cut to 80 characters.
  Observer p;
  p.event(announce("a1", "ask_user", R"({"questions":[{"question":"  "},{"question":")" + long_q + R"("}]})"));
  p.take();
  p.rows(0, "[" + tool_row("a1") + "]");
  // No ask_ended came before this row, so a1 gets its card at once. The blank question is passed
  // over and the 90 letters of the next one are cut to 80.
  EXPECT_EQ(p.take()[0], "ToolStarted|Question answered from this turn's earlier answers|" + long_q.substr(0, 80));
  // Questions the runner asked itself, and autonomous turns that hide them, show nothing.
  Observer q;
  q.st.runner_record->ask_ids.insert("a1");
  q.event(announce("a1", "ask_user", R"({"question":"x"})"));
  q.event(announce("a2", "ask_user", R"({"question":"y"})"));
  q.st.runner_record->tool_call_ids.clear();
  q.take();
  q.st.hide_answered_questions = true;
  q.rows(0, "[" + tool_row("a1") + "," + tool_row("a2") + "]");
  // Both rows still reach the history; it is only their cards that are left out.
  EXPECT_EQ(q.take(), (std::vector<std::string>{"HistoryReplaced|2"}));
}

TEST(FrameHandling, RouteTextAndForwardBookkeeping) {
  Observer o;
  o.feed(ObservedItem(observed::RouteText{"a"}));
  o.feed(ObservedItem(observed::RouteText{"b"}));
  // Pieces of route text are joined with a bullet between two spaces on either side.
  EXPECT_EQ(o.st.route_text, "a  \xE2\x80\xA2  b");
  o.feed(ObservedItem(agent::AgentEvent(ev::RouterPicked{"m1"})));
  o.feed(ObservedItem(agent::AgentEvent(ev::ModelServed{"m2"})));
  // The model that served the turn replaces the one the router picked.
  EXPECT_EQ(o.st.model_label, "m2");
  // Routing and model events do not count as output; the reasoning text that follows is what sets
  // this time.
  EXPECT_FALSE(o.st.first_output_at);
  o.feed(ObservedItem(agent::AgentEvent(ev::ReasoningText{"r"})));
  EXPECT_TRUE(o.st.first_output_at);
  EXPECT_FALSE(o.st.account_problem);
  o.feed(ObservedItem(agent::AgentEvent(ev::CreditsExhausted{"x"})));
  EXPECT_TRUE(o.st.account_problem);
  // The router, model, reasoning and credits events are passed on, while the two route texts only
  // change the state.
  EXPECT_EQ(o.take().size(), 4u);
}

TEST(FrameHandling, EventBookkeeping) {
  Observer o;
  o.event(R"({"ev":"step_start","turn":1,"step":3})");
  EXPECT_EQ(o.st.step, 3u);
  // The note is about step 5 while the turn is at step 3. Its number is stored ahead of time,
  // ready for when refusal_title compares the set with the current step.
  o.event(R"({"ev":"leg_note","step":5,"repeat":false,"act_first":false,"synthesis":true})");
  EXPECT_TRUE(o.st.final_answer_steps.contains(5));
  EXPECT_TRUE(o.st.synthesis_seen);
  o.event(R"({"ev":"turn_cost","legs":3,"input_tokens":1,"output_tokens":2,"cached_input_tokens":3,"credits_milli":4,"complete":true})");
  ASSERT_TRUE(o.st.turn_cost);
  EXPECT_EQ(o.st.legs, 3u);
  o.event(R"({"ev":"todo","list":{"items":[{"content":"c","status":"pending"}],"rev":1,"opened_at":2},"allow_parallel":false})");
  EXPECT_EQ(o.take(), (std::vector<std::string>{"TasksChanged"}));
}

TEST(FrameHandling, NoticeTexts) {
  // Follows the route of a relay event: read it, turn it into a journal event, then ask for its
  // text. It returns a value, so it uses EXPECT_, since gtest's ASSERT_ macros need a function
  // that returns nothing.
  auto text_of = [](const std::string& json) {
    auto e = RelaySessionEvent::from_frame(json);
    EXPECT_TRUE(e) << json;
    auto j = journal_event_from_relay(*e);
    EXPECT_TRUE(j);
    return journal_notice_text(*j);
  };
  // Stops inside the "rung" string; each case supplies the rest of the JSON.
  const std::string nudge = R"({"ev":"notice","notice":{"notice":"nudge_stopped","rung":")";
  struct Case {
    std::string json;
    std::optional<std::string> want;
  };
  // "changed" decides whether the text says that nothing was changed or that the work is partly
  // done, and "kind" selects the wording for a downgraded answer, with a general sentence when it
  // is absent. A wall note has text only when it carries a reason. No value means that nothing is
  // to be shown.
  const Case cases[] = {
      {nudge + R"(promises_past_the_limit","changed":false}})",
       "\xE2\x9C\x97 Stopped: I keep saying I will do this and then not doing it. Nothing was changed this turn. Tell "
       "me to try one specific step, or ask what is blocking me."},
      {nudge + R"(promises_past_the_limit","changed":true}})",
       "\xE2\x9C\x97 Stopped: I keep saying I will do this and then not doing it. Some changes were made earlier in "
       "this turn, but the rest is not done or verified. Tell me to try one specific step, or ask what is blocking "
       "me."},
      {nudge + R"(two_notices","changed":false}})",
       "\xE2\x9C\x97 Stopped: I said I would act but did not, after two prompts, and nothing was changed this turn. "
       "Ask me to try again, or ask what is blocking me."},
      {nudge + R"(two_notices","changed":true}})",
       "\xE2\x9C\x97 Stopped: I said I would act but did not, after two prompts. Some changes were made earlier in "
       "this turn, but the rest is not done or verified. Ask me to try again, or ask what is blocking me."},
      {R"({"ev":"notice","notice":{"notice":"turn_repaired","dangling_calls":1}})", std::nullopt},
      {R"({"ev":"completion_downgraded","notice":"n"})", "\xE2\x86\xBB Drav sent the agent a note about its answer."},
      {R"({"ev":"completion_downgraded","notice":"n","kind":"unviewed"})",
       "\xE2\x86\xBB Drav asked the agent to look at the screenshot it took."},
      {R"({"ev":"wall_note_written","turn":1,"note":{"current_work":"a","next_step":"b","pending_jobs":"c"}})",
       std::nullopt},
      {R"({"ev":"wall_note_written","turn":1,"note":{"current_work":"a","next_step":"b","pending_jobs":"c"},"reason":"step_budget"})",
       "This request has spent its step budget. Write the state note below; the work itself is not finished and the "
       "next turn will continue from it.\n\nContinue the previous request. Treat the current workspace, tool "
       "results, and durable session state as authoritative; inspect them instead of assuming earlier narration is "
       "still current.\n\n## Current Work\na\n\n## Next Step\nb\n\n## Pending Jobs\nc"},
      {R"({"ev":"empty_answer","attempts":1})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.json), c.want) << c.json;
}

TEST(FrameHandling, StructuredEventsTravelAsJournalEvents) {
  Observer o;
  // With this set, the first two events go out as SessionEventUpdate instead of ready-made text.
  // The wall note is the exception and still arrives as a RelayNotice.
  o.st.structured_events = true;
  o.event(R"({"ev":"completion_downgraded","notice":"n","kind":"promised"})");
  o.event(R"({"ev":"notice","notice":{"notice":"nudge_stopped","rung":"two_notices","changed":false}})");
  o.event(R"({"ev":"wall_note_written","turn":1,"note":{"current_work":"a","next_step":"b","pending_jobs":"c"},"reason":"credits"})");
  auto got = o.take();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "SessionEventUpdate");
  EXPECT_EQ(got[1], "SessionEventUpdate");
  EXPECT_TRUE(got[2].starts_with("RelayNotice|This request has run out of credits."));
}

TEST(FrameHandling, StatusesBecomeAgentEvents) {
  struct Case {
    std::string status;
    std::vector<std::string> want;  // "Name" or "Name|text"
  };
  // A refusal is sorted by its HTTP code: 401, 402 and 429 have events of their own, and 500
  // becomes a general TurnFailed. A refused leak yields two events, since a card that is started
  // must also be finished.
  const Case cases[] = {
      {R"({"status":"router","model":"m","provider":"p","reason":"r"})", {"RouterPicked"}},
      {R"({"status":"meta","model":"m","provider":"p"})", {"ModelServed"}},
      {R"({"status":"billing","subject":"byok"})", {"BillingSubject"}},
      {R"({"status":"memory_recalled","items":[]})", {"MemoriesRecalled"}},
      {R"({"status":"memory_saved","count":2})", {"MemoriesSaved"}},
      {R"({"status":"plan_mode","on":true})", {"PlanModeChanged"}},
      {R"({"status":"calibration","ratio_bits":1065353216})", {"TokenRatio"}},
      {R"({"status":"notice","message":"n"})", {"RelayNotice|n"}},
      {R"({"status":"refusal","http":401,"message":"a"})", {"SignInNeeded|a"}},
      {R"({"status":"refusal","http":402,"message":"b"})", {"CreditsExhausted|b"}},
      {R"({"status":"refusal","http":429,"message":"c"})", {"RateLimited|c"}},
      {R"({"status":"refusal","http":500,"message":"d"})", {"TurnFailed|d"}},
      {R"({"status":"steered","text":"s","count":2})", {"SteerTaken|s"}},
      {R"({"status":"compacted","rows":3,"saved_tokens":4})", {"Compacted"}},
      {R"({"status":"tools_size","chars":9})", {"ToolsSize"}},
      {R"({"status":"leak_refused","tool":"write_file"})",
       {"ToolStarted|Not available \xE2\x80\x94 writing the final answer|write_file", "ToolFinished|2"}},
  };
  for (const auto& c : cases) {
    auto v = json::parse_value(c.status);
    ASSERT_TRUE(v);
    auto s = relay::Status::from_content(*v);
    ASSERT_TRUE(s) << c.status << ": " << s.error().text();
    // A new observer for each case, so that neither state nor queued events carry over from the
    // status before.
    Observer o;
    // One status can become several events, which are fed one at a time and in order.
    for (auto& e : status_events(std::move(*s))) o.feed(ObservedItem(std::move(e)));
    EXPECT_EQ(o.take(), c.want) << c.status;
  }
}

class FrameHandlingJournal : public drav::test::TempHomeTest {
 protected:
  // One string for each journal line. A file that was never created gives an empty list, the same
  // as an empty file.
  std::vector<std::string> file_lines() {
    std::ifstream in(path());
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::filesystem::path path() const { return home() / "conv" / "events.jsonl"; }
};

TEST_F(FrameHandlingJournal, MirroringWritesEventsMessagesAndRows) {
  std::filesystem::create_directories(path().parent_path());
  {
    // The block matters: leaving it destroys the observer and releases the journal, which is when
    // the closing turn_cost and turn_end lines are written. Reading the file inside the block
    // would miss them.
    Observer o;
    o.st.journal = std::make_shared<JournalCell>(path());
    o.st.mirroring = true;
    o.event(R"({"ev":"step_start","turn":1,"step":1})");
    o.event(announce("c1", "web_search", "{}"));  // not journaled: its message arrives as a row
    o.rows(0, R"([{"role":"user","content":"hi"},{"role":"tool","content":"r","tool_call_id":"c1","outcome":"denied"}])");
    // Raised above the number of rows fed so that the next item can be seen to lower it: a row
    // that replaces part of the conversation brings the count down from 5 to 3, although plain
    // rows never reduce it.
    o.st.reported = 5;
    auto rep = JournalRow::from_content(
        R"({"seq":41,"at":9,"ev":"user_message","text":"x","surface":{"op":"replace","start":0,"end":2,"shadows":3}})");
    ASSERT_TRUE(rep);
    o.feed(ObservedItem(std::move(*rep)));
    EXPECT_EQ(o.st.reported, 3u);
    auto row = JournalRow::from_content(R"({"seq":40,"at":9,"ev":"turn_start","turn":7,"flags":"f","surface":{"op":"none"}})");
    ASSERT_TRUE(row) << row.error().text();
    o.feed(ObservedItem(std::move(*row)));
  }
  auto lines = file_lines();
  // Seven lines: the step, the two messages, the two journal rows, and the two written on closing.
  // The count must be right before the lines are indexed.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[0].find(R"("ev":"step_start")"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("ev":"user_message","text":"hi")"), std::string::npos);
  // The row's outcome "denied" is stored as the error of a tool_result.
  EXPECT_NE(lines[2].find(R"("ev":"tool_result","call_id":"c1","content":"r","error":"denied")"), std::string::npos);
  EXPECT_NE(lines[3].find(R"("op":"replace","start":0,"end":2,"shadows":3)"), std::string::npos);
  // The journal numbers the turn itself, and closes it on release.
  EXPECT_NE(lines[4].find(R"("ev":"turn_start","turn":1,"flags":"f")"), std::string::npos);
  EXPECT_NE(lines[5].find(R"("ev":"turn_cost")"), std::string::npos);
  EXPECT_NE(lines[6].find(R"("ev":"turn_end")"), std::string::npos);
}

TEST_F(FrameHandlingJournal, NothingIsJournaledWithMirroringOff) {
  std::filesystem::create_directories(path().parent_path());
  Observer o;
  o.st.journal = std::make_shared<JournalCell>(path());
  // The journal is present but must stay unused: this flag alone decides whether anything is
  // written, while events still reach the interface as usual.
  o.st.mirroring = false;
  o.event(R"({"ev":"notice","notice":{"notice":"nudge_stopped","rung":"two_notices","changed":false}})");
  o.event(announce("c1", "recall", "{}"));
  o.rows(0, "[" + tool_row("c1") + "]");
  auto row = JournalRow::from_content(R"({"seq":1,"at":1,"ev":"user_message","text":"x","surface":{"op":"append"}})");
  o.feed(ObservedItem(std::move(*row)));
  auto got = o.take();
  EXPECT_EQ(got.size(), 4u);  // the notice, the card, its outcome, the messages
  EXPECT_TRUE(got[0].starts_with("RelayNotice|"));
  EXPECT_EQ(got[1], "ToolStarted|Recall|shared project notes");
  // Releasing the journal is what writes its closing lines in the test above, so the file is read
  // only after that.
  o.st.journal.reset();
  EXPECT_TRUE(file_lines().empty());
}

// ---- the record window ----

std::vector<JournalLine> lines_of(const std::vector<std::string>& texts) {
  std::vector<JournalLine> out;
  for (const auto& t : texts) {
    auto r = read_journal_line(t);
    EXPECT_FALSE(r.failed()) << t << ": " << r.error;
    // A line can be read without an error and still yield nothing, in which case it is skipped.
    if (r.line) out.push_back(*r.line);
  }
  return out;
}

// The text goes into the JSON without escaping, so it must not contain quotes or backslashes. The
// default surface adds the message to the end of the conversation.
std::string user(int seq, const std::string& text, const std::string& surface = R"({"op":"append"})") {
  return R"({"seq":)" + std::to_string(seq) + R"(,"at":5,"ev":"user_message","text":")" + text + R"(","surface":)" +
         surface + "}";
}
// The body holds the tag and fields without braces. Surface "none" means that the line is not part
// of the visible conversation.
std::string other(int seq, const std::string& body) {
  return R"({"seq":)" + std::to_string(seq) + R"(,"at":5,)" + body + R"(,"surface":{"op":"none"}})";
}

std::vector<std::uint64_t> seqs(const RecordWindow& w) {
  std::vector<std::uint64_t> out;
  for (const auto& r : w.rows) out.push_back(r.seq);
  return out;
}

TEST(RecordWindow, EmptyJournalGivesThePlaceholderAlone) {
  auto w = turn_record_window({});
  // The window ends with a turn_start for the turn about to begin. Its number is one above the
  // last line's, as in the 7 after 6 further down, and 0 when there are no lines.
  ASSERT_EQ(w.rows.size(), 1u);
  EXPECT_EQ(w.rows[0].seq, 0u);
  EXPECT_EQ(w.rows[0].at, 0u);
  auto* ts = std::get_if<se::TurnStart>(&w.rows[0].event);
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->turn, 0u);
  EXPECT_TRUE(ts->projections.has_value());
  EXPECT_FALSE(w.previous_end);
  EXPECT_TRUE(w.mirroring);
}

TEST(RecordWindow, ReplaceKeepsTheSurfaceAndSendsItsCount) {
  auto w = turn_record_window(lines_of({user(1, "a"), user(2, "b"), user(3, "c"), user(4, "d"), user(5, "e"),
                                        user(6, "r", R"({"op":"replace","start":2,"end":4,"shadows":9})")}));
  // The range 2 to 4 leaves out its end, so it covers the third and fourth messages, "c" and "d".
  // They are not sent, which leaves an empty range at index 2: the receiver puts "r" between "b"
  // and "e".
  EXPECT_EQ(seqs(w), (std::vector<std::uint64_t>{1, 2, 5, 6, 7}));
  auto* rep = std::get_if<surface_op::Replace>(&w.rows[3].surface);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(*rep, (surface_op::Replace{2, 2, 0}));
  // A later replace that removes an entry before it lowers the count.
  auto w2 = turn_record_window(lines_of({user(1, "a"), user(2, "b"), user(3, "c"),
                                         user(4, "r", R"({"op":"replace","start":2,"end":3,"shadows":0})"),
                                         user(5, "s", R"({"op":"replace","start":0,"end":1,"shadows":0})")}));
  // The conversation ends as s, b, r. Because "a" is left out, "r" is put in at index 1 rather
  // than 2, right after "b", and "s" then goes in at 0, which gives the same order.
  EXPECT_EQ(seqs(w2), (std::vector<std::uint64_t>{2, 4, 5, 6}));
  EXPECT_EQ(std::get<surface_op::Replace>(w2.rows[1].surface), (surface_op::Replace{1, 1, 0}));
  EXPECT_EQ(std::get<surface_op::Replace>(w2.rows[2].surface), (surface_op::Replace{0, 0, 0}));
}

TEST(RecordWindow, KindsThatTravel) {
  const std::string settled =
      R"("ev":"settled","event":{"settled":"decision","key":"k","text":"t","source":"approved_plan","at":1,"state":"confirmed"})";
  const std::string todo1 = R"("ev":"todo","list":{"items":[],"rev":1,"opened_at":2},"allow_parallel":false)";
  const std::string todo2 = R"("ev":"todo","list":{"items":[],"rev":2,"opened_at":2},"allow_parallel":false)";
  auto w = turn_record_window(lines_of({
      other(1, R"("ev":"turn_start","turn":1,"flags":"")"),
      other(2, settled),
      other(3, todo1),
      other(4, R"("ev":"memory_obligation","obligation":{"what":"w","at":1})"),
      other(5, todo2),
      other(6, R"("ev":"memory_outcome","outcome":{"outcome":"impossible","what":"w","reason":"r","at":1})"),
      R"({"seq":7,"at":5,"ev":"assistant_message","text":" \n","calls":[],"usage":{"prompt":0,"completion":0},"surface":{"op":"append"}})",
      R"({"seq":8,"at":5,"ev":"assistant_message","text":" ","calls":[{"call_id":"c","name":"n","arguments":"{}"}],"usage":{"prompt":0,"completion":0},"surface":{"op":"append"}})",
      other(9, R"("ev":"step_start","turn":1,"step":1)"),
      other(10, R"("ev":"turn_end","turn":1,"end":{"reason":"completed"})"),
  }));
  // The earlier turn_start and the older todo stay home; so does a blank assistant message.
  EXPECT_EQ(seqs(w), (std::vector<std::uint64_t>{2, 4, 5, 6, 8, 11}));
  // The turn_end line is not sent as a row; its reason comes back here instead.
  ASSERT_TRUE(w.previous_end);
  EXPECT_TRUE(std::holds_alternative<end_reason::Completed>(*w.previous_end));
}

TEST(RecordWindow, PreviousEndOnlyAfterTheLastTurnStart) {
  auto open = turn_record_window(lines_of({
      other(1, R"("ev":"turn_start","turn":1,"flags":"")"),
      other(2, R"("ev":"turn_end","turn":1,"end":{"reason":"error","code":"c","message":"m"})"),
      other(3, R"("ev":"turn_start","turn":2,"flags":"")"),
  }));
  // Turn 2 was started after that end and has none of its own, so the error of turn 1 must not be
  // passed off as how the last turn ended.
  EXPECT_FALSE(open.previous_end);
  auto none = turn_record_window(lines_of({other(1, R"("ev":"turn_end","turn":1,"end":{"reason":"completed"})")}));
  // An end with no turn_start before it does not count either.
  EXPECT_FALSE(none.previous_end);
  auto err = turn_record_window(lines_of({
      other(1, R"("ev":"turn_start","turn":1,"flags":"")"),
      other(2, R"("ev":"turn_end","turn":1,"end":{"reason":"error","code":"c","message":"m"})"),
  }));
  ASSERT_TRUE(err.previous_end);
  EXPECT_EQ(*err.previous_end, EndReason(end_reason::Error{"c", "m"}));
}

class RecordWindowLog : public drav::test::TempHomeTest {};

TEST_F(RecordWindowLog, TwinFailureSendsNoWindow) {
  const auto log = home() / "debug.jsonl";
  // The variables are set before the log is opened, because the test reads its line back from this
  // very path.
  temp_home_.set_env("DRAV_DEBUG_LOG", log.string());
  temp_home_.set_env("DRAV_SUPPORT_LOG", "off");
  core::reset_log_sink_for_tests();
  ASSERT_TRUE(core::open_debug_log(home() / "data"));
  auto refuse_three = [](const JournalLine& l) -> json::ReadResult<JournalRow> {
    if (l.seq == 3) {
      json::ReadError e;
      e.message = "not a twin";
      return std::unexpected(e);
    }
    return line_to_row(l);
  };
  auto w = turn_record_window(lines_of({user(1, "a"), user(3, "b"), other(4, R"("ev":"turn_start","turn":1,"flags":"")"),
                                        other(5, R"("ev":"turn_end","turn":1,"end":{"reason":"completed"})")}),
                              refuse_three);
  core::reset_log_sink_for_tests();
  EXPECT_TRUE(w.rows.empty());
  EXPECT_FALSE(w.mirroring);
  EXPECT_FALSE(w.previous_end);
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  // The log entry names the line that failed and a fixed reason; the converter's own message is
  // not part of it.
  EXPECT_NE(ss.str().find(R"({"event":"server_turn_window_unsent","seq":3,"why":"not_a_twin"})"), std::string::npos)
      << ss.str();
}

}  // namespace
