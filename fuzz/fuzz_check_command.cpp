// The check-command search over any AGENTS.md, package.json and Makefile (the input split at
// its first two NUL bytes): no crash, and a command taken from AGENTS.md is spelled as there,
// at most 200 bytes, and names a test or a check.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "agent/context/session_context.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("drav-fuzz-check-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto a = in.find('\0');
  const auto b = a == std::string_view::npos ? a : in.find('\0', a + 1);
  const std::string_view agents = in.substr(0, a);
  const std::string_view package = a == std::string_view::npos ? std::string_view{} : in.substr(a + 1, b - a - 1);
  const std::string_view makefile = b == std::string_view::npos ? std::string_view{} : in.substr(b + 1);
  std::ofstream(dir / "AGENTS.md", std::ios::binary | std::ios::trunc) << agents;
  std::ofstream(dir / "package.json", std::ios::binary | std::ios::trunc) << package;
  std::ofstream(dir / "Makefile", std::ios::binary | std::ios::trunc) << makefile;
  const std::string cmd = drav::agent::detect_check_command(dir, std::nullopt);
  if (cmd.empty()) return 0;
  // The other sources give fixed forms; anything else came from AGENTS.md.
  for (std::string_view fixed : {"make test", "make check", "npm test", "pnpm test", "yarn test", "bun run test",
                                 "npm run check", "pnpm run check", "yarn run check", "bun run check"})
    if (cmd == fixed) return 0;
  if (agents.find(cmd) == std::string_view::npos || cmd.size() > 200) std::abort();
  std::string lower = cmd;
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.find("test") == std::string::npos && lower.find("check") == std::string::npos) std::abort();
  return 0;
}
