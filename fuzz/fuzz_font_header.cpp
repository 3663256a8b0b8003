// Font files found at the system's font paths, checked before the atlas gets them: any bytes
// are checked without a crash or a read past their end (the sanitizers see to that).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "drav/ui/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so a read past the end lands outside the allocation.
  std::vector<std::uint8_t> bytes(data, data + size);
  (void)drav::ui::parse_font_header(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  return 0;
}
