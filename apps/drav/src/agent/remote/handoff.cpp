// The hand-off worker with its rollback, and the take-back through the conversation lease.
#include "agent/remote/handoff.h"

#include <ctime>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/account/cloud_jobs.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "agent/relay_client/turn/turn_start.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"
#include "logsink/events.h"

namespace drav::relay {

namespace fs = std::filesystem;

namespace {

// Process-wide settings shared by setters and workers. Every access takes the mutex, and workers
// copy out what they need before using it, so no sleep or fetch runs under the lock.
struct Slots {
  std::mutex m;
  BranchFetcher fetcher;
  TakeBackTimings timings;
};
Slots& slots() {
  static Slots s;
  return s;
}

// A clock set before 1970 gives 0; a plain cast of the negative count would wrap to a huge time.
std::uint64_t unix_now() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Branch and repo come from the request, the other job facts from the relay's answer. The start is
// this machine's time when the record is made, not a time reported by the job.
agent::Handoff record_of(const CloudRun& job, const HandoffSpec& request) {
  agent::Handoff h;
  h.job_id = job.id;
  h.deadline = job.deadline;
  h.branch = request.branch;
  h.repo = request.repo;
  h.started_epoch = unix_now();
  h.cost = job.running_credits;
  return h;
}

// The same five words count as finished in poll_cloud; a new end state has to be added in both
// places.
bool finished(std::string_view state) {
  return state == "done" || state == "ended" || state == "failed" || state == "expired" || state == "cancelled";
}

// The id is percent-encoded, but the tail is appended as it stands, so callers must pass a ready
// path piece such as "/steal". An empty body sends no content type.
core::HttpResult lease_request(std::string method, std::string_view id, std::string_view tail, std::string body) {
  core::HttpRequest req;
  req.method = std::move(method);
  req.url = relay_base_url() + "/v1/leases/" + core::percent_encode(id) + std::string(tail);
  if (!body.empty()) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = std::move(body);
  }
  req.total_timeout = account_limits().leases;
  return send_relay_request(add_relay_auth(std::move(req)));
}

// The holder goes through the JSON string writer, so quotes or backslashes in it can't break the
// body.
std::string holder_body(std::string_view holder) {
  std::string b = "{\"holder\":";
  core::append_json_string(b, holder);
  return b + "}";
}

HandoffError created_error(const JobAnswer& a) {
  struct V {
    // Present because std::visit needs a case for every alternative; the worker calls this only
    // after finding that the answer is not Started.
    HandoffError operator()(const job::Started&) const { return handoff_error::CreateRefused{201, {}}; }
    HandoffError operator()(const job::BadRequest& b) const { return handoff_error::BadRequest{b.message}; }
    HandoffError operator()(const job::NotEnoughCredits& n) const {
      return handoff_error::NotEnoughCredits{n.need, n.have};
    }
    HandoffError operator()(const job::ConsentRequired&) const { return handoff_error::ConsentRequired{}; }
    HandoffError operator()(const job::HandoffActive&) const { return handoff_error::AlreadyInCloud{}; }
    HandoffError operator()(const job::NotLinked&) const { return handoff_error::NotLinked{}; }
    HandoffError operator()(const job::QueueFull&) const { return handoff_error::QueueFull{}; }
    HandoffError operator()(const job::Refused& r) const { return handoff_error::CreateRefused{r.status, r.message}; }
  };
  return std::visit(V{}, a);
}

}  // namespace

// Looks the name up by the variant's index, so the table must follow the order of the
// alternatives. The static_assert catches a missing or extra name, but not two that are swapped.
std::string_view handoff_error_name(const HandoffError& e) {
  static constexpr std::string_view kNames[] = {
      "NotSaved",       "NewerCopyElsewhere", "WrittenElsewhere", "SyncOff",          "NotSent",
      "UploadRefused",  "AlreadyInCloud",     "NotEnoughCredits", "ConsentRequired",  "NotLinked",
      "QueueFull",      "BadRequest",         "CreateRefused",    "CreateUnreachable", "GithubAppMissing",
      "LaunchUnconfigured", "AlreadyStarted", "Expired",          "LaunchRefused",    "LaunchUnreachable"};
  static_assert(std::size(kNames) == std::variant_size_v<HandoffError>);
  return kNames[e.index()];
}

