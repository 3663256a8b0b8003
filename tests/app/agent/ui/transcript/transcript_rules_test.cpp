// The transcript's rules without a window: the visible range, card inputs, vocabularies and
// texts, each checked against the values the product's behaviour fixes.
#include "agent/ui/transcript/transcript_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "agent/convo/chat_item.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/session/composer_rules.h"
#include "agent/state/pane_state.h"
#include "settled_gesture.h"
#include "agent/ui/helpers/tool_kind.h"
#include "drav/ui/color.h"

namespace {

using namespace drav::agent;
using drav::ui::rgb;

// Sets the global theme mode for one scope and restores it on the way out. The member initialiser
// runs before the constructor body, so saved holds the mode from before the change.
struct ThemeGuard {
  explicit ThemeGuard(bool light) : saved(drav::ui::g_theme_mode) { drav::ui::g_theme_mode = light ? 1 : 0; }
  ~ThemeGuard() { drav::ui::g_theme_mode = saved; }
  std::uint8_t saved;
};

// An empty text with the default done = true builds the finished, empty reply that the grouping
// tests expect a tool block to absorb.
ChatItem assistant(std::string text, bool done = true) { return ChatItem(chat::Assistant{std::move(text), "", done}); }
// The default status is Ok because grouping depends on it: a running or failed call stands alone,
// so a test that wants one passes the status explicitly.
ChatItem tool(std::string title, std::string detail, ToolStatus st = ToolStatus::Ok, std::string output = "") {
  chat::Tool t;
  t.title = std::move(title);
  t.detail = std::move(detail);
  t.status = st;
  t.output = std::move(output);
  return ChatItem(std::move(t));
}

// ---- visible range ----

TEST(VisibleRange, EmptyOrUnvirtualisedDrawsEverything) {
  // Each block is a half-open range of item indices, and heights has one entry per item: {1, 3}
  // covers items 1 and 2, so its height is 50 + 0.
  const std::vector<TranscriptGroup> blocks{{0, 1}, {1, 3}, {3, 4}};
  const std::vector<float> heights{100, 50, 0, 70};
  // With no blocks the result is all zeros, even though virtualising is on and heights is not
  // empty.
  EXPECT_EQ(visible_block_range({}, heights, 0, 500, true, 10, 2), (BlockRange{0, 0, 0, 0}));
  // The view 5000..5500 lies far below the 220 points of content, so with virtualising on nothing
  // would be near it. With the flag off the whole range comes back and no space is reserved.
  EXPECT_EQ(visible_block_range(blocks, heights, 5000, 5500, false, 10, 2), (BlockRange{0, 3, 0, 0}));
}

TEST(VisibleRange, SkipsBlocksAboveAndSumsBelowWithTheMargin) {
  // 100 blocks of 100 points starting at 10; view 4000..4500, margin max(2 × 500, 200) = 1000.
  std::vector<TranscriptGroup> blocks;
  std::vector<float> heights;
  for (std::uint64_t i = 0; i < 100; ++i) {
    blocks.push_back({i, i + 1});
    heights.push_back(100);
  }
  const BlockRange r = visible_block_range(blocks, heights, 4000, 4500, true, 10, 2);
  // Window [3000, 5500]: block k spans [10 + 100k, 110 + 100k]; the first whose bottom reaches
  // 3000 is k = 29 (bottom 3010); drawn while the top is not below 5500: k ≤ 54.
  EXPECT_EQ(r.first, 29u);
  // The end is exclusive. Block 54 has its top at 5410 and is drawn; block 55 starts at 5510, past
  // the window.
  EXPECT_EQ(r.end, 55u);
  // The space above is the 29 skipped blocks × 100 and leaves out the starting offset of 10.
  // Below, blocks 55 to 99 give 45 × 100. With the 26 drawn blocks that makes 10000, so the scroll
  // length stays the same whatever is skipped.
  EXPECT_FLOAT_EQ(r.space_above, 2900);
  EXPECT_FLOAT_EQ(r.space_below, 4500);
}

TEST(VisibleRange, SmallViewportUsesTheMinimumMarginAndShortCacheCountsZero) {
  const std::vector<TranscriptGroup> blocks{{0, 1}, {1, 2}, {2, 3}, {3, 5}};
  const std::vector<float> heights{300, 300, 300};  // item 3 and 4 past the cache
  // View 700..750, margin 200: window [500, 950].
  const BlockRange r = visible_block_range(blocks, heights, 700, 750, true, 0, 2);
  // Block 0 ends at 300, above the window's 500, and is skipped; block 1 spans 300..600 and
  // reaches into it.
  EXPECT_EQ(r.first, 1u);
  // Block 3 starts at 900, still inside the window's 950, so it is drawn although its cached
  // height is zero. A block that has not been measured must still be drawn when it comes into
  // reach.
  EXPECT_EQ(r.end, 4u);
  EXPECT_FLOAT_EQ(r.space_above, 300);
  EXPECT_FLOAT_EQ(r.space_below, 0);
  EXPECT_FLOAT_EQ(block_height(blocks[3], heights), 0);
}

// ---- dispatch inputs ----

TEST(TranscriptDispatch, HiddenFollowUpAndSkillUse) {
  // Surrounding blanks and the line end are ignored, but the rest must match as a whole: one extra
  // word makes the message an ordinary visible one.
  EXPECT_TRUE(is_hidden_follow_up("  Keep going — finish the remaining work.\n"));
  EXPECT_FALSE(is_hidden_follow_up("Keep going — finish the remaining work. now"));
  chat::Tool skill;
  skill.title = "Using skill";
  skill.status = ToolStatus::Ok;
  EXPECT_TRUE(is_skill_use(skill));
  // The title alone does not decide: the same call is not a skill use while it is still running.
  skill.status = ToolStatus::Running;
  EXPECT_FALSE(is_skill_use(skill));
}

TEST(TranscriptDispatch, ShellPreviewCutsAtFortyLines) {
  // Builds "0\n1\n…" with no line end after the last number, so n lines hold n − 1 breaks and the
  // 40-line limit is tested exactly at its edge.
  auto lines = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::to_string(i);
    return s;
  };
  EXPECT_EQ(shell_preview(lines(40)), lines(40));
  EXPECT_EQ(shell_preview(lines(41)), lines(40) + "\n…");
  EXPECT_EQ(shell_preview(""), "");
  // A text under the limit comes back untouched, its final line break included.
  EXPECT_EQ(shell_preview("a\n"), "a\n");
}

