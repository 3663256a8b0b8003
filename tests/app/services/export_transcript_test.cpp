/*
 * Pins the Markdown that render_transcript_markdown produces from a SavedConversation built in
 * memory. Most tests fill a conversation with chat items, render it through one local wrapper and
 * search the output for exact fragments, blank lines included, so spacing counts as much as
 * wording. The [#n] marks in the expected text are positions in the items vector counted from 0,
 * so inserting or removing an item shifts the later ones. Two tests call the formatting helpers
 * directly, without rendering. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include "agent/convo/saved_conversation.h"
#include "app/services/export_transcript.h"

namespace drav {
namespace {

using namespace app;
using namespace agent;

// The fixed id and the zero export time keep the output repeatable; the zero is what shows as a
// dash in the "exported" row. Without calls, repeats are judged from the items alone.
std::string render(const SavedConversation& c, const std::optional<TurnToolCalls>& calls = std::nullopt) {
  return render_transcript_markdown(c, "c-1", 0, calls);
}

// Restarts one character after each hit, so overlapping matches count: "aa" occurs twice in "aaa".
std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

chat::Tool tool(std::string title, std::string detail, std::string output = {}) {
  return chat::Tool{std::move(title), std::move(detail), ToolStatus::Ok, std::move(output), std::nullopt};
}

TEST(TranscriptMd, NoItemsIsTitleFactsAndGuide) {
  SavedConversation c;
  // A title of nothing but spaces counts as missing and gets the placeholder heading.
  c.title = "   ";
  c.created_epoch = 1741348800;  // 2025-03-07 12:00 UTC
  // The pipe has to come out escaped even inside backticks, or it would split the table row.
  c.cwd = "/srv/a|b";
  const std::string md = render(c);
  EXPECT_TRUE(md.starts_with("# (untitled conversation)\n\n| | |\n|---|---|\n| conversation id | `c-1` |\n"
                             "| started | 2025-03-07 12:00 UTC |\n| last saved | \u2014 |\n| exported | \u2014 |\n"
                             "| source | App |\n| working directory | `/srv/a\\|b` |\n| items | 0 |\n\n## How to read this\n\n"))
      << md;
  // With no items the reading guide is the last thing in the text; a usage or prologue section
  // would need items to fill it.
  EXPECT_TRUE(md.ends_with("answered on this computer or by a standing rule.\n\n")) << md;
  EXPECT_EQ(md.find("## Usage"), std::string::npos);
  EXPECT_EQ(md.find("## Prologue"), std::string::npos);
}

TEST(TranscriptMd, OptionalFactsAndPlan) {
  SavedConversation c;
  c.title = "T";
  c.orchestrator = true;
  c.plan_mode = true;
  c.token_ratio = 0.25f;
  c.token_ratio_epoch = 4;
  // Only the names reach the table, joined by commas and with pipes escaped; the numbers 1 and 2
  // do not appear.
  c.worker_panes = {{1, "w1"}, {2, "w|2"}};
  // The body holds a run of three backticks, so its fence needs four. The CRLF in the prompt must
  // give two quoted lines, and the empty status reads "(no status)".
  c.plan = SavedPlan{"Ship", "step ```one```", "do it\r\nnow", "", "plan.md"};
  const std::string md = render(c);
  EXPECT_NE(md.find("| role | orchestration lead |\n| workers | w1, w\\|2 |\n| plan mode | was ON when this was saved |\n"
                    "| token calibration | 0.250 (fragment epoch 4) |\n\n"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("## Plan \u2014 Ship (no status)\n\nThe prompt it belongs to:\n\n> do it\n> now\n\n"
                    "Document file: `plan.md`\n\n````markdown\nstep ```one```\n````\n\n## How to read this"),
            std::string::npos)
      << md;
}

TEST(TranscriptMd, TurnsPrologueAndHeadings) {
  SavedConversation c;
  // Comes before any user message, so it belongs to no turn and lands in the prologue.
  c.items.push_back(chat::Assistant{"early", "", true, {}, {}, 0});
  // 200 characters, of which the heading keeps 80: the 79 letters and the pipe. The pipe is
  // escaped after the cut; escaping first would leave a lone backslash at the end.
  c.items.push_back(ChatItem::user(std::string(79, 'a') + "|" + std::string(120, 'b')));
  // A blank message still opens a turn. Its heading falls back to a dash, while the quote keeps
  // the three spaces.
  c.items.push_back(ChatItem::user("   "));
  // In the heading CR and LF turn into one space each, hence the double space, and the final
  // newline is dropped. The quote takes CRLF as a single line break.
  c.items.push_back(ChatItem::user("line one\r\nline two\n"));
  const std::string md = render(c);
  EXPECT_NE(md.find("## Prologue\n\n**Drav:** [#0]\n\nearly\n\n\n---\n\n## Turn 1 \u2014 " + std::string(79, 'a') +
                    "\\| [#1]\n\n**You:**\n\n"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("## Turn 2 \u2014 \u2014 [#2]\n\n**You:**\n\n>    \n\n"), std::string::npos) << md;
  EXPECT_NE(md.find("## Turn 3 \u2014 line one  line two [#3]\n\n**You:**\n\n> line one\n> line two\n\n"), std::string::npos)
      << md;
}

// Two marks are told apart here: "repeated" counts equal lookups within one turn, while "first
// seen" points back to an earlier turn and needs a summary in between. That is why a.txt at #4 has
// no mark, though turn 1 read it already.
TEST(TranscriptMd, RepeatAndFirstSeenMarks) {
  SavedConversation c;
  auto& it = c.items;
  it.push_back(ChatItem::user("one"));
  it.push_back(tool("Read file", "a.txt"));
  it.push_back(tool("Read file", "a.txt"));
  it.push_back(ChatItem::user("two"));
  it.push_back(tool("Read file", "a.txt"));   // a new turn: no repeat
  it.push_back(tool("Read file", "b.txt"));   // first seen in turn 2
  it.push_back(tool("Run tests", "x"));       // names no lookup word
  it.push_back(ChatItem::user("three"));
  // Item 8 falls between the first read of b.txt in turn 2 and the next one in turn 4, which is
  // what earns #10 its mark.
  it.push_back(chat::Summary{"kept"});
  it.push_back(ChatItem::user("four"));
  it.push_back(tool("Read file", "b.txt"));
  it.push_back(tool("Run tests", "x"));
  const std::string md = render(c);
  EXPECT_NE(md.find("\U0001F527 **Read file** \u2014 a.txt \u00b7 ok [#1]\n\n"), std::string::npos) << md;
  EXPECT_NE(md.find("\U0001F527 **Read file** \u2014 a.txt \u00b7 ok \u00b7 \u21bb repeated \u00d72 in this turn [#2]\n\n"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("\U0001F527 **Read file** \u2014 a.txt \u00b7 ok [#4]\n\n"), std::string::npos) << md;
  EXPECT_NE(md.find("\U0001F527 **Read file** \u2014 b.txt \u00b7 ok \u00b7 \u21a9 first seen in turn 2 [#10]\n\n"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("\U0001F527 **Run tests** \u2014 x \u00b7 ok [#11]\n\n"), std::string::npos) << md;

  // Without the summary, or with the only summary before the first sighting: no mark.
  SavedConversation no_summary = c;
  // Index 8 is the summary; the items after it move down by one.
  no_summary.items.erase(no_summary.items.begin() + 8);
  EXPECT_EQ(render(no_summary).find("\u00b7 \u21a9 first seen"), std::string::npos);
  SavedConversation early = no_summary;
  early.items.insert(early.items.begin() + 1, chat::Summary{"kept"});
  // Turn 4's b.txt (first read in turn 2) carries none; a.txt of turn 2 does, first read in turn 1.
  const std::string md_early = render(early);
  EXPECT_NE(md_early.find("\U0001F527 **Read file** \u2014 b.txt \u00b7 ok [#10]\n\n"), std::string::npos) << md_early;
  // The summary at #1 stands before the first read of a.txt at #2, but both belong to turn 1, and
  // the mark is still expected. For b.txt, first read in turn 2, the summary's turn is too early.
  EXPECT_NE(md_early.find("\U0001F527 **Read file** \u2014 a.txt \u00b7 ok \u00b7 \u21a9 first seen in turn 1 [#5]\n\n"),
            std::string::npos)
      << md_early;
}

TEST(TranscriptMd, JournalArgumentsSplitKeysOnlyWhenCountsLineUp) {
  SavedConversation c;
  c.items = {ChatItem::user("go"), tool("Edit", "f"), tool("Edit", "f")};
  // One turn with two calls, matching the two tool items. The arguments then join the comparison,
  // and two edits that look alike in the items count as different.
  const TurnToolCalls differ{{{"edit", "{\"a\":1}"}, {"edit", "{\"a\":2}"}}};
  EXPECT_EQ(render(c, differ).find("\u00b7 \u21bb repeated"), std::string::npos);
  // One call for two items cannot be paired up, so the arguments are left out and the equal title
  // and detail make a repeat again.
  const TurnToolCalls short_list{{{"edit", "{\"a\":1}"}}};
  EXPECT_NE(render(c, short_list).find("\u21bb repeated \u00d72 in this turn [#2]"), std::string::npos);
}

TEST(TranscriptMd, ToolTailNoteFromSixThousandCharacters) {
  // Both sides of the limit. In UTF-8 the letter takes two bytes, so 5,999 of them are 11,998
  // bytes, and a byte count would wrongly add the note in the first case.
  for (const auto& [chars, note] : {std::pair{5'999u, false}, std::pair{6'000u, true}}) {
    SavedConversation c;
    std::string out;
    for (unsigned i = 0; i < chars; ++i) out += "\u00e9";  // characters, not bytes
    c.items = {ChatItem::user("u"), tool("Shell", "ls", out)};
    const std::string md = render(c);
    EXPECT_EQ(md.find("*(tail: Drav keeps only the last 6,000 characters") != std::string::npos, note) << chars;
    EXPECT_NE(md.find("```\n" + out + "\n```\n"), std::string::npos);
  }
}

// The fence is one backtick longer than the longest run in the text, but at least three: a run of
// 5 gives 6, a run of 2 stays at 3. A closing newline already in the text is not doubled.
TEST(TranscriptMd, FencesOutgrowBacktickRuns) {
  struct Case {
    std::string info, text, want;
  };
  for (const Case& c : {Case{"", "plain", "```\nplain\n```\n"}, Case{"", "", "```\n\n```\n"},
                        Case{"diff", "a ``` b\n", "````diff\na ``` b\n````\n"},
                        Case{"", "x `````", "``````\nx `````\n``````\n"}, Case{"", "``", "```\n``\n```\n"}})
    EXPECT_EQ(fenced_block(c.info, c.text), c.want) << c.text;
}

// The approval itself stores only the decision; where it was made is read from the notices that
// follow it. The fourth notice is too far away to count, so that case names no place, and an
// undecided approval ignores notices altogether.
TEST(TranscriptMd, WhoAnsweredAnApproval) {
  struct Case {
    std::vector<ChatItem> after;
    std::optional<std::string> note;
    std::optional<bool> decided;
    std::string verdict;
  };
  const Case cases[] = {
      {{ChatItem::notice("Approved on your Phone")}, {}, true, "**Approved** from your phone"},
      {{ChatItem::notice("x"), ChatItem::notice("Denied here")}, {}, false, "**Denied** on this computer"},
      {{ChatItem::notice("a"), ChatItem::notice("b"), ChatItem::notice("c"), ChatItem::notice("phone")}, {}, true,
       "**Approved**"},
      {{ChatItem::notice("phone")}, "the turn ended", std::nullopt, "**never answered** \u2014 the turn ended"},
      {{}, {}, std::nullopt, "**never answered**"},
  };
  for (const Case& c : cases) {
    SavedConversation conv;
    conv.items = {ChatItem::user("u"), chat::Approval{"rm -rf build", "command", c.decided, c.note}};
    for (const auto& i : c.after) conv.items.push_back(i);
    EXPECT_NE(render(conv).find("\U0001F510 permission asked (command) \u2014 " + c.verdict +
                                " [#1]\n\n```console\nrm -rf build\n```\n\n"),
              std::string::npos)
        << c.verdict << "\n" << render(conv);
  }
}

TEST(TranscriptMd, OtherItemLayouts) {
  SavedConversation c;
  UsageView u;
  u.model = "o3";
  u.route_reason = "";
  u.legs = 2;
  u.context_used_pct = 41.25f;  // exactly between: ties to even
  u.time_to_first_token_ms = 1500;
  u.total_ms = 12345;
  u.ended_at_epoch = 1741348800;
  u.budget_capped = true;
  auto& it = c.items;
  it.push_back(ChatItem(ChatItem::user("u")));
  // The two false values stand for an unfinished answer and a bad rating, and both must produce
  // their own line. The 2.5 seconds of thinking print as 2, since a tie goes to the even digit.
  it.push_back(ChatItem(chat::Assistant{"answer", "hmm\n", false, u, false, 2.5f}));
  it.push_back(ChatItem(chat::Shell{"ls", "a\n", std::nullopt}));
  // Empty output adds no blank line below the command, and -1 is shown as a real exit code, unlike
  // the missing one above, which is a dash.
  it.push_back(ChatItem(chat::Shell{"false", "", -1}));
  it.push_back(ChatItem(chat::Question{"Which?", {}, {}, {}}));
  it.push_back(ChatItem(chat::Question{"Pick", {"one", "two"}, "two", {}}));
  it.push_back(ChatItem(chat::Tasks{{{kTaskPending, "a"}, {kTaskInProgress, "b"}, {kTaskDone, "c"}}}));
  it.push_back(ChatItem(chat::Diff{"src/a.c", 1, 1, {{-1, "old"}, {1, "new"}, {0, "same"}}}));
  it.push_back(ChatItem(chat::Images{{ImageThumb{}, ImageThumb{}}}));
  it.push_back(ChatItem(chat::WorkerNote{"w", agent::WorkerNoteKind::Failed, "boom"}));
  // 4096 bytes show as 4 kB, the empty voice as a dash, and 1.25 s as 1.2 by the same tie rule.
  it.push_back(ChatItem(chat::Audio{"/a.mp3", "", "tts", 12, 4096, 1.25f}));
  const std::string md = render(c);
  // The last fragment is the row for this answer in the usage table, so the same figures must
  // appear both under the answer and there.
  for (const std::string& want : std::vector<std::string>{
           "**Drav:** [#1]\n\nanswer\n\n<details><summary>Thoughts (2 s)</summary>\n\n```\nhmm\n```\n\n</details>\n\n"
           "\u26a0 this turn was still running when the conversation was saved.\n\n\U0001F44E you marked this answer bad.\n\n"
           "> \u23f1 o3 \u00b7 route: \u2014 \u00b7 legs 2 \u00b7 tools 0 \u00b7 cmds 0 \u00b7 files 0 (+0 \u22120) \u00b7 tokens in "
           "0 / out 0 / cached 0 \u00b7 ctx 41.2% \u00b7 ttft 1.5 s \u00b7 total 12.3 s \u00b7 ended 2025-03-07 12:00 UTC \u00b7 "
           "\u26a0 budget capped\n\n",
           std::string("**You ran a command** [#2] \u2014 exit \u2014\n\n```console\n$ ls\na\n```\n\n"),
           std::string("**You ran a command** [#3] \u2014 exit -1\n\n```console\n$ false\n```\n\n"),
           std::string("\u2753 **Which?** [#4]\n\n\u2717 never answered.\n\n"),
           std::string("\u2753 **Pick** [#5]\n\n1. one\n2. two\n\n\u2192 you answered: two\n\n"),
           std::string("**Tasks** [#6]\n\n- \u25cb a\n- \u25cf b\n- \u2713 c\n\n"),
           std::string("\u270e `src/a.c` (+1 \u22121) [#7]\n\n```diff\n-old\n+new\n same\n```\n\n"),
           std::string("\U0001F5BC 2 image(s) attached [#8] \u2014 thumbnails only (\u226496 px);"),
           std::string("\U0001F916 **w** \u2014 FAILED: boom [#9]\n\n"),
           std::string("\U0001F50A `/a.mp3` [#10] \u2014 12 characters, voice \u2014, model tts, 4 kB (~1.2 s)."),
           std::string("| 1 | 2025-03-07 12:00 UTC | o3 | \u2014 | 2 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 41.2 | 1.5 | 12.3 | \u2713 |\n\n"),
       })
    EXPECT_NE(md.find(want), std::string::npos) << want << "\n----\n" << md;
}

TEST(TranscriptMd, SharedHelpers) {
  EXPECT_EQ(single_line("a\r\nb\nc"), "a  b c");
  EXPECT_EQ(table_cell(" \t "), "\u2014");
  EXPECT_EQ(table_cell("a|b\nc"), "a\\|b c");
  EXPECT_EQ(blockquote_lines(""), "");
  // A blank line keeps its marker and trailing space so the quote is not broken in two; the final
  // newline opens no extra line.
  EXPECT_EQ(blockquote_lines("a\n\nb\n"), "> a\n> \n> b\n");
  // Zero means no time is known: a dash for readers here, an empty string in the full timestamp
  // below.
  EXPECT_EQ(format_utc_minutes(0), "\u2014");
  EXPECT_EQ(format_utc_timestamp(0), "");
  EXPECT_EQ(format_utc_timestamp(951782400), "2000-02-29T00:00:00Z");  // a leap day
  EXPECT_EQ(format_utc_timestamp(4102444799), "2099-12-31T23:59:59Z");
  // 59 seconds past the minute are cut off, not rounded up.
  EXPECT_EQ(format_utc_minutes(1741348859), "2025-03-07 12:00 UTC");
  EXPECT_EQ(count_of(diff_lines_text({{-1, "x"}, {5, "y"}}), "\n"), 2u);
  // A sign that is neither -1 nor 1 is written as an unchanged line, with a leading space.
  EXPECT_EQ(diff_lines_text({{-1, "x"}, {5, "y"}}), "-x\n y\n");
}

}  // namespace
}  // namespace drav
