// Transcript items: any bytes read without a crash, and an item that reads writes back (compact
// and pretty) to text that reads again as an equal item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/convo/chat_item.h"
#include "drav/core/json/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto item = read_chat_item(text);
  if (!item) return 0;
  std::string compact;
  write_chat_items(*item, compact);
  auto back = read_chat_item(compact);
  if (!back || !(*back == *item)) std::abort();
  auto pretty = read_chat_item(drav::json::to_json_pretty(*item));
  if (!pretty || !(*pretty == *item)) std::abort();
  return 0;
}
