#pragma once
// The review editor reads its file on a worker; tests that go on with the editor at once wait
// for the read the way a frame would take it.
#include <chrono>
#include <filesystem>
#include <thread>

#include "drav/core/clock.h"
#include "review/mod.h"

namespace drav::test {

// Takes the editor's read still running once it is in (up to 30 s); false when it never came.
inline bool take_editor_load(review::ReviewPanel& panel, const core::Clock& clock = core::system_clock()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (panel.editor_load && !panel.poll_editor_load(clock) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !panel.editor_load;
}

// Opens `path` in the panel's editor and takes its read once it is in.
inline bool open_in_editor_now(review::ReviewPanel& panel, const std::filesystem::path& path, std::uint64_t line,
                               const core::Clock& clock = core::system_clock()) {
  panel.open_in_editor(path, line);
  return take_editor_load(panel, clock);
}

}  // namespace drav::test
