// Tab config reading and layout building on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/tabs/tab_config.h"
#include "app/tabs/tab_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = drav::app::parse_tab_config(text);
  if (!config) return 0;
  drav::app::ParamValues values;
  // Every param gets a value, so none is missing when the layout is built. One without a default
  // gets a quote and $( ), which a shell would treat specially.
  for (const auto& [name, p] : config->params) values[name] = p.default_value.value_or("v'$(x)");
  auto layout = drav::app::layout_from_tab_config(*config, "/base", values);
  (void)layout;
  return 0;
}
