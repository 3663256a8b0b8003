#pragma once
// Starts the detached worker thread of one relay-driven turn.
#include "agent/agent_event.h"
#include "agent/relay_client/turn_start.h"
#include "drav/core/result.h"

namespace drav::agent {

// Moves the request and the sender into the worker; fails only when no thread can be made.
Status spawn_server_turn_thread(relay::TurnRequest request, EventSender events);

}  // namespace drav::agent
