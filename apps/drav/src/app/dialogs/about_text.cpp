/*
 * Joins the platform line from its parts; the overload without arguments fills in this process's
 * values once and returns copies of that string afterwards.
 */
#include "app/dialogs/about_text.h"

#include "drav/platform/arch.h"

namespace drav::app {

std::string build_arch_name(std::string_view build, const std::optional<std::string>& native) {
  std::string out = "linux \u00b7 ";
  out += build;
  if (native) out += " (emulated on " + *native + ")";
  return out;
}

std::string build_arch_name() {
  static const std::string name = build_arch_name(platform::build_arch(), platform::native_arch());
  return name;
}

}  // namespace drav::app
