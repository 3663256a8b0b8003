// A text/uri-list from a drag source of any other program: any bytes counted without a crash,
// never more entries than lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drav/platform/x11_selection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view list(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : list) lines += c == '\n';
  if (drav::platform::count_uri_list(list) > lines) std::abort();
  return 0;
}
