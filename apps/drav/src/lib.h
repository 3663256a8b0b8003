#pragma once
#include <string_view>

namespace drav::app {

// The release version baked in at build time.
std::string_view version();

}  // namespace drav::app
