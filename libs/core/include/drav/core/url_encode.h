#pragma once

#include <string>
#include <string_view>

namespace drav::core {

// RFC 3986 percent-encoding: unreserved bytes (letters, digits, "-._~") stay, every
// other byte becomes %XX. With plus_for_blank a space becomes "+" (query strings).
// Ids that go into a URL path go through this, so "../x" or "a/b" stay one segment.
std::string percent_encode(std::string_view text, bool plus_for_blank = false);

}  // namespace drav::core
