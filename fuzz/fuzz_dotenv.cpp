// .env text from any folder above the start folder: any bytes parse without a crash, and every
// pair has a name that a shell could set (no '=', NUL or line break in it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "startup/session_secrets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [name, value] : drav::app::parse_dotenv(text)) {
    if (name.empty() || name.find_first_of(std::string_view("=\n\0", 3)) != std::string::npos) std::abort();
    if (name.size() > size || value.size() > size) std::abort();
  }
  return 0;
}
