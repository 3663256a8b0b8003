/*
 * Names the architecture this binary was built for and, through uname, the machine's own one when
 * the two differ, by mapping both to one set of names before comparing.
 */
#include "drav/platform/arch.h"

#include <sys/utsname.h>

namespace drav::platform {

std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "x86";
#elif defined(__aarch64__)
  return "ARM64";
#elif defined(__arm__)
  return "ARM32";
#elif defined(__ia64__)
  return "IA64";
#else
  return "unknown";
#endif
}

std::optional<std::string> arch_name_for_machine(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return "x86_64";
  // Covers i386 to i686: in "i686" index 1 is '6' and the rest is "86", so the answer is x86.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86" && machine[1] >= '3' &&
      machine[1] <= '6')
    return "x86";
  if (machine == "aarch64" || machine == "arm64" || machine == "aarch64_be") return "ARM64";
  if (machine.starts_with("arm")) return "ARM32";
  if (machine == "ia64") return "IA64";
  return std::nullopt;
}

// Empty both when the names agree and when the machine is not recognised; "aarch64" against a
// build of "x86_64" gives "ARM64".
std::optional<std::string> native_arch_for(std::string_view machine, std::string_view build) {
  auto name = arch_name_for_machine(machine);
  if (!name || *name == build) return std::nullopt;
  return name;
}

std::optional<std::string> native_arch() {
  static const std::optional<std::string> value = [] () -> std::optional<std::string> {
    struct utsname u {};
    if (uname(&u) != 0) return std::nullopt;
    return native_arch_for(u.machine, build_arch());
  }();
  return value;
}

}  // namespace drav::platform
