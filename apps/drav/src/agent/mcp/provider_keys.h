#pragma once
// The user's saved bring-your-own-key provider keys.
#include <map>
#include <string>

namespace drav::agent::mcp {

// Provider id -> key, ordered by id: the bare names of keys.json with a value.
std::map<std::string, std::string> saved_provider_keys();
// Tests: the keys the store reports.
void set_saved_provider_keys_for_tests(std::map<std::string, std::string> keys);

}  // namespace drav::agent::mcp
