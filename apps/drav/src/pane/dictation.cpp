/*
 * Runs a dictation from key press to delivered words. start_dictation gives a worker the sender
 * and shares the stop flag and level cell with it, while the pane keeps the receiver, which
 * deliver_dictation polls. A receiver in the pane marks a dictation under way, and the recording
 * flag tells its recording phase from transcribing. A second toggle asks the worker to finish,
 * whereas dropping dictation_hold asks it to cancel.
 */
#include "pane/dictation.h"

#include <fmt/format.h>

#include <mutex>

#include "drav/core/thread.h"
#include "drav/platform/opener.h"
#include "pane/interactive/interactive_view.h"
#include "pane/text_util.h"
#include "settings/settings_store.h"
#include "voice/mod.h"

namespace drav::pane {
namespace {

// Guards worker_slot, which is read and replaced only under this lock.
std::mutex& worker_lock() {
  static std::mutex m;
  return m;
}
DictationWorker& worker_slot() {
  static DictationWorker w;
  return w;
}

// Records and transcribes on a thread of its own. Replacing the pane's receiver (a new
// dictation, or the pane closing) cancels a recording still running.
void default_worker(DictationWorkerArgs args) {
  // Shared with the thread's lambda, so the sender is still at hand below when the thread fails to
  // start.
  auto shared = std::make_shared<DictationWorkerArgs>(std::move(args));
  const Status started = core::spawn_named("dictation", [shared] { voice::transcribe_recording(std::move(*shared)); });
  if (!started) {
    // A pane closed meanwhile has dropped its end; nobody waits for the failure then.
    (void)shared->tx.send(voice::DictationResult{
        voice::VoiceError{voice::DeviceFailed{"the recording thread could not start"}}});
  }
}

}  // namespace

DictationWorker set_dictation_worker(DictationWorker worker) {
  std::lock_guard g(worker_lock());
  return std::exchange(worker_slot(), std::move(worker));
}

VoiceBeltState voice_belt_state(const Pane& pane, const core::Clock& clock) {
  VoiceBeltState v;
  v.voice_enabled = settings::settings_snapshot()->voice_enabled;
  if (pane.dictation_rx) {
    if (pane.dictation_started_at) {
      // A clock that stands before the start leaves 0 seconds; cast to unsigned, a negative span
      // would become a huge number.
      auto d = clock.steady_now() - *pane.dictation_started_at;
      if (d.count() > 0) v.elapsed_secs = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    }
    v.phase = pane.recording ? 0 : 1;
    if (pane.recording && pane.dictation_level) v.level = pane.dictation_level->load();
  }
  return v;
}

void start_dictation(Pane& pane, std::optional<std::string> local_command, const core::Clock& clock) {
  auto [tx, rx] = core::make_channel<voice::DictationResult>(1);
  pane.dictation_rx = std::move(rx);
  pane.dictation_started_at = clock.steady_now();
  pane.recording = true;
  pane.dictation_control = std::make_shared<voice::DictationControl>(voice::kKeepRecording);
  pane.dictation_level = std::make_shared<voice::InputLevel>(0.0f);
  // A shared_ptr made with a deleter runs it even for a null pointer, so resetting or replacing
  // the hold, or destroying the pane, stores the cancel. The control is captured by value: a
  // replaced hold cancels its own recording and not the new one.
  pane.dictation_hold = std::shared_ptr<void>(nullptr, [control = pane.dictation_control](void*) {
    control->store(voice::kCancelRecording, std::memory_order_seq_cst);
  });
  DictationWorker worker;
  {
    // The worker is copied under the lock and called after it is released, so a worker that calls
    // set_dictation_worker does not deadlock.
    std::lock_guard g(worker_lock());
    worker = worker_slot();
  }
  DictationWorkerArgs args{std::move(tx), pane.dictation_control, pane.dictation_level, std::move(local_command)};
  if (worker)
    worker(std::move(args));
  else
    default_worker(std::move(args));
}

void toggle_pane_dictation(Pane& pane, const core::Clock& clock) {
  if (pane.dictation_rx) {
    std::uint8_t expected = voice::kKeepRecording;
    // Changes the flag only while it still says keep, so a cancel already stored is not turned
    // into a finish. The receiver stays, since the transcript is yet to come.
    if (pane.dictation_control) pane.dictation_control->compare_exchange_strong(expected, voice::kFinishRecording);
    pane.recording = false;
    return;
  }
  auto snap = settings::settings_snapshot();
  if (!snap->voice_enabled) {
    platform::push_toast("Voice input is turned off in Settings \u25B8 AI.");
    return;
  }
  // Tried before the consent check: with a local command, cloud consent is not asked for.
  if (auto local = voice::voice_command()) {
    start_dictation(pane, std::move(local), clock);
    return;
  }
  // Consent of version 0 counts as none. This press only raises the request and records nothing.
  if (!snap->voice_cloud_consent || snap->voice_cloud_consent->version == 0) {
    pane.voice_consent_request = true;
    return;
  }
  start_dictation(pane, std::nullopt, clock);
}

void send_text_to_session(shell::PtySession& session, std::string_view text) {
  shell::write_input(session, paste_bytes(text, read_terminal_modes(session).bracketed_paste));
}

void deliver_dictation(Pane& pane) {
  if (!pane.dictation_rx) return;
  auto got = pane.dictation_rx->try_recv();
  if (!got) {
    // A worker gone without a result puts the belt back to idle; an empty channel is simply polled
    // again on the next call.
    if (got.error() == core::TryRecvError::Disconnected) pane.dictation_rx.reset();
    return;
  }
  pane.dictation_rx.reset();
  pane.dictation_hold.reset();
  if (auto* err = std::get_if<voice::VoiceError>(&*got)) {
    platform::push_toast(voice::dictation_error_text(*err));
    return;
  }
  auto& ok = std::get<voice::Transcript>(*got);
  std::string text(trim_space(ok.text));
  if (text.empty()) {
    platform::push_toast("Nothing recognisable was heard in that recording.");
    return;
  }
  // Set only where the words go straight to a running program. In the other branches they land in
  // an editor, where the user can still change them.
  bool sent = false;
  if (pane.interactive && pane.interactive->compose_open) {
    append_with_space(pane.interactive->compose_text, text);
    pane.interactive->compose_focus_pending = true;
  } else if (pane.interactive) {
    send_text_to_session(pane.interactive->session, text);
    sent = true;
  } else if (!pane.agent || pane.agent->shows_terminal) {
    append_with_space(pane.prompt_text, text);
    pane.focus_prompt_request = true;
  } else if (pane.agent->on_phone) {
    platform::push_toast(fmt::format("{} Your words: \u201c{}\u201d",
                                     "This conversation is on your phone \u2014 Take back to type here.", text));
    // The toast carries the words because no field receives them, and the notices below are
    // skipped.
    return;
  } else if (pane.agent->cli_session) {
    send_text_to_session(*pane.agent->cli_session, text);
    sent = true;
  } else {
    append_with_space(pane.agent->input_text, text);
    pane.agent->focus_input = true;
  }
  if (ok.truncated) {
    auto base = fmt::format("Recording stopped at the {}s limit", voice::kDictationLimitSecs);
    platform::push_toast(sent ? fmt::format("{} \u2014 sent to the agent.", base) : base + ".");
  } else if (sent) {
    platform::push_toast("Dictation sent to the agent.");
  }
}

}  // namespace drav::pane
