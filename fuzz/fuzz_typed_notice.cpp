// Typed notices in both types: any bytes read without a crash, what reads round-trips, and
// the two types agree on everything but the counts' type word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/relay_client/wire/records/typed_notice.h"
#include "fuzz_record_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace drav;
  fuzz::check_record_paths<relay::TypedNotice>(text);
  fuzz::check_record_paths<relay::JournalTypedNotice>(text);
  auto a = json::from_json<relay::TypedNotice>(text);
  auto b = json::from_json<relay::JournalTypedNotice>(text);
  if (a.has_value() != b.has_value()) std::abort();
  if (a && !(relay::JournalTypedNotice(*a) == *b)) std::abort();
  return 0;
}
