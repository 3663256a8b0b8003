// Jobs around a turn: harness notices, the in-turn checkpoint, the post-turn memory refresh,
// taking a conversation back from its cloud run, the deadline end, and short texts.

#include "agent/around_turn.h"
#include "agent/saved/checkpoint.h"
#include "agent/neighbours.h"
#include "agent/remote/handoff.h"
#include "agent/relay_client/tools/project_memory.h"
#include "agent/session/save_hook.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/session.h"

namespace drav::agent {

namespace {
// A function-local static is built on first use, so a call made while other files' globals are
// still being initialised finds a working mutex.
std::mutex& starter_mutex() {
  static std::mutex m;
  return m;
}
TakeBackStarter& starter() {
  static TakeBackStarter s = start_relay_take_back;
  return s;
}
}  // namespace

void set_take_back_starter(TakeBackStarter s) {
  std::lock_guard g(starter_mutex());
  starter() = std::move(s);
}

// Without a kind the first argument is an empty string, so text 14 still gets its two arguments in
// the same places.
void AgentSession::note_harness_nudge(std::optional<std::uint8_t> kind, std::string_view text) {
  update_streaming_item(std::nullopt);
  push_item(ChatItem::notice(turn_end_text(14, {kind ? std::to_string(*kind) : std::string(), std::string(text)})));
}

// Two events lead to a notice here: a downgraded completion, passed on to note_harness_nudge, and
// a Notice that holds NudgeStopped. Other events return with the transcript untouched.
void AgentSession::note_harness_event(const relay::SessionEvent& e) {
  if (auto* d = std::get_if<relay::se::CompletionDowngraded>(&e)) {
    std::optional<std::uint8_t> kind;
    if (d->kind) kind = static_cast<std::uint8_t>(*d->kind);
    note_harness_nudge(kind, d->notice);
    return;
  }
  const relay::notice::NudgeStopped* stop = nullptr;
  auto pick = [&](const auto& alts) {
    if (auto* n = std::get_if<relay::notice::NudgeStopped>(&alts)) stop = n;
  };
  if (auto* n = std::get_if<relay::se::Notice>(&e)) pick(static_cast<const relay::notice::Alternatives&>(n->notice));
  if (!stop) return;
  update_streaming_item(std::nullopt);
  const bool repeated = stop->rung == relay::NudgeRung::PromisesPastTheLimit;
  push_item(ChatItem::notice(turn_end_text(15, {std::string(repeated ? "1" : "0"), std::string(stop->changed ? "1" : "0")})));
}

void AgentSession::checkpoint_during_turn() {
  const auto now = around_now();
  if (last_checkpoint && now - *last_checkpoint < around_turn_timings().checkpoint) return;
  // The time is stamped before the checks below, so a call that finds no items or no owner also
  // uses up the interval, and the next attempt waits until it has passed.
  last_checkpoint = now;
  if (items.empty()) return;
  auto owner = save_owner(*this);
  if (!owner) return;
  // Also with the harness journal on: the journal keeps the model's messages but not the
  // transcript, so without a checkpoint a crash would lose what the turn streamed and showed.
  if (!conversation_file) save_conversation();
  // The checkpoint is queued against the conversation's file. When the save above has not set one,
  // there is nothing to attach it to and the call gives up until the next interval.
  if (!conversation_file) return;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto convo = conversation_snapshot(*this, *owner, secs < 0 ? 0 : static_cast<std::uint64_t>(secs));
  queue_checkpoint_save(*conversation_file, Checkpoint::make(std::move(convo), history));
}

void AgentSession::start_memory_refresh() {
  // Needs memory turned on, a working folder and a signed-in account; otherwise memory_channel
  // keeps whatever it held.
  if (!memory_enabled || working_folder.empty() || !settings::relay_token()) return;
  auto [tx, rx] = core::make_channel<AgentEvent>(8);
  memory_channel = std::move(rx);
  // The thread gets its own copy of the folder and the sending end, so it does not touch the
  // session object, which may move or end before the worker does.
  core::spawn_named_or_log("memory-check", [tx = std::move(tx), folder = working_folder]() mutable {
    relay::post_turn_memory_worker(std::move(tx), folder);
  });
}

void AgentSession::take_back_from_cloud(bool asked) {
  // A filled take_back slot means a request is already under way, so a second call changes
  // nothing, not even take_back_asked.
  if (!handoff || take_back) return;
  take_back_asked = asked;
  std::filesystem::path folder = working_folder;
  if (folder.empty()) {
    std::error_code ec;
    folder = std::filesystem::current_path(ec);
    if (ec) folder = ".";
  }
  TakeBackStarter start;
  {
    // Copied under the lock and called outside it, so a starter may itself call
    // set_take_back_starter without deadlock.
    std::lock_guard g(starter_mutex());
    start = starter();
  }
  if (start) {
    take_back = start(*handoff, std::move(folder), current_conversation_id(), asked);
  } else {
    // Without the account service nothing can take the lease back: the slot closes at once.
    auto [tx, rx] = core::make_channel<TakeBackAnswer>(std::size_t{4});
    take_back = std::move(rx);
  }
}

std::optional<std::string> handoff_return_note(std::optional<std::pair<std::uint32_t, std::string>> commits,
                                               std::optional<std::string> branch_id) {
  // The views point into this function's own by-value parameters, which live until the call has
  // returned. Missing commits are passed as a count of 0 with empty text.
  return relay::handoff_branch_note(commits ? commits->first : 0, commits ? std::string_view(commits->second) : "",
                                    branch_id ? std::optional<std::string_view>(*branch_id) : std::nullopt);
}

core::Receiver<TakeBackAnswer> start_relay_take_back(const CloudHandoff& h, std::filesystem::path folder,
                                                     std::string conversation_id, bool still_running) {
  Handoff record;
  record.job_id = h.job_id;
  // The record's times are unsigned. A negative one becomes 0 here, since a plain cast would turn
  // -1 into the largest 64-bit value.
  record.deadline = h.deadline < 0 ? 0 : static_cast<std::uint64_t>(h.deadline);
  record.branch = h.branch.value_or("");
  record.repo = h.repo.value_or("");
  record.started_epoch = h.started_epoch < 0 ? 0 : static_cast<std::uint64_t>(h.started_epoch);
  auto events = relay::start_take_back(std::move(conversation_id), std::move(record), std::move(folder), still_running);
  // The session reads its own answer type; one small thread turns the worker's two messages
  // into it, and ends when the worker's channel closes.
  auto [tx, rx] = core::make_channel<TakeBackAnswer>(relay::kTakeBackChannel);
  // The results of try_send are dropped on purpose: a session that has stopped listening must not
  // hold this thread, which keeps draining events until the worker closes its channel.
  core::spawn_named_or_log("take-back", [events = std::move(events), tx = std::move(tx)]() mutable {
    while (auto e = events.recv()) {
      if (std::holds_alternative<relay::take_back::Waiting>(*e)) {
        (void)tx.try_send(TakeBackUnderWay{});
      } else if (auto* f = std::get_if<relay::take_back::Failed>(&*e)) {
        (void)tx.try_send(TakeBackFailed{std::move(f->text)});
      } else {
        // Reached once Waiting and Failed are ruled out. std::get throws on any other alternative,
        // so a new kind of event needs its own branch above.
        const auto& s = std::get<relay::take_back::Done>(*e).summary;
        (void)tx.try_send(TakeBackReturned{s.end_reason, static_cast<std::int64_t>(s.started_epoch),
                                           static_cast<std::int64_t>(s.ended), s.billed_credits, s.spent_credits,
                                           s.turns, s.note, s.pulled});
      }
    }
  });
  // The move is needed: rx is a structured binding, which the language does not move implicitly on
  // return.
  return std::move(rx);
}

// The turn is ended first and the conversation saved last, so the saved transcript holds both the
// ended turn and the notice about the deadline.
TurnEnding AgentSession::end_task_on_deadline() {
  end_turn(1);
  notice("\xE2\x8F\xB1 The job's deadline passed before this turn finished.");
  save_conversation();
  return TurnEnding{TurnEnding::DeadlinePassed, {}};
}

}  // namespace drav::agent
