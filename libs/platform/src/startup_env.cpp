#include "drav/platform/startup_env.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace drav::platform {
namespace {

// Fields 50 and 51 of /proc/self/stat bound the start-up block. The command name may hold
// blanks and parentheses, so counting starts after its last ')'.
drav::Result<std::pair<std::uintptr_t, std::uintptr_t>> startup_block() {
  std::ifstream in("/proc/self/stat", std::ios::binary);
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return drav::fail("/proc/self/stat could not be read");
  std::istringstream fields(stat.substr(close + 1));
  std::string word;
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  // The first word after ')' is field 3.
  for (int field = 3; field <= 51 && fields >> word; ++field) {
    if (field == 50) start = static_cast<std::uintptr_t>(std::stoull(word));
    if (field == 51) end = static_cast<std::uintptr_t>(std::stoull(word));
  }
  if (start == 0 || end <= start) return drav::fail("/proc/self/stat gives no environment block");
  return std::pair{start, end};
}

}  // namespace

drav::Result<int> erase_startup_env_var(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return drav::fail("not a variable name");
  const std::string n(name);
  std::vector<std::pair<char*, std::size_t>> in_block;
  auto block = startup_block();
  if (block) {
    for (char** e = environ; e && *e; ++e) {
      const std::string_view entry(*e);
      if (!entry.starts_with(n) || entry.size() <= n.size() || entry[n.size()] != '=') continue;
      const auto at = reinterpret_cast<std::uintptr_t>(*e);
      if (at >= block->first && at + entry.size() <= block->second) in_block.emplace_back(*e, entry.size());
    }
  }
  // Out of the environment first, so nothing reads the entry while it is overwritten.
  if (::unsetenv(n.c_str()) != 0) return std::unexpected(drav::Error::from_errno(errno, "unsetenv " + n));
  for (auto [p, size] : in_block) std::memset(p, 0, size);
  if (!block) return std::unexpected(block.error());
  return static_cast<int>(in_block.size());
}

}  // namespace drav::platform
