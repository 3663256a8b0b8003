// Cloud runs: the job record, the classification of the relay's answers, the six job
// requests and the "drav-cloud-task" worker.
#include "agent/relay_client/account/cloud_jobs.h"

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"
#include "drav/core/utf8.h"
#include "drav/platform/opener.h"

namespace drav::relay {

namespace {

// An unreadable body or one that is not an object becomes an empty object, so the field readers
// below simply find nothing and callers need no separate parse check.
json::Value object_of(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return json::Value::object();
  return std::move(*v);
}

// The pointer refers into `o`, which must outlive it and stay unchanged while it is used. Null
// stands for a missing key and for a value that is not an object.
const json::Value* find(const json::Value& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// A missing key, a value of another type and an empty string all read as "".
std::string str(const json::Value& o, const char* key) {
  auto* m = find(o, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

// The fallback covers only a missing or non-string message; an empty string from the relay is
// kept.
std::string message_or(const json::Value& o, std::string_view fallback) {
  auto* m = find(o, "message");
  return m && m->is_string() ? m->get<std::string>() : std::string(fallback);
}

// Missing, fractional and non-number values read as 0.
std::int64_t i64_of(const json::Value& o, const char* key) {
  auto* m = find(o, key);
  if (!m) return 0;
  if (m->is_number_unsigned()) {
    const auto u = m->get<std::uint64_t>();
    // A value above INT64_MAX also reads as 0 instead of wrapping to a negative amount.
    return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : 0;
  }
  return m->is_number_integer() ? m->get<std::int64_t>() : 0;
}

// Negative and fractional numbers read as 0, like a missing key.
std::uint64_t u64_of(const json::Value& o, const char* key) {
  auto* m = find(o, key);
  return m && m->is_number_unsigned() ? m->get<std::uint64_t>() : 0;
}

// With no arguments this is the collection's address, with an id one job's, and with a tail an
// action on it: id "j1" and tail "launch" end in "/v1/jobs/j1/launch". The id is encoded because
// it comes from outside; the tail is appended as given, so pass it only literal path words.
std::string jobs_url(std::string_view id = {}, std::string_view tail = {}) {
  std::string url = relay_base_url() + "/v1/jobs";
  if (!id.empty() || !tail.empty()) url += "/" + core::percent_encode(id);
  if (!tail.empty()) url += "/" + std::string(tail);
  return url;
}

// The one way out for the job requests here, so they share the authorization and the time limit of
// the conversation calls. An empty body sends no content type. A falsy result means no answer
// came; a refusal is an answer, and callers must check its status.
core::HttpResult job_request(std::string method, std::string url, std::string body = {}) {
  core::HttpRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  if (!body.empty()) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = std::move(body);
  }
  req.total_timeout = account_limits().conversations;
  return send_relay_request(add_relay_auth(std::move(req)));
}

// Never fails: fields that are missing or of the wrong type take empty or zero values. Callers
// that need a real job must look at the id themselves.
CloudRun run_of(const json::Value& v) {
  CloudRun r;
  r.id = str(v, "id");
  r.state = str(v, "state");
  r.deadline = u64_of(v, "deadline");
  r.kind = str(v, "kind");
  r.branch = str(v, "branch");
  r.compute_at_deadline = i64_of(v, "compute_at_deadline");
  r.compute_credits_per_hour = i64_of(v, "compute_credits_per_hour");
  // Taken only when it is a string; otherwise the field keeps its default, unlike the numeric
  // credit fields beside it.
  if (auto* c = find(v, "running_credits"); c && c->is_string()) r.running_credits = c->get<std::string>();
  r.billed_credits = i64_of(v, "billed_credits");
  r.spent_credits = i64_of(v, "spent_credits");
  r.ended = u64_of(v, "ended");
  r.end_reason = str(v, "end_reason");
  r.turns = static_cast<std::uint32_t>(u64_of(v, "turns"));
  return r;
}

// The states after which a job no longer counts as a running task. An unknown or empty state is
// not among them, so such a job stays in the list.
bool finished_state(std::string_view s) {
  return s == "done" || s == "ended" || s == "failed" || s == "expired" || s == "cancelled";
}

std::optional<CloudTask> task_of(const json::Value& e) {
  CloudTask t;
  auto* state = find(e, "state");
  auto* status = find(e, "status");
  // "state" wins over "status" whenever it is a string, even an empty one; "status" is read only
  // when "state" is missing or of another type.
  t.state = state && state->is_string() ? state->get<std::string>()
            : status && status->is_string() ? status->get<std::string>()
                                            : std::string();
  // A finished job gives no task, which is how the lists come to hold unfinished ones only.
  if (finished_state(t.state)) return std::nullopt;
  t.id = str(e, "id");
  auto* kind = find(e, "kind");
  t.kind = kind && kind->is_string() ? kind->get<std::string>() : std::string("task");
  auto* title = find(e, "title");
  auto* prompt = find(e, "prompt");
  // The title falls back to the prompt and then to a fixed text. Prompts can be long, so the cut
  // to 80 characters follows whichever was chosen.
  t.title = title && title->is_string()   ? title->get<std::string>()
            : prompt && prompt->is_string() ? prompt->get<std::string>()
                                            : std::string("Cloud task");
  t.title = std::string(core::truncate_chars(t.title, 80));
  return t;
}

// Keeps the relay's order and leaves out finished entries; a value that is not an array gives an
// empty list.
std::vector<CloudTask> tasks_of(const json::Value& array) {
  std::vector<CloudTask> out;
  if (!array.is_array()) return out;
  for (const auto& e : array)
    if (auto t = task_of(e)) out.push_back(std::move(*t));
  return out;
}

}  // namespace

// Sorts the answer to a job creation by status and, for 402, 403 and 409, by the error code as
// well. Both must match: a 409 with "queue_full" is QueueFull, but a 409 with an unknown code
// falls through to Refused with its status. Only 201 counts as started, so a plain 200 is Refused
// too.
JobAnswer read_job_answer(long status, std::string_view body) {
  const json::Value v = object_of(body);
  const std::string error = str(v, "error");
  if (status == 201) return job::Started{run_of(v)};
  if (status == 400) return job::BadRequest{message_or(v, "the relay refused the handoff")};
  if (status == 402 && error == "insufficient_credits") return job::NotEnoughCredits{i64_of(v, "need"), i64_of(v, "have")};
  if (status == 403 && error == "consent_required") return job::ConsentRequired{};
  if (status == 409 && error == "handoff_active") return job::HandoffActive{str(v, "conversation_id")};
  if (status == 409 && error == "not_linked") return job::NotLinked{};
  if (status == 409 && error == "queue_full") return job::QueueFull{};
  return job::Refused{status, message_or(v, "the relay refused the handoff")};
}

// An unreadable body gives a run with an empty id rather than an error.
CloudRun read_cloud_run(std::string_view body) { return run_of(object_of(body)); }

// Nothing comes back both for text that does not parse and for a job that has finished.
std::optional<CloudTask> read_cloud_task_text(std::string_view entry_json) {
  auto v = json::parse_value(entry_json);
  if (!v) return std::nullopt;
  return task_of(*v);
}

// Expects the bare array, not the object with a "jobs" member that list_cloud_jobs unwraps.
std::vector<CloudTask> collect_cloud_tasks(std::string_view array_json) {
  auto v = json::parse_value(array_json);
  if (!v) return {};
  return tasks_of(*v);
}

// The visitor has one overload for each alternative and no catch-all, so a new kind of answer has
// to be handled here before it compiles.
std::string job_answer_text(const JobAnswer& a) {
  struct V {
    std::string operator()(const job::Started& s) const { return "Started(" + s.run.id + ")"; }
    std::string operator()(const job::BadRequest& b) const { return "BadRequest(" + b.message + ")"; }
    std::string operator()(const job::NotEnoughCredits& n) const {
      return fmt::format("NotEnoughCredits({}, {})", n.need, n.have);
    }
    std::string operator()(const job::ConsentRequired&) const { return "ConsentRequired"; }
    std::string operator()(const job::HandoffActive& h) const { return "HandoffActive(" + h.conversation_id + ")"; }
    std::string operator()(const job::NotLinked&) const { return "NotLinked"; }
    std::string operator()(const job::QueueFull&) const { return "QueueFull"; }
    std::string operator()(const job::Refused& r) const { return fmt::format("Refused({}, {})", r.status, r.message); }
  };
  return std::visit(V{}, a);
}

// Names the outcome with its main detail; the error text carried by Unreachable is left out.
std::string launch_answer_text(const LaunchAnswer& a) {
  struct V {
    std::string operator()(const launch::Launched& l) const { return "Launched(" + l.task_arn + ")"; }
    std::string operator()(const launch::Unconfigured&) const { return "Unconfigured"; }
    std::string operator()(const launch::AlreadyStarted&) const { return "AlreadyStarted"; }
    std::string operator()(const launch::Expired&) const { return "Expired"; }
    std::string operator()(const launch::Refused& r) const { return fmt::format("Refused({}, {})", r.status, r.message); }
    std::string operator()(const launch::Unreachable&) const { return "Unreachable"; }
  };
  return std::visit(V{}, a);
}

std::string cloud_run_body(const CloudRunRequest& r) {
  json::Value o = json::Value::object();
  o["kind"] = "task";
  o["prompt"] = r.prompt;
  o["autonomous"] = r.autonomous;
  o["deadline_secs"] = r.deadline_secs;
  // Optional fields are left out when empty instead of being sent as "". The model "auto" is left
  // out as well, so the request then names no model.
  if (!r.conversation_id.empty()) o["conversation_id"] = r.conversation_id;
  if (!r.cwd.empty()) o["cwd"] = r.cwd;
  if (!r.model.empty() && r.model != "auto") o["model"] = r.model;
  return json::write_value_text(o);
}

// Asks the relay to start a job that already exists; the id is the one its creation returned.
LaunchAnswer launch_cloud_task(std::string_view job_id) {
  auto r = job_request("POST", jobs_url(job_id, "launch"));
  if (!r) return launch::Unreachable{r.error().message};
  const json::Value v = object_of(r->body);
  // A 200 alone is not enough: without a task_arn there is nothing that shows a launch, so it is
  // reported as refused with status 200.
  if (r->status == 200) {
    std::string arn = str(v, "task_arn");
    if (!arn.empty()) return launch::Launched{std::move(arn)};
    return launch::Refused{200, "the relay reported a launch with no task"};
  }
  if (r->status == 409) return launch::AlreadyStarted{};
  if (r->status == 410) return launch::Expired{};
  // A 503 with any other error code goes on to Refused and keeps the relay's message.
  if (r->status == 503 && str(v, "error") == "launch_unconfigured") return launch::Unconfigured{};
  return launch::Refused{r->status, message_or(v, "the relay could not start it")};
}

// Nothing stands for no answer, a status outside 2xx and an unreadable body alike.
std::optional<CloudRun> fetch_cloud_job(std::string_view job_id) {
  auto r = job_request("GET", jobs_url(job_id));
  if (!r || r->status < 200 || r->status > 299) return std::nullopt;
  auto v = json::parse_value(r->body);
  if (!v) return std::nullopt;
  CloudRun run = run_of(*v);
  // run_of accepts any JSON, so the id is what tells a job record from some other answer.
  if (run.id.empty()) return std::nullopt;
  return run;
}

// False covers both a refusal and a request that got no answer, so it does not prove that the job
// is still running.
bool cancel_cloud_job(std::string_view job_id) {
  auto r = job_request("DELETE", jobs_url(job_id));
  return r && r->status >= 200 && r->status <= 299;
}

// On 200 the body is not read: the caller learns that a token was minted but does not receive it.
// The known refusals need status and error code together, and everything else is Failed.
RepoTokenAnswer mint_repo_token(std::string_view job_id) {
  auto r = job_request("POST", jobs_url(job_id, "repo-token"));
  if (!r) return RepoTokenAnswer::Failed;
  if (r->status == 200) return RepoTokenAnswer::Minted;
  const std::string error = str(object_of(r->body), "error");
  if (r->status == 409 && error == "no_repo") return RepoTokenAnswer::NoRepo;
  if (r->status == 409 && error == "github_not_installed") return RepoTokenAnswer::GithubNotInstalled;
  if (r->status == 503 && error == "github_unconfigured") return RepoTokenAnswer::GithubUnconfigured;
  return RepoTokenAnswer::Failed;
}

// Failure and an empty list mean different things: the error carries text for the user, the empty
// list says that no unfinished job was found.
Result<std::vector<CloudTask>> list_cloud_jobs() {
  auto r = job_request("GET", jobs_url());
  if (!r) return fail("could not reach the relay: " + r.error().message);
  if (r->status == 401 || r->status == 403) return fail("sign in to Drav to see cloud jobs");
  if (r->status < 200 || r->status > 299) return fail(fmt::format("relay answered HTTP {}", r->status));
  const json::Value v = object_of(r->body);
  auto* jobs = find(v, "jobs");
  // A 2xx answer without "jobs", or with an unreadable body, counts as an empty list.
  return jobs ? tasks_of(*jobs) : std::vector<CloudTask>{};
}

// Creates the job and then launches it, two requests in a row on the calling thread. Success means
// both worked and gives the job id; any other outcome becomes a failure with text fit to show.
Result<std::string> start_cloud_run(const CloudRunRequest& req) {
  // A prompt of white space alone stops here, before any request is made.
  if (core::trim(req.prompt).empty())
    return fail("nothing to run in the background \xE2\x80\x94 type a prompt first");
  auto created = job_request("POST", jobs_url(), cloud_run_body(req));
  if (!created) return fail("could not reach the relay: " + created.error().message);
  const JobAnswer answer = read_job_answer(created->status, created->body);
  // Only Started passes a value on; each other answer turns into its failure text.
  struct Created {
    Result<std::string> operator()(const job::Started& s) const { return s.run.id; }
    Result<std::string> operator()(const job::HandoffActive&) const {
      return fail("a phone handoff is already active on this conversation");
    }
    Result<std::string> operator()(const job::NotEnoughCredits& n) const {
      return fail(fmt::format("not enough credits for a cloud task (need {}, have {})", n.need, n.have));
    }
    Result<std::string> operator()(const job::ConsentRequired&) const {
      return fail("accept Telegram consent in Settings before a cloud task");
    }
    Result<std::string> operator()(const job::NotLinked&) const {
      return fail("link Telegram in Settings to get updates while the cloud works");
    }
    Result<std::string> operator()(const job::QueueFull&) const {
      return fail("the cloud job queue is full \xE2\x80\x94 try again shortly");
    }
    Result<std::string> operator()(const job::BadRequest& b) const {
      return fail(b.message);
    }
    Result<std::string> operator()(const job::Refused& r) const {
      return fail(fmt::format("relay refused ({}): {}", r.status, r.message));
    }
  };
  auto id = std::visit(Created{}, answer);
  // Without an id there is nothing to launch, and the reads of *id below rely on this return.
  if (!id) return id;
  // A job that was created but not launched is left to the relay.
  const LaunchAnswer launched = launch_cloud_task(*id);
  // Carries the job id along because Launched holds only the task's own identifier, while callers
  // are given the id of the job.
  struct Launch {
    Result<std::string> id;
    Result<std::string> operator()(const launch::Launched&) const { return id; }
    Result<std::string> operator()(const launch::Unconfigured&) const {
      return fail("this relay has no cloud workers configured");
    }
    Result<std::string> operator()(const launch::AlreadyStarted&) const {
      return fail("that job was already started");
    }
    Result<std::string> operator()(const launch::Expired&) const {
      return fail("the job expired before it could start");
    }
    Result<std::string> operator()(const launch::Refused& r) const {
      return fail(fmt::format("launch refused ({}): {}", r.status, r.message));
    }
    Result<std::string> operator()(const launch::Unreachable& u) const {
      return fail(u.text);
    }
  };
  return std::visit(Launch{*id}, launched);
}

// Shared by the worker threads that add to it and the reader that empties it, hence atomic. As a
// local static it is set up on first use.
std::atomic<std::uint64_t>& started_cloud_task_counter() {
  static std::atomic<std::uint64_t> n{0};
  return n;
}

// Reads and zeroes in one step, so a start counted by a worker at the same moment is not lost:
// after two starts one call gives 2 and the next gives 0.
std::uint64_t take_started_cloud_tasks() { return started_cloud_task_counter().exchange(0); }

// Returns at once; the worker owns the request and does both relay calls. The outcome reaches the
// user only as a toast, and the counter tells the rest of the program about successes.
void start_cloud_run_job(CloudRunRequest r) {
  const auto started = core::spawn_named("drav-cloud-task", [r = std::move(r)] {
    auto id = start_cloud_run(r);
    if (id) {
      // Counted only after creation and launch have both succeeded, and before the toast appears.
      started_cloud_task_counter().fetch_add(1);
      platform::push_toast(fmt::format("Cloud task started ({}). Telegram will update you; open Jobs to monitor.", *id));
    } else {
      platform::push_toast("Cloud task failed: " + id.error().message);
    }
  });
  // When no thread starts, the body above does not run, so this is the only message the user gets.
  if (!started) platform::push_toast("Could not start a cloud-task worker thread \xE2\x80\x94 try again");
}

}  // namespace drav::relay
