// Transcript items: any bytes read without a crash, a failure's position lies inside the input,
// and an item that reads writes back (compact and pretty) to text that reads again as an equal item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/convo/chat_item.h"
#include "drav/core/json/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto item = read_chat_item_bytes(text);
  if (!item) {
    const auto& e = item.error();
    if (e.line == 0) return 0;
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < text.size() && line < e.line; ++i)
      if (text[i] == '\n') {
        ++line;
        start = i + 1;
      }
    // Column 0 is before the line's first byte (an empty text, or one ending in a line break).
    if (line != e.line || start + e.column > text.size() + 1) std::abort();
    return 0;
  }
  std::string compact;
  write_chat_items(*item, compact);
  auto back = read_chat_item(compact);
  if (!back || !(*back == *item)) std::abort();
  auto pretty = read_chat_item(drav::json::to_json_pretty(*item));
  if (!pretty || !(*pretty == *item)) std::abort();
  return 0;
}
