/*
 * Keeps the count of noted outcomes and whether the last one was an answer in one atomic word: the
 * note functions replace it and relay_reach splits it.
 */
#include "agent/relay_client/channel/relay_reach.h"

#include <atomic>

#include "drav/core/http_client.h"

namespace drav::relay {
namespace {

// The serial and the outcome in one word, so a reader never sees one without the other.
std::atomic<std::uint64_t> g_reach{0};

void note(bool answered) {
  std::uint64_t was = g_reach.load(std::memory_order_relaxed);
  // The serial sits above the lowest bit: 7 is serial 3, answered, and noting a failure gives (3 +
  // 1) * 2 = 8. A lost race reloads was, so no note is dropped from the count.
  while (!g_reach.compare_exchange_weak(was, (((was >> 1) + 1) << 1) | (answered ? 1u : 0u),
                                        std::memory_order_release, std::memory_order_relaxed)) {
  }
}

}  // namespace

RelayReach relay_reach() {
  const std::uint64_t v = g_reach.load(std::memory_order_acquire);
  return {v >> 1, (v & 1u) != 0};
}

bool relay_answered_itself(long status) { return status != 502 && status != 503 && status != 504; }

void note_relay_answered(long status) {
  if (relay_answered_itself(status)) note(true);
}
void note_relay_unreachable() { note(false); }

void note_relay_failure(const core::HttpError& error) {
  if (error.kind == core::HttpErrorKind::Resolve || error.kind == core::HttpErrorKind::Connect) note(false);
}

}  // namespace drav::relay
