// A bash or zsh history file of the user's: any bytes read without a crash, into commands that
// together are no longer than the file, none of them holding a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chips/suggest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  for (const auto& cmd : drav::chips::parse_shell_history(text)) {
    if (cmd.empty() || cmd.find('\n') != std::string::npos) std::abort();
    total += cmd.size();
  }
  if (total > size) std::abort();
  return 0;
}
