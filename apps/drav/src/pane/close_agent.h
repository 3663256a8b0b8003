#pragma once
// Handing a pane back from its agent conversation to the terminal, and the conversation that
// takes over from a melted SSH session.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pane/pane.h"

namespace drav::pane {

void close_agent_conversation(Pane& pane);

agent::AgentSession create_melted_agent_session(const std::filesystem::path& folder, std::uint64_t pane_id,
                                                std::string target, std::vector<std::string> ssh_args);

}  // namespace drav::pane
