// Saved conversations: any bytes go through the file reader without a crash, and a record that reads writes back
// (pretty and compact) to text that reads again as an equal record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/convo/saved_conversation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Bytes as a conversation file holds them: the reader for files checks their UTF-8 first.
  auto record = read_saved_conversation_bytes(text);
  if (!record) return 0;
  auto pretty = write_saved_conversation(*record);
  if (!pretty) std::abort();
  auto back = read_saved_conversation(*pretty);
  if (!back || !(*back == *record)) std::abort();
  std::string compact;
  write_saved_conversation_compact(*record, compact);
  auto again = read_saved_conversation(compact);
  if (!again || !(*again == *record)) std::abort();
  return 0;
}
