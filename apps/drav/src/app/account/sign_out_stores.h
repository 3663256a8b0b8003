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
// "connector:" name, then empties the connector caches; the number removed.
std::size_t forget_connector_sign_ins();

}  // namespace drav::app