// Nullopt means the relay stored the copy and the hand-off may go on. Being signed out and having
// sync off are reported as the same error. This runs before a job exists, so a failure here leaves
// nothing to roll back.
std::optional<HandoffError> push_before_handoff(const fs::path& file) {
  const PushOutcome o = push_conversation_now(file);
  struct V {
    std::optional<HandoffError> operator()(const push::Stored&) const { return std::nullopt; }
    std::optional<HandoffError> operator()(const push::Skipped& s) const { return handoff_error::NotSaved{s.reason}; }
    std::optional<HandoffError> operator()(const push::NotStored&) const { return handoff_error::NewerCopyElsewhere{}; }
    std::optional<HandoffError> operator()(const push::Leased&) const { return handoff_error::WrittenElsewhere{}; }
    std::optional<HandoffError> operator()(const push::Rejected&) const { return handoff_error::UploadRefused{}; }
    std::optional<HandoffError> operator()(const push::Unreachable& u) const { return handoff_error::NotSent{u.text}; }
    std::optional<HandoffError> operator()(const push::SignedOut&) const { return handoff_error::SyncOff{}; }
    std::optional<HandoffError> operator()(const push::SyncOff&) const { return handoff_error::SyncOff{}; }
  };
  return std::visit(V{}, o);
}

// Repo and branch travel together: without a repo the branch is left out too, even if one is set.
std::string handoff_job_body(const HandoffSpec& request) {
  json::Value o = json::Value::object();
  o["kind"] = "handoff";
  o["conversation_id"] = request.conversation_id;
  o["cwd"] = request.cwd;
  o["model"] = request.model;
  o["deadline_secs"] = request.deadline_secs;
  if (!request.repo.empty()) {
    o["repo"] = request.repo;
    o["branch"] = request.branch;
  }
  return json::write_value_text(o);
}

bool job_is_not_queued(std::string_view state) { return state != "queued"; }

// Decides by error whether the created job is cancelled. Without a job id there is nothing to
// undo, and errors named in neither branch, such as AlreadyStarted, leave the job alone.
void rollback_handoff(const HandoffError& error, std::optional<std::string_view> job_id) {
  if (!job_id) return;
  using namespace handoff_error;
  if (std::holds_alternative<GithubAppMissing>(error) || std::holds_alternative<LaunchUnconfigured>(error) ||
      std::holds_alternative<Expired>(error) || std::holds_alternative<LaunchRefused>(error)) {
    logsink::log_handoff_rollback_event("forget", cancel_cloud_job(*job_id));
  } else if (std::holds_alternative<LaunchUnreachable>(error)) {
    // An unreachable launch may still have gone through, so the job is asked first. It is
    // cancelled only if it still reads "queued"; if it has moved on or can't be read, it is kept,
    // since cancelling could end a run that has started.
    auto job = fetch_cloud_job(*job_id);
    if (!job || job_is_not_queued(job->state)) logsink::log_handoff_rollback_event("kept-claimed", true);
    else logsink::log_handoff_rollback_event("forget-verified", cancel_cloud_job(*job_id));
  }
}

