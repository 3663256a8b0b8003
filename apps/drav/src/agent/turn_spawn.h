#pragma once
// Starts the detached worker thread of one relay-driven turn.
#include "agent/agent_event.h"
#include "agent/relay_client/turn_start.h"

namespace drav::agent {

// Moves the request into the worker and returns the receiving end of the turn's update
// channel (unbounded). A thread that cannot be made stops the program.
UpdateReceiver spawn_server_turn_thread(relay::TurnRequest request);

}  // namespace drav::agent
