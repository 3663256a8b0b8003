#include "app/updater/check_worker.h"

#include "drav/core/http_client.h"
#include "drav/core/thread.h"

namespace drav::app {

UpdateStatus update_status_of(const update::CheckResult& result) {
  if (std::holds_alternative<update::NoUpdate>(result)) return {UpdateState::UpToDate, {}, {}, {}};
  if (auto* e = std::get_if<update::CheckError>(&result)) return {UpdateState::Failed, {}, {}, e->text};
  const auto& info = std::get<update::UpdateInfo>(result);
  return {UpdateState::Offer, info.version, info.release_page, {}};
}

core::Receiver<UpdateStatus> spawn_update_check_worker(update::UpdateChannel channel) {
  auto [tx, rx] = core::make_channel<UpdateStatus>(1);
  // A refused start closes the channel, which the window takes as a failed check.
  core::spawn_named_or_log("update-check", [tx = std::move(tx), channel]() mutable {
    (void)tx.try_send(update_status_of(update::run_update_check(channel)));  // a closed end is ignored
    core::release_thread_http();
  });
  return std::move(rx);
}

}  // namespace drav::app