// Saves the conversation to the relay, creates the job, gets a repo token if there is a repo, then
// launches. Each step depends on the one before, and the first failure ends the worker with a
// single Failed event. Progress 2 is sent only when there is a repo, so a reader may see 0, 1, 3.
void handoff_worker(const HandoffSend& send, const fs::path& file, const HandoffSpec& request) {
  // The rollback finishes before the failure is sent, so whoever reacts to the event finds the
  // cleanup already attempted. The job id is passed only once a job has been created.
  auto fail = [&](HandoffError e, std::optional<std::string_view> job) {
    rollback_handoff(e, job);
    send(handoff_event::Failed{std::move(e)});
  };
  send(handoff_event::Progress{0});
  if (auto e = push_before_handoff(file)) return fail(std::move(*e), std::nullopt);
  send(handoff_event::Progress{1});
  core::HttpRequest req;
  req.method = "POST";
  req.url = relay_base_url() + "/v1/jobs";
  req.headers.emplace_back("Content-Type", "application/json");
  req.body = handoff_job_body(request);
  req.total_timeout = account_limits().conversations;
  auto created = send_relay_request(add_relay_auth(std::move(req)));
  if (!created) return fail(handoff_error::CreateUnreachable{created.error().message}, std::nullopt);
  JobAnswer answer = read_job_answer(created->status, created->body);
  auto* started = std::get_if<job::Started>(&answer);
  if (!started) return fail(created_error(answer), std::nullopt);
  const CloudRun job = std::move(started->run);
  if (!request.repo.empty()) {
    send(handoff_event::Progress{2});
    // Only a missing GitHub app stops the hand-off here; any other token answer goes on to the
    // launch.
    if (mint_repo_token(job.id) == RepoTokenAnswer::GithubNotInstalled)
      return fail(handoff_error::GithubAppMissing{request.repo}, job.id);
  }
  send(handoff_event::Progress{3});
  const LaunchAnswer launched = launch_cloud_task(job.id);
  if (auto* l = std::get_if<launch::Launched>(&launched)) {
    // Logs only the length of the task name, not the name itself.
    logsink::log_handoff_started_event(l->task_arn.size());
    return send(handoff_event::HandedOff{record_of(job, request)});
  }
  // For example, if the launch call times out and the job then reads "running", the hand-off
  // succeeds. If it still reads "queued", the worker fails with LaunchUnreachable, and the
  // rollback reads the job once more before cancelling it.
  const bool unsure = std::holds_alternative<launch::AlreadyStarted>(launched) ||
                      std::holds_alternative<launch::Unreachable>(launched);
  if (unsure) {
    // The launch may have happened after all: a job that left the queue and has not finished
    // holds the conversation, so the hand-off stands on the job's own record.
    if (auto now = fetch_cloud_job(job.id); now && job_is_not_queued(now->state) && !finished(now->state))
      return send(handoff_event::HandedOff{record_of(*now, request)});
  }
  struct V {
    // Not reached, since a launched answer has returned above; the visitor still needs the case.
    HandoffError operator()(const launch::Launched&) const { return handoff_error::AlreadyStarted{}; }
    HandoffError operator()(const launch::Unconfigured&) const { return handoff_error::LaunchUnconfigured{}; }
    HandoffError operator()(const launch::AlreadyStarted&) const { return handoff_error::AlreadyStarted{}; }
    HandoffError operator()(const launch::Expired&) const { return handoff_error::Expired{}; }
    HandoffError operator()(const launch::Refused& r) const { return handoff_error::LaunchRefused{r.status, r.message}; }
    HandoffError operator()(const launch::Unreachable& u) const { return handoff_error::LaunchUnreachable{u.text}; }
  };
  fail(std::visit(V{}, launched), job.id);
}

core::Receiver<HandoffEvent> start_handoff(HandoffSpec request, fs::path file) {
  auto [tx, rx] = core::make_channel<HandoffEvent>(kHandoffChannel);
  // A refused start closes the channel, which its reader takes as a failed hand-off.
  core::spawn_named_or_log("relay-handoff", [tx = std::move(tx), request = std::move(request),
                                             file = std::move(file)]() mutable {
    // A dialog that went away leaves a closed channel; the worker still runs to its end.
    handoff_worker([&](HandoffEvent e) { (void)tx.try_send(std::move(e)); }, file, request);
    // Runs on the worker itself, as its last act, because it concerns this thread's HTTP state.
    core::release_thread_http();
  });
  // The move is spelled out because a structured binding is not moved implicitly on return.
  return std::move(rx);
}

