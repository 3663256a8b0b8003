#include "agent/turn_spawn.h"

#include <memory>

#include "agent/relay_client/server_turn.h"
#include "drav/core/thread.h"

namespace drav::agent {

Status spawn_server_turn_thread(relay::TurnRequest request, EventSender events) {
  // std::function needs a copyable callable: the job travels behind a shared pointer.
  auto job = std::make_shared<relay::ServerTurnJob>(relay::ServerTurnJob{std::move(request), std::move(events)});
  return core::spawn_named("server-turn", [job] { relay::server_turn_thread_main(std::move(*job)); });
}

}  // namespace drav::agent
