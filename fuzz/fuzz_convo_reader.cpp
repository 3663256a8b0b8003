// Saved conversations read in one pass: any bytes read without a crash; a failure's position
// lies inside the input; text that is valid UTF-8 gets the same answer on the text road; and a
// conversation that reads is written (pretty and compact) to text that reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/convo/saved_conversation.h"
#include "drav/core/utf8.h"

namespace {

void check_position(std::string_view text, const drav::json::ReadError& e) {
  if (e.line == 0) std::abort();
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < text.size() && line < e.line; ++i)
    if (text[i] == '\n') {
      ++line;
      start = i + 1;
    }
  if (line != e.line || start + e.column > text.size() + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto convo = read_saved_conversation_bytes(bytes);
  if (drav::core::is_valid_utf8(bytes)) {
    auto text = read_saved_conversation(bytes);
    if (text.has_value() != convo.has_value()) std::abort();
    if (!text && text.error().text() != convo.error().text()) std::abort();
  }
  if (!convo) {
    check_position(bytes, convo.error());
    return 0;
  }
  auto pretty = write_saved_conversation(*convo);
  if (!pretty) std::abort();
  auto back = read_saved_conversation(*pretty);
  if (!back || !(*back == *convo)) std::abort();
  std::string compact;
  write_saved_conversation_compact(*convo, compact);
  auto again = read_saved_conversation_bytes(compact);
  if (!again || !(*again == *convo)) std::abort();
  return 0;
}
