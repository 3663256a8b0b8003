// The relay's phone answers on any input: inbox messages keep their rules (ids and the
// conversation present, text not blank), link answers read or fall back, and the summary of
// any detail stays within 200 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/remote/remote.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto msgs = parse_inbox_answer(text))
    for (const auto& m : *msgs)
      if (m.id.empty() || m.conversation_id.empty() || drav::core::trim(m.text).empty()) std::abort();
  (void)parse_phone_message(text);
  (void)parse_link_answer(text);
  if (drav::core::is_valid_utf8(text) && drav::core::char_count(phone_approval_summary(text)) > 200) std::abort();
  return 0;
}
