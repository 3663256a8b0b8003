// Any text as the browser's port file: a reading has a port and a browser path without a blank,
// line break or other control byte anywhere, and the same two lines written plainly read back to
// the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "live_preview/cdp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::live_preview;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto port = parse_devtools_active_port(text);
  if (!port) return 0;
  fuzz::check(port->path.starts_with("/devtools/browser/"));
  for (const char c : port->path) fuzz::check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
  const std::string url = devtools_ws_url(*port);
  fuzz::check(url == "ws://127.0.0.1:" + std::to_string(port->port) + port->path);
  const auto again = parse_devtools_active_port(std::to_string(port->port) + "\n" + port->path + "\n");
  fuzz::check(again && again->port == port->port && again->path == port->path);
  return 0;
}
