// The team mirror file's strict reader on arbitrary text: what it accepts writes back to text
// that reads to the same record and writes the same again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/relay_client/team_shared/team_shared.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mirror = drav::relay::read_team_shared_mirror_text(text);
  if (!mirror) return 0;
  auto written = drav::relay::write_team_shared_mirror(*mirror);
  fuzz::check(written.has_value());
  auto again = drav::relay::read_team_shared_mirror_text(*written);
  fuzz::check(again.has_value());
  auto rewritten = drav::relay::write_team_shared_mirror(*again);
  fuzz::check(rewritten.has_value() && *rewritten == *written);
  return 0;
}
