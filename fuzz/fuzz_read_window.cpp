// The read window on any text, offset and limit: the whole text and the same text fed in
// pieces give one answer, and the window holds little more than its budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/file_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint64_t offset = data[0] % 8;
  const std::optional<std::uint64_t> limit = data[1] % 5 == 0 ? std::nullopt : std::optional<std::uint64_t>(data[1] % 7);
  const bool tools = data[2] & 1;
  const std::size_t step = 1 + data[2] / 2;
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string whole = drav::relay::render_read_window(text, offset, limit, tools);
  drav::relay::ReadWindow w(offset, limit, tools);
  for (std::size_t i = 0; i < text.size(); i += step) w.feed(text.substr(i, step));
  if (w.finish() != whole) std::abort();
  if (whole.size() > text.size() + 200) std::abort();
  return 0;
}
