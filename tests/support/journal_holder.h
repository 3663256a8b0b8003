#pragma once
// Another process holding a session journal's lock: tests/tools/journal-hold on a path, once
// it says it holds it. Closing its stdin lets the journal go.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "drav/platform/command.h"

namespace drav::test {

// Nothing when the tool did not start or ended before it held the journal.
inline std::optional<platform::Child> hold_journal_elsewhere(const std::filesystem::path& path) {
  platform::Command cmd((std::filesystem::path(DRAV_BINARY_DIR) / "tests/tools/journal-hold").string());
  cmd.arg(path.string()).set_stdin(platform::Stdio::piped()).set_stdout(platform::Stdio::piped());
  auto child = cmd.spawn();
  if (!child) return std::nullopt;
  std::string out;
  while (out.find("held") == std::string::npos) {
    char buf[64];
    const auto n = ::read(child->stdout_pipe.get(), buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return std::move(*child);
}

}  // namespace drav::test
