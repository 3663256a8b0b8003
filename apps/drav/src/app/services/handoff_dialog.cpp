/*
 * Turns an open hand-off dialog into a request, runs that request on a worker thread, and feeds
 * the worker's messages back into the dialog's state. Opening the dialog also starts a folder
 * check on a second thread, whose answer decides whether the request names a repository. Both
 * threads reach the dialog through channels, and only poll_handoff_dialog reads those, so the
 * dialog itself is touched on the caller's side alone. Relay events and errors are translated on
 * the worker's side before they are sent. The one piece of state shared between calls is the slot
 * for a replacement worker, guarded by its mutex.
 */
#include "app/services/handoff_dialog.h"

#include <charconv>
#include <mutex>

#include <fmt/format.h>

#include "agent/remote/handoff.h"
#include "drav/core/http_client.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"

namespace drav::app {

namespace fs = std::filesystem;

// One half alone counts as no repository, so build_handoff_request then leaves out the repository,
// the branch and the root together.
bool has_github_repo(const RepoCheck& c) { return c.github_repo.has_value() && c.branch.has_value(); }

bool handoff_running(const HandoffDialog& d) { return std::holds_alternative<handoff_state::Running>(d.state); }

// The visitor has one overload for each alternative of HandoffError, so an alternative added
// without a text fails to compile instead of showing an empty message.
std::string handoff_error_text(const HandoffError& error) {
  using namespace handoff_error;
  // Wraps a cause in the shared sentence: "the conversation was refused" becomes "Drav in the
  // cloud could not start (the conversation was refused). Nothing was handed off and nothing was
  // billed." Causes are therefore written as fragments, without a capital or a closing full stop.
  auto reason = [](std::string_view r) {
    return "Drav in the cloud could not start (" + std::string(r) + "). Nothing was handed off and nothing was billed.";
  };
  constexpr const char* kNotAvailable = "Not available on this Drav server yet. Nothing was handed off.";
  struct V {
    // A local struct cannot capture, so the lambda comes in as a member. The reference holds
    // because the visitor lives no longer than the visit call.
    decltype(reason)& r;
    std::string operator()(const SaveFailed& e) const { return r("this computer couldn't save it: " + e.detail); }
    std::string operator()(const NewerCopyElsewhere&) const {
      return "Another device has a newer copy of this conversation. Reopen it and try again.";
    }
    std::string operator()(const WriterBusy&) const {
      return "Another device is writing this conversation right now. Try again in a moment.";
    }
    std::string operator()(const SyncOff&) const {
      return "Cloud sync is off, and the handoff needs it \u2014 turn it on in Settings \u25b8 Account.";
    }
    std::string operator()(const SendFailed& e) const { return r("the conversation wouldn't send: " + e.detail); }
    std::string operator()(const Refused&) const { return r("the conversation was refused"); }
    std::string operator()(const OneAtATime&) const {
      return "One conversation at a time can be with Drav in the cloud. End that one first \u2014 send stop from your "
             "phone, or take it back.";
    }
    std::string operator()(const NotEnoughCredits& e) const {
      return fmt::format(
          "That long costs about {} credits of cloud time and this account has {}. Choose a shorter time, or add "
          "credits.",
          e.need, e.have);
    }
    std::string operator()(const TelegramTermsPending&) const {
      return "Accept the updated Telegram terms first \u2014 Drav's replies go to your chat during a handoff.";
    }
    std::string operator()(const PhoneNotLinked&) const {
      return "Link your phone first \u2014 that is where you steer Drav in the cloud from.";
    }
    std::string operator()(const TooManyRuns&) const {
      return r("this account has too many runs open \u2014 finish or forget some first");
    }
    std::string operator()(const Other& e) const { return r(e.detail); }
    std::string operator()(const BookingStatus& e) const {
      // While booking, 404 and 501 read as a server without this feature and give the same text as
      // NotAvailable. Another status, such as 500, is shown with its number and body. LaunchStatus
      // makes no such exception: a 404 there is shown as a number.
      if (e.status == 404 || e.status == 501) return kNotAvailable;
      return r(fmt::format("the server said {}: {}", e.status, e.body));
    }
    std::string operator()(const BookingUnreachable& e) const { return r("Drav couldn't be reached: " + e.detail); }
    std::string operator()(const GitHubAppMissing& e) const {
      return "Drav in the cloud can't reach " + e.repo +
             " \u2014 the Drav GitHub App isn't installed on it. Nothing was handed off and nothing was billed.";
    }
    std::string operator()(const NotAvailable&) const { return kNotAvailable; }
    std::string operator()(const AlreadyStarted&) const {
      return "This conversation had already been started in the cloud. Nothing new was handed off \u2014 check your "
             "phone.";
    }
    std::string operator()(const TimedOut&) const { return r("the time ran out before it started"); }
    std::string operator()(const LaunchStatus& e) const { return r(fmt::format("the server said {}: {}", e.status, e.body)); }
    std::string operator()(const LaunchUnreachable& e) const { return r("Drav couldn't be reached: " + e.detail); }
  };
  return std::visit(V{reason}, error);
}

namespace {

// The relay worker's errors, one for one, under the dialog's names.
HandoffError error_of(const relay::HandoffError& e) {
  namespace r = relay::handoff_error;
  namespace h = handoff_error;
  // Every overload returns the dialog's variant, since std::visit needs one common return type.
  // Details, amounts and status codes are carried over because handoff_error_text prints them; the
  // other errors need only their type.
  struct V {
    HandoffError operator()(const r::NotSaved& x) const { return h::SaveFailed{x.reason}; }
    HandoffError operator()(const r::NewerCopyElsewhere&) const { return h::NewerCopyElsewhere{}; }
    HandoffError operator()(const r::WrittenElsewhere&) const { return h::WriterBusy{}; }
    HandoffError operator()(const r::SyncOff&) const { return h::SyncOff{}; }
    HandoffError operator()(const r::NotSent& x) const { return h::SendFailed{x.text}; }
    HandoffError operator()(const r::UploadRefused&) const { return h::Refused{}; }
    HandoffError operator()(const r::AlreadyInCloud&) const { return h::OneAtATime{}; }
    HandoffError operator()(const r::NotEnoughCredits& x) const { return h::NotEnoughCredits{x.need, x.have}; }
    HandoffError operator()(const r::ConsentRequired&) const { return h::TelegramTermsPending{}; }
    HandoffError operator()(const r::NotLinked&) const { return h::PhoneNotLinked{}; }
    HandoffError operator()(const r::QueueFull&) const { return h::TooManyRuns{}; }
    HandoffError operator()(const r::BadRequest& x) const { return h::Other{x.message}; }
    HandoffError operator()(const r::CreateRefused& x) const { return h::BookingStatus{x.status, x.message}; }
    HandoffError operator()(const r::CreateUnreachable& x) const { return h::BookingUnreachable{x.text}; }
    HandoffError operator()(const r::GithubAppMissing& x) const { return h::GitHubAppMissing{x.repo}; }
    HandoffError operator()(const r::LaunchUnconfigured&) const { return h::NotAvailable{}; }
    HandoffError operator()(const r::AlreadyStarted&) const { return h::AlreadyStarted{}; }
    HandoffError operator()(const r::Expired&) const { return h::TimedOut{}; }
    HandoffError operator()(const r::LaunchRefused& x) const { return h::LaunchStatus{x.status, x.message}; }
    HandoffError operator()(const r::LaunchUnreachable& x) const { return h::LaunchUnreachable{x.text}; }
  };
  return std::visit(V{}, e);
}

// Empty branch and repo strings are not copied, so those fields keep their defaults instead of
// holding an empty text.
Handoff record_of(const agent::Handoff& r) {
  Handoff h;
  h.job_id = r.job_id;
  h.deadline = static_cast<std::int64_t>(r.deadline);
  if (!r.branch.empty()) h.branch = r.branch;
  if (!r.repo.empty()) h.repo = r.repo;
  h.started_epoch = static_cast<std::int64_t>(r.started_epoch);
  if (r.cost) {
    const std::string_view c = core::trim(*r.cost);
    std::uint64_t v = 0;
    // from_chars skips no leading blanks, hence the trim before it. The text "12" stores 12;
    // "abc", or a number too large for 64 bits, gives an error code and cost is left as it was,
    // without failing the hand-off.
    if (std::from_chars(c.data(), c.data() + c.size(), v).ec == std::errc()) h.cost = v;
  }
  return h;
}

// Progress and Failed are tested first, and what remains must be HandedOff: std::get throws for
// another alternative, so a new kind of relay event needs its own branch here.
HandoffMessage message_of(relay::HandoffEvent e) {
  if (auto* p = std::get_if<relay::handoff_event::Progress>(&e)) return handoff_message::Progress{p->step};
  if (auto* f = std::get_if<relay::handoff_event::Failed>(&e)) return handoff_message::Failed{error_of(f->error)};
  return handoff_message::Done{record_of(std::get<relay::handoff_event::HandedOff>(e).record)};
}

// The mutex covers the slot only while it is set or copied, not while a worker runs.
struct WorkerSlot {
  std::mutex m;
  HandoffWorker fake;
};
// A function-local static is built on first use, and the language makes that safe even when two
// threads arrive together.
WorkerSlot& worker_slot() {
  static WorkerSlot s;
  return s;
}

}  // namespace

// While the folder check is still running repo_check is unset, and the request is built without a
// repository, just as for a folder that has none. The request holds copies, so later changes to
// the dialog do not reach it.
HandoffRequest build_handoff_request(const HandoffDialog& d, std::uint64_t seconds) {
  HandoffRequest r;
  if (d.repo_check && has_github_repo(*d.repo_check)) {
    r.repo = d.repo_check->github_repo;
    r.branch = d.repo_check->branch;
    r.root = d.repo_check->root;
  }
  r.conversation_id = d.conversation_id;
  // A path may hold bytes that are not valid UTF-8, while the request carries the folder as text.
  r.working_folder = core::from_utf8_lossy(d.working_folder.string());
  r.carried_text = d.carried_text;
  r.duration_secs = seconds;
  return r;
}

// The check sends a single answer, so room for one is enough. The folder is captured by copy
// because the thread can outlive the caller's path.
core::Receiver<RepoCheck> start_repo_check(const fs::path& folder) {
  auto [tx, rx] = core::bounded_channel<RepoCheck>(1);
  // Unstarted, the worker drops its end: the check then ends with an empty answer.
  core::spawn_named_or_log("handoff-repo-check", [tx = std::move(tx), folder]() mutable {
    (void)tx.send(repository_context(folder));  // a dialog closed meanwhile has dropped its end
  });
  // A structured binding is not moved implicitly on return, so the move has to be spelled out.
  return std::move(rx);
}

HandoffDialog open_handoff_dialog(HandoffOpening o) {
  HandoffDialog d;
  d.cloud_rate = o.cloud_rate;
  // Both paths are read before they are moved from: the folder here for the check, the
  // conversation file for its stem. Moving either one earlier would give the check or the id an
  // emptied path.
  d.repo_receiver = start_repo_check(o.working_folder);
  d.title = std::move(o.title);
  // The relay knows a conversation by its file's name without ".json".
  d.conversation_id = o.conversation_file.stem().string();
  d.working_folder = std::move(o.working_folder);
  d.carried_text = std::move(o.carried_text);
  d.pane_id = o.pane_id;
  d.conversation_file = std::move(o.conversation_file);
  return d;
}

// A request without a repository reaches the relay as empty repo and branch strings.
void relay_handoff_worker(const HandoffRequest& req, const fs::path& file, core::Sender<HandoffMessage>& tx) {
  relay::HandoffSpec handoff;
  handoff.conversation_id = req.conversation_id;
  handoff.repo = req.repo.value_or("");
  handoff.branch = req.branch.value_or("");
  handoff.cwd = req.working_folder;
  handoff.model = req.carried_text;
  handoff.deadline_secs = req.duration_secs;
  // The send result is dropped on purpose: a closed dialog does not interrupt the relay's work,
  // and try_send does not make the worker wait for the next poll.
  relay::handoff_worker([&](relay::HandoffEvent e) { (void)tx.try_send(message_of(std::move(e))); }, file, handoff);
}

// An empty function puts the relay worker back, since start_handoff tests the slot before
// choosing.
void set_handoff_worker_for_tests(HandoffWorker worker) {
  std::lock_guard g(worker_slot().m);
  worker_slot().fake = std::move(worker);
}

void start_handoff(HandoffDialog& d, const HandoffRequest& request) {
  HandoffWorker worker;
  {
    // The worker is copied out under the lock and run without it, so a long run does not block a
    // later set_handoff_worker_for_tests, and replacing the slot leaves a started run alone.
    std::lock_guard g(worker_slot().m);
    worker = worker_slot().fake;
  }
  auto [tx, rx] = core::make_channel<HandoffMessage>(relay::kHandoffChannel);
  // A thread that cannot start drops its sender: the dialog then fails instead of waiting.
  core::spawn_named_or_log("drav-handoff", [tx = std::move(tx), request, file = d.conversation_file,
                                            worker = std::move(worker)]() mutable {
    // A dialog closed meanwhile has dropped its end; the worker still runs to its end.
    if (worker) worker(request, file, tx);
    else relay_handoff_worker(request, file, tx);
    // Comes after the worker and on the same thread, because it concerns this thread's own HTTP
    // use.
    core::release_thread_http();
  });
  // Replacing the state also drops the receiver of an earlier run, so messages from that run can
  // no longer reach the dialog.
  d.state = handoff_state::Running{std::move(rx), 0};
}

// Never waits: both channels are read with try_recv, and an empty one leaves its part of the
// dialog unchanged. The notice is set only by the call that sees the run end, so the caller shows
// it once.
HandoffPoll poll_handoff_dialog(HandoffDialog& d) {
  HandoffPoll out;
  if (d.repo_receiver) {
    if (auto got = d.repo_receiver->try_recv()) {
      d.repo_check = std::move(*got);
      d.repo_receiver.reset();
    } else if (got.error() == core::TryRecvError::Disconnected) {
      // An empty check differs from an unset one: it means the check is over and found nothing, so
      // the dialog stops waiting for it.
      d.repo_check = RepoCheck{};
      d.repo_receiver.reset();
    }
  }
  auto* running = std::get_if<handoff_state::Running>(&d.state);
  while (running) {
    auto got = running->receiver.try_recv();
    if (!got) {
      // A worker gone without its last word would leave the dialog waiting for good.
      if (got.error() == core::TryRecvError::Disconnected) {
        HandoffError e = handoff_error::Other{kHandoffStoppedUnexpectedly};
        out.notice = handoff_error_text(e);
        d.state = handoff_state::Failed{std::move(e)};
      }
      break;
    }
    if (auto* p = std::get_if<handoff_message::Progress>(&*got)) {
      // Steps overwrite each other as the channel drains. With steps 1 and 2 and then Done
      // waiting, one call sets 1, then 2, then ends in Done.
      running->step = p->step;
      continue;
    }
    // The last word ends the run: the receiver goes with the state, nothing after it is read.
    if (auto* done = std::get_if<handoff_message::Done>(&*got)) {
      // The notice and the caller's copy are taken before the record is moved into the state.
      // Assigning the state destroys the Running value that `running` points to, so the loop must
      // be left right after; `got` is a local and stays valid.
      out.notice = "Drav in the cloud has this conversation until " + relay::format_clock_hhmm(done->record.deadline) + ".";
      out.done = done->record;
      d.state = handoff_state::Done{std::move(done->record)};
    } else {
      HandoffError e = std::move(std::get<handoff_message::Failed>(*got).error);
      // The text is built first, as the next line moves the error into the state.
      out.notice = handoff_error_text(e);
      d.state = handoff_state::Failed{std::move(e)};
    }
    break;
  }
  return out;
}

}  // namespace drav::app
