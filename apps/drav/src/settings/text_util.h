#pragma once
// Small helpers the settings store needs: environment reads.
#include <optional>
#include <string>
#include <string_view>

namespace drav::settings::detail {

// The variable's value when it is present and valid UTF-8 (it may be empty).
std::optional<std::string> env_text(const char* name);

// The variable's value when it is present, valid UTF-8 and not empty.
std::optional<std::string> env_nonempty(const char* name);

}  // namespace drav::settings::detail