TEST(TranscriptDispatch, QuestionPreparation) {
  struct Case {
    std::string text;
    std::string question;
    std::optional<std::string> limit;
  };
  // The question ends where "If nobody answers within" begins, after a space or a line break, and
  // the blanks before it go too. The limit is the digits that follow. With "soon" there are none,
  // so the sentence is still removed but no limit is reported.
  const std::vector<Case> cases{
      {"Which port?  If nobody answers within 5 minutes, I pick 8080.", "Which port?", "5"},
      {"Which port? If nobody answers within soon", "Which port?", std::nullopt},
      {"Which port?", "Which port?", std::nullopt},
      {"Pick one.\nIf nobody answers within 120", "Pick one.", "120"},
  };
  for (const Case& c : cases) {
    const PreparedQuestion q = prepare_question(c.text);
    EXPECT_EQ(q.question, c.question) << c.text;
    // The limit is turned into an owned string so that both arms of the conditional share the type
    // optional<string> and compare with the case's own field.
    EXPECT_EQ(q.time_limit ? std::optional<std::string>(std::string(*q.time_limit)) : std::nullopt, c.limit) << c.text;
  }
  // Reading stops at the first character that is not a digit, so the 3 after "ab" is not picked
  // up.
  EXPECT_EQ(leading_digits("12ab3"), "12");
  EXPECT_EQ(leading_digits("x1"), "");
}

TEST(TranscriptDispatch, AudioMetaLine) {
  chat::Audio a;
  // Parts without a value are left out together with their separators, so a default item gives an
  // empty line.
  EXPECT_EQ(audio_meta_line(a), "");
  a.voice = " alloy ";
  // One character over the limit: a name of 29 becomes 27 characters and "…", 28 in all, while the
  // name of 28 further down is kept whole.
  a.model = std::string(29, 'm');
  a.chars = 1200;
  a.bytes = 3400;
  a.seconds_est = 12.3f;
  EXPECT_EQ(audio_meta_line(a), "voice alloy · model " + std::string(27, 'm') + "… · 1200 characters · 3 kB · ~12.3 s");
  chat::Audio b;
  b.model = std::string(28, 'x');
  // One byte short of 2 × 1024. The size is divided by 1024 and rounded down, giving 1 kB;
  // rounding to nearest or dividing by 1000 would give 2.
  b.bytes = 2047;
  EXPECT_EQ(audio_meta_line(b), "model " + std::string(28, 'x') + " · 1 kB");
}

TEST(TranscriptDispatch, PdfNoteAndFileName) {
  // The built-in backend gets a readable phrase, whereas "pandoc" appears under its own name.
  EXPECT_EQ(pdf_backend_note("builtin"), "via built-in renderer");
  EXPECT_EQ(pdf_backend_note("pandoc"), "via pandoc");
  EXPECT_EQ(file_name_of("/tmp/out/r.pdf"), "r.pdf");
  EXPECT_EQ(file_name_of("r.pdf"), "r.pdf");
  // The card's folder line is the file's own folder.
  EXPECT_EQ(folder_of_file("/tmp/out/r.pdf"), "/tmp/out");
  // For a file in the root the slash is the folder and must be kept; a bare name has no folder,
  // which is a different answer from "/".
  EXPECT_EQ(folder_of_file("/r.pdf"), "/");
  EXPECT_EQ(folder_of_file("r.pdf"), "");
}

