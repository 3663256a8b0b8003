#pragma once
// The processor facts: what this build is compiled for and, when it runs on a different
// native processor (emulated), the name of that processor.
#include <optional>
#include <string>
#include <string_view>

namespace drav::platform {

// The processor this binary was compiled for: "x86_64", "x86", "ARM64", "ARM32" or "IA64".
std::string_view build_arch();

// The processor name for a `uname -m` machine text, nothing when it is not one we name.
std::optional<std::string> arch_name_for_machine(std::string_view machine);

// The pure rule behind native_arch: the machine's name, or nothing when it equals `build`
// or is unknown. Tests reach every branch through it.
std::optional<std::string> native_arch_for(std::string_view machine, std::string_view build);

// The native processor when it differs from the build's; computed once per process.
std::optional<std::string> native_arch();

}  // namespace drav::platform
