// The read-only classifier on any line: no crash, the same verdict twice, and an allowed line
// never holds a character the shell would expand or use to hide a word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/readonly_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ProgramLookup none = [](const std::string&) { return false; };
  const bool allowed = classify_readonly_command(text, none);
  if (allowed != classify_readonly_command(text, none)) std::abort();
  if (allowed && text.find_first_of(std::string_view("$`'\\(){}*?[]<!%^\n\r\0", 21)) != std::string_view::npos)
    std::abort();
  // A file shadowing every program refuses every line.
  if (classify_readonly_command(text, [](const std::string&) { return true; })) std::abort();
  return 0;
}
