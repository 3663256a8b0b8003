#pragma once
// The settled rules as the rule chips show them: "never edit <file>" phrasings in one form,
// one rule per key, pinned rules apart from the others.
#include <string>
#include <vector>

namespace drav::relay {

// A settled rule as its caller reads it from the conversation.
struct SettledRule {
  std::string key;
  std::string text;
  bool pinned = false;
};

struct ChipRuleLine {
  std::string line;
  std::string key;
  bool operator==(const ChipRuleLine&) const = default;
};

struct ChipRules {
  std::vector<ChipRuleLine> pinned;  // each list in ascending byte order of key
  std::vector<ChipRuleLine> other;
};

ChipRules chip_rules_text(const std::vector<SettledRule>& rules);

}  // namespace drav::relay
