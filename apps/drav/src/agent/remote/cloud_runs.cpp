// Cloud runs: following the job that holds a conversation, taking it back when the job is
// finished, the run's summary, and refreshes made by another device.
#include <ctime>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/account/cloud_jobs.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "agent/remote/handoff.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "settings/session.h"

namespace drav::agent {

namespace {
// The text has no final full stop; both places that show it add one.
constexpr std::string_view kRefreshNotice =
    "Another device updated this conversation, so your copy was refreshed. Anything only this device had was kept "
    "alongside it";

// Trims first, then matches whole words. A reason outside the list, or an empty one, gives
// nullopt, and the summary then leaves out its "ended" part instead of showing a raw word.
std::optional<std::string_view> reason_text(std::string_view reason) {
  reason = core::trim(reason);
  if (reason == "error" || reason == "reaped") return "Drav hit an error";
  if (reason == "credits") return "out of credits";
  if (reason == "deadline") return "the time you set ran out";
  if (reason == "stopped_phone") return "you stopped it";
  if (reason == "stopped_steal") return "taken back on your computer";
  if (reason == "rate_limited") return "today's usage limit was reached";
  return std::nullopt;
}
}  // namespace

// The sync worker keeps the list of conversations it replaced with the relay's copy.
void mark_remote_refresh(std::string conversation_id) { relay::add_refreshed_conversation(std::move(conversation_id)); }

bool any_remote_refresh() { return relay::any_refreshed_conversation(); }

bool take_remote_refresh(std::string_view conversation_id) { return relay::take_refreshed_conversation(conversation_id); }

// An unreadable job and a job with an empty state look the same to the caller: nullopt, meaning
// nothing new is known.
std::optional<CloudJobStatus> fetch_cloud_job_status(std::string_view job_id) {
  auto job = relay::fetch_cloud_job(job_id);
  if (!job || job->state.empty()) return std::nullopt;
  return CloudJobStatus{std::move(job->state), std::move(job->running_credits)};
}

std::string format_clock_hhmm(std::int64_t unix_secs) { return relay::format_clock_hhmm(unix_secs); }

// The escaped bytes are UTF-8 for a cloud sign, an en dash and middle dots. With 3 turns, 2
// compute and 5 model credits and the reason "credits", the text reads "On your phone 09:05–10:40
// · 3 turns · 2 compute + 5 model credits · ended: out of credits."
std::string take_back_summary(const TakeBackReturned& r) {
  std::string s = "\xE2\x98\x81 On your phone " + format_clock_hhmm(r.start) + "\xE2\x80\x93" + format_clock_hhmm(r.end) +
                  " \xC2\xB7 " + std::to_string(r.turns) + " turns \xC2\xB7 " + std::to_string(r.compute_credits) +
                  " compute + " + std::to_string(r.model_credits) + " model credits";
  if (auto why = reason_text(r.stop_reason)) s += " \xC2\xB7 ended: " + std::string(*why);
  return s + ".";
}

// Runs on a side worker. The lookup happens outside the lock, so the polling thread never waits on
// the network for the slot.
void cloud_status_probe(std::string job_id, std::shared_ptr<std::atomic<bool>> in_flight,
                        std::shared_ptr<CloudStatusSlot> slot, std::function<void()> repaint) {
  auto status = fetch_cloud_job_status(job_id);
  // Cleared before the result is looked at, so a failed lookup also lets the next probe start. On
  // failure the slot keeps what it had and no repaint is asked for.
  in_flight->store(false);
  if (!status) return;
  {
    std::lock_guard g(slot->m);
    slot->status = std::move(status);
  }
  if (repaint) repaint();
}

void AgentSession::poll_cloud(UiContext& ui) { poll_cloud(ui, around_now()); }

// Called again and again from the interface, so it does no network work itself: probes and the
// take-back run on workers, and this method only drains their slot and channel. Without a hand-off
// it handles the end of a hold and any waiting refresh, then returns; with one it keeps the inbox
// paused and follows the job.
void AgentSession::poll_cloud(UiContext& ui, std::chrono::steady_clock::time_point now) {
  const auto& t = around_turn_timings();
  if (!handoff) {
    // True only on the first poll after a hold that ended outside the take-back branch below, so
    // the inbox is resumed once and not on every poll.
    if (cloud_hold_seen) {
      cloud_hold_seen = false;
      resume_telegram_inbox();
    }
    // A refresh that lands during a turn waits for its end, so the turn's items are not lost.
    if (!remote_refresh_waiting && any_remote_refresh() && take_remote_refresh(current_conversation_id()))
      remote_refresh_waiting = true;
    if (remote_refresh_waiting && !turn_running) {
      remote_refresh_waiting = false;
      std::optional<AgentSession> fresh;
      if (conversation_file) fresh = restore_conversation(*conversation_file, working_folder, pane_id);
      auto* target = this;
      // The restored session goes into replacement, as this method is still running on the current
      // one. If there is no file or it can't be restored, the notice lands on the current session
      // instead.
      if (fresh) {
        fresh->working_folder = working_folder;
        fresh->folder_display = folder_display;
        replacement = std::make_shared<AgentSession>(std::move(*fresh));
        target = replacement.get();
      }
      target->notice(std::string(kRefreshNotice) + ".");
      target->scroll_to_latest = true;
      ui.request_repaint();
    }
    return;
  }
  pause_telegram_inbox(now);
  cloud_hold_seen = true;
  // Keeps polls coming while the user is idle; the probe interval below is only checked when this
  // method runs.
  ui.request_repaint_after(t.cloud_probe);
  // Held on the heap: the idle frame builds no answer record.
  std::unique_ptr<TakeBackReturned> back;
  if (has_relay_token_cached()) {
    std::optional<CloudJobStatus> status;
    {
      std::lock_guard g(cloud_status->m);
      // Taking the status out leaves the slot empty, so one answer is acted on once.
      if (cloud_status->status) status = std::exchange(cloud_status->status, std::nullopt);
    }
    if (status) {
      const auto& st = status->status;
      // Every way a job stops counts as finished, so none holds the conversation for good.
      job_state = st == "done" || st == "ended" || st == "failed" || st == "expired" || st == "cancelled" ? 2
                  : st == "awaiting_approval"                                                          ? 1
                                                                                                         : 0;
      if (status->cost) {
        std::uint64_t v = 0;
        const bool numeric = std::sscanf(status->cost->c_str(), "%lu", &v) == 1;
        // Probes repeat for as long as the hold lasts, so the conversation is saved only when the
        // figure has changed.
        if (numeric && v != handoff->cost) {
          handoff->cost = v;
          save_conversation();
        }
      }
      // A take-back already in progress is not started a second time.
      if (!take_back && job_state == 2) take_back_from_cloud(false);
    }
    if (take_back) {
      auto got = take_back->try_recv();
      if (got) {
        if (std::holds_alternative<TakeBackUnderWay>(*got)) {
          // The receiver is kept here, because the final answer still has to arrive on the same
          // channel.
          take_back_flag = 1;
        } else if (auto* f = std::get_if<TakeBackFailed>(&*got)) {
          take_back_flag = 0;
          take_back.reset();
          notice(f->text);
          scroll_to_latest = true;
        } else {
          // Only moved out here; the session's state changes further down, after the receiver is
          // no longer in use.
          back = std::make_unique<TakeBackReturned>(std::get<TakeBackReturned>(std::move(*got)));
        }
        // Disconnected means the worker went away without a final answer. The flag and receiver
        // are cleared so that a new take-back can begin; an empty but open channel falls through
        // and is tried on the next poll.
        ui.request_repaint();
      } else if (got.error() == core::TryRecvError::Disconnected) {
        take_back_flag = 0;
        take_back.reset();
      }
    } else {
      // The exchange must come last. Done before the time check, it would set the busy flag on
      // polls that start no worker, and nothing would clear it again.
      if ((!cloud_probe_at || now - *cloud_probe_at >= t.cloud_probe) && !cloud_probe_busy->exchange(true)) {
        cloud_probe_at = now;
        // The worker holds its own shared pointers to the flag and slot, so they outlive a session
        // that closes before the probe ends.
        start_side_worker("cloud-status", [job = handoff->job_id, busy = cloud_probe_busy, slot = cloud_status,
                                                   ui = ui.clone()] {
          cloud_status_probe(job, busy, slot, [ui] { ui->request_repaint(); });
        });
      }
    }
  }
  if (back) {
    // New objects, not cleared ones: a probe still in flight writes into the old slot and flag and
    // can't pass a stale status to a later hand-off.
    cloud_status = std::make_shared<CloudStatusSlot>();
    cloud_probe_busy = std::make_shared<std::atomic<bool>>(false);
    take_back.reset();
    cloud_probe_at.reset();
    take_back_flag = 0;
    job_state = 0;
    handoff.reset();
    on_phone = false;
    cloud_hold_seen = false;
    resume_telegram_inbox();
    // Collected first, because the session that should show them is known only after the reload.
    std::vector<std::string> notices;
    notices.push_back(take_back_summary(*back));
    if (back->note) notices.push_back(*back->note);
    AgentSession* target = this;
    if (back->reload && conversation_file) {
      if (auto fresh = restore_conversation(*conversation_file, working_folder, pane_id)) {
        fresh->working_folder = working_folder;
        fresh->folder_display = folder_display;
        // The file may have been saved during the hold and still carry the hand-off, which would
        // put the fresh copy straight back on hold.
        fresh->handoff.reset();
        fresh->on_phone = false;
        replacement = std::make_shared<AgentSession>(std::move(*fresh));
        target = replacement.get();
      }
    }
    for (auto& n : notices) target->notice(std::move(n));
    target->scroll_to_latest = true;
    // Writes the cleared hand-off and the new notices to whichever session now stands for the
    // conversation.
    target->save_conversation();
  }
  // The refresh mark: a notice once the hold is over, dropped while it lasts.
  if (any_remote_refresh() && take_remote_refresh(current_conversation_id()) && !handoff) {
    AgentSession* target = replacement ? replacement.get() : this;
    target->notice(std::string(kRefreshNotice) + ".");
    target->scroll_to_latest = true;
  }
}

}  // namespace drav::agent