TEST(TranscriptDispatch, WorkerNoteColourInitialAndLabel) {
  ThemeGuard dark(false);
  // h = h × 31 + byte: "a" = 97 → 2; "" → 0; "ab" = 97 × 31 + 98 = 3105 → 0.
  EXPECT_EQ(worker_colour_index(""), 0u);
  // The hash is reduced modulo 5: 97 mod 5 = 2 and 3105 mod 5 = 0. The index depends on the name's
  // bytes alone, so a worker keeps its colour from frame to frame.
  EXPECT_EQ(worker_colour_index("a"), 2u);
  EXPECT_EQ(worker_colour_index("ab"), 0u);
  EXPECT_EQ(worker_avatar_colour(""), rgb(201, 142, 242));
  EXPECT_EQ(worker_avatar_colour("a"), rgb(134, 227, 167));
  EXPECT_EQ(worker_initial(""), "W");
  EXPECT_EQ(worker_initial("builder"), "B");
  // The initial is the first whole UTF-8 character. "é" takes two bytes, and cutting after one
  // would leave broken text. It also stays lower case here, unlike the ASCII "b".
  EXPECT_EQ(worker_initial("élan"), "é");
  // Status 5 puts its prefix before the note's text, while status 2 with an empty note still
  // yields a word, so the label is not blank.
  EXPECT_EQ(worker_note_label(5, "tests broke"), "FAILED: tests broke");
  EXPECT_EQ(worker_note_label(2, ""), "Complete");
  EXPECT_EQ(worker_kind_colour(3), rgb(180, 250, 114));
  EXPECT_EQ(worker_kind_colour(1), rgb(155, 155, 155));
  // Both guards live until the end of the test and are destroyed in reverse: this one puts dark
  // back, then the first restores the mode from before the test. The colours below are looked up
  // again on each call, so they follow the switch.
  ThemeGuard light(true);
  EXPECT_EQ(worker_avatar_colour("a"), rgb(20, 118, 47));
  EXPECT_EQ(worker_kind_colour(5), rgb(179, 36, 47));
}

TEST(TranscriptDispatch, SummaryLinesAndPulse) {
  EXPECT_EQ(summary_line_count("one"), 1u);
  // The count is line breaks plus one, so a text ending in a break counts the empty last line: two
  // breaks give 3.
  EXPECT_EQ(summary_line_count("a\nb\n"), 3u);
  // The factor starts midway, at 0.775, and peaks at 1.0 when t = π / 4.4. That fits a sine of 2.2
  // t, which reaches a quarter turn there: 2.2 × π / 4.4 = π / 2.
  EXPECT_FLOAT_EQ(approval_pulse_factor(0), 0.55f + 0.45f * 0.5f);
  EXPECT_NEAR(approval_pulse_factor(3.14159265 / 4.4), 1.0f, 1e-5);
}

// ---- notices ----

TEST(NoticeStyle, EveryStyleWithEventsOnAndOff) {
  ThemeGuard dark(false);
  const drav::ui::Rgba muted = rgb(155, 155, 155);
  struct Case {
    std::string text;
    bool events;
    NoticeStyle style;
    drav::ui::Rgba colour;
    std::string shown;
  };
  // With events on, the leading mark picks the style and colour, and "✓" needs no space after it.
  // With events off, "✓" counts only when a space follows, and the warning and retry texts stay
  // plain and muted with their marks in place. A success drops its mark from the shown text; the
  // coloured warning and failure keep theirs.
  const std::vector<Case> cases{
      {"↻ Retried the build\nthe cache was stale", true, NoticeStyle::Guard, muted, "↻ Retried the build"},
      {"↻ Retried the build\nthe cache was stale", false, NoticeStyle::Plain, muted, "↻ Retried the build\nthe cache was stale"},
      {"✓ Saved 3 files", false, NoticeStyle::Success, rgb(180, 250, 114), "Saved 3 files"},
      {"✓Saved", false, NoticeStyle::Plain, muted, "✓Saved"},
      {"✓Saved", true, NoticeStyle::Success, rgb(180, 250, 114), "Saved"},
      {"✅ 2 passed", true, NoticeStyle::Success, rgb(180, 250, 114), "2 passed"},
      {"✦ Plan ready", true, NoticeStyle::Success, rgb(180, 250, 114), "Plan ready"},
      {"⚠ Disk almost full", true, NoticeStyle::Plain, rgb(244, 114, 182), "⚠ Disk almost full"},
      {"⚠ Disk almost full", false, NoticeStyle::Plain, muted, "⚠ Disk almost full"},
      {"✗ Build failed", true, NoticeStyle::Plain, rgb(224, 108, 117), "✗ Build failed"},
      {"Plan mode OFF", true, NoticeStyle::Plain, muted, "Plan mode OFF"},
  };
  for (const Case& c : cases) {
    const NoticeLook l = notice_look(c.text, c.events);
    EXPECT_EQ(l.style, c.style) << c.text << " events=" << c.events;
    EXPECT_EQ(l.colour, c.colour) << c.text << " events=" << c.events;
    EXPECT_EQ(l.text, c.shown) << c.text << " events=" << c.events;
  }
  // A guard notice shows its first line and keeps the rest as detail, with the indentation and
  // trailing blanks removed.
  EXPECT_EQ(notice_look("↻ Retried\n  the cache was stale  ", true).detail, "the cache was stale");
  // Headings are recognised whether events are on or off. The text splits at the dash; without one
  // the whole line is the heading and the detail is empty.
  for (bool events : {true, false}) {
    const NoticeLook h = notice_look("▸ Step 2 — wiring the pane", events);
    EXPECT_EQ(h.style, NoticeStyle::Heading);
    EXPECT_EQ(h.heading, "Step 2");
    EXPECT_EQ(h.detail, "wiring the pane");
    const NoticeLook whole = notice_look("▸ Just a heading", events);
    EXPECT_EQ(whole.heading, "Just a heading");
    EXPECT_EQ(whole.detail, "");
  }
  ThemeGuard light(true);
  EXPECT_EQ(notice_look("⚠ x", true).colour, rgb(173, 33, 102));
  EXPECT_EQ(notice_look("❌ x", true).colour, rgb(179, 36, 47));
  EXPECT_EQ(notice_look("plain", true).colour, rgb(95, 97, 103));
}

