#pragma once
// The dynamic JSON value, forward declared so that widely included headers stay light.
// Include "drav/core/json/value.h" where the value's members are used.
#include <nlohmann/json_fwd.hpp>

namespace drav::json {

// Objects keep each key once, in ascending byte order; parsing keeps the last of repeated keys.
using Value = nlohmann::json;

}  // namespace drav::json
