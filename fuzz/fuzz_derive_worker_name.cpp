// Worker names from any task text: never empty, only lower-case ASCII letters, digits, '_'
// and '-', and a name never grows with the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/relay_client/tools/orchestrate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = drav::relay::derive_worker_name(text);
  if (name.empty()) std::abort();
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) std::abort();
  if (name != "worker" && name.size() > text.size()) std::abort();
  return 0;
}
