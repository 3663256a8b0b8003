/*
 * Checks the text and decision rules behind the agent's cards as plain function calls, with no
 * frame loop or drawing. Most tests feed a table of inputs through one rule, and the streamed
 * label or kind names the row that failed. The approval tests chain two steps: approval_kind_of
 * turns a kind string into an enum value, and the words, titles and hints are then looked up from
 * that value. No state is shared between tests, so they can run in any order. Symbols in the
 * expected strings are spelled as UTF-8 byte escapes, so a changed dash or ellipsis in a card's
 * wording fails here.
 */
#include "agent/ui/cards/card_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/ui/cards/file_cards.h"

namespace drav::agent {
namespace {

// The split returns the label to show and whether a pill is due. A cut also takes the separators
// before a trailing marker: "Option: — recommended" loses the word, the dash, the colon and the
// blanks, leaving "Option". When the marker is the whole label, the label stays as it is and the
// pill is off, so an option can't end up without text.
TEST(RecommendedMarker, CutsMarkersAndKeepsWhatWouldBeLeftEmpty) {
  struct Case {
    std::string label, shown;
    bool pill;
  };
  const std::vector<Case> cases = {
      {"Use the cache (Recommended)", "Use the cache", true},
      {"Use the cache (RECOMMENDED)", "Use the cache", true},
      {"[RECOMMENDED] Use the cache", "Use the cache", true},
      {"Ship it \xE2\x80\x94 recommended", "Ship it", true},
      {"Ship it - Recommended", "Ship it", true},
      {"Ship it, recommended", "Ship it", true},
      {"Option: \xE2\x80\x94 recommended", "Option", true},
      // A bracketed marker counts anywhere; the text around it is joined as it stands.
      {"Keep (recommended) as is", "Keep  as is", true},
      // The bare word counts only at the end.
      {"recommended: ship it", "recommended: ship it", false},
      {"Recommended approach first", "Recommended approach first", false},
      // Cutting would leave nothing.
      {"(recommended)", "(recommended)", false},
      {"[Recommended]", "[Recommended]", false},
      {"Plain option", "Plain option", false},
  };
  for (const Case& c : cases) {
    const MarkerSplit got = split_recommended_marker(c.label);
    EXPECT_EQ(got.label, c.shown) << c.label;
    EXPECT_EQ(got.recommended, c.pill) << c.label;
  }
}

// Order of preference: typed text after trimming, then the selected option, then no answer. Typed
// text made only of blanks, tabs or newlines counts as not typed.
TEST(QuestionsCard, CandidateAnswerPrefersTrimmedTypedText) {
  const std::vector<std::string> options = {"Keep planning", "Approve \xE2\x80\x94 carry it out"};
  EXPECT_EQ(candidate_answer_view("  do it my way \n", 0, options), "do it my way");
  EXPECT_EQ(candidate_answer_view(" \t ", 1, options), options[1]);
  EXPECT_EQ(candidate_answer_view("", 0, options), options[0]);
  EXPECT_EQ(candidate_answer_view("   ", std::nullopt, options), std::nullopt);
  // The index equals the option count, one past the last entry, so it gives no answer instead of
  // reading beyond the list.
  EXPECT_EQ(candidate_answer_view("", 2, options), std::nullopt);
}

// The plan hint needs both option texts present, byte for byte. Their order doesn't matter and
// another option may stand among them, but a lower-case "approve", a doubled blank or a plain
// hyphen in place of the em dash falls back to the short hint.
TEST(OptionList, PlanHintOnlyForTheExactTwoOptions) {
  const std::string plan = "Other\xE2\x80\xA6 say what to change, Drav revises the plan";
  const std::string plain = "Other\xE2\x80\xA6";
  struct Case {
    std::vector<std::string> options;
    std::string hint;
  };
  const std::vector<Case> cases = {
      {{"Approve \xE2\x80\x94 carry it out", "Keep planning"}, plan},
      {{"Keep planning", "Something else", "Approve \xE2\x80\x94 carry it out"}, plan},
      {{"approve \xE2\x80\x94 carry it out", "Keep planning"}, plain},
      {{"Approve \xE2\x80\x94 carry it out", "Keep  planning"}, plain},
      {{"Approve - carry it out", "Keep planning"}, plain},
      {{"Keep planning"}, plain},
      {{}, plain},
  };
  for (const Case& c : cases) EXPECT_EQ(other_row_hint(c.options), c.hint);
}

// The table fixes the wording for each kind string. Matching is case-sensitive, and a string that
// isn't known is treated as a command, so "Edit" and "anything else" get the command's words and
// its setting flag.
TEST(ApprovalCard, KindTable) {
  struct Row {
    std::string kind, glyph, title, primary, policy;
    // True where the user's approval setting governs the question. For the other kinds the card
    // asks whatever the setting is, so offering to allow them for good would promise something the
    // rules don't grant.
    bool setting;
  };
  const std::string ask_commands = "Your profile is set to always ask before running commands.";
  const std::vector<Row> rows = {
      {"edit", "\xE2\x9C\x8E", "The agent wants to edit a file", "Allow edit",
       "Your profile is set to always ask before file edits.", true},
      {"outside", "\xE2\x9C\x8E", "The agent wants to change a file outside this project \xE2\x80\x94 Drav always asks",
       "Allow edit", "Drav always asks before a file outside this project is changed, whatever the approval setting.",
       false},
      {"connector", "\xE2\xA4\xB4",
       "The agent wants to use a connector \xE2\x80\x94 this sends your request to another company", "Send",
       "Drav always asks before a connector is used.", false},
      {"secret", "\xE2\xA4\xB4",
       "The agent wants to read a file that holds secrets \xE2\x80\x94 Drav always asks before one is sent to the model",
       "Allow read", "Drav always asks before a file that holds secrets is read; its values are masked.", false},
      {"danger", "\xE2\x8C\x98", "The agent wants to run a command that cannot be undone", "Run it",
       "Drav always asks before a command that cannot be undone, whatever the approval setting.", false},
      {"background", "\xE2\x8C\x98", "The agent wants to start a background process that keeps running", "Run command",
       ask_commands, true},
      {"command", "\xE2\x8C\x98", "The agent wants to run a command", "Run command", ask_commands, true},
      // A server of mcp.json runs here: nothing goes to another company.
      {"mcp_server", "\xE2\x8C\x98",
       "The agent wants to use an MCP server \xE2\x80\x94 a program you registered runs on this computer", "Allow call",
       "Drav asks before every call to an MCP server.", false},
      {"anything else", "\xE2\x8C\x98", "The agent wants to run a command", "Run command", ask_commands, true},
      {"Edit", "\xE2\x8C\x98", "The agent wants to run a command", "Run command", ask_commands, true},
  };
  for (const Row& r : rows) {
    const relay::ApprovalUse k = approval_kind_of(r.kind);
    const ApprovalWords& w = approval_words(k);
    EXPECT_EQ(w.glyph, r.glyph) << r.kind;
    EXPECT_EQ(w.title, r.title) << r.kind;
    EXPECT_EQ(w.primary, r.primary) << r.kind;
    EXPECT_EQ(w.policy, r.policy) << r.kind;
    EXPECT_EQ(approval_kind_is_setting(k), r.setting) << r.kind;
  }
  // Background processes and commands share one label because allowing either is worded as
  // covering both.
  EXPECT_EQ(always_allow_label(relay::ApprovalUse::Edit), "Always allow file edits in this conversation");
  EXPECT_EQ(always_allow_label(relay::ApprovalUse::Background),
            "Always allow commands and background processes in this conversation");
  EXPECT_EQ(always_allow_label(relay::ApprovalUse::Command),
            "Always allow commands and background processes in this conversation");
}

// A server of the user's list at an address names where the request goes; one that runs here
// and a connector keep their kind's title.
TEST(ApprovalCard, McpServerAtAnAddressNamesItsHost) {
  EXPECT_EQ(approval_title(relay::ApprovalUse::McpServer, "mcp.example.com"),
            "The agent wants to use an MCP server \xE2\x80\x94 this sends your request to mcp.example.com");
  EXPECT_EQ(approval_title(relay::ApprovalUse::McpServer, ""),
            "The agent wants to use an MCP server \xE2\x80\x94 a program you registered runs on this computer");
  EXPECT_EQ(approval_title(relay::ApprovalUse::Mcp, "mcp.example.com"),
            "The agent wants to use a connector \xE2\x80\x94 this sends your request to another company");
  // A host passed along with a kind other than McpServer is ignored, so a stray address can't
  // change a command's title.
  EXPECT_EQ(approval_title(relay::ApprovalUse::Command, "mcp.example.com"), "The agent wants to run a command");
}

// The second argument is the running count of approval cards. The hint starts at 3 and stays from
// there on, as the check with 9 shows.
TEST(ApprovalCard, HandsOffHintFromTheThirdCardOfSettingKinds) {
  for (const char* kind : {"edit", "background", "command"}) {
    const relay::ApprovalUse k = approval_kind_of(kind);
    EXPECT_FALSE(show_handsoff_hint(k, 1)) << kind;
    EXPECT_FALSE(show_handsoff_hint(k, 2)) << kind;
    EXPECT_TRUE(show_handsoff_hint(k, 3)) << kind;
    EXPECT_TRUE(show_handsoff_hint(k, 9)) << kind;
  }
  // A count of 7 is well past the threshold, so a false result here can only come from the kind.
  for (const char* kind : {"connector", "mcp_server", "secret", "danger", "outside"})
    EXPECT_FALSE(show_handsoff_hint(approval_kind_of(kind), 7)) << kind;
}

// An ending reason outranks the approved flag: with a reason present the mark is Stopped for both
// true and false, and the row's word is the reason itself. The flag decides between Approved and
// Denied only when there is no reason.
TEST(ApprovalCard, OutcomeRowMarks) {
  const std::optional<std::string> ended = "No answer before the turn ended";
  const ApprovalOutcome stopped = approval_outcome(ended, false);
  EXPECT_EQ(stopped.mark, OutcomeMark::Stopped);
  EXPECT_EQ(stopped.word, *ended);
  EXPECT_EQ(approval_outcome(ended, true).mark, OutcomeMark::Stopped);
  EXPECT_EQ(approval_outcome(std::nullopt, true).mark, OutcomeMark::Approved);
  EXPECT_EQ(approval_outcome(std::nullopt, true).word, "Approved");
  EXPECT_EQ(approval_outcome(std::nullopt, false).mark, OutcomeMark::Denied);
  EXPECT_EQ(approval_outcome(std::nullopt, false).word, "Denied");
  // The argument is the state of the "always allow" box, which turns the same primary button from
  // a single approval into a lasting one.
  EXPECT_EQ(primary_decision(true), relay::ApprovalReply::ApproveAlways);
  EXPECT_EQ(primary_decision(false), relay::ApprovalReply::ApproveOnce);
}

TEST(DiffRows, FittingByTheWidthOfM) {
  // 300-point row, text at 40, M = 6.3: floor(250 / 6.3) = 39 characters of room.
  EXPECT_EQ(diff_row_room(300.0f, 40.0f, 6.3f), 39u);
  const std::string long_line(100, 'x');
  const std::string fitted = fit_diff_row_text(long_line, 39);
  // The ellipsis takes one of the 39 places, so 38 characters of the text remain.
  EXPECT_EQ(fitted, std::string(38, 'x') + "\xE2\x80\xA6");
  // A very narrow row still gets the 24-point floor.
  EXPECT_EQ(diff_row_room(45.0f, 40.0f, 6.3f), 3u);
  EXPECT_EQ(fit_diff_row_text("abcdef", 3), "ab\xE2\x80\xA6");
  // Room below 2 draws the text whole; a text that fits is whole.
  EXPECT_EQ(diff_row_room(45.0f, 40.0f, 30.0f), 0u);
  EXPECT_EQ(fit_diff_row_text("abcdef", 1), "abcdef");
  // Six characters in a room of six need no ellipsis; the seventh in the next check forces the cut
  // to five plus the ellipsis.
  EXPECT_EQ(fit_diff_row_text("abcdef", 6), "abcdef");
  EXPECT_EQ(fit_diff_row_text("abcdefg", 6), "abcde\xE2\x80\xA6");
  // Characters, not bytes.
  EXPECT_EQ(fit_diff_row_text("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
}

// The range starts at top / step and holds ceil((bottom - top) / step) + 1 rows, the extra one
// covering a row cut by the lower edge. At 1800 the start would be 90 and the end 106; the end is
// held at 100 and the start moves back to 84.
TEST(EditPreview, VisibleRowRange) {
  struct Case {
    float top, bottom, step;
    // `end` is one past the last row, so `end - first` is the number of rows to lay out.
    std::size_t rows, first, end;
  };
  const std::vector<Case> cases = {
      {0, 288, 20, 10'000, 0, 16},        // ceil(14.4) + 1
      {1000, 1288, 20, 10'000, 50, 66},
      {1800, 2088, 20, 100, 84, 100},     // near the end the range keeps its length of 16
      {0, 60, 20, 3, 0, 3},               // shorter than the range: all rows
      {0, 0, 20, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const RowRange r = visible_row_range(c.top, c.bottom, c.step, c.rows);
    EXPECT_EQ(r.first, c.first) << c.top << " " << c.rows;
    EXPECT_EQ(r.end, c.end) << c.top << " " << c.rows;
  }
}

TEST(EditPreview, PillsCaptionAndHiddenNote) {
  EXPECT_EQ(count_pill_text(false, 0), "+0");
  EXPECT_EQ(count_pill_text(false, 12), "+12");
  // The literal is split before the 3 because a hex escape takes every hex digit that follows;
  // joined, \x92 and 3 would be read as one escape.
  EXPECT_EQ(count_pill_text(true, 3), "\xE2\x88\x92" "3");
  // Having no changes decides the caption before the second flag is looked at, so this pair
  // doesn't read "new file".
  EXPECT_EQ(edit_preview_caption(false, true), "no line changes");
  EXPECT_EQ(edit_preview_caption(true, true), "new file");
  EXPECT_EQ(edit_preview_caption(true, false), "what Allow edit writes");
  EXPECT_EQ(hidden_lines_note(1), "\xE2\x80\xA6 1 more line not shown");
  EXPECT_EQ(hidden_lines_note(2), "\xE2\x80\xA6 2 more lines not shown");
}

// The card shows up to 24 lines, and the note counts the rest: 61 - 24 = 37. At 24 or fewer there
// is no note at all, not an empty one.
TEST(WriteDiff, MoreLinesNote) {
  EXPECT_EQ(write_diff_more_note(0), std::nullopt);
  EXPECT_EQ(write_diff_more_note(24), std::nullopt);
  EXPECT_EQ(write_diff_more_note(25), "\xE2\x80\xA6 1 more lines");
  EXPECT_EQ(write_diff_more_note(61), "\xE2\x80\xA6 37 more lines");
}

// Only "builtin" is reworded; another backend name is shown as given, and an empty name gives no
// note.
TEST(PdfCard, BackendNote) {
  EXPECT_EQ(pdf_backend_note(""), "");
  EXPECT_EQ(pdf_backend_note("builtin"), "via built-in renderer");
  EXPECT_EQ(pdf_backend_note("weasyprint"), "via weasyprint");
}

// Seconds are rounded before they are split, so 59.6 becomes 60 and reads 1:00, not 0:60. Minutes
// run past 59 without an hours part (3725 = 62 × 60 + 5), and negative times show as zero.
TEST(AudioCard, TimeTexts) {
  EXPECT_EQ(minutes_seconds(3725.0f), "62:05");
  EXPECT_EQ(minutes_seconds(59.6f), "1:00");
  EXPECT_EQ(minutes_seconds(-3.0f), "0:00");
  // With the flag off only the first time is written; with it on, the position and the length are.
  EXPECT_EQ(audio_time_text(3725.0f, 0.0f, false), "62:05");
  EXPECT_EQ(audio_time_text(5.2f, 60.0f, true), "0:05 / 1:00");
  EXPECT_FLOAT_EQ(audio_played_share(30.0f, 60.0f, true), 0.5f);
  // A position beyond the length is held at a full bar, and a length of zero gives an empty bar
  // instead of a division by zero.
  EXPECT_FLOAT_EQ(audio_played_share(90.0f, 60.0f, true), 1.0f);
  EXPECT_FLOAT_EQ(audio_played_share(30.0f, 0.0f, true), 0.0f);
  EXPECT_FLOAT_EQ(audio_played_share(30.0f, 60.0f, false), 0.0f);
}

// The tooltip and the click action are chosen separately from the same status and must agree.
// Playing and Paused share one toggle, Idle, Finished and Failed start playback, and Loading
// ignores clicks so a second press can't start another load.
TEST(AudioCard, PlayButtonByStatus) {
  struct Row {
    AudioStatus status;
    std::string tooltip;
    AudioClick click;
  };
  const std::vector<Row> rows = {
      {AudioStatus::Idle, "Play", AudioClick::Play},
      {AudioStatus::Loading, "Loading\xE2\x80\xA6", AudioClick::Nothing},
      {AudioStatus::Playing, "Pause", AudioClick::PauseToggle},
      {AudioStatus::Paused, "Resume", AudioClick::PauseToggle},
      {AudioStatus::Finished, "Play again", AudioClick::Play},
      {AudioStatus::Failed, "Try again", AudioClick::Play},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(audio_tooltip_for(r.status), r.tooltip);
    EXPECT_EQ(audio_click_for(r.status), r.click) << r.tooltip;
  }
}

}  // namespace
}  // namespace drav::agent
