// The heredoc check on any command: no crash, and a refusal names a delimiter that follows a
// "<<" in the command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/local_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto refusal = drav::relay::check_heredoc_terminators(text);
  if (!refusal) return 0;
  constexpr std::string_view kStart = "<the heredoc opened with <<";
  if (!refusal->starts_with(kStart)) std::abort();
  const std::size_t end = refusal->find(' ', kStart.size());
  const std::string delim = refusal->substr(kStart.size(), end - kStart.size());
  if (delim.empty() || text.find(delim) == std::string_view::npos || text.find("<<") == std::string_view::npos)
    std::abort();
  return 0;
}
