#pragma once
// Starts the detached worker thread of one relay-driven turn.
#include <functional>

#include "agent/harness/agent_event.h"
#include "agent/relay_client/turn/turn_start.h"

namespace drav::agent {

// Moves the request into the worker and returns the receiving end of the turn's update
// channel (unbounded). A thread that cannot be made stops the program.
EventReceiver spawn_server_turn_thread(relay::TurnRequest request);

// Tests of the window hold turns open without a relay; an empty function restores the thread.
using TurnSpawner = std::function<EventReceiver(relay::TurnRequest)>;
void set_turn_spawner_for_tests(TurnSpawner spawner);

}  // namespace drav::agent
