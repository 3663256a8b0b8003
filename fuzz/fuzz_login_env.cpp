// The login shell's `env -0` output after its marker: any bytes read without a crash, the
// secrets and the shell's own bookkeeping never come through, and no name is empty or holds '='.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drav/shell/login_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte picks the marker's length out of the input itself, so marker and output
  // both vary.
  std::size_t marker_len = size == 0 ? 0 : static_cast<std::size_t>(data[0] % 16);
  if (size == 0) return 0;
  bytes.remove_prefix(1);
  marker_len = marker_len > bytes.size() ? bytes.size() : marker_len;
  std::string_view marker = bytes.substr(0, marker_len);
  std::string_view output = bytes.substr(marker_len);
  auto env = drav::shell::parse_login_env_output(output, marker.empty() ? std::string_view("__M__") : marker);
  if (!env) return 0;
  for (const auto& [name, value] : *env) {
    if (name.empty() || name.find('=') != std::string::npos) std::abort();
    for (std::string_view dropped : {"DRAV_TOKEN", "DRAV_API_KEY", "PWD", "OLDPWD", "SHLVL", "_"})
      if (name == dropped) std::abort();
    (void)value;
  }
  return 0;
}
