#pragma once
// What an agent's pane tools ask of the window: the tool queues a request in its own session
// and waits for the one text answer the frame sends back.
#include <cstdint>
#include <string>

#include "drav/core/channel.h"

namespace drav::agent {

enum class PaneRequestKind : std::uint8_t { OpenPane, SendToPane, ReadPane, ListPanes, SpawnAgent, MessageAgent, ReadAgent };

struct PaneRequest {
  PaneRequestKind kind = PaneRequestKind::ListPanes;
  std::uint64_t target = 0;  // send to pane, read pane, message agent, read agent
  std::string text;          // the command (open pane), the text (send, message) or the task (spawn)
  std::string name;          // spawn agent
  std::string model;         // spawn agent
  std::string layout;        // open pane, spawn agent: "right", "down" or "tab"
  core::Sender<std::string> answer;
};

}  // namespace drav::agent
