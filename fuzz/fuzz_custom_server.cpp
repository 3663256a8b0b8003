// The custom server form's check on any four texts (split at NUL bytes): it never fails, a
// server it accepts has a trimmed non-empty name and command, arguments without blank or padded
// lines, and environment names without their values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings_view/custom_server_form.h"
#include "drav/core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view part[4];
  for (auto& p : part) {
    const std::size_t nul = in.find('\0');
    p = in.substr(0, nul);
    in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
  }
  const auto got = drav::app::validate_custom_server(part[0], part[1], part[2], part[3]);
  if (!got) return 0;
  const auto& s = got->server;
  if (s.name.empty() || s.command.empty()) std::abort();
  if (drav::core::trim(s.name) != s.name || drav::core::trim(s.command) != s.command) std::abort();
  for (const auto& a : s.args)
    if (a.empty() || drav::core::trim(a) != a || a.find('\n') != std::string::npos) std::abort();
  for (const auto& n : s.env_names)
    if (n.empty() || n.find('=') != std::string::npos) std::abort();
  return 0;
}
