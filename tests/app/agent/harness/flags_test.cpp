/*
 * Checks how stored harness settings and DRAV_HARNESS_ environment variables combine into one set
 * of flags, and the summary line made from them. The fixture runs these tests in a temporary home,
 * and they set a variable and a stored value that disagree, so the result shows which one was
 * used. A separate test covers the words made from a job's stop reason.
 */
#include "agent/harness/flags.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace drav::relay {
namespace {

class HarnessFlagsEnv : public test::TempHomeTest {};

TEST_F(HarnessFlagsEnv, DefaultsAndTheSummaryLine) {
  const HarnessFlags f = harness_flag(settings::DravSettings{});
  EXPECT_EQ(f, HarnessFlags{});
  EXPECT_EQ(harness_flags_summary(f),
            "harness flags: log=live derive=on guards=on compaction=on settled=on prompts=on tools=on events=on "
            "marker=unknown");
}

TEST_F(HarnessFlagsEnv, LogWord) {
  struct Case {
    const char* env;  // null: unset
    const char* stored;
    // Words are trimmed and matched without regard to case. An unknown or empty word gives Off,
    // not the default Live, and an empty variable still overrides the stored "live". A variable
    // that is not UTF-8 counts as unset, so the last row falls back to the stored "shadow".
    HarnessLog want;
  } cases[] = {{" Shadow ", "live", HarnessLog::Shadow}, {"verbose", "live", HarnessLog::Off},
               {"", "live", HarnessLog::Off},            {nullptr, "LIVE", HarnessLog::Live},
               {nullptr, "debug", HarnessLog::Off},      {"\xFF", "shadow", HarnessLog::Shadow}};
  for (const auto& c : cases) {
    if (c.env) temp_home_.set_env("DRAV_HARNESS_LOG", c.env);
    else temp_home_.unset_env("DRAV_HARNESS_LOG");
    settings::HarnessSettings s;
    s.log = c.stored;
    EXPECT_EQ(harness_flag(s).log, c.want) << (c.env ? c.env : "unset") << " / " << c.stored;
  }
}

TEST_F(HarnessFlagsEnv, OnOffWords) {
  settings::HarnessSettings on;
  for (const char* w : {"TRUE", "Yes", "1", " on "}) {
    temp_home_.set_env("DRAV_HARNESS_EVENTS", w);
    // The stored value is the opposite of the expected one in both loops, so the result can come
    // from the variable alone. An unknown word turns the flag off instead of leaving the stored
    // true in place.
    on.events = false;
    EXPECT_TRUE(harness_flag(on).events) << w;
  }
  for (const char* w : {"enabled", "2", ""}) {
    temp_home_.set_env("DRAV_HARNESS_EVENTS", w);
    on.events = true;
    EXPECT_FALSE(harness_flag(on).events) << w;
  }
  temp_home_.unset_env("DRAV_HARNESS_EVENTS");
  settings::HarnessSettings off;
  off.guards = false;
  EXPECT_FALSE(harness_flag(off).guards);
  temp_home_.set_env("DRAV_HARNESS_TOOLS", "off");
  const HarnessFlags f = harness_flag(settings::HarnessSettings{});
  EXPECT_FALSE(f.tools);
  EXPECT_EQ(harness_flags_summary(f),
            "harness flags: log=live derive=on guards=on compaction=on settled=on prompts=on tools=off events=on "
            "marker=unknown");
}

TEST(HarnessFlags, JobOutcomeWord) {
  EXPECT_EQ(job_outcome_word(job_stop::Completed{}), "completed");
  EXPECT_EQ(job_outcome_word(job_stop::Cancelled{}), "cancelled");
  EXPECT_EQ(job_outcome_word(job_stop::DeadlineExceeded{}), "deadline exceeded");
  EXPECT_EQ(job_outcome_word(job_stop::StartRefused{"no slot"}), "start refused: no slot");
  EXPECT_EQ(job_outcome_word(job_stop::Unrecognised{"odd"}), "unknown stop reason: odd");
  EXPECT_EQ(job_outcome_word(job_stop::Error{"first\r\nsecond\nthird"}), "error: first");
  const std::string long_line(500, 'x');
  // The limit is 160 characters with the prefix counted: 7 for "error: " and 153 of the message.
  EXPECT_EQ(job_outcome_word(job_stop::Error{long_line}), "error: " + std::string(153, 'x'));
  // Characters, not bytes.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
  std::string want = "error: ";
  for (int i = 0; i < 153; ++i) want += "\xC3\xA9";
  EXPECT_EQ(job_outcome_word(job_stop::Error{wide}), want);
}

}  // namespace
}  // namespace drav::relay
