#pragma once
// The local mirror of the team's shared items, published whole by the team-sharing worker and
// read as one counted snapshot by whoever needs it.
#include <memory>
#include <string>
#include <vector>

#include "drav/core/json/free_value.h"

namespace drav::relay {

struct Item {
  std::string id = {};
  std::string kind = {};  // "rules", "agent_profile", …
  std::string name = {};
  json::FreeValue body = {};
};

struct Mirror {
  std::string team_name = {};
  std::vector<Item> items = {};  // in mirror order
};

// The current snapshot; none before the first publish or when the slot's lock is poisoned.
std::shared_ptr<const Mirror> team_shared_items();
// Replaces the snapshot whole; none clears it.
void publish_team_shared_items(std::shared_ptr<const Mirror> mirror);

}  // namespace drav::relay
