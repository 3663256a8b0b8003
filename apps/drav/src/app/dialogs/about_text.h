#pragma once
// The platform text of the about window and the version summary.
#include <optional>
#include <string>
#include <string_view>

namespace drav::app {

// "linux · " and the build's processor, then " (emulated on …)" when the native one differs.
std::string build_arch_name(std::string_view build, const std::optional<std::string>& native);
// The same for this process.
std::string build_arch_name();

}  // namespace drav::app
