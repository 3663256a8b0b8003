/*
 * Drives an IdeSession inside the test process, with no editor and no relay, and compares the JSON
 * lines it produces. Most tests open a conversation, put items, pending cards or counters straight
 * into its state, then call the transcript sync, the request dispatch or the turn pump. Events
 * come back in two ways: the sync fills a list, while the other calls write to a pipe that the
 * fixture drains. What has been sent is remembered between calls, so the order of edits and syncs
 * within a test matters. The `TEST` cases check free functions and need no session.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "agent/ide_session/ide_session.h"
#include "agent/state/model_catalogue.h"
#include "support/temp_home.h"

namespace drav::agent::ide {
namespace {

// A host whose answers the test sets. Library prompts fall through to the base class until
// `prompt` holds something, and the fixed age text keeps results independent of the clock.
struct TestHost final : IdeHost {
  std::vector<std::string> toasts;
  std::optional<PromptLoad> prompt;  // none: the library's own answer
  PromptLoad load_prompt(const std::filesystem::path& f, std::string_view name,
                         const std::map<std::string, std::string>& inputs) override {
    return prompt ? *prompt : IdeHost::load_prompt(f, name, inputs);
  }
  // Hands over the toasts and leaves the list empty, so each one is reported once.
  std::vector<std::string> take_pending() override { return std::exchange(toasts, {}); }
  std::string relative_age(std::chrono::system_clock::time_point) override { return "just now"; }
};

// An IdeSession whose events land in a pipe the test reads back.
class IdeFixture : public test::TempHomeTest {
 protected:
  // The base class comes first because `folder_` is taken from the HOME it sets up. The pipe must
  // exist before the session, which is given its write end.
  void SetUp() override {
    test::TempHomeTest::SetUp();
    // Non-blocking, so that lines() comes back when the pipe is empty. Test and session share one
    // thread, and a blocking read would wait for ever.
    ASSERT_EQ(::pipe2(fds_, O_NONBLOCK), 0);
    host_ = std::make_shared<TestHost>();
    ide_ = std::make_unique<IdeSession>(host_, IdeOutput(fds_[1]));
    folder_ = std::filesystem::path(getenv("HOME"));
  }
  void TearDown() override {
    // The session goes before the descriptors are closed, as it still holds the write end; the
    // base class, set up first, comes last.
    ide_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
    test::TempHomeTest::TearDown();
  }
  // Drains everything written since the last call and splits it into lines without their line
  // feeds. Each event must end in a line feed, because the split steps from one to the next.
  // Calling it also discards, so a test that wants only later events calls it once beforehand.
  std::vector<std::string> lines() {
    std::string all;
    char buf[65536];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    std::vector<std::string> out;
    for (std::size_t at = 0; at < all.size();) {
      auto nl = all.find('\n', at);
      out.push_back(all.substr(at, nl - at));
      at = nl + 1;
    }
    return out;
  }
  // Must run before a test touches `ide_->session`, which is empty until a conversation opens. The
  // `opened` event is read away here, so that later calls to lines() start clean.
  void open_new() {
    ide_->open_conversation(folder_, std::nullopt);
    ide_->session->relay_state = 1;  // no probe thread
    (void)lines();
  }
  // Runs one sync and returns its events as text. They come through the vector, so lines() is not
  // needed for them. A second call without a change in between returns nothing.
  std::vector<std::string> sync() {
    std::vector<IdeEvent> out;
    ide_->sync_transcript(out);
    std::vector<std::string> got;
    for (auto& e : out) got.push_back(e.write());
    return got;
  }
  int fds_[2] = {-1, -1};
  std::shared_ptr<TestHost> host_;
  std::unique_ptr<IdeSession> ide_;
  std::filesystem::path folder_;
};

using IdeSync = IdeFixture;
using IdeOpen = IdeFixture;
using IdeDispatch = IdeFixture;
using IdePump = IdeFixture;

TEST_F(IdeSync, AStreamedAnswerArrivesAsDeltasThatJoinToTheAnswer) {
  open_new();
  auto& items = ide_->session->items;
  items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{}));
  EXPECT_TRUE(sync().empty());  // empty: its text comes as deltas
  std::string joined;
  const std::string answer = "Hel\xC3\xA9lo there";
  auto* a = items.back().as<chat::Assistant>();
  // Byte lengths of the growing answer. The two-byte character takes bytes 3 and 4, so the cuts at
  // 3 and 5 fall just before and just after it, and each delta is whole text.
  for (std::size_t cut : {std::size_t{3}, std::size_t{5}, std::size_t{6}, answer.size()}) {
    a->text = answer.substr(0, cut);
    for (const auto& line : sync()) {
      const auto at = line.find("\"text\":\"");
      // `"text":"` is 8 characters long and the line ends in `"}`, so 8 + 2 = 10 characters around
      // the text are left out.
      if (line.find("assistant_delta") != std::string::npos) joined += line.substr(at + 8, line.size() - at - 10);
      else ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(joined, answer);
  // The text has not changed since the last sync, so finishing adds only the usage event and
  // doesn't send the item again.
  a->done = true;
  a->usage = UsageView{};
  const auto done = sync();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].starts_with(R"({"type":"usage","index":0,)")) << done[0];
  EXPECT_TRUE(sync().empty());  // settled: never looked at again

  // A rewrite whose old length falls inside a character resends the whole item.
  items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{}));
  items.back().as<chat::Assistant>()->text = "abc";
  (void)sync();
  // Three bytes were sent before. The new text has four, and offset 3 is the second byte of its
  // second character, so a delta from there would not be valid UTF-8.
  items.back().as<chat::Assistant>()->text = "\xC3\xA9\xC3\xA9";
  EXPECT_EQ(sync(), std::vector<std::string>{"{\"type\":\"item\",\"index\":1,\"item\":{\"item\":\"assistant\",\"text\":\"\xC3\xA9\xC3\xA9\",\"done\":false}}"});
}

TEST_F(IdeSync, ARewrittenToolOutputResendsTheCardAndTruncateComesFirst) {
  open_new();
  auto& items = ide_->session->items;
  const std::string head = "10%";
  items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Run", "ls", ToolStatus::Running, head, {}}));
  EXPECT_EQ(sync(), (std::vector<std::string>{R"({"type":"tool_start","id":"0","index":0,"title":"Run","detail":"ls"})",
                                              R"({"type":"tool_output","id":"0","text":")" + head + "\"}"}));
  // The output still begins with what was sent, so only the added ` 20%` goes out, although the
  // text is short enough for the growth to change its hashed head.
  items.back().as<chat::Tool>()->output = head + " 20%";  // grown inside the hashed head
  EXPECT_EQ(sync(), std::vector<std::string>{R"({"type":"tool_output","id":"0","text":" 20%"})"});
  auto* t = items.back().as<chat::Tool>();
  // The new text doesn't continue the 7 bytes already sent, so the whole card is sent again, and
  // the `tool_end` for the new status follows it.
  t->output = "done";
  t->status = ToolStatus::Ok;
  EXPECT_EQ(sync(), (std::vector<std::string>{
                        R"({"type":"item","index":0,"item":{"item":"tool","title":"Run","detail":"ls","status":"ok","output":"done"}})",
                        R"({"type":"tool_end","id":"0","outcome":"ok","preview":"done"})"}));
  items.push_back(ChatItem::user("u"));
  (void)sync();
  items.pop_back();
  items.push_back(ChatItem::notice("n"));
  // Two items had been sent, the tool and the user's text; one is left, the notice. The editor has
  // to be told the shorter length before it hears of any item, hence the check on the first event.
  items.erase(items.begin());
  const auto after = sync();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], R"({"type":"truncate","len":1})");
}

TEST_F(IdeSync, ApprovalsSettleAndOnlyThePendingOneAsks) {
  open_new();
  auto& s = *ide_->session;
  s.items.push_back(ChatItem(std::in_place_index<kApproval>, chat::Approval{"old", "edit", std::nullopt, std::nullopt}));
  s.items.push_back(ChatItem(std::in_place_index<kApproval>, chat::Approval{"rm x", "secret", std::nullopt, std::nullopt}));
  // Both cards are undecided, but only the one at this index is waiting. Item 0 is therefore sent
  // as a plain item without options, while item 1 becomes an `approval` whose id is its index as
  // text.
  s.pending_approval = PendingApproval{};
  s.pending_approval->item = 1;
  EXPECT_EQ(sync(), (std::vector<std::string>{
                        R"({"type":"item","index":0,"item":{"item":"approval","kind":"edit","text":"old"}})",
                        R"({"type":"approval","id":"1","index":1,"kind":"command","text":"rm x","options":["allow","deny"]})"}));
  s.items[1].as<chat::Approval>()->decided = true;
  // Item 0 is both denied and abandoned, and the abandoned text decides the outcome. The events
  // follow the order of the items, not the order in which they were settled here.
  s.items[0].as<chat::Approval>()->decided = false;
  s.items[0].as<chat::Approval>()->abandoned = "Not run \xE2\x80\x94 the turn was stopped.";
  EXPECT_EQ(sync(), (std::vector<std::string>{
                        "{\"type\":\"settled\",\"id\":\"0\",\"outcome\":\"abandoned\",\"text\":\"Not run \xE2\x80\x94 the turn was stopped.\"}",
                        R"({"type":"settled","id":"1","outcome":"approved"})"}));
}

TEST_F(IdeSync, DiffsCarryBeforeAndAfterOnlyForSmallPlainFiles) {
  open_new();
  {
    // The file holds the state after the edit; the text before it has to be worked out from the
    // diff.
    std::ofstream(folder_ / "a.txt") << "one\nTWO\nthree\n";
    std::ofstream(folder_ / "big.txt") << std::string(600'000, 'x');
  }
  std::filesystem::create_symlink(folder_ / "a.txt", folder_ / "link.txt");
  auto& items = ide_->session->items;
  // The number marks a line as kept (0), removed (-1) or added (1). Putting `two` back in place of
  // `TWO` gives the expected `before`.
  const std::vector<DiffLine> lines = {{0, "one"}, {-1, "two"}, {1, "TWO"}, {0, "three"}};
  // The link leads to the same small file as the first card, so being a link is the only reason
  // its texts are left out.
  for (const char* p : {"a.txt", "big.txt", "link.txt"})
    items.push_back(ChatItem(std::in_place_index<kDiff>, chat::Diff{p, 1, 1, lines}));
  const auto got = sync();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NE(got[0].find(R"("before":"one\ntwo\nthree\n","after":"one\nTWO\nthree\n"})"), std::string::npos) << got[0];
  EXPECT_EQ(got[1].find("\"after\""), std::string::npos);
  EXPECT_EQ(got[2].find("\"after\""), std::string::npos);
}

TEST(IdeSyncText, BeforeTextsAndHeadHashes) {
  // Kept and added lines together are looked for in the file. A diff that doesn't end in a kept
  // line has to reach the end of the file, and one that doesn't begin with a kept line has to
  // start at its beginning; `b` followed by `c` breaks the first rule.
  const std::vector<DiffLine> change = {{-1, "a"}, {1, "b"}};
  EXPECT_EQ(diff_before_text(change, "b\r\nc\r\n"), std::nullopt);  // the added line must end the file
  // The kept `c` now ties the place down. The restored `a` takes over the file's CR LF endings.
  EXPECT_EQ(diff_before_text({{-1, "a"}, {1, "b"}, {0, "c"}}, "b\r\nc\r\n"), std::optional<std::string>("a\r\nc\r\n"));
  EXPECT_EQ(diff_before_text({{1, "x"}, {0, "y"}}, "x\ny\nx\ny"), std::optional<std::string>("y\nx\ny"));  // only at 0
  EXPECT_EQ(diff_before_text({{0, "a"}, {1, "b"}, {0, "c"}}, "a\nb\nc\na\nb\nc"), std::nullopt);  // found twice
  EXPECT_EQ(diff_before_text({{0, "k"}, {1, "n"}, {0, "k"}, {1, "m"}}, "k\nn\nk\nm\n"), std::nullopt);  // no such shape
  // The texts differ only after byte 128, and the hash must not notice. That is what keeps it
  // steady while a long output grows.
  EXPECT_EQ(text_head_hash(std::string(128, 'a') + "tail"), text_head_hash(std::string(128, 'a') + std::string(1 << 20, 'z')));
  EXPECT_NE(text_head_hash("abc"), text_head_hash("abd"));
  // The head stops before a character that 128 bytes would cut.
  EXPECT_EQ(text_head_hash(std::string(127, 'a') + "\xC3\xA9"), text_head_hash(std::string(127, 'a')));
  EXPECT_EQ(tool_output_preview(std::string(400, 'a')), std::string(400, 'a'));
  // Of 401 characters the last 400 are kept, with an ellipsis in front to mark the cut; exactly
  // 400 stay whole.
  EXPECT_EQ(tool_output_preview("b" + std::string(400, 'a')), "\xE2\x80\xA6" + std::string(400, 'a'));
}

TEST_F(IdeOpen, MalformedAndMissingIdsAreRefusedAndNothingChanges) {
  const std::string long_id(97, 'a');
  // Too long, a dot, a path and an empty id are all refused as malformed, with the id repeated in
  // the text. `nosuch` below is well formed but unknown, so it gets a different message.
  for (const std::string& id : {long_id, std::string("a.b"), std::string("../x"), std::string("")}) {
    ide_->open_conversation(folder_, id);
    EXPECT_EQ(lines(), std::vector<std::string>{R"({"type":"error","code":"unknown_conversation","text":")" + id +
                                                 R"( is not a conversation id."})"});
  }
  ide_->open_conversation(folder_, "nosuch");
  EXPECT_EQ(lines(), std::vector<std::string>{
                         R"({"type":"error","code":"unknown_conversation","text":"There is no conversation nosuch on this computer for the signed-in account."})"});
  ide_->open_conversation(folder_ / "missing", std::nullopt);
  EXPECT_EQ(lines(), std::vector<std::string>{R"({"type":"error","code":"bad_folder","text":")" +
                                               (folder_ / "missing").string() + R"( is not a folder."})"});
  // None of the refusals above may leave a half-opened session behind.
  EXPECT_FALSE(ide_->session);
  ide_->open_conversation(folder_, std::nullopt);
  const auto opened = lines();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].starts_with(R"({"type":"opened","title":"New conversation","cwd":")")) << opened[0];
  EXPECT_NE(opened[0].find(R"("items":[],"running":false})"), std::string::npos);
}

TEST_F(IdeDispatch, RefusalsAreOneErrorEach) {
  // Returns the first line only, or an empty string when nothing was written, so a request without
  // an answer fails the comparison instead of crashing the test.
  auto err = [&](Request r) {
    ide_->dispatch(std::move(r));
    const auto l = lines();
    return l.empty() ? std::string() : l.front();
  };
  EXPECT_EQ(err(req::Stop{}), R"({"type":"error","code":"no_conversation","text":"No conversation is open."})");
  EXPECT_EQ(err(req::Prompt{"hi", {}}), R"({"type":"error","code":"no_conversation","text":"Open a conversation first."})");
  // An unknown model is refused for its name even though no conversation is open yet.
  EXPECT_EQ(err(req::SetModel{"nope"}), R"({"type":"error","code":"unknown_model","text":"Drav has no model called nope."})");
  open_new();
  EXPECT_EQ(err(req::Prompt{"  ", {}}), R"({"type":"error","code":"empty_prompt","text":"There is nothing to send."})");
  EXPECT_EQ(err(req::Stop{}), R"({"type":"error","code":"not_running","text":"Nothing is running."})");
  EXPECT_EQ(err(req::SendNow{" "}), R"({"type":"error","code":"nothing_queued","text":"No prompt is waiting to be sent."})");
  // Nothing is pending, so the id is refused and repeated exactly as it was sent, leading zero
  // included.
  EXPECT_EQ(err(req::Approve{"07", true, IdeApproveScope::Once}),
            R"({"type":"error","code":"no_such_approval","text":"Approval 07 is not waiting for an answer."})");
  EXPECT_EQ(err(req::Answer{"1", {}}), R"({"type":"error","code":"no_such_question","text":"Question 1 is not waiting for an answer."})");
  EXPECT_EQ(err(req::LeavePlanMode{}), R"({"type":"error","code":"not_in_plan_mode","text":"Plan mode is already off."})");
  // Two events are expected, so err() would not do. The second gives the prompt back with its
  // spaces, so that what was typed isn't lost.
  ide_->dispatch(req::Prompt{" /logout ", {}});
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "{\"type\":\"error\",\"code\":\"desktop_only\",\"text\":\"Sign in and out in the Drav app \xE2\x80\x94 this extension uses the Drav app's session.\"}",
                         R"({"type":"returned","text":" /logout "})"}));
  // A name of 70 characters is repeated in the message with its first 64 and an ellipsis.
  const std::string name(70, 'n');
  EXPECT_EQ(err(req::RunPrompt{name, {}}), R"({"type":"error","code":"unknown_prompt","text":"Drav's Library has no prompt called /)" +
                                                std::string(64, 'n') + "\xE2\x80\xA6" + R"( for this folder."})");
}

TEST_F(IdeDispatch, ApprovalScopesFollowTheCardsKind) {
  open_new();
  auto& s = *ide_->session;
  struct Case {
    std::string kind;
    relay::ApprovalReply sent;
    bool note;
  };
  // All three approvals ask for the scope of the whole conversation. Only `edit` gets it; `secret`
  // and the unknown kind are cut down to a single approval, and the note tells the user.
  for (const Case& c : {Case{"secret", relay::ApprovalReply::ApproveOnce, true}, Case{"edit", relay::ApprovalReply::ApproveAlways, false},
                        Case{"nosuch", relay::ApprovalReply::ApproveOnce, true}}) {
    s.items.push_back(ChatItem(std::in_place_index<kApproval>, chat::Approval{"x", c.kind, std::nullopt, std::nullopt}));
    // With room for one reply, dispatch can leave it in the channel and return, and try_recv picks
    // it up on the same thread.
    auto [tx, rx] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
    s.pending_approval = PendingApproval{};
    // The card's index is also the id that the request has to name. The items pile up over the
    // cases, so the ids run 0, 1, 2.
    s.pending_approval->item = s.items.size() - 1;
    s.pending_approval->reply = std::move(tx);
    ide_->dispatch(req::Approve{std::to_string(s.items.size() - 1), true, IdeApproveScope::Conversation});
    EXPECT_EQ(rx.try_recv(), c.sent) << c.kind;
    const auto got = lines();
    // Searched for among all the lines, because the approval may write other events too.
    const bool noted = std::find(got.begin(), got.end(),
                                 "{\"type\":\"notice\",\"kind\":\"toast\",\"text\":\"Drav always asks before a connector is "
                                 "used \xE2\x80\x94 allowed this once.\"}") != got.end();
    EXPECT_EQ(noted, c.note) << c.kind;
    EXPECT_EQ(s.items.back().as<chat::Approval>()->decided, std::optional<bool>(true));
  }
}

TEST_F(IdeDispatch, LibraryPromptRefusals) {
  open_new();
  const std::vector<std::pair<PromptLoadFailure, std::string>> cases = {
      {{PromptLoadFailure::Disabled, {}},
       "{\"type\":\"error\",\"code\":\"prompt_disabled\",\"text\":\"/p is turned off. Turn it on in the Drav app: Settings \xE2\x96\xB8 Library.\"}"},
      {{PromptLoadFailure::Unreadable, {}},
       R"({"type":"error","code":"prompt_unreadable","text":"Drav could not read the prompt /p. Nothing was sent."})"},
      {{PromptLoadFailure::Missing, {"lang"}},
       R"({"type":"error","code":"missing_inputs","text":"/p needs an input you did not give: lang. Nothing was sent."})"},
      {{PromptLoadFailure::Missing, {"a", "b"}},
       R"({"type":"error","code":"missing_inputs","text":"/p needs inputs you did not give: a, b. Nothing was sent."})"},
  };
  for (const auto& [failure, line] : cases) {
    // The host now returns this failure for whatever prompt is asked for, so no file in the
    // library is needed.
    host_->prompt = failure;
    ide_->dispatch(req::RunPrompt{"p", {}});
    EXPECT_EQ(lines(), std::vector<std::string>{line});
  }
  // Loading succeeds here, but the text is blank and is refused like a blank prompt that was
  // typed.
  host_->prompt = std::string("   ");  // expands to nothing
  ide_->dispatch(req::RunPrompt{"p", {}});
  EXPECT_EQ(lines(), std::vector<std::string>{R"({"type":"error","code":"empty_prompt","text":"There is nothing to send."})"});
}

TEST_F(IdeDispatch, AnswersJoinWithLineFeeds) {
  open_new();
  auto& s = *ide_->session;
  s.items.push_back(ChatItem(std::in_place_index<kQuestion>, chat::Question{"Which?", {}, {}, {}}));
  // The item, the pending text and the reply channel are set together, to put the session in the
  // state of waiting for this question.
  s.question_item = 0;
  s.pending_question = "Which?";
  auto [tx, rx] = core::make_channel<std::string>(std::size_t{1});
  s.question_reply = std::move(tx);
  // Answers that are all blank are refused, and the question keeps waiting: the next request
  // reaches the same reply channel.
  ide_->dispatch(req::Answer{"0", {"", " "}});
  EXPECT_EQ(lines().front(), R"({"type":"error","code":"empty_answer","text":"Type an answer, or pick one of the options."})");
  ide_->dispatch(req::Answer{"0", {"A", "B"}});
  EXPECT_EQ(rx.try_recv(), std::string("A\nB"));
}

TEST(IdeDispatchText, ContextItemsExtendThePrompt) {
  relay::ContextItem file{"a.txt", std::nullopt, std::nullopt};
  relay::ContextItem one{"b.rs", relay::LineRange{3, 3}, "x\n\n"};
  // The text contains a fence of three backticks, so the one around it gets four; otherwise the
  // inner fence would close the block early.
  relay::ContextItem fenced{"c.md", relay::LineRange{1, 9}, "```py\n```"};
  // The literal is split before `9` because a hex escape takes in every hex digit that follows,
  // and would swallow the 9.
  EXPECT_EQ(prompt_with_context("hi", {file, one, fenced}),
            "hi\n\nFile: `a.txt`\n\nFrom `b.rs (line 3)`:\n```\nx\n```\n\nFrom `c.md (lines 1\xE2\x80\x93" "9)`:\n````\n```py\n```\n````");
  // One character above what is sent: 200000 go out and the closing note counts the 1 that is
  // left.
  relay::ContextItem big{"d", std::nullopt, std::string(200'001, 'z')};
  const auto text = prompt_with_context("", {big});
  EXPECT_TRUE(text.ends_with("z\n```\n(1 more characters of this selection were not sent.)"));
  EXPECT_EQ(text.find(std::string(200'001, 'z')), std::string::npos);
}

TEST_F(IdePump, ToastsReachTheEditorWithoutAConversation) {
  host_->toasts = {"Replaced the queued message"};
  // open_new() is left out on purpose, so there is no session while the toast is delivered.
  ide_->run_prompt_turn();
  EXPECT_EQ(lines(), std::vector<std::string>{R"({"type":"notice","kind":"toast","text":"Replaced the queued message"})"});
}

TEST_F(IdePump, ATurnSeenOnlyByItsCounterStillStartsAndEnds) {
  open_new();
  auto& s = *ide_->session;
  // The counter is the only sign of this turn, as nothing is running by the time the pump looks.
  // The pump must still report its start, then its items, then its end, in that order.
  ++s.turn_counter;  // began and ended between two pumps
  s.items.push_back(ChatItem::user("q"));
  s.last_end = TurnEnding{TurnEnding::Completed, {}};
  ide_->run_prompt_turn();
  const auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], R"({"type":"turn_start","turn_id":"t1"})");
  EXPECT_EQ(got[1], R"({"type":"user","index":0,"text":"q"})");
  EXPECT_TRUE(got[2].starts_with(R"({"type":"turn_end","turn_id":"t1","reason":"completed","text":"Task completed.")")) << got[2];
  // The end was reported by the first call, so a second one without changes stays silent.
  ide_->run_prompt_turn();
  EXPECT_TRUE(lines().empty());
}

TEST(ModelChoiceLookup, TextsMapBackToTheMenusChoice) {
  EXPECT_EQ(find_model_choice("auto", "genius", std::nullopt), ModelChoice::automatic(2));
  EXPECT_EQ(find_model_choice("auto", "nope", std::nullopt), std::nullopt);
  const auto& row = MODEL_SPECS[0];
  const auto plain = find_model_choice(row.id, "responsive", std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->tag, ModelChoice::Catalogue);
  EXPECT_FALSE(plain->level);
  // A level the row doesn't have gives no choice at all, rather than falling back to the plain
  // one.
  EXPECT_EQ(find_model_choice(row.id, "responsive", std::string_view("no-such-level")), std::nullopt);
  // A reasoning row: its plain text never matches a levelled choice, its level text does.
  bool seen = false;
  for (const auto& e : model_menu_entries(false)) {
    // Only an entry with a reasoning level is of use here, and the first one is enough. `seen`
    // then makes the test fail if the menu has none, where the loop would otherwise pass without
    // checking anything.
    if (!e.choice.level) continue;
    const auto id = e.choice.catalogue_row().id;
    EXPECT_EQ(find_model_choice(id, "responsive", *e.choice.level), e.choice);
    const auto plain_choice = find_model_choice(id, "responsive", std::nullopt);
    if (plain_choice) {
      EXPECT_FALSE(plain_choice->level);
    }
    seen = true;
    break;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace drav::agent::ide
