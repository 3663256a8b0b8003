/*
 * Starts a relay turn on its own named thread and hands back the receiver of its events, or passes
 * the request to the spawner a test has set.
 */
#include "agent/session/turn_spawn.h"

#include "agent/relay_client/turn/server_turn.h"
#include "drav/core/panic.h"
#include "drav/core/thread.h"

namespace drav::agent {

namespace {
TurnSpawner& test_spawner() {
  static TurnSpawner spawner;
  return spawner;
}
}  // namespace

void set_turn_spawner_for_tests(TurnSpawner spawner) { test_spawner() = std::move(spawner); }

EventReceiver spawn_server_turn_thread(relay::TurnRequest request) {
  if (test_spawner()) return test_spawner()(std::move(request));
  auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
  auto started =
      core::spawn_named("server-turn", [job = relay::ServerTurnJob{std::move(request), std::move(tx)}]() mutable {
        relay::server_turn_thread_main(std::move(job));
      });
  if (!started) drav::panic("failed to spawn thread");
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(rx);
}

}  // namespace drav::agent
