#pragma once
// The team's recommended connectors: one team-shared item of kind "connector_list" holding
// connector ids, read from the team mirror and toggled by the Connectors page.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/free_value.h"

namespace drav::connectors {

using RecommendedConnectors = std::vector<std::string>;

inline constexpr std::string_view kRecommendedKind = "connector_list";
inline constexpr std::string_view kRecommendedName = "Recommended connectors";

// The ids of the first "connector_list" item of the team mirror, trimmed, without repeats.
RecommendedConnectors read_recommended_connectors();

// Toggles the id and hands the new list (or the item's removal, when it is empty) to the
// background share; does not wait.
void recommended_connectors_section(std::string_view id);

// The team-sharing calls; empty slots share through the relay on a thread of their own.
struct TeamItemHooks {
  std::function<void(std::string id, std::string kind, std::string name, json::FreeValue body)> share;
  std::function<void(std::string id, std::string name)> remove;
  std::function<std::string(std::string_view kind, std::string_view name, std::string_view key)> item_id;
};
void set_team_item_hooks(TeamItemHooks hooks);

// The id of a team-shared item, derived from its inputs only (the relay's rule).
std::string team_shared_item_id(std::string_view kind, std::string_view name, std::string_view key);

}  // namespace drav::connectors
