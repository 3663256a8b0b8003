#pragma once
// Requests of the relay's account interface that several pages share.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/json/value_fwd.h"

namespace drav::relay {

inline constexpr std::chrono::milliseconds kPostRelayJsonTimeout{20000};

// POST base + path with the JSON body and the bearer token, once the relay answers at all: the
// answer's non-empty "url" string of a 2xx JSON answer, else nothing.
std::optional<std::string> post_relay_json(std::string_view path, const json::Value& body);

}  // namespace drav::relay
