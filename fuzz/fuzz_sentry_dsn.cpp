// The crash reporter's DSN, from the environment or the build: any text parses without a crash,
// and a DSN that parses names an envelope endpoint with its key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "startup/crash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto dsn = drav::app::parse_sentry_dsn(text);
  if (!dsn) return 0;
  if (!dsn->endpoint.ends_with("/envelope/") || dsn->endpoint.find("://") == std::string::npos) std::abort();
  return 0;
}
