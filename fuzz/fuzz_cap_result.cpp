// The result cap on any text: what the model gets of valid UTF-8 is valid UTF-8 and no longer
// than the cap plus the marker and the spill note.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/result_cap.h"
#include "drav/core/utf8.h"

namespace {
// Spill files go to a folder of this process's own.
void point_home_at_scratch() {
  static const bool done = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("drav-fuzz-cap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::unsetenv("APPDATA");
    static const std::filesystem::path kept = dir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(kept, ec);
    });
    return true;
  }();
  (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  point_home_at_scratch();
  // Small inputs are repeated so the cut points are reached.
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty())
    while (text.size() < 16'500) text += std::string_view(reinterpret_cast<const char*>(data), size);
  const std::string out = cap_tool_result(text, "fuzz", "t", "c");
  const std::size_t note_room = 256;  // the note's fixed words and the spill path
  if (out.size() > kResultCap + kTruncationMarker.size() + note_room) std::abort();
  if (drav::core::is_valid_utf8(text) && !drav::core::is_valid_utf8(out)) std::abort();
  const std::string cut = truncate_to_context(text, true);
  if (drav::core::is_valid_utf8(text) && !drav::core::is_valid_utf8(cut)) std::abort();
  (void)find_spill_note(text);
  if (auto compact = cap_tool_result_compact("grep", text + text + text + text, "fuzz", "t", "k")) {
    if (compact->size() > kCompactResultCap) std::abort();
  }
  return 0;
}
