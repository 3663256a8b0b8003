// The composer's rules against the behaviour they must show: texts of the box, the send
// decision, interactive programs, history rows, completions, folder changes, the footer's
// words, the gauge, the chip row's fitting, popovers, the slash menu and the landing page.
#include <gtest/gtest.h>

#include "agent/convo/chat_item.h"
#include "agent/neighbours.h"
#include "agent/session/composer_rules.h"
#include "agent/ui/transcript/transcript_rules.h"

namespace drav::agent {
namespace {

// Names the variant's alternative by index, so the item is a tool entry whatever types the variant
// holds. The status is the part the turn scans below depend on.
ChatItem tool(std::string title, std::string detail, ToolStatus st) {
  return ChatItem(std::in_place_index<kTool>, chat::Tool{std::move(title), std::move(detail), st});
}
// The activity scan tells thinking from writing by which of the two texts is filled, so the tests
// pass them separately; done = false stands for a reply still being streamed.
ChatItem assistant(std::string text, std::string thinking, bool done) {
  chat::Assistant a;
  a.text = std::move(text);
  a.thinking = std::move(thinking);
  a.done = done;
  return ChatItem(std::in_place_index<kAssistant>, std::move(a));
}

// The length is that of the command word including its slash, and 0 means no command. The word
// must end at white space or the end of the text, so "/planet" gives 0 while "/plan" followed by a
// tab gives 5. Case counts, so "/Plan" is not a command.
TEST(AgentPromptBox, BuiltinCommandPrefix) {
  const struct {
    const char* text;
    std::size_t len;
  } cases[] = {{"/plan", 5}, {"/planet", 0}, {"/plan do it", 5}, {"/model", 6}, {"/orchestrate-agent x", 18},
               {"plan", 0},  {"/Plan", 0},   {"/plan\tx", 5},     {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(builtin_command_prefix_len(c.text), c.len) << c.text;
}

TEST(AgentPromptBox, CloudPreviewCutsAfterSixty) {
  const std::string sixty(60, 'a');
  EXPECT_EQ(cloud_task_preview(sixty), sixty);
  // The mark counts as one of the sixty characters: 61 letters become 59 plus the mark. It takes
  // three bytes, so the limit is in characters and the result is longer than 60 in bytes.
  EXPECT_EQ(cloud_task_preview(std::string(61, 'a')), std::string(59, 'a') + "\xE2\x80\xA6");
  // Made one line first.
  EXPECT_EQ(cloud_task_preview("fix\n  the   build"), "fix the build");
}

// A blank draft is dropped, while a real one is kept on the line below the restored task, so
// cancelling never discards what was typed meanwhile.
TEST(AgentPromptBox, CancelPutsTheTaskBackWithTheMarker) {
  EXPECT_EQ(cloud_task_cancel_text("deploy", "  "), "& deploy");
  EXPECT_EQ(cloud_task_cancel_text("deploy", "draft"), "& deploy\ndraft");
}

// A check for ASCII spaces alone would miss the last two cases, whose spaces are multi-byte UTF-8
// sequences: U+00A0 and U+3000.
TEST(AgentPromptBox, SpacesIncludeUnicodeWhiteSpace) {
  EXPECT_FALSE(has_unicode_space("/plan"));
  EXPECT_TRUE(has_unicode_space("/plan x"));
  EXPECT_TRUE(has_unicode_space("/plan\xC2\xA0x"));  // no-break space
  EXPECT_TRUE(has_unicode_space("/plan\xE3\x80\x80"));
}

// The marker is an ampersand at the start, after optional spaces, followed by a space or nothing.
// Being marked and having a task are separate answers: a lone "&" is cloud text with no task,
// while "&x" is neither.
TEST(CloudTask, MarkerForms) {
  const struct {
    const char* text;
    bool cloud;
    std::optional<std::string> task;
  } cases[] = {
      {"&", true, std::nullopt},       {"&  ", true, std::nullopt}, {"& deploy it", true, "deploy it"},
      {"  &   run  ", true, "run"},     {"&x", false, std::nullopt}, {"a & b", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_cloud_task_text(c.text), c.cloud) << c.text;
    EXPECT_EQ(cloud_task_of(c.text), c.task) << c.text;
  }
}

// The expected values are send, steer and interrupt, in that order. Sending without steering means
// the message queues; steering without interrupting means it joins the running turn.
TEST(SendDecision, Table) {
  struct Case {
    const char* name;
    SendFacts f;
    SendDecision want;
  };
  // Sets just three facts and leaves the others at their defaults, so each block below changes
  // only the fact it is about.
  auto facts = [](bool ctrl, bool running, const char* text) {
    SendFacts f;
    f.ctrl_enter = ctrl;
    f.running = running;
    f.text = text;
    return f;
  };
  std::vector<Case> cases;
  cases.push_back({"idle enter", facts(false, false, "hi"), {true, false, false}});
  // Ctrl+Enter works in opposite ways: it steers when nothing runs, and during a turn it queues a
  // text that plain Enter would steer with.
  cases.push_back({"idle ctrl+enter steers", facts(true, false, "hi"), {true, true, false}});
  cases.push_back({"running ctrl+enter queues", facts(true, true, "hi"), {true, false, false}});
  // Blank text, slash commands and cloud tasks can't be folded into a running turn, so they queue
  // even on plain Enter.
  cases.push_back({"running blank queues", facts(false, true, "  "), {true, false, false}});
  cases.push_back({"running slash queues", facts(false, true, "/compact"), {true, false, false}});
  cases.push_back({"running cloud marker", facts(false, true, "& deploy"), {true, false, false}});
  {
    // "look" alone would steer as ordinary prose; the attachment is what makes it queue.
    SendFacts f = facts(false, true, "look");
    f.attachments = true;
    cases.push_back({"running attachments", f, {true, false, false}});
  }
  {
    SendFacts f = facts(false, true, "ls -la");
    f.classified_natural = false;
    cases.push_back({"running shell-like queues", f, {true, false, false}});
    // The user's flip inverts the classification, so the same "ls -la" now counts as prose and
    // steers.
    f.flipped = true;
    cases.push_back({"flip makes it natural", f, {true, true, true}});
  }
  {
    SendFacts f = facts(false, true, "ls -la");
    f.classified_natural = false;
    // With detection off the classification is ignored, so a text marked as shell-like is still
    // treated as prose.
    f.autodetect = false;
    cases.push_back({"no autodetect: natural", f, {true, true, true}});
  }
  {
    SendFacts f = facts(false, true, "also check x");
    // Whether a tool runs decides only the interrupt: a message can join while a tool works, but a
    // reply being written has to be cut off.
    f.tool_running = true;
    cases.push_back({"tool running joins", f, {true, true, false}});
    f.tool_running = false;
    cases.push_back({"model writing interrupts", f, {true, true, true}});
  }
  // The fields are compared one by one, so a failure shows which of the three is wrong as well as
  // the case's name.
  for (const auto& c : cases) {
    const SendDecision d = decide_send(c.f);
    EXPECT_EQ(d.send, c.want.send) << c.name;
    EXPECT_EQ(d.steer, c.want.steer) << c.name;
    EXPECT_EQ(d.interrupt, c.want.interrupt) << c.name;
  }
}

// The transcript grows step by step, and the answer is asked for again after each change.
TEST(SendDecision, RunningToolOnlyCountsAfterTheLastUserMessage) {
  std::vector<ChatItem> items;
  items.push_back(tool("Run", "make", ToolStatus::Running));
  // The user's message closes off what came before it, so the tool above it no longer counts
  // although its status is still Running.
  items.push_back(ChatItem::user("again"));
  EXPECT_FALSE(tool_running_since_last_user(items));
  items.push_back(tool("Read", "a.txt", ToolStatus::Ok));
  EXPECT_FALSE(tool_running_since_last_user(items));
  items.push_back(tool("Run", "make", ToolStatus::Running));
  // An unfinished reply after the tool doesn't hide it; the scan has to look past the last item.
  items.push_back(assistant("", "", false));
  EXPECT_TRUE(tool_running_since_last_user(items));
}

// Wrappers, assignments and folders are peeled off before the program is looked up: "sudo env X=1
// vim f" is judged as vim, and "/usr/bin/htop" as htop. A bare "env" leaves no program, hence
// None. gh counts only together with copilot.
TEST(InteractiveClassify, Table) {
  const struct {
    const char* line;
    InteractiveKind::Kind kind;
    std::uint8_t agent;
  } cases[] = {
      {"sudo env X=1 vim f", InteractiveKind::FullScreen, 0},
      {"/usr/bin/htop", InteractiveKind::FullScreen, 0},
      {"FOO=bar command less x", InteractiveKind::FullScreen, 0},
      {"gh copilot suggest", InteractiveKind::AgentCli, 3},
      {"gh pr list", InteractiveKind::None, 0},
      {"claude", InteractiveKind::AgentCli, 1},
      {"gemini -p hi", InteractiveKind::AgentCli, 6},
      {"ls -la", InteractiveKind::None, 0},
      {"env", InteractiveKind::None, 0},
  };
  for (const auto& c : cases) {
    const InteractiveKind k = classify_interactive_command(c.line);
    EXPECT_EQ(k.kind, c.kind) << c.line;
    // The agent number means something only for this kind, so the zeros in the other rows are not
    // checked.
    if (c.kind == InteractiveKind::AgentCli) {
      EXPECT_EQ(k.agent, c.agent) << c.line;
    }
  }
}

// -p and -i each take the word after them, so 2222 and key.pem must not be mistaken for the host.
// The words still hold everything after ssh, options and remote command included.
TEST(InteractiveClassify, SshDestinationSkipsValuedOptions) {
  const InteractiveKind k = classify_interactive_command("ssh -p 2222 -i key.pem me@host uptime");
  EXPECT_EQ(k.kind, InteractiveKind::Remote);
  EXPECT_EQ(k.destination, "me@host");
  EXPECT_EQ(k.words, (std::vector<std::string>{"-p", "2222", "-i", "key.pem", "me@host", "uptime"}));
}

// When a text is in several lists, the earlier list wins, not the later time. "git status" keeps
// 200 from the commands over 150 from the recent prompts, and "explain this repo" keeps 120 from
// the recent prompts over 300. Shell history has no times, so its rows get 0 and sort first;
// "make" is dropped there as a duplicate.
TEST(HistoryEntries, NoTextTwiceAndSortedByTime) {
  const std::vector<CommandRecord> commands = {{"make", 100}, {"git status", 200}};
  const std::vector<std::string> shell = {"ls", "make", "cargo test"};
  const std::vector<RecentPrompt> recent = {{"git status", 150}, {"explain this repo", 120}};
  const std::vector<HistoryEntry> prompts = {{"explain this repo", 300, 1}, {"fix the bug", 300, 1}};
  const auto got = build_history_entries(commands, shell, recent, prompts);
  const std::vector<HistoryEntry> want = {
      {"cargo test", 0, 0}, {"ls", 0, 0},          {"make", 100, 0},
      {"explain this repo", 120, 1}, {"git status", 200, 0}, {"fix the bug", 300, 1},
  };
  // Order is part of the comparison. The two rows at time 0 come out in the reverse of their order
  // in the shell list.
  EXPECT_EQ(got, want);
}

// Only a repeat of the last entry is skipped. The second "echo hi" leaves the first one's time at
// 1, and the fourth call is recorded because "ls" lies between.
TEST(HistoryEntries, SameCommandTwiceInARowIsNotedOnce) {
  std::vector<CommandRecord> h;
  note_command(h, "echo hi", 1);
  note_command(h, "echo hi", 2);
  note_command(h, "ls", 3);
  note_command(h, "echo hi", 4);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].time, 1u);
}

// Notices are left out as well as blank messages. The prompts carry no time of their own here, so
// each row gets the one passed in, 77.
TEST(HistoryEntries, UserPromptsSkipBlankOnes) {
  std::vector<ChatItem> items{ChatItem::user("first"), ChatItem::user("   "), ChatItem::notice("n"), ChatItem::user("second")};
  const auto got = collect_user_prompts(items, 77);
  EXPECT_EQ(got, (std::vector<HistoryEntry>{{"first", 77, 1}, {"second", 77, 1}}));
}

// All five facts start out true and are cleared in order of precedence, so each message proves
// that its fact outranks those still set. With none left there is no blocker.
TEST(Blockers, PrecedenceSshFirst) {
  BlockFacts all{true, true, true, true, true};
  EXPECT_EQ(blocker_reason(all), "Tools here run on the remote host over SSH.");
  all.ssh = false;
  EXPECT_EQ(blocker_reason(all), "A command-line tool is running \xE2\x80\x94 exit it first.");
  all.interactive = false;
  EXPECT_EQ(blocker_reason(all), "Finish or stop this turn first.");
  all.running = false;
  EXPECT_EQ(blocker_reason(all), "A shell command is still running.");
  all.shell = false;
  EXPECT_EQ(blocker_reason(all), "Answer the card above first.");
  all.waiting_card = false;
  EXPECT_EQ(blocker_reason(all), std::nullopt);
}

// Each name gives two texts: one to show, with the name as it is, and one for the shell, with the
// name quoted so that ;, $( ) and & stay plain characters. "--" ends the options, so a name
// starting with a dash would not be read as one. "~" gets "./" in front, so it means an entry of
// the current folder and not the home.
TEST(Blockers, FolderNamesReachTheShellQuoted) {
  const struct {
    const char* name;
    const char* shown;
    const char* line;
  } cases[] = {
      {"~", "cd ./~", "cd -- './~'"},
      {"x; touch PWNED", "cd x; touch PWNED", "cd -- 'x; touch PWNED'"},
      {"$(touch PWNED2)", "cd $(touch PWNED2)", "cd -- '$(touch PWNED2)'"},
      {"it's", "cd it's", "cd -- 'it'\\''s'"},
      {"a&b", "cd a&b", "cd -- 'a&b'"},
  };
  for (const auto& c : cases) {
    // The single quote is the hard case, as it can't stand inside single quotes: the line closes
    // the quotes, adds an escaped quote and opens them again.
    const auto [shown, line] = dir_cd_commands(c.name);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(line, c.line);
  }
}

// The unit is chosen before rounding: 59.6 is below 60, so it stays in seconds and then rounds to
// "60s". From a minute on, seconds have two digits, as in 125 = 2 × 60 + 5. Negative times show as
// zero.
TEST(Footer, ElapsedText) {
  EXPECT_EQ(elapsed_text(0.2), "0s");
  EXPECT_EQ(elapsed_text(59.6), "60s");
  EXPECT_EQ(elapsed_text(60.0), "1m 00s");
  EXPECT_EQ(elapsed_text(125.0), "2m 05s");
  EXPECT_EQ(elapsed_text(-3.0), "0s");
}

TEST(Footer, StatusWordFromTheTranscript) {
  // One character over the limit of 46 used in the loop below. Here the mark comes on top of the
  // 46 kept letters, unlike in the cloud preview, where it takes one of the places.
  const std::string detail47(47, 'd');
  struct Case {
    const char* name;
    std::vector<ChatItem> items;
    std::string want;
  };
  std::vector<Case> cases;
  cases.push_back({"running tool", {tool("Run", "make", ToolStatus::Running)}, "Run \xC2\xB7 make"});
  cases.push_back({"47-char detail", {tool("Run", detail47, ToolStatus::Running)},
                   "Run \xC2\xB7 " + std::string(46, 'd') + "\xE2\x80\xA6"});
  // A blank detail drops the separator too, leaving the title alone.
  cases.push_back({"blank detail", {tool("Run", "   ", ToolStatus::Running)}, "Run"});
  // A finished entry ends a running one only if the titles match. Read being done leaves Run
  // active here; in the next case a finished Run ends it and the idle word comes back.
  cases.push_back({"other title finished",
                   {tool("Run", "make", ToolStatus::Running), tool("Read", "x", ToolStatus::Ok)},
                   "Run \xC2\xB7 make"});
  cases.push_back({"same title finished",
                   {tool("Run", "make", ToolStatus::Running), tool("Run", "make", ToolStatus::Ok)},
                   "Dravling\xE2\x80\xA6"});
  cases.push_back({"approval",
                   {ChatItem(std::in_place_index<kApproval>, chat::Approval{"rm x", "command", std::nullopt, std::nullopt})},
                   "waiting for your approval"});
  // A message sent after the approval card means the turn no longer waits on it, so the status
  // falls back to the idle word.
  cases.push_back({"user after approval",
                   {ChatItem(std::in_place_index<kApproval>, chat::Approval{"rm x", "command", std::nullopt, std::nullopt}),
                    ChatItem::user("go on")},
                   "Dravling\xE2\x80\xA6"});
  cases.push_back({"question",
                   {ChatItem(std::in_place_index<kQuestion>, chat::Question{"which?", {"a"}, std::nullopt, std::nullopt})},
                   "waiting for your answer"});
  cases.push_back({"thinking", {assistant("", "hmm", false)}, "thinking"});
  // Reply text outranks thinking: once any has arrived the status is writing, though the thinking
  // is still there.
  cases.push_back({"writing", {assistant("Here", "hmm", false)}, "writing response"});
  cases.push_back({"neither", {assistant("", "", false)}, "Dravling\xE2\x80\xA6"});
  // The idle word and the length limit are arguments, so the expected texts above hold only for
  // these two values.
  for (const auto& c : cases)
    EXPECT_EQ(waiting_status_text(scan_turn_activity(c.items), "Dravling\xE2\x80\xA6", 46), c.want) << c.name;
}

// Text that already has the marker comes back unchanged, leading spaces included, so applying this
// twice adds nothing. "&deploy" has no space after the ampersand, so it is not marked and gets a
// marker of its own.
TEST(Footer, CloudHintMarker) {
  EXPECT_EQ(with_cloud_marker("deploy"), "& deploy");
  EXPECT_EQ(with_cloud_marker(""), "& ");
  EXPECT_EQ(with_cloud_marker("  & deploy"), "  & deploy");
  EXPECT_EQ(with_cloud_marker("&"), "&");
  EXPECT_EQ(with_cloud_marker("&deploy"), "& &deploy");
}

// A full circle has 24 segments, so one half gives 12. The danger colour starts above 0.85, not at
// it. Values over 1 are cut to a full circle and 100%.
TEST(ContextGauge, Face) {
  const GaugeFace half = gauge_face(0.5f);
  EXPECT_TRUE(half.arc);
  EXPECT_EQ(half.segments, 12u);
  EXPECT_FALSE(half.danger);
  EXPECT_EQ(half.percent, "50%");
  EXPECT_FALSE(gauge_face(0.85f).danger);
  EXPECT_TRUE(gauge_face(0.86f).danger);
  EXPECT_EQ(gauge_face(0.86f).percent, "86%");
  // 24 × 0.0105 is about 0.25 of a segment, yet one is drawn so that small use stays visible; the
  // percentage is left out at this size. At 0.0005 even the arc goes.
  const GaugeFace small = gauge_face(0.0105f);  // 2,100 of 200,000
  EXPECT_TRUE(small.arc);
  EXPECT_EQ(small.segments, 1u);
  EXPECT_EQ(small.percent, std::nullopt);
  EXPECT_FALSE(gauge_face(0.0005f).arc);
  EXPECT_EQ(gauge_face(1.4f).percent, "100%");
  EXPECT_EQ(gauge_face(1.4f).segments, 24u);
}

// The first argument is the model that was resolved, the second the one chosen. An empty or
// unknown resolved name falls back to the chosen one, and a pair that tells nothing, such as none
// and "auto", gives 200,000.
TEST(ContextGauge, Windows) {
  EXPECT_EQ(context_window_for_model(std::nullopt, "auto"), 200000u);
  EXPECT_EQ(context_window_for_model(std::string("claude-sonnet-4-6"), "auto"), 200000u);
  EXPECT_EQ(context_window_for_model(std::string("gpt-5.5"), "auto"), 1050000u);
  EXPECT_EQ(context_window_for_model(std::string("gpt-5.6 luna"), "auto"), 1050000u);  // by label
  EXPECT_EQ(context_window_for_model(std::string(""), "gpt-5.4"), 400000u);          // empty resolved: the chosen one
  EXPECT_EQ(context_window_for_model(std::string("no-such-model"), "gpt-5.4"), 400000u);
}

TEST(ChipRow, ShrinkOrderThenIcons) {
  // The three labels add up to 150 + 100 + 150 = 400, so the room passed to fit_at shows directly
  // how much has to be given up.
  ChipFitInput in;
  in.left = 0;
  in.right = 600;
  in.fixed = 79;
  in.folder = 150;
  in.branch = 100;
  in.preview = 150;
  // Room for the labels: right_limit − 16 − 79.
  auto fit_at = [&](float room) {
    // Works back from the wanted label room to the limit the function takes, adding the gap and
    // the fixed width that it subtracts again.
    in.right_limit = room + 16 + 79;
    return fit_left_group(in);
  };
  ChipFit f = fit_at(400);  // fits
  EXPECT_EQ(f.folder, 150);
  EXPECT_FALSE(f.icons_only);
  f = fit_at(360);  // 40 over: the folder gives it
  EXPECT_EQ(f.folder, 110);
  EXPECT_EQ(f.preview, 150);
  f = fit_at(290);  // 110 over: folder to 60 (90), preview gives 20
  EXPECT_EQ(f.folder, 60);
  EXPECT_EQ(f.preview, 130);
  EXPECT_EQ(f.branch, 100);
  f = fit_at(200);  // 200 over: folder 90, preview 60, branch 50
  EXPECT_EQ(f.folder, 60);
  EXPECT_EQ(f.preview, 90);
  EXPECT_EQ(f.branch, 50);
  EXPECT_FALSE(f.icons_only);
  // The smallest widths are 60 + 90 + 50 = 200, so at 199 no more shrinking helps and the labels
  // give way to icons.
  f = fit_at(199);
  EXPECT_TRUE(f.icons_only);
}

// The last argument says whether the row is on two lines already. Going back to one line needs 12
// points more room than staying on it, so a width near the limit can't flip the row from frame to
// frame.
TEST(ChipRow, TwoRowsWithTwelvePointHysteresis) {
  // left 0, right 500: limit = 484 − 100 − 4 = 380 (368 once on two rows).
  EXPECT_FALSE(needs_two_rows(0, 500, 79, 285, 100, false));  // needed 380
  // 79 + 286 + 16 = 381, one point over the limit of 380.
  EXPECT_TRUE(needs_two_rows(0, 500, 79, 286, 100, false));
  EXPECT_TRUE(needs_two_rows(0, 500, 79, 274, 100, true));  // needed 369 > 368: stays on two
  EXPECT_FALSE(needs_two_rows(0, 500, 79, 273, 100, true));
}

// Boxes are given as left, top, right, bottom. A press on an edge belongs to the box, and the chip
// counts as inside along with its popover. Without a press, or without a known position, nothing
// counts as outside.
TEST(Popover, ClickedOutsideEdgesCountInside) {
  const BoxF pop{10, 10, 100, 50}, chip{10, 60, 40, 80};
  auto at = [](float x, float y) { return PressFacts{true, std::pair{x, y}}; };
  EXPECT_FALSE(clicked_outside(at(100, 50), pop, chip));  // the popover's corner
  EXPECT_FALSE(clicked_outside(at(40, 80), pop, chip));   // the chip's corner
  EXPECT_TRUE(clicked_outside(at(100.5f, 50), pop, chip));
  // This point is in the strip between the popover's bottom at 50 and the chip's top at 60, and
  // left of both, so neither box holds it.
  EXPECT_TRUE(clicked_outside(at(5, 55), pop, chip));
  EXPECT_FALSE(clicked_outside(PressFacts{false, std::pair{500.0f, 500.0f}}, pop, chip));
  EXPECT_FALSE(clicked_outside(PressFacts{true, std::nullopt}, pop, chip));
}

// Reduces the entries to their names, so the menu tests compare order and membership without the
// descriptions.
std::vector<std::string> names(const std::vector<SlashEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

TEST(SlashMenu, Matching) {
  // Names that start with the text come before those that only contain it: "/plan" starts with
  // "pl", "/explorer" has it in the middle.
  EXPECT_EQ(names(slash_matches("pl", {})), (std::vector<std::string>{"/plan", "/explorer"}));
  // "/drav" and "/model" don't have the word in their names, so they match through another text of
  // the entry and come after the name match.
  EXPECT_EQ(names(slash_matches("conversation", {})), (std::vector<std::string>{"/conversations", "/drav", "/model"}));
  EXPECT_EQ(names(slash_matches("PLAN", {})), names(slash_matches("plan", {})));
  EXPECT_TRUE(slash_matches("zzzz", {}).empty());
  const std::vector<SlashEntry> extra = {{"/fix-this-error", "Fix it", std::string("fix-this-error"), 5}};
  const auto all = slash_matches("", extra);
  // An empty query matches everything: ten built-in entries at indexes 0 to 9, then the extra one,
  // which is appended rather than sorted in.
  ASSERT_EQ(all.size(), 11u);
  EXPECT_EQ(all.front().name, "/drav");
  EXPECT_EQ(all[9].name, "/explorer");
  EXPECT_EQ(all.back().name, "/fix-this-error");
}

// "fix-this-error" jumps ahead of "a" and "b" although it is third in the library; the rest follow
// in library order until there are three, so "c" and "d" are left out. Titles are trimmed, and an
// empty one is replaced by the command, as with "/b".
TEST(Landing, SuggestionsPreferTheNamedPrompts) {
  const std::vector<LibraryPromptRow> lib = {
      {"a", "First"}, {"b", ""}, {"fix-this-error", " Fix the error "}, {"c", "C"}, {"d", "D"}};
  const auto got = suggested_prompts(lib);
  EXPECT_EQ(got, (std::vector<PromptSuggestion>{{"Fix the error", "/fix-this-error"}, {"First", "/a"}, {"/b", "/b"}}));
  EXPECT_EQ(landing_header_count(0, got.size()), "3 prompts");
  // An empty library falls back to three built-in suggestions, so the landing page is never
  // without any.
  const auto builtin = suggested_prompts({});
  ASSERT_EQ(builtin.size(), 3u);
  EXPECT_EQ(builtin[0].title, "Build a web app with backend and frontend");
}

// A single conversation has its own wording; from two on the header says "latest" with the number.
// The number of prompts is used when there are no conversations.
TEST(Landing, HeaderCounts) {
  EXPECT_EQ(landing_header_count(1, 0), "1 conversation");
  EXPECT_EQ(landing_header_count(4, 0), "latest 4");
  EXPECT_EQ(landing_header_count(2, 0), "latest 2");
}

// The box shows only if the first argument is 0, the second is known and the second is not above
// the third. So -5 with -3 shows it, while 0 with -1 hides it. The largest 64-bit value guards the
// arithmetic: a wrap to a negative number would make the box appear.
TEST(Landing, FreeKeyBox) {
  const auto big = std::numeric_limits<std::int64_t>::max();
  EXPECT_TRUE(show_free_key_box(0, 0, 0));
  EXPECT_FALSE(show_free_key_box(0, 0, -1));
  EXPECT_FALSE(show_free_key_box(1, 0, 0));    // a saved key
  EXPECT_FALSE(show_free_key_box(255, 0, 0));  // not read yet
  EXPECT_FALSE(show_free_key_box(0, std::nullopt, 0));
  EXPECT_FALSE(show_free_key_box(0, big, 1));  // saturates, no wrap to negative
  EXPECT_FALSE(show_free_key_box(0, 1, 0));
  EXPECT_TRUE(show_free_key_box(0, -5, -3));
}

// The text is trimmed and put after the command. Text that is itself a slash command is no task,
// so it is dropped and gives the same bare "/plan " as an empty box.
TEST(Landing, PlanTaskText) {
  EXPECT_EQ(plan_task_text("  add login  "), "/plan add login");
  EXPECT_EQ(plan_task_text("/model"), "/plan ");
  EXPECT_EQ(plan_task_text(""), "/plan ");
}

}  // namespace
}  // namespace drav::agent
