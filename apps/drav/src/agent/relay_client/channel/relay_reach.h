#pragma once
// What the relay last did for a request of this process: answered over HTTP, or could not be
// reached at all. The relay probe's own tries are not counted: the probe has its
// own rules. Read without a lock, so a frame may look at it every time.
#include <cstdint>

namespace drav::core {
struct HttpError;
}

namespace drav::relay {

struct RelayReach {
  std::uint64_t serial = 0;  // outcomes noted so far; 0: none yet
  bool answered = false;     // the last one got an HTTP answer
};
RelayReach relay_reach();

// Whether an answer of this status came from the relay itself: 502, 503 and 504 are a gateway
// in front of it saying it could not reach the relay, which says nothing certain either way.
bool relay_answered_itself(long status);

// An HTTP answer of this status; counted only when the relay answered itself.
void note_relay_answered(long status);
void note_relay_unreachable();
// A request that failed without an answer counts only when it found no way to the relay (no
// name, no connection); a timeout or a broken transfer says nothing certain.
void note_relay_failure(const core::HttpError& error);

}  // namespace drav::relay
