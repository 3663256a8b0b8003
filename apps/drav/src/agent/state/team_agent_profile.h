#pragma once
// The agent profiles shared within the user's team, as the model menu lists and filters them.
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent {

// One agent profile shared within the user's team.
struct TeamAgentProfile {
  std::string id;
  std::string name;
  std::string model;  // trimmed, never empty
  bool edits_agent_decides = false;
  bool commands_agent_decides = false;
  bool operator==(const TeamAgentProfile&) const = default;
};

// Keeps, in order, the profiles whose lower-cased name contains the query (already trimmed
// and lower-cased); an empty query keeps all.
void filter_agent_profiles(std::vector<TeamAgentProfile>& profiles, std::string_view query);

}  // namespace drav::agent
