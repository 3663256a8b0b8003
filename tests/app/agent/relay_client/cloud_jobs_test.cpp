#include <gtest/gtest.h>

#include "account_fixture.h"
#include "agent/relay_client/account/cloud_jobs.h"

namespace drav::test {
namespace {

TEST(JobAnswer, CreationAnswersByStatusThenCode) {
  struct Case {
    long status;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {201, R"({"id":"job-4","state":"queued"})", "Started(job-4)"},
      {201, "not json", "Started()"},
      {400, R"({"message":"bad model"})", "BadRequest(bad model)"},
      {400, "{}", "BadRequest(the relay refused the handoff)"},
      {400, R"({"message":""})", "BadRequest()"},
      {402, R"({"error":"insufficient_credits","need":50,"have":-3})", "NotEnoughCredits(50, -3)"},
      {402, R"({"error":"insufficient_credits","need":"50"})", "NotEnoughCredits(0, 0)"},
      {402, R"({"error":"payment","message":"card"})", "Refused(402, card)"},
      {402, R"({"error":"payment"})", "Refused(402, the relay refused the handoff)"},
      {403, R"({"error":"consent_required"})", "ConsentRequired"},
      {403, R"({"error":"other"})", "Refused(403, the relay refused the handoff)"},
      {409, R"({"error":"handoff_active","conversation_id":"c-1"})", "HandoffActive(c-1)"},
      {409, R"({"error":"not_linked"})", "NotLinked"},
      {409, R"({"error":"queue_full"})", "QueueFull"},
      {409, R"({"error":"busy","message":"later"})", "Refused(409, later)"},
      {200, R"({"id":"x"})", "Refused(200, the relay refused the handoff)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    EXPECT_EQ(relay::job_answer_text(relay::read_job_answer(c.status, c.body)), c.want);
  }
}

TEST(JobAnswer, TheJobRecordTakesOnlyWhatFitsItsType) {
  const relay::CloudRun r = relay::read_cloud_run(
      R"({"id":"j","state":"running","deadline":1700000000,"kind":"handoff","branch":"main","compute_at_deadline":-5,)"
      R"("compute_credits_per_hour":12,"running_credits":"3.5","billed_credits":7,"spent_credits":"9","ended":-1,)"
      R"("end_reason":"deadline","turns":4294967297})");
  EXPECT_EQ(r.id, "j");
  EXPECT_EQ(r.state, "running");
  EXPECT_EQ(r.deadline, 1700000000u);
  EXPECT_EQ(r.kind, "handoff");
  EXPECT_EQ(r.compute_at_deadline, -5);
  EXPECT_EQ(r.compute_credits_per_hour, 12);
  EXPECT_EQ(r.running_credits, std::optional<std::string>("3.5"));
  EXPECT_EQ(r.billed_credits, 7);
  EXPECT_EQ(r.spent_credits, 0);
  EXPECT_EQ(r.ended, 0u);
  EXPECT_EQ(r.turns, 1u);  // the low 32 bits
  EXPECT_EQ(relay::read_cloud_run(R"({"running_credits":5})").running_credits, std::nullopt);
}

TEST(JobAnswer, TheJobsListHidesFinishedJobsAndCutsTitles) {
  const std::string long_title(100, 'T');
  std::string accented;
  for (int i = 0; i < 90; ++i) accented += "\xC3\xA9";
  const auto tasks = relay::collect_cloud_tasks(
      R"([{"id":"a","state":"running","title":")" + long_title + R"("},)"
      R"({"id":"b","state":"done"},{"id":"c","state":"ended"},{"id":"d","state":"failed"},)"
      R"({"id":"e","state":"expired"},{"id":"f","state":"cancelled"},{"id":"g","status":"done"},)"
      R"({"id":"h","state":7,"status":"queued","prompt":"fix it"},{"id":"i","state":""},)"
      R"({"id":"j","state":"Done","kind":"","title":")" + accented + R"("},{"kind":5}])");
  ASSERT_EQ(tasks.size(), 5u);
  EXPECT_EQ(tasks[0].title, std::string(80, 'T'));
  EXPECT_EQ(tasks[0].kind, "task");
  EXPECT_EQ(tasks[1].id, "h");
  EXPECT_EQ(tasks[1].state, "queued");
  EXPECT_EQ(tasks[1].title, "fix it");
  EXPECT_EQ(tasks[2].id, "i");
  EXPECT_EQ(tasks[2].title, "Cloud task");
  EXPECT_EQ(tasks[3].kind, "");
  EXPECT_EQ(tasks[3].title.size(), 160u);  // 80 characters of two bytes
  EXPECT_EQ(tasks[4].id, "");
  EXPECT_EQ(tasks[4].kind, "task");
}

class CloudJobs : public AccountTest {};

nlohmann::json job_fault(const char* method, const char* path, int status, std::string body) {
  return {{"method", method}, {"path", path}, {"status", status}, {"body", std::move(body)}};
}

TEST_F(CloudJobs, StartingACloudTaskSendsItsBodyThenLaunches) {
  start_relay(nlohmann::json::object());
  relay::CloudRunRequest r;
  r.prompt = "  ship it \n";
  r.conversation_id = "conv-1";
  r.model = "auto";
  r.deadline_secs = 7200;
  r.autonomous = true;
  const auto started = relay::start_cloud_run(r);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(*started, "job-1");
  const auto bodies = relay_events("body");
  ASSERT_EQ(bodies.size(), 2u);
  const auto sent = nlohmann::json::parse(bodies[0]["body"].get<std::string>());
  EXPECT_EQ(sent, (nlohmann::json{{"kind", "task"}, {"prompt", "  ship it \n"}, {"autonomous", true},
                                  {"deadline_secs", 7200}, {"conversation_id", "conv-1"}}));
  EXPECT_EQ(requests(), (std::vector<std::string>{"POST /v1/jobs", "POST /v1/jobs/job-1/launch"}));
  r.model = "AUTO";
  r.cwd = "/w";
  r.conversation_id.clear();
  (void)relay::start_cloud_run(r);
  const auto second = nlohmann::json::parse(relay_events("body")[2]["body"].get<std::string>());
  EXPECT_EQ(second["model"], "AUTO");
  EXPECT_EQ(second["cwd"], "/w");
  EXPECT_FALSE(second.contains("conversation_id"));
  r.prompt = " \t\n";
  EXPECT_EQ(relay::start_cloud_run(r).error().message, "nothing to run in the background \xE2\x80\x94 type a prompt first");
  EXPECT_EQ(requests().size(), 4u);
}

TEST_F(CloudJobs, EveryStartFailureHasItsText) {
  struct Case {
    nlohmann::json faults;
    std::string want;
  };
  const std::string created = R"({"id":"job-1","state":"queued"})";
  const Case cases[] = {
      {{job_fault("POST", "/v1/jobs", 409, R"({"error":"handoff_active"})")},
       "a phone handoff is already active on this conversation"},
      {{job_fault("POST", "/v1/jobs", 402, R"({"error":"insufficient_credits","need":40,"have":2})")},
       "not enough credits for a cloud task (need 40, have 2)"},
      {{job_fault("POST", "/v1/jobs", 403, R"({"error":"consent_required"})")},
       "accept Telegram consent in Settings before a cloud task"},
      {{job_fault("POST", "/v1/jobs", 409, R"({"error":"not_linked"})")},
       "link Telegram in Settings to get updates while the cloud works"},
      {{job_fault("POST", "/v1/jobs", 409, R"({"error":"queue_full"})")},
       "the cloud job queue is full \xE2\x80\x94 try again shortly"},
      {{job_fault("POST", "/v1/jobs", 400, "{}")}, "the relay refused the handoff"},
      {{job_fault("POST", "/v1/jobs", 500, R"({"message":"busy"})")}, "relay refused (500): busy"},
      {{job_fault("POST", "/v1/jobs", 201, created), job_fault("POST", "/v1/jobs/job-1/launch", 200, "{}")},
       "launch refused (200): the relay reported a launch with no task"},
      {{job_fault("POST", "/v1/jobs", 201, created), job_fault("POST", "/v1/jobs/job-1/launch", 200, R"({"task_arn":""})")},
       "launch refused (200): the relay reported a launch with no task"},
      {{job_fault("POST", "/v1/jobs", 201, created),
        job_fault("POST", "/v1/jobs/job-1/launch", 409, R"({"error":"anything"})")},
       "that job was already started"},
      {{job_fault("POST", "/v1/jobs", 201, created), job_fault("POST", "/v1/jobs/job-1/launch", 410, "{}")},
       "the job expired before it could start"},
      {{job_fault("POST", "/v1/jobs", 201, created),
        job_fault("POST", "/v1/jobs/job-1/launch", 503, R"({"error":"launch_unconfigured"})")},
       "this relay has no cloud workers configured"},
      {{job_fault("POST", "/v1/jobs", 201, created), job_fault("POST", "/v1/jobs/job-1/launch", 503, "{}")},
       "launch refused (503): the relay could not start it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    start_relay({{"faults", c.faults}});
    relay::CloudRunRequest r;
    r.prompt = "go";
    EXPECT_EQ(relay::start_cloud_run(r).error().message, c.want);
  }
}

TEST_F(CloudJobs, TheJobOperationsReadTheirAnswers) {
  start_relay({{"jobs", {{"j 1", {{"id", "j 1"}, {"state", "running"}}}, {"noid", {{"state", "running"}}}}},
               {"faults", {job_fault("POST", "/v1/jobs/j 1/repo-token", 409, R"({"error":"no_repo"})"),
                           job_fault("POST", "/v1/jobs/j 1/repo-token", 409, R"({"error":"github_not_installed"})"),
                           job_fault("POST", "/v1/jobs/j 1/repo-token", 503, R"({"error":"github_unconfigured"})"),
                           job_fault("POST", "/v1/jobs/j 1/repo-token", 409, R"({"error":"other"})")}}});
  auto job = relay::fetch_cloud_job("j 1");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, "running");
  EXPECT_EQ(relay_events("account").back()["raw_path"], "/v1/jobs/j%201");
  EXPECT_FALSE(relay::fetch_cloud_job("noid"));
  EXPECT_FALSE(relay::fetch_cloud_job("missing"));
  using A = relay::RepoTokenAnswer;
  EXPECT_EQ(relay::mint_repo_token("j 1"), A::NoRepo);
  EXPECT_EQ(relay::mint_repo_token("j 1"), A::GithubNotInstalled);
  EXPECT_EQ(relay::mint_repo_token("j 1"), A::GithubUnconfigured);
  EXPECT_EQ(relay::mint_repo_token("j 1"), A::Failed);
  EXPECT_EQ(relay::mint_repo_token("j 1"), A::Minted);
  EXPECT_TRUE(relay::cancel_cloud_job("j 1"));
  EXPECT_FALSE(relay::cancel_cloud_job("missing"));
  relay_->stop();
  EXPECT_EQ(relay::mint_repo_token("j 1"), A::Failed);
  EXPECT_FALSE(relay::cancel_cloud_job("j 1"));
  EXPECT_TRUE(std::holds_alternative<relay::launch::Unreachable>(relay::launch_cloud_task("j 1")));
}

TEST_F(CloudJobs, TheListOfUnfinishedJobs) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // the error, or the ids
  };
  const Case cases[] = {
      {200, R"({"jobs":[{"id":"a","state":"running"},{"id":"b","state":"done"}]})", "a"},
      {200, R"({"other":1})", ""},
      {200, R"({"jobs":{}})", ""},
      {200, "not json", ""},
      {401, "{}", "sign in to Drav to see cloud jobs"},
      {403, "{}", "sign in to Drav to see cloud jobs"},
      {500, "{}", "relay answered HTTP 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    start_relay({{"faults", {job_fault("GET", "/v1/jobs", c.status, c.body)}}});
    auto r = relay::list_cloud_jobs();
    std::string got;
    if (r)
      for (const auto& t : *r) got += t.id;
    else
      got = r.error().message;
    EXPECT_EQ(got, c.want);
  }
  relay_->stop();
  auto down = relay::list_cloud_jobs();
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().message.starts_with("could not reach the relay: ")) << down.error().message;
}

}  // namespace
}  // namespace drav::test
