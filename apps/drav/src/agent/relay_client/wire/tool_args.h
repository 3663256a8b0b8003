#pragma once
// A tool call's arguments as the tools and the guards read them: the object the model wrote,
// in its own key order, since some tools pass it on as written.
#include <nlohmann/json_fwd.hpp>

namespace drav::relay {

using ToolArgs = nlohmann::ordered_json;

}  // namespace drav::relay
