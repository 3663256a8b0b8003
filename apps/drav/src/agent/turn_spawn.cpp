/*
 * Hands a turn request to a detached worker that owns the channel's sending end, while the caller
 * keeps the receiving one.
 */
#include "agent/turn_spawn.h"

#include <system_error>
#include <thread>

#include "agent/relay_client/turn/server_turn.h"
#include "drav/core/panic.h"

namespace drav::agent {

namespace {
TurnSpawner& test_spawner() {
  static TurnSpawner spawner;
  return spawner;
}
}  // namespace

void set_turn_spawner_for_tests(TurnSpawner spawner) { test_spawner() = std::move(spawner); }

EventReceiver spawn_server_turn_thread(relay::TurnRequest request) {
  // An installed spawner takes the whole request, so no channel or thread is made here.
  if (test_spawner()) return test_spawner()(std::move(request));
  auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
  try {
    std::thread([job = relay::ServerTurnJob{std::move(request), std::move(tx)}]() mutable {
      relay::server_turn_thread_main(std::move(job));
    }).detach();
  } catch (const std::system_error&) {
    drav::panic("failed to spawn thread");
  }
  // A structured binding is not moved implicitly on return.
  return std::move(rx);
}

}  // namespace drav::agent