// ---- tool vocabularies ----

TEST(ToolKinds, FirstListWithAMatchWins) {
  struct Case {
    std::string name;
    ToolKind kind;
  };
  // Several names match more than one kind, and these fix the precedence: "read_web_page" is Read
  // rather than Web, and "run_search" is Command rather than Search. "SearchFiles" and "Edit" show
  // that letter case does not matter.
  const std::vector<Case> cases{
      {"search_files", ToolKind::Search}, {"SearchFiles", ToolKind::Search}, {"list_dir", ToolKind::Read},
      {"spawn_agent", ToolKind::Agent},   {"read_web_page", ToolKind::Read}, {"run_search", ToolKind::Command},
      {"zzz", ToolKind::Other},           {"Edit", ToolKind::Write},         {"fetch_url", ToolKind::Web},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_tool_name(c.name), c.kind) << c.name;
}

TEST(ToolStatusMarks, MarkKindsAndWords) {
  struct Case {
    std::string text;
    int kind;
  };
  // Leading blanks are skipped before the mark is read. Different marks can share a kind, such as
  // "✗" and "🔒" for 4, and a text with no known mark, or no text, gives 0.
  const std::vector<Case> cases{{"  ✅ x", 3}, {"✓", 3},  {"↻ x", 1}, {"✦", 3},  {"ab", 0},
                                {"✗ no", 4},  {"🔒 k", 4}, {"⚡ w", 5}, {"⚠", 5},  {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(status_mark_kind(c.text), c.kind) << c.text;
  ThemeGuard dark(false);
  const StatusWord seven = status_word(7);
  EXPECT_EQ(seven.mark, "⚠");
  EXPECT_EQ(seven.word, "Degraded");
  EXPECT_EQ(seven.colour, rgb(244, 114, 182));
  EXPECT_EQ(status_word(2).word, "Needs your approval");
  EXPECT_EQ(status_word(0).mark, "");
  EXPECT_EQ(status_word(1).colour, rgb(129, 147, 255));
}

TEST(ToolStatusMarks, RowsCarryTheStatusMarkAndColour) {
  ThemeGuard dark(false);
  struct Case {
    ToolStatus st;
    std::string icon;
    drav::ui::Rgba colour;
    bool running, failed;
  };
  const std::vector<Case> cases{{ToolStatus::Running, "✻", rgb(155, 155, 155), true, false},
                                {ToolStatus::Ok, "✓", rgb(180, 250, 114), false, false},
                                {ToolStatus::Failed, "⚠", rgb(224, 108, 117), false, true},
                                {ToolStatus::Denied, "✗", rgb(224, 85, 85), false, true}};
  for (const Case& c : cases) {
    // The 4 is the item's position in the transcript; it must come back as row->index, since a row
    // refers to its item by that number.
    const auto row = tool_row_of(tool("Read", "a", c.st), 4);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->icon, c.icon);
    EXPECT_EQ(row->colour, c.colour);
    EXPECT_EQ(row->running, c.running);
    EXPECT_EQ(row->failed, c.failed);
    EXPECT_EQ(row->index, 4u);
  }
  // An item that is not a tool call has no row, so callers must test the result before using it.
  EXPECT_FALSE(tool_row_of(ChatItem::user("x"), 0));
}

TEST(ToolStatusMarks, ABackgroundJobsCardRunsUntilTheJobEndsThenShowsItsExit) {
  ThemeGuard dark(false);
  // The card and the job share these two atomics. The test changes them through its own pointers
  // and builds the row again from the same item, which must then show the new state without being
  // edited.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto code = std::make_shared<std::atomic<std::int32_t>>(0);
  chat::Tool t;
  t.title = "Start background job";
  t.detail = "sleep 5";
  t.status = ToolStatus::Ok;  // the start itself went well
  t.job = chat::JobWatch{finished, code};
  const ChatItem item{t};
  // The caller supplies the space for the status text. The longest exit code, as in
  // "exited(-2147483648)", needs 19 characters and fits in 24.
  std::array<char, 24> buf{};
  auto row = tool_row_of(item, 0);
  ASSERT_TRUE(row);
  // Running: no check mark, and no spinner either (it would ask for frames as long as the job runs).
  EXPECT_TRUE(row->job_running);
  EXPECT_FALSE(row->running);
  EXPECT_NE(row->icon, "✓");
  EXPECT_EQ(job_card_status(*row, buf), "RUNNING");
  struct End {
    std::int32_t code;
    std::string icon, status;
    drav::ui::Rgba colour;
    bool failed;
  };
  for (const End& e : {End{0, "✓", "exited(0)", rgb(180, 250, 114), false},
                       End{3, "⚠", "exited(3)", rgb(224, 108, 117), true},
                       End{-1, "⚠", "exited(-1)", rgb(224, 108, 117), true}}) {
    // The code is stored before the flag, so a reader that sees the job as finished also finds its
    // exit code. The other order could briefly show a failed job as exited(0).
    code->store(e.code);
    finished->store(true);
    row = tool_row_of(item, 0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->job_running) << e.code;
    EXPECT_EQ(row->icon, e.icon) << e.code;
    EXPECT_EQ(row->colour, e.colour) << e.code;
    EXPECT_EQ(row->failed, e.failed) << e.code;
    EXPECT_EQ(job_card_status(*row, buf), e.status);
  }
  // A card without a job, or whose start was denied, has no state word.
  EXPECT_EQ(job_card_status(*tool_row_of(tool("Start background job", "sleep 5"), 0), buf), "");
  // t still carries its watch, by now finished with code −1, so the empty word comes from the
  // denied status and not from a lack of a job.
  t.status = ToolStatus::Denied;
  EXPECT_EQ(job_card_status(*tool_row_of(ChatItem{t}, 0), buf), "");
}

TEST(ToolGroup, PlainReadsGroupOthersStandAlone) {
  // Runs the two steps in the order they depend on: items become rows, then neighbouring rows
  // become runs. A ToolRun therefore holds positions among the rows, not among the items, and its
  // last field tells whether the run is drawn as a group.
  auto runs_of = [](const std::vector<ChatItem>& items) {
    std::vector<ToolRow> rows;
    std::vector<ToolRun> runs;
    tool_rows(items, 0, items.size(), rows);
    tool_runs(rows, runs);
    return runs;
  };
  const std::vector<ChatItem> three{tool("read_file", "a"), tool("read_file", "b"), tool("read_file", "c")};
  EXPECT_EQ(runs_of(three), (std::vector<ToolRun>{{0, 3, true}}));
  const std::vector<ChatItem> split{tool("read_file", "a"), tool("read_file", "b"),
                                    tool("read_file", "c", ToolStatus::Failed), tool("read_file", "d"),
                                    tool("read_file", "e")};
  // The failed read in the middle ends the first group, stands alone as row 2, and a new group
  // begins after it.
  EXPECT_EQ(runs_of(split), (std::vector<ToolRun>{{0, 2, true}, {2, 3, false}, {3, 5, true}}));
  // One plain read is not a group; it takes at least two neighbours.
  EXPECT_EQ(runs_of({tool("read_file", "a")}), (std::vector<ToolRun>{{0, 1, false}}));
  // An empty detail, a running call and a non-read tool each stand alone.
  const std::vector<ChatItem> mixed{tool("read_file", ""), tool("read_file", "b"), tool("run_command", "ls"),
                                    tool("read_file", "c", ToolStatus::Running)};
  // "b" would qualify, but neither neighbour can join it, so it is a run of one and stays
  // ungrouped.
  EXPECT_EQ(runs_of(mixed), (std::vector<ToolRun>{{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 4, false}}));
  // The empty finished reply a block absorbs gives no row.
  const std::vector<ChatItem> absorbed{tool("read_file", "a"), assistant(""), tool("read_file", "b")};
  // Three items give two rows, so the run ends at 2 although the second read is item 2 of the
  // list.
  EXPECT_EQ(runs_of(absorbed), (std::vector<ToolRun>{{0, 2, true}}));
}

TEST(ToolGroup, BlocksFollowTheGroupingRules) {
  // The same vector serves all three calls, so each expected value also shows that the earlier
  // blocks are replaced and not added to.
  std::vector<TranscriptGroup> g;
  const std::vector<ChatItem> empty_between{tool("read", "a"), assistant(""), tool("read", "b")};
  group_transcript(empty_between, g);
  // The block covers the empty reply as well, so the item ranges stay contiguous and no item falls
  // between blocks.
  EXPECT_EQ(g, (std::vector<TranscriptGroup>{{0, 3}}));
  const std::vector<ChatItem> text_between{tool("read", "a"), assistant("hi"), tool("read", "b")};
  group_transcript(text_between, g);
  EXPECT_EQ(g, (std::vector<TranscriptGroup>{{0, 1}, {1, 2}, {2, 3}}));
  chat::Tool skill;
  skill.title = "Using skill";
  skill.status = ToolStatus::Ok;
  // A finished skill use splits the block although it is a tool item, just as a reply with text
  // does.
  const std::vector<ChatItem> with_skill{tool("read", "a"), ChatItem(skill), tool("read", "b")};
  group_transcript(with_skill, g);
  EXPECT_EQ(g, (std::vector<TranscriptGroup>{{0, 1}, {1, 2}, {2, 3}}));
}

// ---- requests and response text ----

TEST(SelectText, RequestBuilders) {
  const SelectTextRequest r = select_text_request("your message", "hello");
  EXPECT_EQ(r.title, "Select text — your message");
  EXPECT_EQ(r.text, "hello");
  // A blank detail adds nothing to the title, not even a trailing space. Colour escapes are
  // removed from the output, while its final line break stays.
  const SelectTextRequest sh = shell_select_text_request("grep", "  ", "\x1b[31mred\x1b[0m\n");
  EXPECT_EQ(sh.title, "Select text — grep");
  EXPECT_EQ(sh.text, "red\n");
  EXPECT_EQ(shell_select_text_request("grep", "-n foo", "x").title, "Select text — grep -n foo");
  const SelectTextRequest c = command_select_text_request("ls --color", "\x1b[1;34msrc\x1b[0m");
  EXPECT_EQ(c.title, "Select text — $ ls --color");
  EXPECT_EQ(c.text, "$ ls --color\nsrc");
  // A long title is one line of 71 characters and "…".
  const SelectTextRequest longer = select_text_request(std::string(40, 'a') + "\n" + std::string(40, 'b'), "t");
  // The count covers the fixed prefix and goes by characters, not bytes: 14 for "Select text — ",
  // 40 for the a's, 1 for the line break turned into a space and 16 b's make 71.
  EXPECT_EQ(longer.title, "Select text — " + std::string(40, 'a') + " " + std::string(16, 'b') + "…");
}

// The window opens whole inside the program's window: 660 × 480 centred, or 8 points in from
// the edges of a smaller one (a 560 × 400 window would otherwise hide its title bar).
TEST(SelectText, WindowOpensInsideTheScreen) {
  struct Case {
    drav::ui::Vec2 screen;
    drav::ui::Rect want;
  };
  // Each axis is settled separately. At 1000 wide, (1000 − 660) / 2 = 170. At 560 the margins
  // leave 544, less than 660, so the window spans 8 to 552. At 700 × 400 the width still fits in
  // full, from 20 to 680, while the height shrinks to 384.
  for (const Case& c : {Case{{1000, 680}, {{170, 100}, {830, 580}}}, Case{{560, 400}, {{8, 8}, {552, 392}}},
                        Case{{700, 400}, {{20, 8}, {680, 392}}}}) {
    const drav::ui::Rect r = select_text_window_rect(c.screen);
    EXPECT_EQ(r.min.x, c.want.min.x) << c.screen.x << "x" << c.screen.y;
    EXPECT_EQ(r.min.y, c.want.min.y) << c.screen.x << "x" << c.screen.y;
    EXPECT_EQ(r.max.x, c.want.max.x) << c.screen.x << "x" << c.screen.y;
    EXPECT_EQ(r.max.y, c.want.max.y) << c.screen.x << "x" << c.screen.y;
  }
}

TEST(MessageActions, ResponseTextJoinsTheTurnsTexts) {
  const std::vector<ChatItem> items{ChatItem::user("q1"),      assistant("first  \n"), tool("read", "a"),
                                    assistant("   "),          assistant("second"),     assistant("third\n\n"),
                                    ChatItem::user("q2"),      assistant("other turn")};
  // Any index inside the turn gives the whole turn's text: item 5 is its last reply and item 1 its
  // first. Blank replies and tool calls add nothing, trailing blanks are trimmed, and one empty
  // line separates the parts.
  EXPECT_EQ(response_text(items, 5), "first\n\nsecond\n\nthird");
  EXPECT_EQ(response_text(items, 1), "first\n\nsecond\n\nthird");
  EXPECT_EQ(response_text(items, 7), "other turn");
  const std::vector<ChatItem> blank{ChatItem::user("q"), assistant(" "), assistant("\n")};
  EXPECT_EQ(response_text(blank, 2), "");
  // A turn with nothing but blank replies gives no request at all, so no empty window is opened.
  EXPECT_FALSE(response_select_text_request(blank, 2));
  const auto req = response_select_text_request(items, 5);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->title, "Select text — Drav's response");
}

