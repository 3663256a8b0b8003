#include "lib.h"

namespace drav::app {

std::string_view version() { return DRAV_VERSION; }

}  // namespace drav::app
