/*
 * Runs the hand-off of a conversation to the cloud, and the take-back from it, against a scripted
 * account relay. Tests compare three records: the events reported to the caller, the requests the
 * relay received and the app's own logged events. The hand-off worker mostly runs on the test's
 * thread, while the take-back runs behind its channel. Its sleeps are replaced by steps of a
 * manual clock, so long waits pass at once. These hooks are shared by the whole process, so the
 * fixture sets them before each test and clears them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/agent/relay_client/account_fixture.h"
#include "agent/remote/handoff.h"
#include "agent/relay_client/turn/turn_start.h"
#include "app/services/handoff_git.h"
#include "drav/core/clock.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

nlohmann::json handoff_fault(const char* method, std::string path, int status, std::string body) {
  return {{"method", method}, {"path", std::move(path)}, {"status", status}, {"body", std::move(body)}};
}
// The request gets no answer at all, which the worker must tell apart from a refusal: a 503 on
// creation is CreateRefused, a drop is CreateUnreachable.
nlohmann::json dropped(const char* method, std::string path) {
  return {{"method", method}, {"path", std::move(path)}, {"drop", true}};
}

class HandoffWorker : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The file has to exist under the same id as spec_.conversation_id, because uploading it is
    // the worker's first request.
    write_bytes(file(), R"({"items":[{"role":"user","text":"go"}],"updated_at":12})");
    spec_.conversation_id = "conv-h";
    spec_.cwd = "/work/site";
    spec_.model = "m-1";
    spec_.deadline_secs = 7200;
  }
  fs::path file() const { return convos() / "conv-h.json"; }
  // Runs the worker here; each event as a short word.
  std::vector<std::string> run() {
    std::vector<std::string> out;
    // The worker calls back on this thread and has returned before out is handed on, so capturing
    // by reference holds.
    relay::handoff_worker(
        [&](relay::HandoffEvent e) {
          if (auto* p = std::get_if<relay::handoff_event::Progress>(&e)) out.push_back("Progress " + std::to_string(p->step));
          else if (auto* h = std::get_if<relay::handoff_event::HandedOff>(&e)) {
            // Set on success alone and kept after the run, so a test with several runs must reset
            // it to avoid seeing an earlier record.
            record_ = h->record;
            out.push_back("HandedOff " + h->record.job_id);
          } else {
            // std::get throws for any other alternative, so a new kind of event cannot pass as a
            // failure unnoticed.
            out.push_back("Failed " + std::string(relay::handoff_error_name(std::get<relay::handoff_event::Failed>(e).error)));
          }
        },
        file(), spec_);
    return out;
  }
  // Gives the first body posted to create a job, or JSON null if none was posted. The relay logs
  // bodies as text, hence the second parse.
  nlohmann::json job_body() {
    for (const auto& b : relay_events("body"))
      if (b["method"] == "POST" && b["path"] == "/v1/jobs") return nlohmann::json::parse(b["body"].get<std::string>());
    return nullptr;
  }
  relay::HandoffSpec spec_;
  std::optional<agent::Handoff> record_;
};

TEST_F(HandoffWorker, WithoutARepositoryNoTokenIsMintedAndNoStepTwoIsSent) {
  start_relay({{"create", {{"status", 201}, {"body", {{"id", "job-1"}, {"state", "queued"}, {"deadline", 1800000000},
                                                       {"running_credits", "12"}}}}}});
  // Step 2 is the repository token. spec_ has no repo here, so the count goes from 1 to 3 and no
  // repo-token request is sent.
  EXPECT_EQ(run(), (std::vector<std::string>{"Progress 0", "Progress 1", "Progress 3", "HandedOff job-1"}));
  EXPECT_EQ(requests(), (std::vector<std::string>{"PUT /v1/conversations/conv-h", "POST /v1/jobs",
                                                  "POST /v1/jobs/job-1/launch"}));
  // The whole object is compared, so a repo or branch key sent without a repository would fail the
  // test.
  EXPECT_EQ(job_body(), (nlohmann::json{{"kind", "handoff"}, {"conversation_id", "conv-h"}, {"cwd", "/work/site"},
                                        {"model", "m-1"}, {"deadline_secs", 7200}}));
  ASSERT_TRUE(record_);
  EXPECT_EQ(record_->deadline, 1800000000u);
  EXPECT_EQ(record_->cost, std::optional<std::string>("12"));
  // This time comes from the real clock, so only a lower bound can be checked.
  EXPECT_GT(record_->started_epoch, 1700000000u);
  // The log carries the length of the task's ARN and not the ARN itself.
  EXPECT_EQ(events("handoff_started"),
            std::vector<std::string>{R"({"event":"handoff_started","arn_bytes":)" +
                                     std::to_string(std::string("arn:aws:ecs:task/job-1").size()) + "}"});
}

TEST_F(HandoffWorker, OnlyAMissingGithubAppStopsAtTheToken) {
  spec_.repo = "acme/site";
  spec_.branch = "";
  // None of these three answers stops the hand-off: two 409s with a named error and a 500 with an
  // empty object. The worker goes on to launch without a token.
  for (const char* ok : {R"({"error":"no_repo"})", R"({"error":"github_unconfigured"})", "{}"}) {
    SCOPED_TRACE(ok);
    start_relay({{"faults", {handoff_fault("POST", "/v1/jobs/job-1/repo-token", std::string(ok) == "{}" ? 500 : 409, ok)}}});
    EXPECT_EQ(run(), (std::vector<std::string>{"Progress 0", "Progress 1", "Progress 2", "Progress 3", "HandedOff job-1"}));
    EXPECT_EQ(job_body()["repo"], "acme/site");
    EXPECT_EQ(job_body()["branch"], "");
  }
  // The same 409 status with this error name does stop it. The job already exists by then, so it
  // has to be deleted again, which is logged as `forget`.
  start_relay({{"faults", {handoff_fault("POST", "/v1/jobs/job-1/repo-token", 409, R"({"error":"github_not_installed"})")}}});
  EXPECT_EQ(run(), (std::vector<std::string>{"Progress 0", "Progress 1", "Progress 2", "Failed GithubAppMissing"}));
  EXPECT_EQ(requests().back(), "DELETE /v1/jobs/job-1");
  EXPECT_EQ(events("handoff_rollback").back(), R"({"event":"handoff_rollback","action":"forget","ok":true})");
}

TEST_F(HandoffWorker, AnUnansweredLaunchIsCheckedAgainstTheJob) {
  // rollback is the log line expected, or nothing if no line may be added; cancelled says whether
  // the job must be deleted.
  struct Case {
    const char* name;
    nlohmann::json account;
    std::vector<std::string> events;
    std::optional<std::string> rollback;
    bool cancelled;
  };
  // After a dropped launch the worker cannot know whether the job started, so it looks at the job.
  // A queued job did not start and is deleted as `forget-verified`; a running one counts as handed
  // over. If the job cannot be read it is kept, since it may be running. Refusals are plain
  // answers: 409 leaves the job alone and 410 deletes it.
  const auto drop = nlohmann::json::array({dropped("POST", "/v1/jobs/job-1/launch")});
  const Case cases[] = {
      {"queued", {{"faults", drop}}, {"Progress 0", "Progress 1", "Progress 3", "Failed LaunchUnreachable"},
       R"({"event":"handoff_rollback","action":"forget-verified","ok":true})", true},
      {"running",
       {{"faults", drop}, {"create", {{"status", 201}, {"body", {{"id", "job-1"}, {"state", "running"}}}}}},
       {"Progress 0", "Progress 1", "Progress 3", "HandedOff job-1"}, std::nullopt, false},
      {"unreadable",
       {{"faults", {dropped("POST", "/v1/jobs/job-1/launch"), handoff_fault("GET", "/v1/jobs/job-1", 404, "{}"),
                    handoff_fault("GET", "/v1/jobs/job-1", 404, "{}")}}},
       {"Progress 0", "Progress 1", "Progress 3", "Failed LaunchUnreachable"},
       R"({"event":"handoff_rollback","action":"kept-claimed","ok":true})", false},
      {"already started", {{"faults", {handoff_fault("POST", "/v1/jobs/job-1/launch", 409, "{}")}}},
       {"Progress 0", "Progress 1", "Progress 3", "Failed AlreadyStarted"}, std::nullopt, false},
      {"expired", {{"faults", {handoff_fault("POST", "/v1/jobs/job-1/launch", 410, "{}")}}},
       {"Progress 0", "Progress 1", "Progress 3", "Failed Expired"},
       R"({"event":"handoff_rollback","action":"forget","ok":true})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_relay(c.account);
    // The event log still holds lines from earlier cases, so each case looks at the growth and not
    // at the total.
    const auto before = events("handoff_rollback").size();
    record_.reset();
    EXPECT_EQ(run(), c.events);
    const auto after = events("handoff_rollback");
    if (c.rollback) {
      ASSERT_EQ(after.size(), before + 1);
      EXPECT_EQ(after.back(), *c.rollback);
    } else {
      EXPECT_EQ(after.size(), before);
    }
    const auto r = requests();
    EXPECT_EQ(std::count(r.begin(), r.end(), "DELETE /v1/jobs/job-1"), c.cancelled ? 1 : 0);
    // Holds for the `running` case too: it is handed over on the strength of the job's state,
    // without an answered launch.
    EXPECT_TRUE(events("handoff_started").empty());
  }
}

TEST_F(HandoffWorker, UploadAndCreationFailuresMakeNoJob) {
  struct Case {
    nlohmann::json account;
    const char* want;
  };
  // The first four cases fail at the upload and the last five at the creation of the job. In both
  // groups a dropped request has its own error, apart from the refusals.
  const Case cases[] = {
      {{{"leased", {{"conv-h", {{"holder", "phone"}}}}}}, "Failed WrittenElsewhere"},
      {{{"not_stored", {"conv-h"}}}, "Failed NewerCopyElsewhere"},
      {{{"faults", {handoff_fault("PUT", "/v1/conversations/conv-h", 500, "{}")}}}, "Failed UploadRefused"},
      {{{"faults", {dropped("PUT", "/v1/conversations/conv-h")}}}, "Failed NotSent"},
      {{{"faults", {handoff_fault("POST", "/v1/jobs", 409, R"({"error":"handoff_active"})")}}}, "Failed AlreadyInCloud"},
      {{{"faults", {handoff_fault("POST", "/v1/jobs", 402, R"({"error":"insufficient_credits"})")}}},
       "Failed NotEnoughCredits"},
      {{{"faults", {handoff_fault("POST", "/v1/jobs", 400, "{}")}}}, "Failed BadRequest"},
      {{{"faults", {handoff_fault("POST", "/v1/jobs", 503, "{}")}}}, "Failed CreateRefused"},
      {{{"faults", {dropped("POST", "/v1/jobs")}}}, "Failed CreateUnreachable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    start_relay(c.account);
    auto got = run();
    EXPECT_EQ(got.back(), c.want);
    // No job was made, so there is nothing to roll back and a DELETE would be wrong.
    for (const auto& r : requests()) EXPECT_FALSE(r.starts_with("DELETE")) << r;
  }
  // A lease that names no holder is enough to stop the worker: the upload is sent, but no job is
  // created after it.
  start_relay({{"leased", {{"conv-h", nlohmann::json::object()}}}});
  (void)run();
  EXPECT_EQ(requests(), std::vector<std::string>{"PUT /v1/conversations/conv-h"});
  // Comes last because the setting stays for the rest of the test. The worker then stops within
  // step 0.
  home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  EXPECT_EQ(run(), (std::vector<std::string>{"Progress 0", "Failed SyncOff"}));
}

TEST_F(HandoffWorker, TheThreadReportsOnItsBoundedChannel) {
  start_relay(nlohmann::json::object());
  auto rx = relay::start_handoff(spec_, file());
  // Collects the index of each event's alternative: 0 is Progress and 1 is HandedOff. Without a
  // repository that makes steps 0, 1 and 3, then the result. The loop ends when the channel closes
  // or stays silent for 10 seconds.
  std::vector<std::size_t> kinds;
  while (auto e = rx.recv_timeout(10s)) kinds.push_back(e->index());
  EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 0, 0, 1}));
}

class TakeBack : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The lease is polled every 3 seconds for at most 90. The sleep function notes each wait and
    // moves the clock by the same amount, so the limit is reached without real waiting. Both the
    // function and the clock belong to this fixture, which is why TearDown must put the defaults
    // back before it is gone.
    relay::set_take_back_timings({3000ms, 90s, [this](std::chrono::milliseconds d) {
                                    sleeps_.push_back(d);
                                    clock_.advance(d);
                                  },
                                  &clock_});
    // Uses the app's real git fetch and copies its result into the relay client's own type, so the
    // notes are checked against real repositories.
    relay::set_handoff_branch_fetcher([](const fs::path& folder, const std::string& branch, const std::string& id) {
      const app::TakeBackFetch f = app::fetch_handoff_branch(folder, branch, id);
      return relay::BranchFetch{f.count_known, f.count, f.handoff_branch_exists};
    });
    // The failure text gives the deadline as a local time, and 1800000000 reads as 08:00 only with
    // the zone pinned.
    home_.set_env("TZ", "UTC");
    ::tzset();
    record_.job_id = "job-9";
    record_.branch = "main";
    record_.deadline = 1800000000;  // 08:00 UTC
    record_.started_epoch = 1799990000;
  }
  void TearDown() override {
    relay::set_take_back_timings({});
    relay::set_handoff_branch_fetcher({});
    AccountTest::TearDown();
  }
  // Gathers events until the channel closes or 20 seconds pass without one, so a stuck worker
  // cannot hang the test. The sleep hook fills sleeps_ while the take-back runs, so tests read it
  // after this returns.
  std::vector<relay::TakeBackEvent> take(bool still_running, const fs::path& folder) {
    auto rx = relay::start_take_back("conv-t", record_, folder, still_running);
    std::vector<relay::TakeBackEvent> out;
    while (auto e = rx.recv_timeout(20s)) out.push_back(std::move(*e));
    return out;
  }
  static void git(const fs::path& dir, const std::string& args) {
    // Identity and default branch are given on the command line, so the result does not depend on
    // the machine's git settings. A failed ASSERT only leaves this function; the caller carries
    // on.
    const std::string cmd = "git -C '" + dir.string() + "' -c user.name=t -c user.email=t@e -c init.defaultBranch=main " +
                            args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // A clone whose origin has moved two commits ahead and holds the side branch.
  fs::path repo_with_moved_origin() {
    const fs::path origin = home_.root() / "origin.git", work = home_.root() / "work", phone = home_.root() / "phone";
    fs::create_directories(origin);
    git(origin, "init --bare -q");
    git(home_.root(), "clone -q '" + origin.string() + "' work");
    git(work, "commit -q --allow-empty -m one");
    git(work, "push -q origin HEAD:main");
    // work was cloned before these two commits and never fetches them here, so its origin/main
    // stays two behind. The same push creates the side branch, and the take-back has to discover
    // both.
    git(home_.root(), "clone -q '" + origin.string() + "' phone");
    git(phone, "commit -q --allow-empty -m two");
    git(phone, "commit -q --allow-empty -m three");
    git(phone, "push -q origin HEAD:main HEAD:refs/heads/drav/handoff-conv-t");
    return work;
  }
  core::ManualClock clock_;
  std::vector<std::chrono::milliseconds> sleeps_;
  agent::Handoff record_;
};

TEST_F(TakeBack, ASlowStealWaitsForTheWorkerThenPullsReleasesAndFetches) {
  const fs::path work = repo_with_moved_origin();
  // A steal answered with 202 is accepted but not finished. With worker_reads at 3, the test
  // expects one Waiting event, three sleeps of 3000 ms and three reads of the lease before the job
  // is read.
  start_relay({{"leases", {{"conv-t", {{"holder", "worker:w1"}, {"steal", 202}, {"worker_reads", 3}}}}},
               {"jobs", {{"job-9", {{"id", "job-9"}, {"state", "running"}, {"end_reason", "  "}, {"ended", 0},
                                     {"billed_credits", 4}, {"spent_credits", 6}, {"turns", 3}}}}},
               {"conversations", {{"conv-t", {{"updated_at", 99}, {"body", R"({"items":[1,2]})"}}}}}});
  const auto got = take(true, work);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<relay::take_back::Waiting>(got[0]));
  const auto& s = std::get<relay::take_back::Done>(got[1]).summary;
  // The job's end_reason holds only blanks, so the summary falls back to the reason for a run
  // stopped by a steal.
  EXPECT_EQ(s.end_reason, "stopped_steal");
  EXPECT_EQ(s.started_epoch, 1799990000u);
  EXPECT_EQ(s.billed_credits, 4);
  EXPECT_EQ(s.spent_credits, 6);
  EXPECT_EQ(s.turns, 3u);
  EXPECT_TRUE(s.pulled);
  // The two findings are joined by a line break: first the commits that work lacks, then the side
  // branch.
  EXPECT_EQ(s.note, std::optional<std::string>("2 new commits on origin/main from your phone. Open Review to see "
                                               "them.\nPushed to drav/handoff-conv-t \xE2\x80\x94 your branch had moved."));
  EXPECT_EQ(read_bytes(convos() / "conv-t.json"), R"({"items":[1,2]})");
  EXPECT_EQ(sleeps_, std::vector<std::chrono::milliseconds>(3, 3000ms));
  // The lease is released last, so the conversation stays held while it is being pulled.
  EXPECT_EQ(requests(), (std::vector<std::string>{"POST /v1/leases/conv-t/steal", "GET /v1/leases/conv-t",
                                                  "GET /v1/leases/conv-t", "GET /v1/leases/conv-t", "GET /v1/jobs/job-9",
                                                  "GET /v1/conversations/conv-t", "DELETE /v1/leases/conv-t"}));
  // The release must name this device as the holder, in the form `laptop:` plus the device id.
  const std::string holder = "laptop:" + relay::load_device_id();
  bool released_with_holder = false;
  for (const auto& b : relay_events("body"))
    if (b["method"] == "DELETE") released_with_holder = b["body"] == R"({"holder":")" + holder + R"("})";
  EXPECT_TRUE(released_with_holder);
  EXPECT_EQ(events("handoff_back"), std::vector<std::string>{R"({"event":"handoff_back","how":"take-back","pulled":true})"});
}

TEST_F(TakeBack, TheWaitEndsAfterNinetySecondsWhateverTheLeaseSays) {
  start_relay({{"leases", {{"conv-t", {{"holder", "worker:w1"}, {"steal", 202}, {"worker_reads", 1000}}}}}});
  const auto got = take(true, home_.root());
  ASSERT_EQ(got.size(), 2u);
  // 90 seconds in steps of 3 make 30 sleeps. The lease would show the worker for 1000 reads, so it
  // is the clock that ends the wait. The take-back still finishes as Done, with nothing pulled and
  // zero credits, as the relay has no job or conversation to give.
  EXPECT_EQ(sleeps_.size(), 30u);
  const auto& s = std::get<relay::take_back::Done>(got[1]).summary;
  EXPECT_FALSE(s.pulled);
  EXPECT_EQ(s.note, std::nullopt);
  EXPECT_EQ(s.billed_credits, 0);
  EXPECT_EQ(s.end_reason, "stopped_steal");
}

TEST_F(TakeBack, AStealWithNoAnswerNamesTheDeadlineAndReleasesNothing) {
  start_relay({{"faults", {dropped("POST", "/v1/leases/conv-t/steal")}}});
  const auto got = take(true, home_.root());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<relay::take_back::Failed>(got[0]).text,
            "Couldn't reach Drav in the cloud \xE2\x80\x94 it keeps this conversation until 08:00. Try Take back again.");
  // Without an answer it is unknown who holds the lease, so the take-back stops after this one
  // request and sends no DELETE.
  EXPECT_EQ(requests(), std::vector<std::string>{"POST /v1/leases/conv-t/steal"});
  EXPECT_TRUE(events("handoff_back").empty());
}

TEST_F(TakeBack, AFinishedRunIsTakenBackWithoutASteal) {
  start_relay({{"jobs", {{"job-9", {{"id", "job-9"}, {"state", "done"}, {"end_reason", "deadline"}, {"ended", 1799999999}}}}},
               {"leases", {{"conv-t", {{"steal", 200}}}}}});
  const auto got = take(false, home_.root());
  ASSERT_EQ(got.size(), 1u);
  const auto& s = std::get<relay::take_back::Done>(got[0]).summary;
  EXPECT_EQ(s.end_reason, "deadline");
  EXPECT_EQ(s.ended, 1799999999u);
  // With still_running false the work begins at reading the job, whose own reason and end time go
  // into the summary. The lease is released all the same.
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /v1/jobs/job-9", "GET /v1/conversations/conv-t",
                                                  "DELETE /v1/leases/conv-t"}));
  // `how` tells the two paths apart: `ended` here, `take-back` after a steal. The relay has no
  // copy of conv-t, so pulled is false.
  EXPECT_EQ(events("handoff_back"), std::vector<std::string>{R"({"event":"handoff_back","how":"ended","pulled":false})"});
}

TEST_F(TakeBack, AQuickStealSendsNoWaiting) {
  start_relay({{"leases", {{"conv-t", {{"holder", "worker:w1"}, {"steal", 200}}}}}});
  const auto got = take(true, home_.root());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<relay::take_back::Done>(got[0]));
  // A 200 means the steal is complete, so there is neither a Waiting event nor a sleep.
  EXPECT_TRUE(sleeps_.empty());
  const auto holder = relay::read_lease_holder("conv-t");
  ASSERT_TRUE(holder);
  // The outer optional says that the lease could be read, the inner one that nobody holds it.
  EXPECT_EQ(*holder, std::nullopt);  // released
  // No new commits and no word on the side branch give no note at all, not a note about zero
  // commits.
  EXPECT_EQ(relay::handoff_branch_note(0, "main", std::nullopt), std::nullopt);
  EXPECT_EQ(relay::format_clock_hhmm(std::numeric_limits<std::int64_t>::max()), "\xE2\x80\x94");
}

}  // namespace
}  // namespace drav::test
