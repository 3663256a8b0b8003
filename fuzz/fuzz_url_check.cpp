// The URL check on any text: no crash, and ASCII letter case never changes the verdict
// (schemes and hosts compare without it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/guards/url_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto a = check_http_request_url(text);
  const auto b = check_http_request_url(lower);
  if (a.index() != b.index()) std::abort();
  if (a.index() == 1 && std::get<1>(a).remote != std::get<1>(b).remote) std::abort();
  return 0;
}
