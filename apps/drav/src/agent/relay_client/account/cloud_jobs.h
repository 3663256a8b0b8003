#pragma once
// The relay's job interface: starting a cloud task, the jobs list, and the job operations the
// hand-off uses (read, launch, repository token, cancel).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/result.h"


namespace drav::relay {

struct CloudRunRequest {
  std::string prompt;
  std::string conversation_id;
  std::string cwd;
  std::string model;
  std::uint64_t deadline_secs = 7200;
  bool autonomous = false;
};

struct CloudRun {
  std::string id;
  std::string state;
  std::uint64_t deadline = 0;
  std::string kind;
  std::string branch;
  std::int64_t compute_at_deadline = 0;
  std::int64_t compute_credits_per_hour = 0;
  std::optional<std::string> running_credits;
  std::int64_t billed_credits = 0;
  std::int64_t spent_credits = 0;
  std::uint64_t ended = 0;
  std::string end_reason;
  std::uint32_t turns = 0;
};

struct CloudTask {
  std::string id;
  std::string kind;
  std::string state;
  std::string title;
};

namespace job {
struct Started {
  CloudRun run;
};
struct BadRequest {
  std::string message;
};
struct NotEnoughCredits {
  std::int64_t need = 0;
  std::int64_t have = 0;
};
struct ConsentRequired {};
struct HandoffActive {
  std::string conversation_id;
};
struct NotLinked {};
struct QueueFull {};
struct Refused {
  long status = 0;
  std::string message;
};
}  // namespace job
using JobAnswer = std::variant<job::Started, job::BadRequest, job::NotEnoughCredits, job::ConsentRequired,
                               job::HandoffActive, job::NotLinked, job::QueueFull, job::Refused>;

namespace launch {
struct Launched {
  std::string task_arn;
};
struct Unconfigured {};
struct AlreadyStarted {};
struct Expired {};
struct Refused {
  long status = 0;
  std::string message;
};
struct Unreachable {
  std::string text;
};
}  // namespace launch
using LaunchAnswer = std::variant<launch::Launched, launch::Unconfigured, launch::AlreadyStarted, launch::Expired,
                                  launch::Refused, launch::Unreachable>;

enum class RepoTokenAnswer : std::uint8_t { Minted, NoRepo, GithubNotInstalled, GithubUnconfigured, Failed };

// The answer's body as text (not JSON counts as an object without members).
JobAnswer read_job_answer(long status, std::string_view body);
CloudRun read_cloud_run(std::string_view body);
std::optional<CloudTask> read_cloud_task_text(std::string_view entry_json);
std::vector<CloudTask> collect_cloud_tasks(std::string_view array_json);
// "Started", "Refused(402, …)", … for logs and tests.
std::string job_answer_text(const JobAnswer& a);
std::string launch_answer_text(const LaunchAnswer& a);

std::string cloud_run_body(const CloudRunRequest& r);
// The job's id, or the text for the user.
Result<std::string> start_cloud_run(const CloudRunRequest& r);
LaunchAnswer launch_cloud_task(std::string_view job_id);
std::optional<CloudRun> fetch_cloud_job(std::string_view job_id);
bool cancel_cloud_job(std::string_view job_id);
RepoTokenAnswer mint_repo_token(std::string_view job_id);
Result<std::vector<CloudTask>> list_cloud_jobs();

// Starts the "drav-cloud-task" thread; its one toast reports the start.
void start_cloud_run_job(CloudRunRequest r);
std::atomic<std::uint64_t>& started_cloud_task_counter();
std::uint64_t take_started_cloud_tasks();

}  // namespace drav::relay
