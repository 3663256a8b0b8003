#pragma once
// The app driven frame by frame without a window, its agent turns held open as against a
// relay that has not answered yet.
#include <cstdint>
#include <optional>
#include <vector>

#include "agent/harness/agent_event.h"
#include "agent/neighbours.h"
#include "agent/session/turn_spawn.h"
#include "app/app.h"
#include "app/window/frame_loop.h"

namespace drav::test {

// Every turn started from now on stays running, its sending end kept in `open`, and the relay
// counts as reachable; release_agent_turns() undoes both.
inline void hold_agent_turns(std::vector<agent::EventSender>& open) {
  agent::set_turn_spawner_for_tests([&open](relay::TurnRequest) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    open.push_back(std::move(tx));
    return std::move(rx);
  });
  agent::set_relay_probe_for_tests([](core::Sender<bool> tx) {
    (void)tx.try_send(true);
    return Status{};
  });
}

inline void release_agent_turns() {
  agent::set_turn_spawner_for_tests({});
  agent::set_relay_probe_for_tests({});
}

// The pane with that id in any tab, or null.
inline app::Pane* pane_in(app::App& app, std::uint64_t id) {
  for (app::Tab& t : app.tabs)
    if (app::Pane* p = app::find_pane(t.root, id)) return p;
  return nullptr;
}

// One frame of the app, its steps without the drawing.
inline void headless_frame(app::App& app, app::FrameInput& input) {
  app::FrameEnv env{input};
  env.draw = false;
  app::frame_before_toolkit(app, env);
  app::frame_after_toolkit(app, env);
  input.begin_frame();
}

}  // namespace drav::test