// ---------------------------------------------------------------- take-back

void set_handoff_branch_fetcher(BranchFetcher fetcher) {
  std::lock_guard g(slots().m);
  slots().fetcher = std::move(fetcher);
}

void set_take_back_timings(TakeBackTimings t) {
  std::lock_guard g(slots().m);
  slots().timings = std::move(t);
}

std::string laptop_holder() { return "laptop:" + load_device_id(); }

// Builds up to two lines: the commit count, if there are commits and a branch name, and the side
// branch, if an id is given. With 3 commits on "main" and no id, only the first appears; with
// neither, the result is nullopt, not an empty note. Callers pass the id only when the work went
// to a side branch.
std::optional<std::string> handoff_branch_note(std::uint64_t commits, std::string_view branch,
                                               std::optional<std::string_view> conversation_id) {
  std::string note;
  if (commits > 0 && !branch.empty())
    note = fmt::format("{} new commits on origin/{} from your phone. Open Review to see them.", commits, branch);
  if (conversation_id) {
    if (!note.empty()) note += '\n';
    note += "Pushed to drav/handoff-" + std::string(*conversation_id) + " \xE2\x80\x94 your branch had moved.";
  }
  if (note.empty()) return std::nullopt;
  return note;
}

// Gives the local time as HH:MM. A value outside the range, or one that can't be converted,
// becomes a dash, so callers can put the result straight into a sentence. The range test comes
// first and keeps such values from localtime_r.
std::string format_clock_hhmm(std::int64_t unix_secs) {
  const std::time_t t = static_cast<std::time_t>(unix_secs);
  std::tm tm{};
  if (unix_secs < -62135596800LL || unix_secs > 253402300799LL || !localtime_r(&t, &tm)) return "\xE2\x80\x94";
  char buf[8];
  if (std::strftime(buf, sizeof buf, "%H:%M", &tm) == 0) return "\xE2\x80\x94";
  return buf;
}

// Three outcomes: an error when the relay can't be reached or answers outside 200 to 299, nullopt
// when nobody holds the lease, and otherwise the holder. A body that isn't a JSON object counts as
// not held, and a held lease without a holder text gives an empty string.
Result<std::optional<std::string>> read_lease_holder(std::string_view id) {
  auto r = lease_request("GET", id, "", {});
  if (!r) return fail(r.error().message);
  if (r->status < 200 || r->status > 299) return fail(fmt::format("the relay answered {}", r->status));
  auto v = json::parse_value(r->body);
  if (!v || !v->is_object()) return std::optional<std::string>();
  auto held = v->find("held");
  if (held == v->end() || !held->is_boolean() || !held->get<bool>()) return std::optional<std::string>();
  auto holder = v->find("holder");
  return std::optional<std::string>(holder != v->end() && holder->is_string() ? holder->get<std::string>() : "");
}

// True only if the relay says so outright with "released": true; a success status alone is not
// enough.
bool release_conversation_lease(std::string_view id, std::string_view holder) {
  auto r = lease_request("DELETE", id, "", holder_body(holder));
  if (!r || r->status < 200 || r->status > 299) return false;
  auto v = json::parse_value(r->body);
  if (!v || !v->is_object()) return false;
  auto released = v->find("released");
  return released != v->end() && released->is_boolean() && released->get<bool>();
}

// Polls until the worker lets go or the time limit passes, and does not tell the caller which. The
// steady clock keeps the limit right when the system time is changed. The limit is checked before
// each round, so the wait can overrun by one pause and one request.
void wait_for_worker_release(std::string_view id) {
  TakeBackTimings t;
  {
    std::lock_guard g(slots().m);
    t = slots().timings;
  }
  const core::Clock& clock = t.clock ? *t.clock : core::system_clock();
  const auto start = clock.steady_now();
  while (clock.steady_now() - start < t.limit) {
    if (t.sleep) t.sleep(t.poll);
    else std::this_thread::sleep_for(t.poll);
    auto holder = read_lease_holder(id);
    // A failed read says nothing about the lease, so the wait goes on instead of treating it as
    // released.
    if (!holder) continue;
    // Only a "worker:" holder is waited for; no holder, or a "laptop:" one, ends the wait.
    if (!*holder || !(*holder)->starts_with("worker:")) return;
  }
}

