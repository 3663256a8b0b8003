#include "agent/turn_spawn.h"

#include <system_error>
#include <thread>

#include "agent/relay_client/server_turn.h"
#include "drav/core/panic.h"

namespace drav::agent {

UpdateReceiver spawn_server_turn_thread(relay::TurnRequest request) {
  auto [tx, rx] = core::make_channel<TurnUpdate>(std::nullopt);
  try {
    std::thread([job = relay::ServerTurnJob{std::move(request), std::move(tx)}]() mutable {
      relay::server_turn_thread_main(std::move(job));
    }).detach();
  } catch (const std::system_error&) {
    drav::panic("failed to spawn thread");
  }
  return std::move(rx);
}

}  // namespace drav::agent
