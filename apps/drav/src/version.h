#pragma once
#include <string_view>

namespace drav::app {

// The release version baked in at build time.
inline std::string_view version() { return DRAV_VERSION; }

}  // namespace drav::app
