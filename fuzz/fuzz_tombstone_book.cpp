// The deletion book: any bytes read without a crash; a book that reads writes back to text that
// reads as the same book, and the written form of that is unchanged (a fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/relay_client/sync/convo_sync.h"
#include "drav/core/json/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto book = drav::json::from_json<drav::relay::Book>(text);
  if (!book) return 0;
  const std::string once = drav::relay::write_book(*book);
  auto again = drav::json::from_json<drav::relay::Book>(once);
  if (!again || drav::relay::write_book(*again) != once) std::abort();
  for (const auto& p : book->pending)
    if (!drav::relay::is_tombstoned(*again, p.id)) std::abort();
  return 0;
}
