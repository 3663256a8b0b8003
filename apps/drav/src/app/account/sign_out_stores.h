#pragma once
// What sign-out forgets besides the session: the saved provider keys and the connector
// sign-ins, wherever the key store keeps them.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace drav::app {

// Removes the key of every provider; the number removed.
std::size_t forget_provider_keys();
// Removes "connector:<id>" for every connector of the cached registry and every stored
// "connector:" name; the number removed.
std::size_t forget_connector_sign_ins();
// The connector ids of connectors-registry.json (ids that break the id rule are left out).
std::vector<std::string> cached_connector_ids();

}  // namespace drav::app
