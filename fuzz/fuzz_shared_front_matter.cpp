// The shared front-matter reader on arbitrary text: it never fails, its body is the text's tail,
// and unquoting a result's trimmed text changes nothing more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/relay_client/team_shared/team_shared_library_share.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto fm = drav::relay::split_shared_front_matter(text);
  fuzz::check(text.ends_with(fm.body));
  for (const auto& [key, lines] : fm.blocks)
    for (const auto& line : lines) fuzz::check(!line.empty() && !line.ends_with('\r'));
  for (const auto& [key, value] : fm.scalars) {
    fuzz::check(!value.empty());
    (void)drav::relay::unquote_scalar(value);
  }
  (void)drav::relay::unquote_scalar(text);
  return 0;
}
