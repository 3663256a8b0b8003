/*
 * Erases non-matching profiles in place; only the names are lower-cased here, so a query holding
 * capitals like "Ops" finds nothing.
 */
#include "agent/state/team_agent_profile.h"

#include "drav/core/unicode.h"

namespace drav::agent {

void filter_agent_profiles(std::vector<TeamAgentProfile>& profiles, std::string_view query) {
  if (query.empty()) return;
  std::erase_if(profiles, [&](const TeamAgentProfile& p) {
    return core::to_lower(p.name).find(query) == std::string::npos;
  });
}

}  // namespace drav::agent
