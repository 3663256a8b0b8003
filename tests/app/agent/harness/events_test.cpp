/*
 * Checks the line that turn_end_text gives when a turn ends or is nudged, over a range of status
 * values. The status picks a glyph and either a fixed sentence or the text it carries. The tests
 * compare whole strings, so a change of wording, spacing or glyph in the code under test has to be
 * made here as well.
 */
#include "agent/harness/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drav::relay {
namespace {

namespace ts = turn_status;

TEST(TurnEndText, EveryKind) {
  struct Case {
    TurnStatus status;
    std::string line;
  };
  // A carried text is used as it is, without trimming, and glyph and text are joined by one space.
  // So " slow " gives two spaces after the clock, and an empty text leaves the glyph and a
  // trailing space.
  const std::vector<Case> cases = {
      {kTurnStopped, "\u23F9 Stopped."},
      {ts::Lock{""}, "\U0001F512 "},
      {ts::Lock{"Sign in again."}, "\U0001F512 Sign in again."},
      {ts::Bolt{"out of credits\nsee billing"}, "\u26A1 out of credits\nsee billing"},
      {ts::Clock{" slow "}, "\u23F1  slow "},
      {ts::Cross{"failed"}, "\u2717 failed"},
      {ts::CrossOther{"other"}, "\u2717 other"},
      {kTurnToolBudget,
       "\u26A0 Drav reached its tool-call budget for this turn, so work may still be outstanding \u2014 nothing it "
       "already did is lost. Use \"Keep going\" below to carry on from here."},
      {kTurnWorkerGone, "\u2717 The turn ended without a result \u2014 its worker went away."},
      {kTurnDeadline, "\u23F1 The job's deadline passed before this turn finished."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(turn_end_text(c.status), c.line);
  }
  // Glyphs carry no variation selector.
  EXPECT_EQ(turn_end_text(kTurnStopped).substr(0, 3), "\xE2\x8F\xB9");
  EXPECT_EQ(turn_end_text(ts::Cross{""}), "\xE2\x9C\x97 ");
}

TEST(TurnEndText, Nudges) {
  struct Case {
    std::optional<DowngradeKind> kind;
    std::string note;
    std::string line;
  };
  // The kind picks the sentence, with a general one for nullopt. The note follows on a new line
  // only if it holds more than white space, and then it is kept untouched: "  \n " adds nothing,
  // while " keep \n" keeps its spaces and line feed.
  const std::vector<Case> cases = {
      {std::nullopt, "", "\u21BB Drav sent the agent a note about its answer."},
      {DowngradeKind::Unverified, "", "\u21BB Drav asked the agent to check its work before calling it done."},
      {DowngradeKind::Fabricated, "cite it", "\u21BB Drav asked the agent to back up its answer.\ncite it"},
      {DowngradeKind::Promised, "  \n ", "\u21BB Drav asked the agent to do what it said it would do."},
      {DowngradeKind::Unconfirmed, " keep \n", "\u21BB Drav asked the agent to confirm what it had only guessed.\n keep \n"},
      {DowngradeKind::WordsOnly, "", "\u21BB Drav asked the agent to act, or to say why it can't."},
      {DowngradeKind::Unviewed, "", "\u21BB Drav asked the agent to look at the screenshot it took."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(turn_end_text(ts::Nudged{c.kind, c.note}), c.line);
  }
}

TEST(TurnEndText, StopGuardLines) {
  struct Case {
    std::uint8_t rung;
    bool changed;
    std::string line;
  };
  // Rung 0 has its own opening and closing words; 1 and 2 share the other set. The changed flag
  // swaps the part between them, so a turn that did alter something is not reported as having
  // changed nothing.
  const std::vector<Case> cases = {
      {0, false,
       "\u2717 Stopped: I said I would act but did not, after two prompts, and nothing was changed this turn. Ask me "
       "to try again, or ask what is blocking me."},
      {0, true,
       "\u2717 Stopped: I said I would act but did not, after two prompts. Some changes were made earlier in this "
       "turn, but the rest is not done or verified. Ask me to try again, or ask what is blocking me."},
      {2, false,
       "\u2717 Stopped: I keep saying I will do this and then not doing it. Nothing was changed this turn. Tell me to "
       "try one specific step, or ask what is blocking me."},
      {1, true,
       "\u2717 Stopped: I keep saying I will do this and then not doing it. Some changes were made earlier in this "
       "turn, but the rest is not done or verified. Tell me to try one specific step, or ask what is blocking me."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(turn_end_text(ts::StopGuard{c.rung, c.changed}), c.line);
  }
}

}  // namespace
}  // namespace drav::relay
