#pragma once
// The team's shared rules as one text for a turn's context.
#include <cstddef>
#include <string>
#include <utility>

namespace drav::agent {

inline constexpr std::size_t kTeamRulesMaxChars = 8192;

// (team name, rules text) from the current team mirror; both empty without one.
std::pair<std::string, std::string> team_rules_text();

}  // namespace drav::agent
