#pragma once
// What sign-out forgets besides the session: the saved provider keys and the connector
// sign-ins, kept in keys.json in the configuration folder (the key store's local file).
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace drav::app {

// The providers whose keys the user can bring, in table order.
inline constexpr std::array<std::string_view, 11> kProviderIds = {
    "groq", "gemini", "openai", "anthropic", "deepseek", "moonshot", "glm", "xai", "minimax", "alibaba", "nvidia"};

// keys.json as a map; a missing, unreadable or malformed file is empty.
std::map<std::string, std::string> read_keys_file();
// Pretty JSON, owner-only (0600); false when it could not be written.
bool write_keys_file(const std::map<std::string, std::string>& keys);

// Removes the key of every provider; the number removed.
std::size_t forget_provider_keys();
// Removes "connector:<id>" for every connector of the cached registry and every stored
// "connector:" name; the number removed.
std::size_t forget_connector_sign_ins();
// The connector ids of connectors-registry.json (ids that break the id rule are left out).
std::vector<std::string> cached_connector_ids();

}  // namespace drav::app
