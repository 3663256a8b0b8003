/*
 * Keeps the key statuses current by taking a worker's answer and starting a new read when the AI
 * page is entered. It has to be called while the page is hidden too, or a later visit would not
 * count as entering.
 */
#include "app/settings_view/ai_key_statuses.h"

#include "drav/core/thread.h"

namespace drav::app {

void drive_ai_key_statuses(AiKeyStatusSlot& slot, bool on_ai_page) {
  // Taken before the entry check, so an answer that is already waiting does not block a new read.
  // Old rows stay until a new answer replaces them.
  if (slot.pending) {
    auto got = slot.pending->try_recv();
    if (got) {
      slot.rows = std::move(*got);
      slot.pending.reset();
    } else if (got.error() != core::TryRecvError::Empty) {
      slot.pending.reset();  // the worker went away without an answer
    }
  }
  const bool entered = on_ai_page && !slot.on_ai_page;
  slot.on_ai_page = on_ai_page;
  if (!entered || slot.pending) return;
  auto [tx, rx] = core::unbounded_channel<std::vector<relay::ProviderKeyStatus>>();
  slot.pending = std::move(rx);
  // Without a worker no answer can come, so the receiver is dropped and the next entry can try
  // again.
  if (!core::spawn_named("key-statuses", [tx = std::move(tx)]() mutable { relay::provider_key_status_job(std::move(tx)); }))
    slot.pending.reset();
}

}  // namespace drav::app
