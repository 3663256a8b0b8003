/*
 * Checks the status text and the exit text made from a run's state and its optional stop reason.
 * Neither input decides alone: a reason can turn an idle run into a failed one, while a running
 * one ignores it.
 */
#include "agent/relay_client/turn/run_status.h"

#include <gtest/gtest.h>

namespace {

using namespace drav::relay;

struct StatusCase {
  const char* label;
  RunSummary summary;
  const char* status;
};

TEST(RunStatus, TextsOfEachStateAndReason) {
  // IdleDone reads as done only with Completed or no reason. Detached gives way to Cancelled but
  // not to Completed. Reasons of several lines are cut at the first line end, and a CR before it
  // goes too.
  const StatusCase cases[] = {
      {"running", {RunState::Running, std::nullopt}, "RUNNING"},
      {"running ignores a reason", {RunState::Running, job_stop::Error{"boom"}}, "RUNNING"},
      {"idle after completing", {RunState::IdleDone, job_stop::Completed{}}, "IDLE (done)"},
      {"idle without a reason", {RunState::IdleDone, std::nullopt}, "IDLE (done)"},
      {"failed without a reason", {RunState::Failed, std::nullopt}, "FAILED (failed)"},
      {"failed with an error", {RunState::Failed, job_stop::Error{"disk full"}}, "FAILED (error: disk full)"},
      {"idle past its deadline", {RunState::IdleDone, job_stop::DeadlineExceeded{}}, "FAILED (deadline exceeded)"},
      {"detached and cancelled", {RunState::Detached, job_stop::Cancelled{}}, "FAILED (cancelled)"},
      {"detached and completed", {RunState::Detached, job_stop::Completed{}}, "DETACHED"},
      {"multi-line refusal", {RunState::Failed, job_stop::StartRefused{"no folder\nsecond line\nthird"}},
       "FAILED (start refused: no folder)"},
      {"CRLF line end", {RunState::IdleDone, job_stop::Unrecognised{"odd\r\nrest"}}, "FAILED (unknown stop reason: odd)"},
  };
  for (const StatusCase& c : cases) EXPECT_EQ(job_status_text(c.summary), c.status) << c.label;
  // "error: " and 200 characters: the word keeps 160 characters in all.
  EXPECT_EQ(job_status_text({RunState::Failed, job_stop::Error{std::string(200, 'e')}}),
            "FAILED (error: " + std::string(153, 'e') + ")");
}

TEST(RunStatus, ExitTextIsAbsentOnlyForRunningAndCleanEnds) {
  EXPECT_EQ(job_exit_text({RunState::Running, std::nullopt}), std::nullopt);
  EXPECT_EQ(job_exit_text({RunState::IdleDone, job_stop::Completed{}}), std::nullopt);
  // A clean reason is not enough for silence: the same Completed on a Failed run yields text.
  EXPECT_EQ(job_exit_text({RunState::Failed, job_stop::Completed{}}), std::optional<std::string>("completed"));
}

}  // namespace
