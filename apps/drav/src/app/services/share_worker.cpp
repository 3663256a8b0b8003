/*
 * Starts the upload of a conversation on a relay worker and leaves the receiver of its answer in
 * the window.
 */
#include "app/services/share_worker.h"

#include "agent/relay_client/sync/share_link.h"

namespace drav::app {

void start_share(FrameWindowState& window, std::optional<std::string>& notice, std::string title,
                 std::string transcript) {
  window.share_receiver = relay::spawn_share_worker(std::move(title), std::move(transcript));
  notice = "Sharing conversation\u2026";
}

}  // namespace drav::app