TEST(MessageActions, LastTextOfTurn) {
  const std::vector<ChatItem> items{ChatItem::user("q"), assistant("a"), tool("read", "x"), assistant("b"),
                                    ChatItem::user("q2"), assistant("c")};
  // Item 1 is followed by a tool call and then by more text in the same turn, so it is not the
  // last; the tool call in between does not end the turn.
  EXPECT_FALSE(is_last_text_of_turn(items, 1));
  EXPECT_TRUE(is_last_text_of_turn(items, 3));
  EXPECT_TRUE(is_last_text_of_turn(items, 5));
}

TEST(MessageActions, TokenCountTexts) {
  UsageView u;
  u.prompt_tokens = 999;
  EXPECT_EQ(usage_token_text(u), "999 tokens");
  // Prompt and completion tokens are added before the form is chosen: 600 + 400 reaches 1000 and
  // switches to thousands with one decimal, while 999 is still written out.
  u.prompt_tokens = 600;
  u.completion_tokens = 400;
  EXPECT_EQ(usage_token_text(u), "1.0k tokens");
  u.prompt_tokens = 12000;
  u.completion_tokens = 345;
  EXPECT_EQ(usage_token_text(u), "12.3k tokens");
}

// ---- assistant texts ----

TEST(AssistantMessage, ThinkingLabels) {
  struct Case {
    bool done, text_empty, auto_open;
    double secs;
    std::string label;
  };
  // "Thinking" needs three things at once: not done, no answer text yet, and the automatic opening
  // still in force. In the other cases the time decides: 0.3 seconds is too short to name, 0.4 is
  // shown as 1 second, and from a minute on the seconds have two digits, so 125 reads 2m 05s.
  const std::vector<Case> cases{
      {true, false, true, 0.3, "Thoughts"},
      {true, false, true, 0.4, "Thought for 1 second"},
      {true, false, true, 90, "Thought for 1m 30s"},
      {true, false, true, 125, "Thought for 2m 05s"},
      {true, false, true, 7.4, "Thought for 7 seconds"},
      {false, true, true, 3, "Thinking"},
      {false, true, false, 3, "Thought for 3 seconds"},
      {false, true, false, 0.2, "Thoughts"},
      {false, false, true, 3, "Thought for 3 seconds"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(thinking_label(c.done, c.text_empty, c.auto_open, c.secs), c.label) << c.secs;
  // A negative time, as after a clock moved back, is held at the smallest value: 1 second for
  // thinking, 0 for elapsed time.
  EXPECT_EQ(thinking_duration_text(-4), "1 second");
  EXPECT_EQ(elapsed_text(-1), "0s");
  EXPECT_EQ(elapsed_text(42.2), "42s");
  EXPECT_EQ(elapsed_text(61), "1m 01s");
}

TEST(UsagePanel, CountsAndPlurals) {
  EXPECT_EQ(plural_count(1, "call", "calls"), "1 call");
  EXPECT_EQ(plural_count(0, "file", "files"), "0 files");
  EXPECT_EQ(memories_recalled_text(1), "1 memory recalled");
  EXPECT_EQ(memories_recalled_text(2), "2 memories recalled");
}

// ---- output views ----

TEST(OutputViews, TailKeepsTheLastLinesWithoutEscapes) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(output_tail(twenty, 8), "line 13\nline 14\nline 15\nline 16\nline 17\nline 18\nline 19\nline 20");
  EXPECT_EQ(output_tail(twenty, 6), "line 15\nline 16\nline 17\nline 18\nline 19\nline 20");
  EXPECT_EQ(output_tail("a\nb", 6), "a\nb");
  // The escape has to be gone before the text is judged blank, since what is left is spaces, a tab
  // and line breaks.
  EXPECT_EQ(output_tail("  \n\x1b[0m\t\n", 6), "");
  EXPECT_EQ(output_tail("\x1b[32mok\x1b[0m  \n", 6), "ok");
}

// ---- copy feedback and sizes ----

TEST(SelectText, CopyFeedback) {
  // The explicit size type selects the form that takes a ready count; the string_view form further
  // down counts the characters itself.
  EXPECT_EQ(copy_selection_feedback(std::size_t{0}),
            "Nothing is selected yet — drag across the text, or press Ctrl+A for all of it");
  EXPECT_EQ(copy_selection_feedback(std::size_t{1}), "Copied 1 character");
  EXPECT_EQ(copy_selection_feedback(std::size_t{2500}), "Copied 2500 characters");
  // The text form counts characters, not bytes.
  EXPECT_EQ(copy_selection_feedback(std::string_view("é")), "Copied 1 character");
}

TEST(SmallRows, SummaryBodySize) {
  // The result moves far less than the input: going from 10 to 30 takes it just from 10.5 to 18.5,
  // so summaries stay readable at either end.
  EXPECT_FLOAT_EQ(summary_body_size(30), 18.5f);
  EXPECT_FLOAT_EQ(summary_body_size(10), 10.5f);
  EXPECT_FLOAT_EQ(summary_body_size(15), 13.5f);
}

TEST(AvatarColumn, InitialsSize) {
  EXPECT_FLOAT_EQ(avatar_initials_size("A"), 9.0f);
  EXPECT_FLOAT_EQ(avatar_initials_size(""), 9.0f);
  // More letters need a smaller size to fit the same avatar; an empty text keeps the size used for
  // one letter.
  EXPECT_FLOAT_EQ(avatar_initials_size("Ada"), 7.0f);
}

TEST(ShellCard, SpinnerBrightness) {
  // p = frac(i/8 − 1.1 t): at t = 0.5, dot 0 gives frac(−0.55) = 0.45.
  EXPECT_NEAR(dot_spinner_brightness(0, 0.5), 0.12f + 0.88f * 0.45f, 1e-5);
  // Dot 4 gives frac(0.5 − 0.55) = 0.95. The fraction must wrap upwards for negative values: a
  // plain remainder would leave −0.05 and push the brightness under its floor of 0.12.
  EXPECT_NEAR(dot_spinner_brightness(4, 0.5), 0.12f + 0.88f * 0.95f, 1e-5);
  EXPECT_NEAR(dot_spinner_brightness(0, 0), 0.12f, 1e-6);
}

TEST(TranscriptDispatch, SaltedIdsKeepNeighbouringConversationsApart) {
  // Under "index + 1000 × salt", (salt 1, index 1000) and (salt 2, index 0) meet.
  EXPECT_NE(transcript_id("agent_copy_response", 1, 1000), transcript_id("agent_copy_response", 2, 0));
  EXPECT_NE(transcript_id("a", 1, 2), transcript_id("b", 1, 2));
  // The same inputs must give the same id on every frame, because ImGui ties a widget's hover and
  // press state to its id.
  EXPECT_EQ(transcript_id("a", 7, 9), transcript_id("a", 7, 9));
}

// The pane's gestures read as the rule chips read settled rules: one line per key in key
// order, "never edit" phrasings in one form, an empty text dropping the key, gestures from
// elsewhere left out.
TEST(SmallRows, SettledNoteRulesFromTheGestures) {
  // Later gestures win over earlier ones with the same key: "cfg" ends with the config.toml text,
  // and "old" is first set and then dropped by its empty text. "plan-rule" names another source
  // and is skipped.
  const std::vector<SettledGesture> gestures{
      gesture(std::nullopt, "zeta", "Run the tests first"),
      gesture(std::nullopt, "cfg", "Don't touch src/"),
      gesture(std::nullopt, "old", "Keep it short"),
      gesture(std::string("plan"), "plan-rule", "From the plan"),
      gesture(std::nullopt, "old", ""),
      gesture(std::nullopt, "cfg", "Never edit config.toml"),
  };
  // The output lists start with stale rows to show that the call clears them before filling them.
  std::vector<RuleLine> settled{{"stale", "stale"}}, proposed{{"stale", "stale"}};
  settled_note_rules(gestures, settled, proposed);
  ASSERT_EQ(settled.size(), 2u);
  EXPECT_EQ(settled[0].key, "cfg");
  EXPECT_EQ(settled[0].text, "never edit config.toml");
  EXPECT_EQ(settled[1].key, "zeta");
  EXPECT_EQ(settled[1].text, "Run the tests first");
  EXPECT_TRUE(proposed.empty());
  settled_note_rules({}, settled, proposed);
  EXPECT_TRUE(settled.empty());
}

// The agent's proposals wait under the settled rules until the user keeps one (it joins the
// settled rows) or dismisses it (it leaves the note).
TEST(SmallRows, SettledNoteRulesWithTheConversationsRules) {
  // The last field marks a rule as still proposed by the agent. The keys are given out of order,
  // so the result must sort them: "docs" comes before "log".
  const std::vector<ConversationRule> rules{
      {"tabs", "Use tabs", false}, {"log", "Keep the changelog in sync", true}, {"docs", "Docs stay short", true}};
  std::vector<RuleLine> settled, proposed;
  settled_note_rules({}, settled, proposed, rules);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0].text, "Use tabs");
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_EQ(proposed[0].key, "docs");
  EXPECT_EQ(proposed[1].key, "log");
  EXPECT_EQ(proposed[1].text, "Keep the changelog in sync");

  // The first gesture repeats the proposed text and so keeps "log"; the second has an empty text
  // and so dismisses "docs", which then appears in neither list. "tabs" has no gesture and stays
  // settled from the conversation's own rules.
  const std::vector<SettledGesture> gestures{gesture(std::nullopt, "log", "Keep the changelog in sync"),
                                             gesture(std::nullopt, "docs", "")};
  settled_note_rules(gestures, settled, proposed, rules);
  ASSERT_EQ(settled.size(), 2u);
  EXPECT_EQ(settled[0].key, "log");
  EXPECT_EQ(settled[1].key, "tabs");
  EXPECT_TRUE(proposed.empty());
}

}  // namespace
