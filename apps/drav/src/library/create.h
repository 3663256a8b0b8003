#pragma once
// The rule every library name follows, and the display title made from a name.
#include <optional>
#include <string>
#include <string_view>

namespace drav::library {

// Nothing for a good name, else why it is not one.
std::optional<std::string> validate_library_name(std::string_view name);
// "fix-my-css" gives "Fix my css".
std::string title_from_name(std::string_view name);

}  // namespace drav::library
