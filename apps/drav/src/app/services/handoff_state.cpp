#include "app/services/handoff_state.h"

#include <ctime>

#include "drav/core/thread.h"

namespace drav::app {

std::string handoff_error_text(const HandoffError& e) {
  if (e.reason_only)
    return "Drav in the cloud could not start (" + e.message + "). Nothing was handed off and nothing was billed.";
  return "Hand-off failed: " + e.message;
}

std::string format_clock_hhmm(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M", &local);
  return buf;
}

HandoffState start_cloud_handoff(std::uint64_t pane_id, const std::filesystem::path& conversation_path,
                                 HandoffSourceTexts source, std::optional<std::uint64_t> credits_per_hour) {
  HandoffState s;
  s.pane_id = pane_id;
  // The relay knows a conversation by its file name without ".json".
  s.conversation_id = conversation_path.stem().string();
  s.credits_per_hour = credits_per_hour;
  auto [tx, rx] = core::bounded_channel<RepositoryContext>(1);
  // Unstarted, the worker drops its end and the banner goes on without the repository's facts.
  core::spawn_named_or_log("handoff-context", [tx = std::move(tx), folder = source.folder]() mutable {
    (void)tx.send(repository_context(folder));  // a handoff closed meanwhile has dropped its end
  });
  s.context_rx = std::move(rx);
  s.source = std::move(source);
  return s;
}

void set_handoff_progress_receiver(HandoffState& state, core::Receiver<HandoffMessage> rx) {
  state.progress_rx = std::move(rx);
}

std::optional<std::string> cloud_handoff_banner(HandoffState& state) {
  if (state.context_rx) {
    if (auto got = state.context_rx->try_recv()) {
      state.context = std::move(*got);
      state.context_rx.reset();
    } else if (got.error() == core::TryRecvError::Disconnected) {
      state.context_rx.reset();
    }
  }
  std::optional<std::string> text;
  while (state.progress_rx && !text) {
    auto got = state.progress_rx->try_recv();
    if (!got) {
      // A worker gone without its last word would leave the dialog waiting for good.
      if (got.error() == core::TryRecvError::Disconnected)
        text = handoff_error_text(HandoffError{kHandoffStoppedUnexpectedly, true});
      break;
    }
    if (auto* p = std::get_if<HandoffProgress>(&*got)) {
      state.step = p->step;
    } else if (auto* h = std::get_if<Handoff>(&*got)) {
      text = "Drav in the cloud has this conversation until " + format_clock_hhmm(h->deadline) + ".";
      state.record = *h;
    } else {
      text = handoff_error_text(std::get<HandoffError>(*got));
    }
  }
  // The last word ends the run: nothing after it is read.
  if (text) state.progress_rx.reset();
  return text;
}

}  // namespace drav::app