// Order matters: the worker must have had its chance to let go before the job's figures and the
// conversation are fetched, or its last writes could be missed. The lease is given back only after
// the pull. A job that has already ended skips the steal and the wait.
void steal_conversation_lease(core::Sender<TakeBackEvent> tx, const std::string& id, const agent::Handoff& handoff,
                              const fs::path& folder, bool still_running) {
  const std::string holder = laptop_holder();
  if (still_running) {
    auto r = lease_request("POST", id, "/steal", holder_body(holder));
    // Status 200 goes straight on, 202 means the worker still has to let go, and anything else
    // ends the take-back with the hand-off untouched.
    if (!r || (r->status != 200 && r->status != 202)) {
      (void)tx.try_send(take_back::Failed{"Couldn't reach Drav in the cloud \xE2\x80\x94 it keeps this conversation until " +
                                          format_clock_hhmm(static_cast<std::int64_t>(handoff.deadline)) +
                                          ". Try Take back again."});
      return;
    }
    if (r->status == 202) {
      (void)tx.try_send(take_back::Waiting{});
      wait_for_worker_release(id);
    }
  }
  const auto job = fetch_cloud_job(handoff.job_id);
  TakeBackSummary s;
  // The job's own reason wins. The fallback is used only if the job was running when it was taken
  // back; for an ended job without a reason, the field stays empty.
  if (job && !core::trim(job->end_reason).empty()) s.end_reason = job->end_reason;
  else if (still_running) s.end_reason = "stopped_steal";
  s.started_epoch = handoff.started_epoch;
  // An end time of 0 counts as not set, and the current time stands in, as it does when the job
  // can't be read.
  s.ended = job && job->ended != 0 ? job->ended : unix_now();
  if (job) {
    s.billed_credits = job->billed_credits;
    s.spent_credits = job->spent_credits;
    s.turns = job->turns;
  }
  // A failed pull does not stop the take-back; it is passed on in the summary, and the lease is
  // still released.
  s.pulled = pull_conversation_now(id);
  (void)release_conversation_lease(id, holder);
  BranchFetcher fetch;
  {
    std::lock_guard g(slots().m);
    fetch = slots().fetcher;
  }
  if (fetch) {
    // An unknown count is passed as 0, which drops the commit line but keeps the side-branch line
    // if there is one.
    const BranchFetch f = fetch(folder, handoff.branch, id);
    s.note = handoff_branch_note(f.count_known ? f.count : 0, handoff.branch,
                                 f.side_branch ? std::optional<std::string_view>(id) : std::nullopt);
  }
  // The JSON is put together by hand, which works because only fixed words and booleans go in and
  // nothing needs escaping.
  core::write_log_line(std::string("{\"event\":\"handoff_back\",\"how\":\"") + (still_running ? "take-back" : "ended") +
                       "\",\"pulled\":" + (s.pulled ? "true" : "false") + "}");
  (void)tx.try_send(take_back::Done{std::move(s)});
}

// The id, record and folder are moved into the worker, so it doesn't depend on the caller's
// session staying alive. The sender goes with them, and the channel closes when the worker is
// done.
core::Receiver<TakeBackEvent> start_take_back(std::string id, agent::Handoff handoff, fs::path folder,
                                              bool still_running) {
  auto [tx, rx] = core::make_channel<TakeBackEvent>(kTakeBackChannel);
  core::spawn_named_or_log("relay-take-back", [tx = std::move(tx), id = std::move(id), handoff = std::move(handoff),
                                               folder = std::move(folder), still_running]() mutable {
    steal_conversation_lease(std::move(tx), id, handoff, folder, still_running);
    core::release_thread_http();
  });
  return std::move(rx);
}

}  // namespace drav::relay
