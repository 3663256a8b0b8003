// The read-only classifier on any line: no crash, the same verdict twice, and an allowed line
// never holds a character the shell would expand inside or outside double quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/guards/readonly_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ProgramLookup none = [](const std::string&) { return false; };
  const bool allowed = classify_readonly_command(text, none);
  if (allowed != classify_readonly_command(text, none)) std::abort();
  // Refused inside and outside double quotes alike.
  static constexpr char kExpanding[] = "$`\\!%\n\r\0";
  if (allowed && text.find_first_of(std::string_view(kExpanding, sizeof kExpanding - 1)) != std::string_view::npos)
    std::abort();
  // A file shadowing every program refuses every line.
  if (classify_readonly_command(text, [](const std::string&) { return true; })) std::abort();
  return 0;
}
