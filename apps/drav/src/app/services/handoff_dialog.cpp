#include "app/services/handoff_dialog.h"

#include <cstdio>

#include "drav/core/http_client.h"
#include "drav/core/thread.h"

namespace drav::app {

HandoffDialogState make_handoff_dialog(std::uint64_t pane_id, const std::filesystem::path& file,
                                       HandoffSourceTexts source, std::optional<std::uint64_t> credits_per_hour) {
  HandoffDialogState d;
  d.handoff = start_cloud_handoff(pane_id, file, std::move(source), credits_per_hour);
  d.conversation_file = file;
  return d;
}

HandoffRequest handoff_request_of(const HandoffDialogState& s, std::uint64_t duration_secs, bool include_changes) {
  HandoffRequest r;
  r.conversation_id = s.handoff.conversation_id;
  r.conversation_file = s.conversation_file;
  r.title = s.handoff.source.title;
  r.model = s.handoff.source.model;
  if (s.handoff.context) {
    r.repo = s.handoff.context->github_repo;
    r.branch = s.handoff.context->branch;
  }
  r.cwd = s.handoff.source.folder;
  r.duration_secs = duration_secs;
  r.include_changes = include_changes;
  return r;
}

namespace {


HandoffMessage message_of(relay::HandoffEvent e) {
  if (auto* p = std::get_if<relay::handoff_event::Progress>(&e)) return HandoffProgress{p->step};
  if (auto* f = std::get_if<relay::handoff_event::Failed>(&e)) return HandoffError{relay::handoff_error_sentence(f->error)};
  const agent::Handoff& r = std::get<relay::handoff_event::HandedOff>(e).record;
  Handoff h;
  h.job_id = r.job_id;
  h.deadline = static_cast<std::int64_t>(r.deadline);
  if (!r.branch.empty()) h.branch = r.branch;
  if (!r.repo.empty()) h.repo = r.repo;
  h.started_epoch = static_cast<std::int64_t>(r.started_epoch);
  if (r.cost) {
    std::uint64_t v = 0;
    if (std::sscanf(r.cost->c_str(), "%lu", &v) == 1) h.cost = v;
  }
  return h;
}

}  // namespace

relay::HandoffSpec handoff_spec_of(const HandoffRequest& req) {
  relay::HandoffSpec handoff;
  handoff.conversation_id = req.conversation_id;
  handoff.repo = req.repo.value_or("");
  handoff.branch = req.branch.value_or("");
  handoff.cwd = req.cwd.string();
  handoff.model = req.model.value_or("");
  handoff.deadline_secs = req.duration_secs;
  return handoff;
}

void run_handoff(const HandoffRequest& req, const std::function<void(HandoffMessage)>& send) {
  relay::handoff_worker([&](relay::HandoffEvent e) { send(message_of(std::move(e))); }, req.conversation_file,
                        handoff_spec_of(req));
}

core::Receiver<HandoffMessage> spawn_handoff_worker(HandoffRequest request) {
  auto [tx, rx] = core::make_channel<HandoffMessage>(relay::kHandoffChannel);
  core::spawn_named_or_log("drav-handoff", [tx = std::move(tx), request = std::move(request)]() mutable {
    // A dialog closed meanwhile has dropped its end; the worker still runs to its end.
    run_handoff(request, [&](HandoffMessage m) { (void)tx.try_send(std::move(m)); });
    core::release_thread_http();
  });
  return std::move(rx);
}

void note_handoff_progress(HandoffDialogState& s, const std::optional<std::string>& banner) {
  if (s.phase == HandoffPhase::Live || s.phase == HandoffPhase::Failed) return;
  if (s.handoff.progress_rx) s.phase = HandoffPhase(std::min<std::uint8_t>(s.handoff.step, 2));
  if (!banner) return;
  if (s.handoff.record) {
    s.phase = HandoffPhase::Live;
  } else {
    s.phase = HandoffPhase::Failed;
    s.error = banner;
  }
  s.handoff.progress_rx.reset();
}

}  // namespace drav::app
