// The preview link finder on any output: no crash, and an address it gives is text of the
// output (escapes removed) whose host is this computer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/preview/preview_links.h"
#include "agent/relay_client/guards/url_check.h"
#include "drav/shell/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto link = drav::agent::find_preview_links(text);
  if (!link) return 0;
  if (drav::shell::strip_ansi(text).find(*link) == std::string::npos) std::abort();
  auto v = drav::relay::check_http_request_url(*link);
  const auto* verdict = std::get_if<drav::relay::UrlVerdict>(&v);
  if (!verdict || verdict->remote) std::abort();
  return 0;
}
